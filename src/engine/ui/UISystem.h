#pragma once
// UISystem: joins the UI to the frame. The first canvas, graphic, raycaster or tween of a run
// installs two stage hooks (Runtime::AddStageHook):
//   Input stage  -> root canvases placed for the screen, layout groups recomputed, then the
//                   pointer events of this frame delivered (EventSystem::Process);
//   Update stage -> tweens advanced by the frame's time (Tweens::Update).
// Runtime::ResetForTests() drops the hooks with the rest of the world; the next UI object
// installs them again. Main thread only.
namespace Engine {

class UISystem {
public:
    static void Ensure();
    // Places root canvases and recomputes layout groups now (also done every frame).
    static void RefreshLayout();
    // Registers the UI component types for scene and prefab documents (idempotent).
    static void RegisterComponents();
};

}  // namespace Engine
