#pragma once
// DrawList: one frame as the renderer's backend replays it, built by the scene walk
// (UiDrawer) without any GL call, so tests can check what is drawn without a GPU.
//
// Coordinates are frame pixels, origin at the lower left, y up (the engine's screen space).
// Vertex colours are straight (not premultiplied) RGBA; textures are premultiplied when they
// are uploaded, and the shader premultiplies the vertex colour, so every blend mode works on
// premultiplied colour (docs/RENDERER.md).
//
// Batching: AddQuad/AddMesh append to the last draw command when its DrawState (texture,
// shader, blend mode, clip state, shader parameters) equals the new one; anything else starts
// a new command. Clears are commands of their own.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"

namespace Engine {
class Texture2D;
}

namespace Engine::Render {

struct Vertex {
    float x = 0, y = 0;    // frame pixels
    float u = 0, v = 0;    // texture coordinates, v up (textures are stored bottom row first)
    Color32 color;         // straight alpha
    float px = 0, py = 0;  // shader parameter space (canvas coordinates for the guide's hole)
};

enum class BlendMode : std::uint8_t { Alpha = 0, Additive = 1, Multiply = 2 };
enum class ShaderKind : std::uint8_t {
    Sprite = 0,     // texture colour × vertex colour
    Coverage = 1,   // 8-bit coverage (glyph pages) as alpha × vertex colour
    GuideHole = 2,  // sprite, transparent inside a circle (params: centre x, y, radius)
};

// What a quad samples. White is a 1×1 white texture (plain colour rectangles); Placeholder the
// magenta checker shown for images that failed to load.
struct TextureKey {
    enum class Kind : std::uint8_t { White = 0, Texture = 1, GlyphPage = 2, Placeholder = 3 };
    Kind kind = Kind::White;
    const Texture2D* texture = nullptr;
    std::uint32_t page = 0;
    bool operator==(const TextureKey&) const = default;
};

// Clipping of a draw: a scissor rectangle (frame pixels) and the stencil test. Masks that
// are not axis-aligned rectangles write the stencil: the mask graphic increments it where it
// covers (stencilOp Increment, tested equal to the depth outside it), its children draw
// where it equals their depth, and the graphic drawn again decrements it on the way out.
struct ClipState {
    enum class StencilOp : std::uint8_t { Keep = 0, Increment = 1, Decrement = 2 };
    bool scissor = false;
    int x = 0, y = 0, width = 0, height = 0;
    int stencilRef = 0;  // 0 with Keep: no stencil test
    StencilOp stencilOp = StencilOp::Keep;
    bool colorWrite = true;
    bool operator==(const ClipState&) const = default;
};

struct DrawState {
    TextureKey texture;
    ShaderKind shader = ShaderKind::Sprite;
    BlendMode blend = BlendMode::Alpha;
    ClipState clip;
    Vector4 params;
    bool operator==(const DrawState&) const = default;
};

struct DrawCommand {
    enum class Kind : std::uint8_t { Draw = 0, Clear = 1 };
    Kind kind = Kind::Draw;
    DrawState state;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    // Clear: what to clear (colour with clearColor, and/or depth and stencil).
    bool clearColor = false;
    bool clearDepthStencil = false;
    Color color;
};

class DrawList {
public:
    void Clear();
    void AddClear(bool color, bool depthStencil, Color clearColor);
    // Four corners in order lower left, upper left, upper right, lower right.
    void AddQuad(const DrawState& state, const Vertex (&corners)[4]);
    // The same, returning the four corners to fill in place (the walk writes its vertices
    // straight into the list: building them aside and copying them in stalls on the copy).
    Vertex* AddQuad(const DrawState& state);
    // Triangles over the given vertices (indices relative to them).
    void AddMesh(const DrawState& state, const Vertex* vertices, size_t vertexCount,
                 const std::uint16_t* indices, size_t indexCount);
    // Keeps a texture alive until the list is cleared (the backend looks it up by pointer).
    void Retain(const std::shared_ptr<const Texture2D>& texture);

    const std::vector<Vertex>& vertices() const { return m_vertices; }
    const std::vector<std::uint32_t>& indices() const { return m_indices; }
    const std::vector<DrawCommand>& commands() const { return m_commands; }
    size_t DrawCallCount() const;
    const std::vector<std::shared_ptr<const Texture2D>>& retained() const { return m_retained; }

private:
    DrawCommand& CommandFor(const DrawState& state);
    std::vector<Vertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::vector<DrawCommand> m_commands;
    std::vector<std::shared_ptr<const Texture2D>> m_retained;
};

}  // namespace Engine::Render
