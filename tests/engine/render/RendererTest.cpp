// The renderer's frame rules off screen: batching, bad input, texture lifetime, read-back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/UiDrawer.h"
#include "engine/render/WindowEvents.h"
#include "engine/render/gl/Program.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "support/EngineTest.h"

namespace {

using namespace Engine;

// Draws tiny scenes on a 64×32 surface and checks the renderer through its counters, the log and
// single pixels. Tests install a sprite source that returns hand-made textures, add images to the
// shared canvas, step frames and then look; counters and pixels describe the last frame stepped.
// The later tests need no surface: they feed the shader log formatter, the draw list, the image
// decoder and the window event list directly. The PNG builders make the small malformed inputs for
// the decoder.
class RendererTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(Render::RenderSystem::Open({.width = 64, .height = 32}, &error)) << error;
        m_canvas = GameObject::CreateUI("Canvas");
        m_canvas->AddComponent<Canvas>();
    }
    Image* AddImage(const std::string& sprite, Rect r, GameObject* parent = nullptr) {
        GameObject* go = GameObject::CreateUI("Image", parent ? parent : m_canvas);
        RectTransform* rt = go->rectTransform();
        // Anchors and pivot at the lower left corner make the rect's x and y canvas coordinates,
        // which match the pixel coordinates the tests read.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = {r.x, r.y};
        rt->sizeDelta = {r.width, r.height};
        Image* image = go->AddComponent<Image>();
        image->sprite = sprite;
        return image;
    }
    Color32 Pixel(int x, int y) {
        // Rows start at the bottom, like the canvas. The coordinates are not range-checked, so
        // they must lie within the surface.
        return Screen::FrameBuffer()[static_cast<size_t>(y) * Screen::width() + x];
    }
    GameObject* m_canvas = nullptr;
};

std::shared_ptr<Texture2D> Solid(int w, int h, Color32 c) {
    auto t = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->SetPixel(x, y, c);
    return t;
}

TEST_F(RendererTest, ConsecutiveQuadsOfOneTextureAndClipShareADrawCall) {
    auto atlas = Solid(32, 32, {255, 255, 255, 255});
    auto other = Solid(4, 4, {0, 255, 0, 255});
    Render::SetSpriteSource([&](const std::string& location) {
        Render::SpriteFrame f;
        f.texture = location == "other" ? other : atlas;
        // Sprites a and b are neighbouring 16×16 cells of one texture, so switching between them
        // changes the texture coordinates but not the texture.
        f.rect = location == "other" ? Rect{0, 0, 4, 4} : Rect{location == "a" ? 0.f : 16.f, 0, 16, 16};
        return f;
    });
    // The images alternate between the two sprites and share 60 positions, five to each. Neither a
    // new sprite nor an overlap may end the batch.
    for (int i = 0; i < 300; ++i)
        AddImage(i % 2 ? "a" : "b", {static_cast<float>(i % 60), 0, 4, 4});
    StepFrames(1);
    EXPECT_EQ(Render::RenderSystem::Stats().drawCalls, 1u);
    EXPECT_EQ(Render::RenderSystem::Stats().vertices, 300u * 4);

    AddImage("other", {0, 10, 4, 4});
    // This quad uses the atlas again but was added after the other texture's quad. Joining it to
    // the first batch would change the drawing order, so a third call is needed.
    AddImage("a", {10, 10, 4, 4});
    StepFrames(1);
    EXPECT_EQ(Render::RenderSystem::Stats().drawCalls, 3u);  // atlas, other, atlas again
    EXPECT_EQ(Render::RenderSystem::Stats().textures, 2u);
}

TEST_F(RendererTest, BadValuesAreLoggedOncePerObjectAndNeverReachGl) {
    auto texture = Solid(8, 8, {255, 0, 0, 255});
    Render::SetSpriteSource([&](const std::string&) {
        Render::SpriteFrame f;
        f.texture = texture;
        // On an 8×8 texture this rect would end at 104. What remains inside is 4 to 8 on both
        // axes, which is still solid red.
        f.rect = {4, 4, 100, 100};  // reaches outside the texture
        // Opposite borders add up to 100, far more than the sprite or the image has. Just the
        // sliced image uses them, hence the single log line expected below.
        f.border = {50, 50, 50, 50};
        return f;
    });
    Image* outside = AddImage("x", {0, 0, 16, 16});
    Image* sliced = AddImage("x", {20, 0, 10, 10});
    sliced->type = Image::Type::Sliced;
    Image* negative = AddImage("", {40, 0, 10, 10});
    negative->rectTransform()->sizeDelta = {-10, 10};
    Image* nan = AddImage("", {50, 0, 10, 10});
    nan->transform()->SetLocalScale({NAN, 1, 1});
    // Three frames, so that a message repeated per frame would show as a higher count: six instead
    // of two for the sprite rect.
    StepFrames(3);
    EXPECT_EQ(Log().Count("reaches outside its texture"), 2);  // two objects use that sprite
    EXPECT_EQ(Log().Count("nine-patch border is"), 1);
    EXPECT_EQ(Log().Count("negative size"), 1);
    EXPECT_EQ(Log().Count("transform is not finite"), 1);
    EXPECT_EQ(Log().Count("GL error"), 0);
    EXPECT_EQ(Pixel(2, 2), (Color32{255, 0, 0, 255}));  // clamped sprite still drawn
    (void)outside;
}

TEST_F(RendererTest, CorruptImageDrawsThePlaceholderAndLogsOneError) {
    const auto folder = DataDir() / "builtin";
    std::filesystem::create_directories(folder);
    // The signature is that of a PNG but no valid chunk follows, so the file is found and
    // recognised and fails in decoding.
    std::ofstream(folder / "Broken.png", std::ios::binary) << "\x89PNG\r\n\x1a\n truncated";
    Resources::SetRoot(folder.string());
    AddImage("Broken", {0, 0, 64, 32});
    // More than one frame shows that the failure is remembered and not logged again each time the
    // image is drawn.
    StepFrames(3);
    EXPECT_EQ(Log().Count("the image Broken cannot be used"), 1);
    const Color32 c = Pixel(1, 1);
    EXPECT_EQ(c, (Color32{255, 0, 255, 255}));  // magenta square of the checker
    // Eight pixels to the right of the magenta sample, in the checker's neighbouring black square.
    // The two samples together tell the pattern from a plain fill.
    EXPECT_EQ(Pixel(9, 1), (Color32{0, 0, 0, 255}));
}

TEST_F(RendererTest, GpuTexturesGoWhenTheirTextureIsReleased) {
    auto texture = Solid(4, 4, {0, 0, 255, 255});
    // The callback captures the weak pointer, so it does not keep the texture alive itself. After
    // the reset, lock would return null.
    std::weak_ptr<Texture2D> weak = texture;
    Render::SetSpriteSource([&](const std::string&) {
        Render::SpriteFrame f;
        f.texture = weak.lock();
        f.rect = {0, 0, 4, 4};
        return f;
    });
    Image* image = AddImage("t", {0, 0, 8, 8});
    StepFrames(1);
    EXPECT_EQ(Render::RenderSystem::Stats().textures, 1u);
    EXPECT_EQ(Pixel(1, 1), (Color32{0, 0, 255, 255}));
    // The asset's last owner lets go (as AssetsManager.Unload does) and nothing draws it.
    image->sprite.clear();
    texture.reset();
    StepFrames(1);
    // Expiry shows that the renderer holds no owning reference. The counter then shows that the
    // GPU copy went too, within a single frame.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Render::RenderSystem::Stats().textures, 0u);
}

TEST_F(RendererTest, TexturePixelsChangedAndAppliedAreUploadedAgain) {
    auto texture = Solid(2, 2, {255, 0, 0, 255});
    Render::SetSpriteSource([&](const std::string&) {
        Render::SpriteFrame f;
        f.texture = texture;
        f.rect = {0, 0, 2, 2};
        return f;
    });
    AddImage("t", {0, 0, 8, 8});
    StepFrames(1);
    EXPECT_EQ(Pixel(1, 1), (Color32{255, 0, 0, 255}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            texture->SetPixel(x, y, {0, 255, 0, 255});
    // The image, sprite name and texture object stay the same, so the renderer must notice the
    // changed content and not a new pointer.
    texture->Apply();
    StepFrames(1);
    EXPECT_EQ(Pixel(1, 1), (Color32{0, 255, 0, 255}));
}

// A texture is uploaded a strip of rows at a time: a tall one spans several strips, the last
// one partial, and every strip lands at its own rows (premultiplied as one upload would be).
TEST_F(RendererTest, TallTexturesAreUploadedWholeStripByStrip) {
    constexpr int kWidth = 16, kHeight = 2000;  // 1,024 rows a strip at this width
    auto texture = std::make_shared<Texture2D>(kWidth, kHeight);
    const auto band = [](int y) -> Color32 {
        // The colour changes exactly where the second strip begins, so a strip placed at wrong
        // rows shows the wrong colour in a sample.
        if (y < 1024) return {255, 0, 0, 255};
        if (y < 1900) return {0, 255, 0, 255};
        return {0, 0, 255, 128};  // half covered: drawn premultiplied over black
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            texture->SetPixel(x, y, band(y));
    const struct {
        const char* name;
        float row;
        int screenX;
        Color32 expected;
    } cases[] = {
        {"first strip", 500, 0, {255, 0, 0, 255}},
        {"second strip", 1500, 16, {0, 255, 0, 255}},
        {"last, partial strip", 1960, 32, {0, 0, 128, 255}},
    };
    Render::SetSpriteSource([&](const std::string& location) {
        Render::SpriteFrame f;
        f.texture = texture;
        // Sprite names are the case names. Each rect takes 8 rows from its start, for example 1960
        // to 1967, and stays inside one colour band.
        for (const auto& c : cases)
            if (location == c.name) f.rect = {0, c.row, kWidth, 8};
        return f;
    });
    for (const auto& c : cases)
        AddImage(c.name, {static_cast<float>(c.screenX), 0, 16, 8});
    StepFrames(1);
    for (const auto& c : cases) {
        // Samples the middle of the image, away from its edges, where a neighbour could mix in.
        const Color32 got = Pixel(c.screenX + 8, 4);
        EXPECT_EQ(got.r, c.expected.r) << c.name;
        EXPECT_EQ(got.g, c.expected.g) << c.name;
        // Blue 255 at alpha 128 gives 128 over black, and a tolerance of one allows for rounding
        // in the premultiplication and blending.
        EXPECT_NEAR(got.b, c.expected.b, 1) << c.name;
    }
}

TEST_F(RendererTest, ReadPixelsAndResetReleaseEverything) {
    AddImage("", {0, 0, 32, 32})->color = {0, 1, 0, 1};
    StepFrames(1);
    Texture2D capture(64, 32);
    // The read-back copies the frame just drawn, so it has to come after the step. The image
    // covers the left half; x 40 lies outside it and must be the opaque black background.
    capture.ReadPixels({0, 0, 64, 32}, 0, 0);
    EXPECT_EQ(capture.GetPixel(5, 5), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(capture.GetPixel(40, 5), (Color32{0, 0, 0, 255}));
    Runtime::ResetForTests();
    EXPECT_FALSE(Render::RenderSystem::IsOpen());
    EXPECT_STREQ(Render::RenderSystem::SurfaceName(), "none");
}

TEST(ShaderLogTest, NamesTheSourceLineOfEachMention) {
    const char* source = "#version 300 es\nvoid main() {\n  gl_Position = vec4(oops);\n}\n";
    const std::string text =
        Render::Gl::DescribeShaderLog("ui.vert", "0:3(22): error: `oops' undeclared\n", source);
    EXPECT_NE(text.find("ui.vert line 3:   gl_Position = vec4(oops);"), std::string::npos) << text;
}

TEST(DrawListTest, MeshesKeepWholeTrianglesOnly) {
    Render::DrawList list;
    const Render::Vertex v[3]{};
    // The first triple is valid. The second names vertex 9 of a mesh with 3 and is dropped whole,
    // and the last two indices do not make a triangle, so 3 of the 8 remain.
    const std::uint16_t indices[] = {0, 1, 2, 0, 1, 9, 2, 1};
    list.AddMesh({}, v, 3, indices, 8);
    EXPECT_EQ(list.indices().size(), 3u);
    EXPECT_EQ(list.DrawCallCount(), 1u);
}

}  // namespace

namespace {

// A PNG signature and header chunk declaring width × height (no image data follows).
std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height) {
    // The 8-byte signature, then the header chunk's length, 13, as a big-endian number, and its
    // type.
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG stores numbers with the highest byte first: 100000 becomes 0x00, 0x01, 0x86, 0xA0.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // 8-bit RGBA, then a (wrong) CRC
    return b;
}

// A 1×1 image whose valid zlib data inflates to a megabyte.
std::vector<std::uint8_t> Bomb() {
    // One RGBA pixel needs 5 bytes of inflated data, a filter byte and four channels, against the
    // 1,048,576 supplied here.
    std::vector<std::uint8_t> png = PngHeader(1, 1);
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    // Goes in as the buffer's capacity and comes back as the compressed length, so the buffer must
    // be cut to it before its size is written as the chunk length.
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()));
    packed.resize(size);
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<std::uint8_t>(packed.size() >> shift));
    png.insert(png.end(), {'I', 'D', 'A', 'T'});
    png.insert(png.end(), packed.begin(), packed.end());
    // Four zero bytes stand where the data chunk's checksum goes; the next four are the zero
    // length of the closing chunk.
    png.insert(png.end(), {0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82});
    return png;
}

TEST(ImageDecodeTest, RefusesHugeAndBrokenImagesWithAReason) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    // The reason is a part of the expected message. An empty one asks for nothing more than a
    // message that is not empty. The two size cases exceed the limit in one dimension each, so
    // both sides have to be checked.
    const Case cases[] = {
        {PngHeader(100000, 1), "larger than 8192 pixels a side"},
        {PngHeader(1, 9000), "larger than 8192 pixels a side"},
        {PngHeader(4, 4), ""},  // header only: the decoder's own reason
        // A 7×1 image whose data inflates without end (found by fuzzing: 2 GB asked of malloc).
        {{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
          0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf0, 0x76, 0x7f,
          0x97, 0x00, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54,
          0x78, 0xda, 0x63, 0x38, 0xa1, 0xa1, 0xf1, 0x1f, 0x38, 0x1f, 0x78, 0xd6, 0xa1, 0xd0, 0x63, 0xda,
          0xa1, 0xf1, 0x1f, 0x1f, 0xd6, 0xd0, 0x38, 0x54, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54, 0x78,
          0xda, 0x63, 0x38, 0xa1, 0xa1, 0xf1, 0x1f, 0x38, 0x1f, 0x78, 0xd6, 0xa1, 0xd0, 0x63, 0xda, 0xa1,
          0xf1, 0x1f, 0x1f, 0xd6, 0xd0, 0x38, 0x81, 0x17, 0x33, 0x8c, 0x1a, 0x30, 0x1c, 0x0c, 0x00, 0x00,
          0x46, 0xa9, 0x0b, 0x90, 0x2a, 0x88, 0x2d, 0x9e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x81, 0x17,
          0x33, 0x8c, 0x1a, 0x30, 0x1c, 0x0c, 0x00, 0x00, 0x46, 0xa9, 0x0b, 0x90, 0x2a, 0x88, 0x2d, 0x9e,
          0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
         "PNG"},
        {Bomb(), "expands past its size"},
        {{}, "no image data"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Failure has two signs, a null result and a filled error text, and both are expected for
        // each input.
        EXPECT_EQ(Engine::Texture2D::Decode(c.bytes, &error), nullptr);
        EXPECT_FALSE(error.empty()) << c.bytes.size();
        if (!c.reason.empty()) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

}  // namespace

namespace {

TEST(WindowEventsTest, HandlersSeeEveryEventInTheOrderTheyWereAdded) {
    // Starts from an empty handler list, so that handlers left by an earlier test cannot add
    // calls.
    Engine::Runtime::ResetForTests();
    std::vector<std::string> seen;
    // The returned id is the handle for removing this handler later. The second handler's id is
    // not kept, since the reset drops it.
    const int first = Engine::Render::AddWindowEventHandler(
        [&](const SDL_Event& e) { seen.push_back("a" + std::to_string(e.type)); });
    Engine::Render::AddWindowEventHandler(
        [&](const SDL_Event& e) { seen.push_back("b" + std::to_string(e.type)); });
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    Engine::Render::DispatchWindowEvent(event);
    // From here on just the second handler is left, so the key-up event adds a single entry and
    // the list ends as a, b, b.
    Engine::Render::RemoveWindowEventHandler(first);
    event.type = SDL_KEYUP;
    Engine::Render::DispatchWindowEvent(event);
    const std::vector<std::string> expected{"a" + std::to_string(SDL_KEYDOWN),
                                            "b" + std::to_string(SDL_KEYDOWN),
                                            "b" + std::to_string(SDL_KEYUP)};
    EXPECT_EQ(seen, expected);
    // The handlers refer to the local vector, so they must be gone before this function returns.
    // The vector is cleared next, so that any later entry could come only from a handler that
    // survived.
    Engine::Runtime::ResetForTests();
    seen.clear();
    Engine::Render::DispatchWindowEvent(event);
    EXPECT_TRUE(seen.empty()) << "a reset drops the handlers";
}

}  // namespace
