#pragma once
// PresenterDrawing: the shared pieces of the scene walk (UiDrawer) and the drawing of the
// presenters: skeleton graphics (region and mesh attachments, slot colours, draw order) and
// renderers (particle systems, trails). Internal to the renderer. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/render/DrawList.h"
#include "engine/render/ImageMesh.h"

namespace Engine {
class Camera;
class Graphic;
class Material;
class Object;
class RectTransform;
class Renderer;
class Transform;
}  // namespace Engine

namespace Engine::Render {

// One camera's drawing (camera null: screen-space overlay, world = frame pixels).
struct DrawPass {
    Camera* camera = nullptr;
    int width = 0, height = 0;
    Vector2 ToScreen(Vector3 world) const;
};

// A transform's local → world map as an origin and two axes (rotation about z, scale).
struct Placement {
    Vector3 origin, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    Vector3 At(float x, float y) const { return origin + ex * x + ey * y; }
    // False when the transform holds a non-finite value.
    static bool Of(const Transform* t, Placement& out);
};

// Where the walk stands: the object's world map, its rect transform (null for a plain
// transform) and its rectangle in local space, and whether all of it is finite.
struct WalkNode {
    Placement place;
    RectTransform* rect = nullptr;
    Rect local;
    bool finite = true;
};

struct DrawContext {
    DrawList* list = nullptr;
    const DrawPass* pass = nullptr;
    ClipState clip;
    int stencilDepth = 0;
    std::vector<std::pair<const Graphic*, Color>> tints;  // buttons' targets on the walk's path
    std::vector<const Graphic*> hiddenPlaceholders;       // of input fields with text
    // Canvas coordinates (the root canvas's local space) for the shader parameter.
    Vector2 canvasOrigin;
    float canvasInverse[4] = {1, 0, 0, 1};
    std::shared_ptr<const Texture2D> retainedTexture;  // retained by the next Emit of a texture
    LocalMesh mesh;                                    // scratch
    std::vector<Vertex> vertices;                      // scratch
    // Places a local mesh with the transform, projects it and appends it with the current clip.
    void Emit(const LocalMesh& mesh, const Placement& place, DrawState state, Color color);
    // One quad (position and uv rectangles in local space), without building a mesh; the
    // state carries the current clip already.
    void EmitClippedQuad(Rect position, Rect uv, const Placement& place, const DrawState& state,
                         Color32 color);
    // A fresh context for a frame into list that keeps its vectors' storage.
    void Reset(DrawList& list);
};

struct SpriteFrame;

// A sprite frame for drawing: the texture by pointer (kept alive by the frame's draw list).
struct FrameRef {
    const Texture2D* texture = nullptr;
    Rect rect;
    Vector4 border;
    bool failed = false;
    std::shared_ptr<const Texture2D> owner;  // set when no draw list retains it
};
// The frame of a location, cached across frames (see UiDrawer.cpp); with a list, the texture
// is retained by it once per frame.
FrameRef FrameRefFor(const std::string& location, const Object* owner, DrawList* list);

// Blend mode, shader and tint a material asks for (see docs/RENDERER.md).
void ApplyMaterial(const Material* material, DrawState& state, Color& color);
// The frame of a sprite location for this frame (cached per frame), its rect clamped into
// its texture (logged once per owner when it was outside).
SpriteFrame FrameFor(const std::string& location, const Object* owner);
// Logs "Renderer: <object path>: <problem>" once per object and problem.
void WarnOnce(const Object* object, const std::string& problem);
// Graphics that are not images or text (skeleton graphics).
void DrawPresenterGraphic(Graphic& graphic, const Placement& place, DrawContext& ctx);
// Particle systems and trails.
void DrawRenderer(Renderer& renderer, DrawContext& ctx);

}  // namespace Engine::Render
