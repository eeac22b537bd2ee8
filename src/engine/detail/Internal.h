#pragma once
// Engine-internal entry points shared between the engine's own source files.
namespace Engine {
class Behaviour;
class GameObject;
namespace Detail {
bool IsStarted(Behaviour* b);
void RunStart(Behaviour* b);
void BeginInputFrame();
void RaiseQuitting();
void MarkDestroyedTree(GameObject* go);
}  // namespace Detail
}  // namespace Engine
