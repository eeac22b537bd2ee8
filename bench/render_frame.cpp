// A 2,000-element UI at 1280x720 off screen: 1,500 images from one atlas and 500 short texts
// (four glyphs each, through a fake text provider), drawn by our renderer (scene walk, batching,
// GL submission) against a hand-written minimal GL ES 3 batch that expands the same quads into
// one vertex buffer and draws them with the same textures. Each frame ends with glFinish on
// both sides, so the figures are whole frames; the scene walk's own CPU time is reported too.
// Goal: ratio <= 1.3, draw calls for the frame <= 10. The scene of the goal does not change
// between frames; a second pair of runs recolours every element every frame (both sides), so
// a renderer that reuses unchanged work is also measured where it can reuse nothing.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Texture2D.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/TextProvider.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

using namespace Engine;
// The 1,500 images and 500 texts of 4 glyphs make 3,500 quads, or 14,000 vertices and 21,000
// indices in the hand-written batch.
constexpr int W = 1280, H = 720, IMAGES = 1500, TEXTS = 500, GLYPHS = 4;

// Corners in pixels, with the origin at the lower left, and texture coordinates from 0 to 1.
struct Quad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
    Color32 color;
};

// Clamps each channel to 0..1 and rounds it to a byte, so 0.8 becomes 204.
Color32 Bytes(Color c) {
    auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// Holds the scene for the renderer and the same picture as plain quads for the hand-written batch.
// The two must be changed together, or the ratio compares different work. The callbacks below
// capture this, so a Rig must not be copied or moved once built; TheRig keeps it in a static.
struct Rig {
    std::shared_ptr<Texture2D> atlas = std::make_shared<Texture2D>(256, 256);
    // One 64×64 glyph page with full coverage everywhere, so glyphs are drawn as solid blocks.
    std::vector<std::uint8_t> coverage = std::vector<std::uint8_t>(64 * 64, 255);
    // The layout callback returns a reference to this one buffer, so a result holds only until the
    // next layout call.
    std::vector<Render::GlyphQuad> glyphs;
    std::vector<Quad> imageQuads, glyphQuads;
    std::vector<Image*> imageComponents;
    std::vector<Text*> textComponents;
    // Stays false when the renderer cannot open; each benchmark tests it before it touches GL.
    bool ok = false;

    Rig() {
        std::string error;
        if (!Render::RenderSystem::Open({.width = W, .height = H}, &error)) {
            std::fprintf(stderr, "render_frame: %s\n", error.c_str());
            return;
        }
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                atlas->SetPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255});
        // Sprite "s<n>": the n-th 32×32 cell of the atlas.
        Render::SetSpriteSource([this](const std::string& location) {
            // Names wrap round after 64 cells: "s75" gives cell 11, whose rectangle starts at x =
            // 96, y = 32. The text after the first letter must be a number, or stoi throws.
            const int n = std::stoi(location.substr(1)) % 64;
            Render::SpriteFrame f;
            f.texture = atlas;
            f.rect = {static_cast<float>(n % 8 * 32), static_cast<float>(n / 8 * 32), 32, 32};
            return f;
        });
        Render::TextProvider provider;
        provider.layout = [this](const Text& text, float, float h) -> const std::vector<Render::GlyphQuad>& {
            // The colour is baked into the glyphs, so a recoloured text needs a new layout result.
            // Of the text only the colour is read, never the string.
            const Color32 c = Bytes(text.color);
            glyphs.clear();
            // Glyphs are 8 wide and 12 high, 9 apart, and hang from the top of the box: with a
            // height of 14 they span y = 2 to 14. The texture coordinates are 8/64 and 12/64, one
            // texel to a pixel.
            for (int i = 0; i < GLYPHS; ++i)
                glyphs.push_back(
                    {i * 9.f, h - 12, i * 9.f + 8, h, 0, 0, 0.125f, 0.1875f, c.r, c.g, c.b, c.a, 0});
            return glyphs;
        };
        provider.pageCount = [] { return size_t{1}; };
        // Hands out a pointer into coverage, which therefore must not be resized.
        provider.page = [this](size_t) { return Render::GlyphPage{64, 64, coverage.data(), 1}; };
        Render::SetTextProvider(provider);

        GameObject* canvas = GameObject::CreateUI("Canvas");
        canvas->AddComponent<Canvas>();
        auto place = [](GameObject* go, float x, float y, float w, float h) {
            RectTransform* rt = go->rectTransform();
            // With anchors and pivot at the lower left corner, x and y are plain offsets from the
            // parent's lower left corner.
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
            rt->anchoredPosition = {x, y};
            rt->sizeDelta = {w, h};
        };
        GameObject* images = GameObject::CreateUI("Images", canvas);
        // The parent starts at 0, 0 and fills the screen, so the children's positions are screen
        // pixels, the same numbers the quads use.
        place(images, 0, 0, W, H);
        for (int i = 0; i < IMAGES; ++i) {
            GameObject* go = GameObject::CreateUI("Image", images);
            // A grid of 50 columns and 30 rows with one-pixel gaps. The last image, 1499, starts
            // at x = 1225, y = 667 and ends at 1249, 689, still on the screen.
            const float x = static_cast<float>(i % 50 * 25), y = static_cast<float>(i / 50 * 23);
            place(go, x, y, 24, 22);
            char sprite[16];
            std::snprintf(sprite, sizeof sprite, "s%d", i);
            imageComponents.push_back(go->AddComponent<Image>());
            imageComponents.back()->sprite = sprite;
            // The same cell arithmetic as in the sprite source, as fractions of the 256-pixel
            // atlas: cell 11 starts at u = 0.375, v = 0.125.
            const int n = i % 64;
            const float u0 = n % 8 * 32 / 256.f, v0 = n / 8 * 32 / 256.f;
            imageQuads.push_back(
                {x, y, x + 24, y + 22, u0, v0, u0 + 0.125f, v0 + 0.125f, {255, 255, 255, 255}});
        }
        GameObject* texts = GameObject::CreateUI("Texts", canvas);
        place(texts, 0, 0, W, H);
        for (int i = 0; i < TEXTS; ++i) {
            GameObject* go = GameObject::CreateUI("Label", texts);
            // A grid of 25 columns and 20 rows. The labels lie over the images, so the order of
            // drawing matters: images first, then texts.
            const float x = static_cast<float>(i % 25 * 50), y = static_cast<float>(i / 25 * 36);
            place(go, x, y, 48, 14);
            textComponents.push_back(go->AddComponent<Text>());
            // Four characters to match GLYPHS, though the provider's layout uses the constant and
            // not the string.
            textComponents.back()->text = "四个字符";
            // Repeats the provider's layout for a box 14 high, moved to the label's position.
            for (int k = 0; k < GLYPHS; ++k)
                glyphQuads.push_back({x + k * 9.f,
                                      y + 2,
                                      x + k * 9.f + 8,
                                      y + 14,
                                      0,
                                      0,
                                      0.125f,
                                      0.1875f,
                                      {255, 255, 255, 255}});
        }
        Runtime::Step(1.0f / 60);  // layout once
        ok = true;
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_RendererFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ok) return state.SkipWithError("no GL ES 3 context");
    double build = 0;
    for (auto _ : state) {
        Render::RenderSystem::RenderFrame();
        // Waits until GL has finished the frame; without it the loop would time little more than
        // the submission.
        glFinish();
        build += Render::RenderSystem::Stats().buildMilliseconds;
    }
    // Taken from the last frame, which stands for the others because the scene does not change.
    state.counters["draw_calls"] = static_cast<double>(Render::RenderSystem::Stats().drawCalls);
    state.counters["vertices"] = static_cast<double>(Render::RenderSystem::Stats().vertices);
    // The mean over the iterations, unlike the two counters above.
    state.counters["walk_ms"] = build / static_cast<double>(state.iterations());
}
// The repetitions add "/repeats:5" to the name, and main looks the medians up under that full
// name.
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The colour every element takes in frame n of the recoloured runs: two colours in turn.
Color ColourOfFrame(std::size_t n) {
    // Neighbouring frames of a run get different colours, so no element keeps its colour from one
    // frame to the next.
    return n % 2 ? Color(1, 0.9f, 0.8f, 1) : Color::white();
}

void BM_RendererFrameAllChanged(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ok) return state.SkipWithError("no GL ES 3 context");
    double build = 0;
    std::size_t n = 0;
    for (auto _ : state) {
        // The counter is raised before use, so a run starts with the tinted colour and not with
        // white.
        const Color colour = ColourOfFrame(++n);
        // The assignments are timed here, as are the matching ones in the hand-written version.
        for (Image* image : rig.imageComponents)
            image->color = colour;
        for (Text* text : rig.textComponents)
            text->color = colour;
        Render::RenderSystem::RenderFrame();
        glFinish();
        build += Render::RenderSystem::Stats().buildMilliseconds;
    }
    state.counters["walk_ms"] = build / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RendererFrameAllChanged)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The minimal batch: one program, one vertex buffer filled from the quads each frame, one draw
// per texture.
class HandBatch {
public:
    // Needs the GL context that the renderer opened, so TheRig must have succeeded before a
    // HandBatch is made.
    HandBatch() {
        // Maps pixels to clip space: with a width of 1280, x = 640 becomes 0 and x = 1280 becomes
        // 1.
        const char* vs =
            "#version 300 es\nuniform vec2 s;in vec2 p;in vec2 t;in vec4 c;out vec2 vt;out vec4 vc;"
            "void main(){vt=t;vc=c;gl_Position=vec4(p/s*2.0-1.0,0.0,1.0);}";
        // With m = 1 the red channel is glyph coverage and scales the vertex colour; otherwise the
        // texel is multiplied by it.
        const char* fs =
            "#version 300 es\nprecision mediump float;uniform sampler2D x;uniform int m;in vec2 vt;"
            "in vec4 vc;out vec4 o;void main(){vec4 k=texture(x,vt);o=m==1?vc*k.r:k*vc;}";
        m_program = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(m_program, s);
            // Only marks the shader: it lives on while attached and goes away with the program.
            glDeleteShader(s);
        }
        // Locations take effect at link time, so they are bound before glLinkProgram. The numbers
        // match the attribute calls below.
        glBindAttribLocation(m_program, 0, "p");
        glBindAttribLocation(m_program, 1, "t");
        glBindAttribLocation(m_program, 2, "c");
        glLinkProgram(m_program);
        glGenVertexArrays(1, &m_vao);
        glGenBuffers(1, &m_vbo);
        glGenBuffers(1, &m_ibo);
        glGenFramebuffers(1, &m_fbo);
        // Draws into its own off-screen colour buffer of the same size as the renderer's frame.
        glGenRenderbuffers(1, &m_color);
        glBindRenderbuffer(GL_RENDERBUFFER, m_color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
        // The vertex array must be bound first, because it records the index buffer and the
        // attribute layout set below.
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
        glEnableVertexAttribArray(0);
        // The stride of 20 bytes is the size of Vertex: position at 0, texture coordinates at 8,
        // colour at 16. A change to Vertex must be carried over here.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(2);
        // GL_TRUE turns the bytes 0..255 into 0..1 for the shader.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void*>(16));
        std::vector<std::uint32_t> indices;
        // Two triangles for each quad: quad 1 uses vertices 4, 5, 6 and 4, 6, 7. The buffer is
        // never rebuilt, so Frame must not be given more than 3,500 quads in all.
        for (std::uint32_t q = 0; q < IMAGES + TEXTS * GLYPHS; ++q)
            for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                indices.push_back(q * 4 + i);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
        Rig& rig = TheRig();
        std::vector<std::uint8_t> rgba;
        for (const Color32& c : rig.atlas->pixels())
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        glGenTextures(2, m_textures);
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The default filter wants mipmaps; with only level 0 loaded the texture would be
        // incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        // Rows of one-byte pixels need not be a multiple of four bytes long. At 64 wide they are,
        // so this matters only if the page width changes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 64, 64, 0, GL_RED, GL_UNSIGNED_BYTE, rig.coverage.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Unbinds the vertex array so that later index buffer bindings elsewhere do not alter it.
        glBindVertexArray(0);
    }
    ~HandBatch() {
        glDeleteTextures(2, m_textures);
        glDeleteBuffers(1, &m_vbo);
        glDeleteBuffers(1, &m_ibo);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(1, &m_color);
        glDeleteProgram(m_program);
    }
    // Expands both lists into one vertex buffer, images first, then draws it as two index ranges,
    // one for each texture.
    void Frame(const std::vector<Quad>& images, const std::vector<Quad>& glyphs) {
        // Clearing keeps the memory, so later frames of the same size do not allocate.
        m_vertices.clear();
        for (const auto* list : {&images, &glyphs})
            for (const Quad& q : *list) {
                // Lower left, upper left, upper right, lower right: the order that the index
                // pattern 0, 1, 2, 0, 2, 3 relies on.
                const Vertex v[4] = {{q.x0, q.y0, q.u0, q.v0, q.color},
                                     {q.x0, q.y1, q.u0, q.v1, q.color},
                                     {q.x1, q.y1, q.u1, q.v1, q.color},
                                     {q.x1, q.y0, q.u1, q.v0, q.color}};
                m_vertices.insert(m_vertices.end(), std::begin(v), std::end(v));
            }
        // The renderer uses the same context, so the frame sets its target, viewport, blending and
        // program again and does not count on what was left bound.
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Blending for colours already multiplied by their alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(m_program);
        glUniform2f(glGetUniformLocation(m_program, "s"), W, H);
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        // Uploads all vertices anew each frame: 14,000 of 20 bytes, or 280,000 bytes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(Vertex)),
                     m_vertices.data(), GL_STREAM_DRAW);
        // The sampler uniform is never set and so reads texture unit 0, which has to be the active
        // unit here.
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glUniform1i(glGetUniformLocation(m_program, "m"), 0);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(images.size() * 6), GL_UNSIGNED_INT, nullptr);
        glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        glUniform1i(glGetUniformLocation(m_program, "m"), 1);
        // The last argument is an offset in bytes: 1,500 images × 6 indices × 4 bytes = 36,000,
        // where the glyph indices begin.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(glyphs.size() * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(images.size() * 6 * 4));
        glBindVertexArray(0);
    }

private:
    struct Vertex {
        float x, y, u, v;
        Color32 c;
    };
    GLuint m_program = 0, m_vao = 0, m_vbo = 0, m_ibo = 0, m_fbo = 0, m_color = 0, m_textures[2] = {0, 0};
    std::vector<Vertex> m_vertices;
};

void BM_HandBatchFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ok) return state.SkipWithError("no GL ES 3 context");
    // Built before the loop, so compiling shaders and loading textures is not timed.
    HandBatch batch;
    for (auto _ : state) {
        batch.Frame(rig.imageQuads, rig.glyphQuads);
        glFinish();
    }
    // Fixed by the two glDrawElements calls in Frame.
    state.counters["draw_calls"] = 2;
}
BENCHMARK(BM_HandBatchFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The hand-written batch with the same recolouring: its quads take the frame's colour.
void BM_HandBatchFrameAllChanged(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ok) return state.SkipWithError("no GL ES 3 context");
    HandBatch batch;
    // Copies, so the rig's white quads stay as they are for the run without recolouring.
    std::vector<Quad> images = rig.imageQuads, glyphs = rig.glyphQuads;
    std::size_t n = 0;
    for (auto _ : state) {
        const Color32 colour = Bytes(ColourOfFrame(++n));
        for (Quad& q : images)
            q.color = colour;
        for (Quad& q : glyphs)
            q.color = colour;
        batch.Frame(images, glyphs);
        glFinish();
    }
}
BENCHMARK(BM_HandBatchFrameAllChanged)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Passes the runs on to the base class, which gathers the medians, and also keeps the draw call
// counter, which main prints as a goal of its own.
class RenderReporter : public QovBench::SummaryReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        SummaryReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.benchmark_name().find("BM_RendererFrame") == 0) {
                // The prefix also matches the recoloured runs, but they set no draw_calls counter,
                // so the lookup finds nothing and the value is kept.
                const auto c = run.counters.find("draw_calls");
                if (c != run.counters.end()) drawCalls = c->second.value;
            }
    }
    // From the last matching run; stays 0 if there was none.
    double drawCalls = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RenderReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Medians are in nanoseconds, hence the division by 1e6 for milliseconds.
    const double ours = reporter.Median("BM_RendererFrame/repeats:5");
    const double hand = reporter.Median("BM_HandBatchFrame/repeats:5");
    std::printf("\nsummary:\n");
    // Guards the division when a filter on the command line has left out one of the two
    // benchmarks.
    if (ours > 0 && hand > 0) {
        std::printf("  renderer frame (median of 5): %.3f ms; hand-written batch: %.3f ms\n", ours / 1e6,
                    hand / 1e6);
        std::printf("RATIO renderer / hand-written batch = %.3f (goal <= 1.3)\n", ours / hand);
        QovBench::PrintGoal("renderer_vs_hand_batch", ours / hand, "<=", 1.3, "x");
        // The goal holds for both readings of a frame's cost: the wall time to a finished
        // frame (the software rasteriser's threads included) and the main thread's CPU time.
        const double handCpu = reporter.CpuMedian("BM_HandBatchFrame/repeats:5");
        if (handCpu > 0) {
            const double cpuRatio = reporter.CpuMedian("BM_RendererFrame/repeats:5") / handCpu;
            std::printf("RATIO the same in main-thread CPU time = %.3f (goal <= 1.3)\n", cpuRatio);
            QovBench::PrintGoal("renderer_cpu_vs_hand_batch", cpuRatio, "<=", 1.3, "x");
        }
    }
    const double oursChanged = reporter.Median("BM_RendererFrameAllChanged/repeats:5");
    const double handChanged = reporter.Median("BM_HandBatchFrameAllChanged/repeats:5");
    // These figures are only printed, with no goal set for them.
    if (oursChanged > 0 && handChanged > 0) {
        std::printf("  every element recoloured each frame: renderer %.3f ms; hand-written batch %.3f ms\n",
                    oursChanged / 1e6, handChanged / 1e6);
        std::printf("RATIO renderer / hand-written batch, every element changed each frame = %.3f\n",
                    oursChanged / handChanged);
        const double handCpu = reporter.CpuMedian("BM_HandBatchFrameAllChanged/repeats:5");
        if (handCpu > 0)
            std::printf("RATIO the same in main-thread CPU time = %.3f\n",
                        reporter.CpuMedian("BM_RendererFrameAllChanged/repeats:5") / handCpu);
    }
    QovBench::PrintGoal("renderer_draw_calls", reporter.drawCalls, "<=", 10);
    std::printf("FIGURE renderer draw calls for the 2,000-element frame: %.0f (goal <= 10)\n",
                reporter.drawCalls);
    // Closed only after the last benchmark, because the hand-written batch also draws in this
    // context.
    Render::RenderSystem::Close();
    benchmark::Shutdown();
    return 0;
}
