// The sample's atlases against what uses them: a face for every card of the Card table, a
// region for every attachment path of the hero's skeleton, the UI sprites the screens name, and
// every sprite (with its slicing border) inside its texture, and mostly drawn: a region counted
// from the wrong corner lands on the atlas's empty space.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "engine/Json.h"
#include "engine/Texture2D.h"
#include "support/EngineTest.h"

namespace PackagesTest {
namespace {
namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path Bundles() {
    return QovTest::SampleDir() / "content" / "Assets" / "Bundles";
}

// The sprite names of an atlas, after checking every rectangle and border against the texture.
std::set<std::string> CheckedSprites(const fs::path& atlas) {
    const Engine::Json j = Engine::Json::parse(Read(atlas));
    const std::string png = Read(fs::path(atlas).replace_extension(".png"));
    const auto texture =
        Engine::Texture2D::Decode(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    EXPECT_TRUE(texture) << atlas;
    std::set<std::string> names;
    if (!texture) return names;
    EXPECT_EQ(j.value("formatVersion", 0), 1) << atlas;
    for (const auto& [name, s] : j.at("sprites").items()) {
        const int x = s.at("x"), y = s.at("y"), w = s.at("w"), h = s.at("h");
        EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= texture->width() &&
                    y + h <= texture->height())
            << atlas << " " << name;
        // Rows counted from the image's top (the atlas format); the texture keeps its bottom row first.
        int opaque = 0;
        for (int row = y; row < y + h && row < texture->height(); ++row)
            for (int col = x; col < x + w && col < texture->width(); ++col)
                opaque += texture->GetPixel(col, texture->height() - 1 - row).a >= 128 ? 1 : 0;
        EXPECT_GE(opaque * 10, w * h * 3) << atlas << " " << name << ": its region is mostly transparent";
        if (s.contains("border")) {
            const auto& b = s.at("border");  // left, bottom, right, top
            EXPECT_TRUE(b.size() == 4 && b[0].get<int>() + b[2].get<int>() <= w &&
                        b[1].get<int>() + b[3].get<int>() <= h)
                << atlas << " " << name;
        }
        names.insert(name);
    }
    return names;
}

TEST(SampleArtTest, AtlasesCoverWhatUsesThem) {
    const auto faces = CheckedSprites(Bundles() / "Atlas" / "CardFaces.atlas");
    std::istringstream cards(Read(Bundles() / "TextAsset" / "Config" / "Card.txt"));
    int rows = 0;
    for (std::string line; std::getline(cards, line);) {
        if (line.find('=') == std::string::npos) continue;
        ++rows;
        const std::string id = line.substr(0, line.find('='));
        EXPECT_TRUE(faces.count("card_" + id)) << "no face for card " << id;
    }
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(faces.count("card_back"));

    const auto parts = CheckedSprites(Bundles() / "Skeleton" / "hero_parts.atlas");
    const std::string skeleton = Read(Bundles() / "Skeleton" / "hero.skeleton");
    const std::regex path("\"path\"\\s*:\\s*\"([^\"]+)\"");
    int paths = 0;
    for (auto it = std::sregex_iterator(skeleton.begin(), skeleton.end(), path); it != std::sregex_iterator();
         ++it) {
        ++paths;
        EXPECT_TRUE(parts.count((*it)[1].str())) << "no region for " << (*it)[1].str();
    }
    EXPECT_GT(paths, 0);

    const auto ui = CheckedSprites(Bundles() / "Atlas" / "UI.atlas");
    for (const char* name : {"button", "button_pressed", "panel", "box", "progress_bg", "progress_fill",
                             "slider_bg", "slider_fill", "slider_handle", "input_bg", "icon_gold", "white"})
        EXPECT_TRUE(ui.count(name)) << name;
    CheckedSprites(Bundles() / "Atlas" / "Cards.atlas");
}

}  // namespace
}  // namespace PackagesTest
