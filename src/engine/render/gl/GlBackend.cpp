/*
 * Replays a DrawList into an off-screen frame buffer with GL ES 3. Init builds the programs, the
 * vertex layout and two fallback textures, and EnsureTarget makes the colour and stencil buffers;
 * Draw returns at once until Init has succeeded and a target exists. Each Draw first brings the GL
 * copies of textures and glyph pages up to date, then uploads the geometry, then walks the
 * commands in list order while Apply sets the state for each. Colours are premultiplied by alpha
 * from upload to read-back, and the blend factors depend on that. All of it needs the owning
 * context to be current.
 */
#include "engine/render/gl/GlBackend.h"

#include <algorithm>
#include <cstddef>

#include "engine/Texture2D.h"
#include "engine/render/TextProvider.h"

namespace Engine::Render::Gl {
namespace {

// The general program draws everything: uMode picks sprite (0), coverage (1) or guide hole (2);
// stencil passes of masks drop nearly transparent texels (uAlphaClip) so a sprite's shape masks.
constexpr const char* VERTEX_SOURCE = R"(#version 300 es
uniform vec2 uFrameSize;
in vec2 aPosition;
in vec2 aUv;
in vec4 aColor;
in vec2 aParam;
out vec2 vUv;
out vec4 vColor;
out vec2 vParam;
void main() {
    vUv = aUv;
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
    vParam = aParam;
    gl_Position = vec4(aPosition / uFrameSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Mode 1 takes only the red channel, because glyph pages are uploaded as GL_R8. Mode 2 blanks the
// pixels whose vParam lies closer to uParams.xy than uParams.z. A negative uAlphaClip discards
// nothing, since alpha does not go below zero.
constexpr const char* FRAGMENT_SOURCE = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
uniform int uMode;
uniform vec4 uParams;
uniform float uAlphaClip;
in vec2 vUv;
in vec4 vColor;
in vec2 vParam;
out vec4 fragColor;
void main() {
    vec4 texel = texture(uTexture, vUv);
    vec4 color = uMode == 1 ? vColor * texel.r : texel * vColor;
    if (uMode == 2 && distance(vParam, uParams.xy) < uParams.z) color = vec4(0.0);
    if (color.a < uAlphaClip) discard;
    fragColor = color;
}
)";

// The two draws nearly every frame is made of, without the general program's branches and
// discard: a software rasteriser runs every pixel through all of them, so these cut a frame's
// fill time. They compute exactly what the general program computes for the same draw.
constexpr const char* SPRITE_FRAGMENT_SOURCE = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

// One factor scales all four channels, which is right only because vColor is already
// premultiplied: half coverage of opaque white gives 0.5 in each channel.
constexpr const char* COVERAGE_FRAGMENT_SOURCE = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTexture, vUv).r;
}
)";

// GL takes offsets into the bound buffer as pointers.
const void* BufferOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr)
}

// Uploads a texture's pixels, premultiplied by alpha, into the bound texture's level 0 (made
// beforehand with this size). A strip of rows at a time: the converted copy stays small
// (64 KiB) instead of a whole second image beside the decoded one while the driver copies it.
void UploadPremultiplied(const Texture2D& texture) {
    constexpr size_t kStripBytes = size_t{64} * 1024;
    const auto& pixels = texture.pixels();
    const auto width = static_cast<size_t>(texture.width());
    const auto height = static_cast<size_t>(texture.height());
    // With too few pixels the loop would read past the end of the vector, and a zero width would
    // divide by zero in the strip size below.
    if (width == 0 || height == 0 || pixels.size() < width * height) return;
    // An image 1000 pixels wide needs 4000 bytes a row, so 65536 / 4000 gives strips of 16 rows.
    // Beyond 16384 pixels the division gives 0, and the lower bound of one row keeps the loop
    // advancing.
    const size_t rows = std::max<size_t>(1, kStripBytes / (width * 4));
    std::vector<std::uint8_t> strip(std::min(rows, height) * width * 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t y = 0; y < height; y += rows) {
        const size_t count = std::min(rows, height - y);
        const Color32* from = pixels.data() + y * width;
        for (size_t i = 0; i < count * width; ++i) {
            const Color32 c = from[i];
            // Adding 127 rounds to the nearest value: 101 at alpha 128 is about 50.7 and becomes
            // 13055 / 255 = 51, where plain division would give 50.
            strip[i * 4 + 0] = static_cast<std::uint8_t>((c.r * c.a + 127) / 255);
            strip[i * 4 + 1] = static_cast<std::uint8_t>((c.g * c.a + 127) / 255);
            strip[i * 4 + 2] = static_cast<std::uint8_t>((c.b * c.a + 127) / 255);
            strip[i * 4 + 3] = c.a;
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(y), static_cast<GLsizei>(width),
                        static_cast<GLsizei>(count), GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
    }
}

// Leaves the new texture bound, which the callers use for the uploads and wrap settings that
// follow. A null rgba allocates storage without filling it. The minifying filter has to be set
// because GL's default expects mipmaps, and without them the texture would be incomplete. The
// caller must delete the returned name.
GLuint MakeTexture(int width, int height, const std::uint8_t* rgba, bool smooth) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

}  // namespace

// Returns false and fills error when a program does not build or GL reports an error. Objects made
// before a GL error stay in the members, where Release finds them.
bool GlBackend::Init(std::string* error) {
    // ProgramFor picks from m_programs by constant index, so the order here must agree with those
    // constants.
    const char* fragments[PROGRAM_COUNT] = {FRAGMENT_SOURCE, SPRITE_FRAGMENT_SOURCE,
                                            COVERAGE_FRAGMENT_SOURCE};
    const char* names[PROGRAM_COUNT] = {"ui", "ui_sprite", "ui_coverage"};
    for (size_t i = 0; i < PROGRAM_COUNT; ++i) {
        ProgramSlot& slot = m_programs[i];
        if (!slot.program.Build(names[i], VERTEX_SOURCE, fragments[i])) {
            if (error) *error = "the renderer's shaders do not build (see the log)";
            return false;
        }
        slot.uFrameSize = slot.program.Uniform("uFrameSize");
        slot.uTexture = slot.program.Uniform("uTexture");
        // The two short programs do not declare this uniform or the two after it; Apply sets them
        // for the general program alone.
        slot.uMode = slot.program.Uniform("uMode");
        slot.uParams = slot.program.Uniform("uParams");
        slot.uAlphaClip = slot.program.Uniform("uAlphaClip");
    }
    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_vertexBuffer);
    glGenBuffers(1, &m_indexBuffer);
    // The vertex array records the attribute pointers and the index buffer binding, so Draw gets
    // the whole layout back by binding it. The GL_ARRAY_BUFFER binding is not part of that record,
    // and Draw binds it again for its upload.
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    // Locations 0 to 3 carry aPosition, aUv, aColor and aParam. The shader source fixes no
    // locations, so the linked programs must use these same numbers.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Normalised bytes reach the shader as 0 to 1, so 255 becomes 1.0. The colour is sent
    // unmultiplied, and the vertex shader multiplies it by alpha.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, BufferOffset(offsetof(Vertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, BufferOffset(offsetof(Vertex, px)));
    glBindVertexArray(0);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Sampling white leaves the vertex colour unchanged, so a plain coloured shape needs no
    // program of its own.
    m_white = MakeTexture(1, 1, white, false);
    // Magenta and black squares of 8 pixels: what an image that failed to load shows.
    std::vector<std::uint8_t> checker(size_t{16} * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The pixel at x 3, y 9 gives 0 + 1 = 1 and is black; the one at x 9, y 9 gives 1 + 1
            // = 2 and is magenta.
            const bool magenta = ((x / 8) + (y / 8)) % 2 == 0;
            std::uint8_t* p = &checker[static_cast<size_t>(y * 16 + x) * 4];
            p[0] = magenta ? 255 : 0, p[1] = 0, p[2] = magenta ? 255 : 0, p[3] = 255;
        }
    m_placeholder = MakeTexture(16, 16, checker.data(), false);
    // The placeholder is still bound from MakeTexture, so these two calls replace its clamping.
    // Coordinates outside 0 to 1 then repeat the squares instead of smearing the edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    m_ready = CheckErrors("renderer set-up");
    if (!m_ready && error) *error = "GL errors while setting up the renderer";
    return m_ready;
}

// Deletes the GL objects and zeroes their names, so that a later Init and EnsureTarget start from
// nothing. The context that made them must still be current.
void GlBackend::Release() {
    for (auto& [key, t] : m_textures)
        glDeleteTextures(1, &t.id);
    m_textures.clear();
    for (auto& p : m_pages)
        glDeleteTextures(1, &p.id);
    m_pages.clear();
    const GLuint textures[2] = {m_white, m_placeholder};
    if (m_white) glDeleteTextures(2, textures);
    m_white = m_placeholder = 0;
    if (m_vertexBuffer) glDeleteBuffers(1, &m_vertexBuffer);
    if (m_indexBuffer) glDeleteBuffers(1, &m_indexBuffer);
    if (m_vao) glDeleteVertexArrays(1, &m_vao);
    m_vertexBuffer = m_indexBuffer = m_vao = 0;
    // The capacities and the index copy describe buffers that are now gone. If they were kept,
    // Draw could skip allocating the new buffers, or skip filling the index buffer when the next
    // list has the same indices.
    m_vertexCapacity = m_indexCapacity = 0;
    m_lastIndices.clear();
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    const GLuint buffers[2] = {m_colorBuffer, m_stencilBuffer};
    if (m_colorBuffer) glDeleteRenderbuffers(2, buffers);
    m_fbo = m_colorBuffer = m_stencilBuffer = 0;
    m_width = m_height = 0;
    for (ProgramSlot& slot : m_programs)
        slot.program.Release();
    m_current = nullptr;
    m_ready = false;
}

// A target of the same size is kept along with its contents. Any other size replaces the frame
// buffer and both render buffers, and leaves the new frame buffer bound.
bool GlBackend::EnsureTarget(int width, int height) {
    if (m_fbo && width == m_width && height == m_height) return true;
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    const GLuint old[2] = {m_colorBuffer, m_stencilBuffer};
    // Both render buffers are generated in one call, so testing the colour buffer's name covers
    // the pair.
    if (m_colorBuffer) glDeleteRenderbuffers(2, old);
    GLuint buffers[2] = {0, 0};
    glGenRenderbuffers(2, buffers);
    m_colorBuffer = buffers[0];
    m_stencilBuffer = buffers[1];
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_stencilBuffer);
    // Stencil alone (clip masks): nothing is depth-tested, and a depth plane would double the
    // frame target's size in the driver (4 bytes a pixel where 1 is used).
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilBuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    CheckErrors("frame target");
    m_width = width;
    m_height = height;
    m_stencilWritten = true;  // new render buffers hold anything until their first clear
    return complete;
}

// The map is keyed by raw pointers, which keep nothing alive, so the weak owner tells whether a
// texture still exists. Erasing already yields the next iterator, which is why only the other
// branch advances.
void GlBackend::SweepTextures() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives each retained texture a GL copy of its current revision: a new one is created, a changed
// one is refilled under the same name, and an unchanged one is skipped.
void GlBackend::UploadRetained(const DrawList& list) {
    for (const auto& texture : list.retained()) {
        auto it = m_textures.find(texture.get());
        if (it != m_textures.end() && it->second.owner.lock() != texture) {
            glDeleteTextures(1, &it->second.id);  // same address, another texture
            m_textures.erase(it);
            it = m_textures.end();
        }
        if (it != m_textures.end() && it->second.revision == texture->revision()) continue;
        if (it == m_textures.end()) {
            const GLuint id = MakeTexture(texture->width(), texture->height(), nullptr, true);
            UploadPremultiplied(*texture);
            m_textures[texture.get()] = {texture, id, texture->revision()};
        } else {
            glBindTexture(GL_TEXTURE_2D, it->second.id);
            // The storage is specified anew because the changed texture may have another size.
            // Filter and wrap settings belong to the texture object and survive this.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            UploadPremultiplied(*texture);
            it->second.revision = texture->revision();
        }
    }
}

// Mirrors the provider's pages by index and uploads only those whose version changed. A provider
// without a pageCount callback counts as having no pages, so the textures held so far are deleted.
void GlBackend::SyncGlyphPages() {
    const TextProvider& provider = CurrentTextProvider();
    const size_t count = provider.pageCount ? provider.pageCount() : 0;
    // Names must be deleted before their entries leave the vector, or the textures would stay in
    // the driver with nothing referring to them. After this loop the resize can only add entries.
    while (m_pages.size() > count) {
        glDeleteTextures(1, &m_pages.back().id);
        m_pages.pop_back();
    }
    m_pages.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const GlyphPage page = provider.page ? provider.page(i) : GlyphPage{};
        PageTexture& t = m_pages[i];
        // The uploaded flag is needed beside the version, because a new entry's initial version
        // could happen to equal the page's.
        if (t.uploaded && t.version == page.version) continue;
        if (!t.id) glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Coverage has one byte a pixel with no row padding. With GL's default alignment of 4, a
        // page 5 pixels wide would be read as 8 bytes a row and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // A page without usable coverage becomes a single zero texel, so coverage draws that
        // sample it add nothing to the frame.
        const bool valid = page.coverage && page.width > 0 && page.height > 0;
        const std::uint8_t none = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, valid ? page.width : 1, valid ? page.height : 1, 0, GL_RED,
                     GL_UNSIGNED_BYTE, valid ? page.coverage : &none);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.version = page.version;
        t.uploaded = true;
    }
}

// Only looks names up and uploads nothing, so the textures and pages must be synchronised first.
// An unknown texture falls back to the placeholder, and a page index past the end falls back to
// white.
GLuint GlBackend::TextureFor(const TextureKey& key) const {
    switch (key.kind) {
        case TextureKey::Kind::Texture: {
            auto it = m_textures.find(key.texture);
            return it == m_textures.end() ? m_placeholder : it->second.id;
        }
        case TextureKey::Kind::GlyphPage:
            return key.page < m_pages.size() ? m_pages[key.page].id : m_white;
        case TextureKey::Kind::Placeholder:
            return m_placeholder;
        case TextureKey::Kind::White:
        default:
            return m_white;
    }
}

// Draws that change the stencil need the alpha discard, and the guide hole needs uParams, so both
// take the general program. Content drawn inside a mask with Keep can still use a short program,
// because the stencil test happens outside the shader.
GlBackend::ProgramSlot& GlBackend::ProgramFor(const DrawState& state) {
    if (state.clip.stencilOp == ClipState::StencilOp::Keep) {
        if (state.shader == ShaderKind::Sprite) return m_programs[SPRITE_PROGRAM];
        if (state.shader == ShaderKind::Coverage) return m_programs[COVERAGE_PROGRAM];
    }
    return m_programs[GENERAL_PROGRAM];
}

// Sets texture, blending, scissor, stencil and colour mask afresh for each draw, so no command
// depends on what the one before it left behind.
void GlBackend::Apply(const DrawState& state) {
    ProgramSlot& slot = ProgramFor(state);
    // Uniform values stay with their program, but the frame size may change between frames. Draw
    // therefore clears m_current at its start, so that this branch runs again even for a program
    // used last frame.
    if (&slot != m_current) {
        glUseProgram(slot.program.id());
        glUniform2f(slot.uFrameSize, static_cast<float>(m_width), static_cast<float>(m_height));
        glUniform1i(slot.uTexture, 0);
        m_current = &slot;
    }
    glBindTexture(GL_TEXTURE_2D, TextureFor(state.texture));
    if (&slot == &m_programs[GENERAL_PROGRAM]) {
        // The enum's numeric value is what the shader compares with uMode, so reordering
        // ShaderKind would change what gets drawn.
        glUniform1i(slot.uMode, static_cast<int>(state.shader));
        glUniform4f(slot.uParams, state.params.x, state.params.y, state.params.z, state.params.w);
        glUniform1f(slot.uAlphaClip, state.clip.stencilOp != ClipState::StencilOp::Keep ? 0.01f : -1.0f);
    }
    switch (state.blend) {
        case BlendMode::Additive:
            // The source is already multiplied by its alpha, so a factor of one still lets a faint
            // sprite add little.
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case BlendMode::Multiply:
            // The result is dst * src + dst * (1 - alpha). Grey 0.5 at alpha 0.5 arrives as 0.25,
            // so over 0.8 it gives 0.2 + 0.4 = 0.6, halfway between 0.8 and the full product 0.4.
            // A fully transparent source leaves the target unchanged.
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Alpha:
        default:
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
    }
    const ClipState& clip = state.clip;
    if (clip.scissor) {
        glEnable(GL_SCISSOR_TEST);
        // GL rejects a negative size and would keep the previous rectangle; a size of zero cuts
        // away the whole draw instead.
        glScissor(clip.x, clip.y, std::max(0, clip.width), std::max(0, clip.height));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    const bool stencil = clip.stencilOp != ClipState::StencilOp::Keep || clip.stencilRef > 0;
    if (stencil) {
        glEnable(GL_STENCIL_TEST);
        // Only pixels whose stencil equals the reference pass. Increment with reference 1 raises
        // those pixels to 2, so a nested mask stays inside its parent; content then passes with
        // reference 2, and Decrement with reference 2 brings them back to 1.
        glStencilFunc(GL_EQUAL, clip.stencilRef, 0xFF);
        const GLenum pass = clip.stencilOp == ClipState::StencilOp::Increment   ? GL_INCR
                            : clip.stencilOp == ClipState::StencilOp::Decrement ? GL_DECR
                                                                                : GL_KEEP;
        glStencilOp(GL_KEEP, GL_KEEP, pass);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // With colour writes off, a draw can shape the stencil without showing in the frame.
    const GLboolean write = clip.colorWrite ? GL_TRUE : GL_FALSE;
    glColorMask(write, write, write, write);
}

// Leaves the result in the frame buffer for a later present or read-back. Textures and glyph pages
// are brought up to date before the command loop, because TextureFor can only find what is already
// uploaded.
void GlBackend::Draw(const DrawList& list) {
    if (!m_ready || !m_fbo) return;
    SweepTextures();
    UploadRetained(list);
    SyncGlyphPages();
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(0, 0, m_width, m_height);
    m_current = nullptr;  // the first draw binds its program and sets the frame size
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    const size_t vertexBytes = list.vertices().size() * sizeof(Vertex);
    if (vertexBytes > m_vertexCapacity) {
        // At least doubling keeps slowly growing frames from reallocating each time: a capacity of
        // 100 KB that needs 110 becomes 200, and one that needs 300 becomes 300. The capacity does
        // not shrink until Release.
        m_vertexCapacity = std::max(vertexBytes, m_vertexCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexCapacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (vertexBytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), list.vertices().data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    // Comparing with the copy of the last upload saves sending the same indices again. The copy
    // must match the buffer's contents exactly, so it is replaced only after an upload.
    if (list.indices() != m_lastIndices) {
        const size_t indexBytes = list.indices().size() * sizeof(std::uint32_t);
        if (indexBytes > m_indexCapacity) {
            m_indexCapacity = std::max(indexBytes, m_indexCapacity * 2);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_indexCapacity), nullptr,
                         GL_DYNAMIC_DRAW);
        }
        if (indexBytes)
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes),
                            list.indices().data());
        m_lastIndices = list.indices();
    }
    glEnable(GL_BLEND);
    // Nothing is depth-tested, so overlap is decided by command order alone and commands must not
    // be rearranged.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    for (const DrawCommand& c : list.commands()) {
        if (c.kind == DrawCommand::Kind::Clear) {
            // A clear obeys the scissor rectangle and the write masks, and the draw before it may
            // have narrowed them. Without these resets only part of the target, or no colour at
            // all, might be cleared.
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glStencilMask(0xFF);
            GLbitfield bits = 0;
            if (c.clearColor) {
                // The clear colour is premultiplied like the rest of the target: red 1.0 at alpha
                // 0.5 is stored as 0.5.
                glClearColor(c.color.r * c.color.a, c.color.g * c.color.a, c.color.b * c.color.a, c.color.a);
                bits |= GL_COLOR_BUFFER_BIT;
            }
            // The target has no depth plane, and a stencil nothing wrote since its last clear
            // is still all zero: clearing it again would only cost the rasteriser a fill.
            if (c.clearDepthStencil && m_stencilWritten) {
                glClearStencil(0);
                bits |= GL_STENCIL_BUFFER_BIT;
                m_stencilWritten = false;
            }
            if (bits) glClear(bits);
            continue;
        }
        if (c.indexCount == 0) continue;
        Apply(c.state);
        // Increment and Decrement can leave non-zero values behind. If the flag were not raised,
        // the next stencil clear would be skipped and old mask shapes would clip later draws.
        if (c.state.clip.stencilOp != ClipState::StencilOp::Keep) m_stencilWritten = true;
        // The offset is in bytes, while firstIndex counts indices: a command starting at index 6
        // reads from byte 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                       BufferOffset(static_cast<size_t>(c.firstIndex) * sizeof(std::uint32_t)));
    }
    // The last draw's colour mask and scissor would otherwise also limit later clears and blits in
    // this context.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    CheckErrors("frame draw");
}

// Rows come bottom row first, as GL returns them, and the colours are still premultiplied. The
// call waits until the GPU has finished the frame. Without a target, or with an empty one, nothing
// is read.
std::vector<Color32> GlBackend::ReadPixels() const {
    std::vector<Color32> pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    if (!m_fbo || pixels.empty()) return pixels;
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    CheckErrors("frame read-back");
    return pixels;
}

}  // namespace Engine::Render::Gl
