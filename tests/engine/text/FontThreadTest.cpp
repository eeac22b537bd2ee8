// Fonts arrive from the asset loader thread (FontLibrary::Register) while the main thread
// lays labels out: the registrations are seen, and nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "TextTestSupport.h"
#include "engine/text/TextProviderImpl.h"

namespace TextTest {
namespace {
class FontThreadTest : public TextFixture {};

TEST_F(FontThreadTest, RegistrationsFromAnotherThreadReachLabels) {
    std::ifstream in(QovTest::SampleDir() / "BuiltinResources/Fonts/NotoSansSC-Subset.otf", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    auto provider = Engine::TextRender::MakeProvider();
    Engine::Text* label = Label("线程");
    label->font = "Loaded7";
    std::atomic<int> registered{0};
    std::thread loader([&] {
        for (int i = 0; i < 8; ++i) {
            Engine::TextRender::FontLibrary::Register("Loaded" + std::to_string(i), bytes);
            registered.fetch_add(1);
        }
    });
    while (registered.load() < 8)
        provider.layout(*label, 200, 50);  // falls back until "Loaded7" arrives
    loader.join();
    Log().Clear();
    ASSERT_EQ(provider.layout(*label, 200, 50).size(), 2u);
    EXPECT_EQ(Engine::TextRender::FontLibrary::Find("Loaded7")->name(), "Loaded7");
    EXPECT_EQ(Log().CountType(Engine::LogType::Error), 0);
}

}  // namespace
}  // namespace TextTest
