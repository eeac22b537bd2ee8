// Golden images of laid-out text: the quads of a label composited on the CPU from the atlas
// pages (nearest sample, straight alpha over an opaque background) and compared with a PNG in
// golden/. A channel may differ by TOLERANCE and at most MAX_DIFFERING pixels may differ more;
// on failure the image and a diff (differing pixels red) go to $QOV_TEST_ARTIFACTS.
//
// Regenerate after an intended change:
//   QOV_UPDATE_GOLDENS=1 build/release/tests/engine/text/engine_text_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TextTestSupport.h"
#include "engine/Texture2D.h"
#include "engine/text/TextProviderImpl.h"

namespace TextTest {
namespace {
// Draws labels without a GPU and checks the pictures. Provider.layout turns a label into quads and
// rasterises its glyphs into atlas pages, Composite blends those quads into an Image, and
// ExpectMatchesGolden compares the Image with a stored PNG or, in update mode, writes that PNG.
// The layout call has to come before Composite, which reads the pages the quads point into.
// StyleScene and Differing serve a second kind of check, in which two freshly drawn scenes are
// compared in memory to prove that a style changes the picture.
constexpr int TOLERANCE = 24;
// Used in both directions: a golden passes with at most this many differing pixels, while a scene
// with one style removed must exceed it. Raising it loosens the first check and tightens the
// second.
constexpr int MAX_DIFFERING = 40;

struct Image {
    int width = 0, height = 0;
    std::vector<Engine::Color32> pixels;  // bottom row first, like Texture2D
};

// Quads are blended in the order given, so a later one covers an earlier one. The coordinates have
// y pointing up, which matches the row order of Image.
Image Composite(const Engine::TextRender::ProviderParts& provider,
                const std::vector<Engine::TextRender::GlyphQuad>& quads, int width, int height) {
    Image image{width, height,
                std::vector<Engine::Color32>(static_cast<std::size_t>(width * height), {32, 36, 48, 255})};
    for (const auto& q : quads) {
        const auto page = provider.page(q.page);
        // Rounding outwards takes in the pixels a quad touches only partly, and the clamp keeps
        // the indices inside the image. A quad from x0 = -2.5 starts at pixel 0, and one wholly
        // outside leaves an empty loop.
        const int px0 = std::max(0, static_cast<int>(std::floor(q.x0)));
        const int px1 = std::min(width, static_cast<int>(std::ceil(q.x1)));
        const int py0 = std::max(0, static_cast<int>(std::floor(q.y0)));
        const int py1 = std::min(height, static_cast<int>(std::ceil(q.y1)));
        for (int y = py0; y < py1; ++y) {
            for (int x = px0; x < px1; ++x) {
                // Samples at the pixel centre. For a quad from 10.25 to 20.25, pixel 10 gives fx =
                // 0.025 and is drawn, while pixel 20 gives 1.025 and is skipped. The range is half
                // open, so two quads sharing an edge don't both blend the same pixel.
                const float fx = (x + 0.5f - q.x0) / (q.x1 - q.x0), fy = (y + 0.5f - q.y0) / (q.y1 - q.y0);
                if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) continue;
                const int u = static_cast<int>((q.u0 + fx * (q.u1 - q.u0)) * page.width);
                // The bottom of the quad samples v0 and the top v1, so the flip between the
                // image's upward rows and the atlas's downward ones comes from the quad's own
                // coordinates.
                const int v = static_cast<int>((q.v0 + fy * (q.v1 - q.v0)) * page.height);
                // A coordinate of exactly 1 would land one past the last texel, for instance row
                // 1024 of a page 1024 high.
                if (u < 0 || v < 0 || u >= page.width || v >= page.height) continue;
                // Glyph coverage times the quad's alpha, both scaled to 0..1: full coverage with
                // q.a = 128 gives about 0.5.
                const float a = page.coverage[v * page.width + u] / 255.0f * q.a / 255.0f;
                auto& p = image.pixels[static_cast<std::size_t>(y * width + x)];
                // Rounds instead of truncating: 32 blended half and half with 255 is 143.5 and
                // becomes 144. The pixel's alpha is left alone because the background is opaque.
                p.r = static_cast<uint8_t>(std::lround(p.r * (1 - a) + q.r * a));
                p.g = static_cast<uint8_t>(std::lround(p.g * (1 - a) + q.g * a));
                p.b = static_cast<uint8_t>(std::lround(p.b * (1 - a) + q.b * a));
            }
        }
    }
    return image;
}

// Copies row y to row y without a flip, since both sides count rows from the bottom.
std::vector<uint8_t> Png(const Image& image) {
    Engine::Texture2D texture(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            texture.SetPixel(x, y, image.pixels[static_cast<std::size_t>(y * image.width + x)]);
    return texture.EncodeToPNG();
}

// An output stream doesn't create directories, so they are made first. The temporary stream closes
// at the end of its statement, so the file is complete when this returns. An existing file is
// replaced.
void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The ASSERT and GTEST_SKIP macros return from this function, not from the calling test. A caller
// that loops over cases therefore goes on to the next one, which lets one update run write several
// goldens.
void ExpectMatchesGolden(const Image& image, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(QOV_TEXT_GOLDEN_DIR) / (name + ".png");
    // Tests that the variable is set, not what it holds, so a value of 0 also switches to writing.
    if (std::getenv("QOV_UPDATE_GOLDENS")) {
        Write(golden, Png(image));
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden " << golden;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto expected = Engine::Texture2D::Decode(bytes);
    ASSERT_TRUE(expected);
    // The loops below index both pictures with the dimensions of image, so a golden of another
    // size has to stop here.
    ASSERT_EQ(expected->width(), image.width);
    ASSERT_EQ(expected->height(), image.height);
    Image diff = image;
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto a = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            const auto b = expected->GetPixel(x, y);
            // The 8-bit channels are promoted to int before the subtraction, so 10 - 250 is -240
            // and doesn't wrap. A difference of 24 still passes and 25 counts. Alpha is not
            // compared.
            const bool off = std::abs(a.r - b.r) > TOLERANCE || std::abs(a.g - b.g) > TOLERANCE ||
                             std::abs(a.b - b.b) > TOLERANCE;
            diff.pixels[static_cast<std::size_t>(y * image.width + x)] =
                off ? Engine::Color32{255, 0, 0, 255} : Engine::Color32{a.r, a.g, a.b, 255};
            differing += off;
        }
    }
    // EXPECT instead of ASSERT, so that control reaches the block below and the images get written
    // on failure.
    EXPECT_LE(differing, MAX_DIFFERING) << name << ": " << differing << " pixels differ";
    if (differing > MAX_DIFFERING) {
        const char* artifacts = std::getenv("QOV_TEST_ARTIFACTS");
        // Without the variable the images go to a directory relative to the working directory of
        // the test run.
        const std::filesystem::path dir = artifacts ? artifacts : "test-artifacts";
        Write(dir / ("text-" + name + ".png"), Png(image));
        Write(dir / ("text-" + name + "-diff.png"), Png(diff));
        ADD_FAILURE() << "wrote " << (dir / ("text-" + name + "-diff.png"));
    }
}

class GoldenTest : public TextFixture {};

TEST_F(GoldenTest, ParagraphsWithRichText) {
    struct Case {
        const char* name;
        const char* text;
        int size;
        Engine::TextAnchor alignment;
    } cases[] = {
        {"chinese",
         "欢迎来到<color=#FFD700>卡牌对战</color>！请阅读并同意《<color=#4FA3FFFF>用户协议</color>》"
         "和《<color=#4FA3FFFF>隐私政策</color>》，我们将严格保护您的个人信息。",
         22, Engine::TextAnchor::UpperLeft},
        {"latin",
         "Welcome to the <color=#FFD700>card battle</color>! Please read the <color=#4FA3FF>Terms of "
         "Service</color> and the <color=#FF6060AA>Privacy Policy</color> before you start playing.",
         18, Engine::TextAnchor::MiddleCenter},
    };
    auto provider = Engine::TextRender::MakeProvider();
    for (const Case& c : cases) {
        Engine::Text* label = Label(c.text, c.size);
        label->alignment = c.alignment;
        label->color = Engine::Color(0.95f, 0.95f, 0.95f, 1);
        const auto& quads = provider.layout(*label, 300, 140);
        // Stops before an empty layout can be compared or, in update mode, stored as a blank
        // golden.
        ASSERT_FALSE(quads.empty());
        ExpectMatchesGolden(Composite(provider, quads, 300, 140), c.name);
    }
}

// One label with every style in Chinese and Latin, and one whose fontStyle makes it all bold and
// italic. Each style must show in the picture: the scene drawn with any one of them left out
// differs from the golden by more than the tolerance (so a style that stops being drawn fails).
constexpr const char* kStyleScene =
    "常规<b>粗体</b><i>斜体</i><b><i>粗斜</i></b><size=34>大字</size>\n"
    "Plain <b>Bold</b> <i>Italic</i> <b><i>Both</i></b> <size=34>Big</size>";
constexpr int kSceneWidth = 360, kSceneHeight = 150;

// Builds two labels over the same rectangle: one takes its styles from the tags in rich, the other
// from labelStyle. Callers vary one argument at a time, so a change in the picture can be traced
// to it.
Image StyleScene(const std::string& rich, Engine::FontStyle labelStyle) {
    auto provider = Engine::TextRender::MakeProvider();
    auto* label = Engine::GameObject::CreateUI("Styles")->AddComponent<Engine::Text>();
    label->text = rich;
    label->fontSize = 22;
    label->color = Engine::Color(0.95f, 0.95f, 0.95f, 1);
    auto* whole = Engine::GameObject::CreateUI("Whole")->AddComponent<Engine::Text>();
    whole->text = "整段粗斜 All bold italic";
    whole->fontSize = 20;
    whole->fontStyle = labelStyle;
    whole->alignment = Engine::TextAnchor::LowerLeft;
    whole->color = Engine::Color(1, 0.85f, 0.3f, 1);
    // A copy by value, because the second label's quads are appended to it. One provider lays out
    // both labels, so the page numbers in the joined list refer to the same atlas.
    auto quads = provider.layout(*label, kSceneWidth, kSceneHeight);
    const auto& more = provider.layout(*whole, kSceneWidth, kSceneHeight);
    quads.insert(quads.end(), more.begin(), more.end());
    return Composite(provider, quads, kSceneWidth, kSceneHeight);
}

// Applies the per-channel rule of ExpectMatchesGolden to two images in memory. Both must have the
// same size, since b is indexed up to the pixel count of a.
int Differing(const Image& a, const Image& b) {
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const auto p = a.pixels[i], q = b.pixels[i];
        differing += std::abs(p.r - q.r) > TOLERANCE || std::abs(p.g - q.g) > TOLERANCE ||
                     std::abs(p.b - q.b) > TOLERANCE;
    }
    return differing;
}

TEST_F(GoldenTest, BoldItalicAndSizedRuns) {
    const Image scene = StyleScene(kStyleScene, Engine::FontStyle::BoldAndItalic);
    ExpectMatchesGolden(scene, "styles");
    struct Case {
        const char* what;
        // Has to occur word for word in kStyleScene; its first occurrence is replaced by the same
        // text without the tags.
        const char* from;
        const char* to;
    } cases[] = {
        {"bold (Chinese)", "<b>粗体</b>", "粗体"},
        {"italic (Chinese)", "<i>斜体</i>", "斜体"},
        {"bold italic (Chinese)", "<b><i>粗斜</i></b>", "粗斜"},
        {"size (Chinese)", "<size=34>大字</size>", "大字"},
        {"bold (Latin)", "<b>Bold</b>", "Bold"},
        {"italic (Latin)", "<i>Italic</i>", "Italic"},
        {"bold italic (Latin)", "<b><i>Both</i></b>", "Both"},
        {"size (Latin)", "<size=34>Big</size>", "Big"},
    };
    for (const Case& c : cases) {
        std::string text = kStyleScene;
        const std::size_t at = text.find(c.from);
        // Catches an edit of kStyleScene that no longer contains the tagged text; replace would
        // throw at npos.
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, std::string(c.from).size(), c.to);
        EXPECT_GT(Differing(StyleScene(text, Engine::FontStyle::BoldAndItalic), scene), MAX_DIFFERING)
            << c.what;
    }
    // Covers the second label: dropping bold, italic or both from its fontStyle must show.
    for (auto style : {Engine::FontStyle::Normal, Engine::FontStyle::Bold, Engine::FontStyle::Italic})
        EXPECT_GT(Differing(StyleScene(kStyleScene, style), scene), MAX_DIFFERING) << static_cast<int>(style);
}

}  // namespace
}  // namespace TextTest
