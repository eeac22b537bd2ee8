/*
 * Compares rendered frames with stored PNG images and leaves evidence when they disagree.
 * CompareWithGolden either writes the frame as the new golden, or loads the golden, has
 * CompareFrames count differing pixels and, on failure, writes the actual frame and a diff. A
 * golden that cannot be used travels as an empty pixel list, which the size check turns into a
 * mismatch. Pixels are row by row throughout, with index y * width + x.
 */
#include "GoldenImage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Texture2D.h"
#include "support/EngineTest.h"

namespace QovTest {
namespace {

std::filesystem::path GoldenPath(const std::string& name) {
    return SourceDir() / "tests/engine/render/golden" / (name + ".png");
}

std::filesystem::path ArtifactDir() {
    const char* dir = std::getenv("QOV_TEST_ARTIFACTS");
    // An empty variable counts as unset, so artifacts then go to the temp folder.
    std::filesystem::path path =
        dir && *dir ? dir : std::filesystem::temp_directory_path() / "qov-test-artifacts";
    std::filesystem::create_directories(path / "render");
    return path / "render";
}

// Needs at least width * height pixels, as they are indexed without a check.
void WritePng(const std::filesystem::path& path, const std::vector<Engine::Color32>& pixels, int width,
              int height) {
    Engine::Texture2D texture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texture.SetPixel(x, y, pixels[static_cast<size_t>(y) * width + x]);
    const auto png = texture.EncodeToPNG();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

}  // namespace

// Returns an empty list when the image cannot be decoded or has another size, so callers need only
// one test. A missing file reads as zero bytes and goes through the same decode step.
std::vector<Engine::Color32> LoadGolden(const std::string& name, int width, int height) {
    std::ifstream in(GoldenPath(name), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto texture = Engine::Texture2D::Decode(bytes);
    if (!texture || texture->width() != width || texture->height() != height) return {};
    return texture->pixels();
}

GoldenResult CompareFrames(const std::vector<Engine::Color32>& expected,
                           const std::vector<Engine::Color32>& actual, int width, int height) {
    GoldenResult result;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (expected.size() != count || actual.size() != count) {
        result.message = "size differs";
        // All pixels count as differing, and matches keeps its default of false.
        result.differing = static_cast<int>(count);
        return result;
    }
    for (size_t i = 0; i < count; ++i) {
        const auto& a = expected[i];
        const auto& b = actual[i];
        // The difference must exceed 8 in at least one channel: 100 against 108 is equal, 100
        // against 109 differs. Alpha counts like the colours.
        if (std::abs(a.r - b.r) > 8 || std::abs(a.g - b.g) > 8 || std::abs(a.b - b.b) > 8 ||
            std::abs(a.a - b.a) > 8)
            ++result.differing;
    }
    // Integer division rounds down: a 256 x 256 frame allows 65536 / 500 = 131 pixels, and one
    // below 500 pixels allows none.
    const int allowed = static_cast<int>(count / 500);
    result.matches = result.differing <= allowed;
    result.message =
        std::to_string(result.differing) + " pixels differ (allowed " + std::to_string(allowed) + ")";
    return result;
}

GoldenResult CompareWithGolden(const std::string& name, const std::vector<Engine::Color32>& frame, int width,
                               int height) {
    const char* update = std::getenv("QOV_UPDATE_GOLDENS");
    // Only the exact value "1" switches to writing; other values still compare.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(GoldenPath(name).parent_path());
        WritePng(GoldenPath(name), frame, width, height);
        return {true, 0, "golden written"};
    }
    const auto expected = LoadGolden(name, width, height);
    GoldenResult result = CompareFrames(expected, frame, width, height);
    // The comparison has already failed on size here; this replaces its general message with the
    // path that was looked for.
    if (expected.empty()) result.message = "no golden " + GoldenPath(name).string() + " of that size";
    if (!result.matches) {
        const auto dir = ArtifactDir();
        WritePng(dir / (name + ".actual.png"), frame, width, height);
        std::vector<Engine::Color32> diff(frame.size());
        for (size_t i = 0; i < frame.size(); ++i) {
            // The bounds test makes the whole diff red when there is no golden. The limit of 8
            // must stay equal to the one in CompareFrames, or the red pixels would not be those
            // counted.
            const bool same = i < expected.size() && std::abs(expected[i].r - frame[i].r) <= 8 &&
                              std::abs(expected[i].g - frame[i].g) <= 8 &&
                              std::abs(expected[i].b - frame[i].b) <= 8 &&
                              std::abs(expected[i].a - frame[i].a) <= 8;
            // Matching pixels are dimmed to a quarter, so 200 becomes 50, which keeps the scene
            // recognisable behind the red.
            diff[i] = same ? Engine::Color32{static_cast<std::uint8_t>(frame[i].r / 4),
                                             static_cast<std::uint8_t>(frame[i].g / 4),
                                             static_cast<std::uint8_t>(frame[i].b / 4), 255}
                           : Engine::Color32{255, 0, 0, 255};
        }
        WritePng(dir / (name + ".diff.png"), diff, width, height);
        result.message += "; actual and diff in " + dir.string();
    }
    return result;
}

}  // namespace QovTest
