#pragma once
// GlBackend: replays a DrawList with GL ES 3 into the renderer's frame-buffer object, and owns
// every GL object the renderer makes: the frame target (colour + depth/stencil render
// buffers), the programs (a general one and two short ones, see GlBackend.cpp), the vertex and
// index buffers, the texture cache (one GL texture per Texture2D, uploaded premultiplied,
// re-uploaded when its revision changes, deleted once the Texture2D is gone:
// AssetsManager.Unload reaching its last owner is enough) and the glyph pages of the text
// provider. Release deletes them all; it runs at shutdown and test resets. Main thread, with
// the surface's context current.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/render/DrawList.h"
#include "engine/render/gl/Program.h"

namespace Engine::Render::Gl {

class GlBackend {
public:
    GlBackend() = default;
    GlBackend(const GlBackend&) = delete;
    GlBackend& operator=(const GlBackend&) = delete;
    ~GlBackend() { Release(); }

    bool Init(std::string* error);
    void Release();
    // Makes the frame target this size (re-made when it changes); false when GL refuses.
    bool EnsureTarget(int width, int height);
    GLuint framebuffer() const { return m_fbo; }
    void Draw(const DrawList& list);
    // The frame's pixels, bottom row first.
    std::vector<Color32> ReadPixels() const;
    // GL textures alive (sprites and glyph pages), after the last sweep.
    size_t TextureCount() const { return m_textures.size() + m_pages.size(); }

private:
    struct CachedTexture {
        std::weak_ptr<const Texture2D> owner;
        GLuint id = 0;
        std::uint64_t revision = 0;
    };
    struct PageTexture {
        GLuint id = 0;
        std::uint64_t version = 0;
        bool uploaded = false;
    };
    void SweepTextures();
    void UploadRetained(const DrawList& list);
    void SyncGlyphPages();
    struct ProgramSlot {
        Program program;
        GLint uFrameSize = -1, uTexture = -1, uMode = -1, uParams = -1, uAlphaClip = -1;
    };
    // Plain sprites and glyph coverage outside stencil passes draw with their own short
    // programs; everything else (guide hole, stencil writes) with the general one.
    static constexpr size_t GENERAL_PROGRAM = 0, SPRITE_PROGRAM = 1, COVERAGE_PROGRAM = 2, PROGRAM_COUNT = 3;
    ProgramSlot& ProgramFor(const DrawState& state);
    GLuint TextureFor(const TextureKey& key) const;
    void Apply(const DrawState& state);

    // Vertex and index storage grows and is then refilled in place; indices equal to the last
    // frame's (a scene that did not change shape) are not sent again.
    size_t m_vertexCapacity = 0, m_indexCapacity = 0;
    std::vector<std::uint32_t> m_lastIndices;
    int m_width = 0, m_height = 0;
    GLuint m_fbo = 0, m_colorBuffer = 0, m_stencilBuffer = 0;
    GLuint m_vao = 0, m_vertexBuffer = 0, m_indexBuffer = 0;
    GLuint m_white = 0, m_placeholder = 0;
    ProgramSlot m_programs[PROGRAM_COUNT];
    ProgramSlot* m_current = nullptr;  // in use since the frame's first draw
    // A draw wrote the stencil since the depth/stencil buffer was last cleared (or made).
    bool m_stencilWritten = true;
    std::unordered_map<const Texture2D*, CachedTexture> m_textures;
    std::vector<PageTexture> m_pages;
    bool m_ready = false;
};

}  // namespace Engine::Render::Gl
