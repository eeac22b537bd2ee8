// Text layout against HarfBuzz alone: laying out 1,000 Chinese characters that changed this
// frame (shaping, line breaking, atlas look-ups, quads) against shaping the same text with
// HarfBuzz and nothing else, in the same run (goal <= 1.5x); and the cost of an unchanged
// label, which the layout cache answers without shaping.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchRatio.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/text/Shaper.h"
#include "engine/text/TextProviderImpl.h"
#include "engine/ui/Text.h"

namespace {
// Counts the punctuation too: 950 ideographs, 25 commas and 25 full stops. Every one takes three
// bytes, so a text is 3,000 bytes long.
constexpr int kCharacters = 1000;

// 1,000 common characters with a comma or full stop every 20, starting at offset.
std::string ChineseText(int offset) {
    static const std::u32string common =
        U"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产"
        U"种面而方后多定行"
        U"学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开"
        U"它合还因由其些然前"
        U"外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结"
        U"解问意建月公无系军";
    std::u32string chars;
    // Index 19 gives a comma, 39 a full stop, 59 a comma again. Other positions take common[i +
    // offset], wrapping at the end of the table, so offset 7 starts with its eighth character.
    for (int i = 0; i < kCharacters; ++i)
        chars += i % 20 == 19 ? (i % 40 == 39 ? U'。' : U'，') : common[(i + offset) % common.size()];
    std::string utf8;
    for (char32_t c : chars) {
        // Encodes by hand the three-byte form of UTF-8, which is right only for U+0800 to U+FFFF.
        // U+7684, for example, becomes E7 9A 84. A character outside that range in the table would
        // need another branch.
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    return utf8;
}

// Holds what both sides need: a label and layout provider for the engine, and a font and buffer
// for plain HarfBuzz. Both read the same two strings.
struct Setup {
    Setup() {
        Engine::Runtime::ResetForTests();
        Engine::Resources::SetRoot(std::string(QOV_SAMPLE_DIR) + "/BuiltinResources");
        // The two offsets give texts of equal length but different content, so switching between
        // them changes the label without changing the amount of text.
        texts[0] = ChineseText(0);
        texts[1] = ChineseText(7);
        label = Engine::GameObject::CreateUI("Label")->AddComponent<Engine::Text>();
        label->fontSize = 24;
        label->verticalOverflow = Engine::VerticalWrapMode::Overflow;
        provider = Engine::TextRender::MakeProvider();
        for (const std::string& text : texts) {  // warm the atlas: glyphs rasterise once
            label->text = text;
            provider.layout(*label, 720, 1280);
        }
        std::ifstream in(std::string(QOV_SAMPLE_DIR) + "/BuiltinResources/Fonts/NotoSansSC-Subset.otf",
                         std::ios::binary);
        fontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A read-only blob points into fontBytes and does not copy it, and without a destroy
        // callback HarfBuzz does not free it. The string must therefore stay alive and unmodified
        // as long as the font is used, which is why it is a member.
        hb_blob_t* blob = hb_blob_create(fontBytes.data(), static_cast<unsigned>(fontBytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        // A scale equal to the units per em makes HarfBuzz report positions in the font's own
        // units.
        hb_font_set_scale(font, static_cast<int>(hb_face_get_upem(face)),
                          static_cast<int>(hb_face_get_upem(face)));
        // These calls drop only the local references. The font holds on to its face, and the face
        // to its blob.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        buffer = hb_buffer_create();
    }
    std::string texts[2];
    Engine::Text* label = nullptr;
    Engine::TextRender::ProviderParts provider;
    std::string fontBytes;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
};

// The first caller pays for the setup, including the atlas warm-up and the font load, before its
// timed loop begins.
Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_LayoutChangedText(benchmark::State& state) {
    Setup& s = Shared();
    std::size_t which = 0;
    for (auto _ : state) {
        // which goes 1, 0, 1, 0, so each pass lays out a text other than the one just before it.
        s.label->text = s.texts[which ^= 1];  // a different text every frame
        benchmark::DoNotOptimize(s.provider.layout(*s.label, 720, 1280).data());
    }
    // One more layout after timing, of the text last shown, to report how many quads it produces.
    state.counters["quads"] = static_cast<double>(s.provider.layout(*s.label, 720, 1280).size());
}
BENCHMARK(BM_LayoutChangedText);

// Alternates the same strings in the same order as BM_LayoutChangedText, but does no line
// breaking, atlas look-ups or quads.
void BM_HarfBuzzShapeOnly(benchmark::State& state) {
    Setup& s = Shared();
    std::size_t which = 0;
    for (auto _ : state) {
        const std::string& text = s.texts[which ^= 1];
        // Clearing removes the previous text and its segment properties while the buffer object is
        // reused. The properties must then be guessed again before each hb_shape, which needs a
        // direction to be set.
        hb_buffer_clear_contents(s.buffer);
        hb_buffer_add_utf8(s.buffer, text.data(), static_cast<int>(text.size()), 0,
                           static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(s.buffer);
        hb_shape(s.font, s.buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(s.buffer, nullptr));
    }
}
BENCHMARK(BM_HarfBuzzShapeOnly);

void BM_LayoutUnchangedText(benchmark::State& state) {
    Setup& s = Shared();
    s.label->text = s.texts[0];
    // This layout puts the text into the cache before the shape count is read, so its own shaping
    // is neither timed nor counted.
    s.provider.layout(*s.label, 720, 1280);
    const auto before = Engine::TextRender::ShapeCalls();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.provider.layout(*s.label, 720, 1280).data());
    // Stays 0 as long as every timed layout comes from the cache. Any other value means that the
    // benchmark also measured shaping.
    state.counters["shapes"] = static_cast<double>(Engine::TextRender::ShapeCalls() - before);
}
BENCHMARK(BM_LayoutUnchangedText);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reporter gathers the results while the benchmarks run, so medians can be read by name
    // only after RunSpecifiedBenchmarks returns. The names must match the registered functions.
    QovBench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double changed = reporter.Median("BM_LayoutChangedText");
    const double shaped = reporter.Median("BM_HarfBuzzShapeOnly");
    const double unchanged = reporter.Median("BM_LayoutUnchangedText");
    std::printf("\nsummary:\n");
    for (const auto& [name, ns] : reporter.nsPerItem)
        std::printf("  %s: %.0f ns per layout\n", name.c_str(), ns);
    // The shaping median is the divisor of the ratios below, so they are printed only when it is
    // above zero. Medians of 300 and 240 microseconds, for example, give 1.25, which is within the
    // goal of 1.5.
    if (shaped > 0) {
        std::printf(
            "RATIO layout of 1000 changed Chinese characters / HarfBuzz shaping alone = %.3f (goal <= 1.5)\n",
            changed / shaped);
        QovBench::PrintGoal("text_layout_vs_shaping", changed / shaped, "<=", 1.5, "x");
        // CPU time has its own median and needs its own check before dividing. This ratio is
        // printed for information and has no goal.
        const double cpuShaped = reporter.CpuMedian("BM_HarfBuzzShapeOnly");
        if (cpuShaped > 0)
            std::printf("RATIO the same in CPU time = %.3f\n",
                        reporter.CpuMedian("BM_LayoutChangedText") / cpuShaped);
        std::printf(
            "RATIO layout of the same label unchanged (cached, no shaping) / HarfBuzz shaping alone = %.4f\n",
            unchanged / shaped);
    }
    benchmark::Shutdown();
    return 0;
}
