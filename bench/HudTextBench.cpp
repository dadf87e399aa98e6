// The heads-up display's typewriter typing a 600-unit subtitle one character
// per frame, beside the bare line counts it has to make: for every character
// the block before it and the block with it, counted with the same font
// settings (BM_BareLineCountPairs).

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/Font.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"

namespace {

// 600 code units of words and a few line breaks.
const std::u16string& subtitle() {
    static const std::u16string text = [] {
        const std::u16string words[] = {u"the ", u"alarm ", u"sounds ", u"across ", u"depot, ", u"and ",
                                        u"guards ", u"come ", u"running ", u"from ", u"control ", u"room. "};
        std::u16string t;
        for (std::size_t i = 0; t.size() < 599; ++i) {
            t += words[i % std::size(words)];
            if (i % 23 == 22)
                t.back() = u'\n';
        }
        t.resize(599);
        return t;
    }();
    return text;
}

// One frame of 0.05 s types exactly one character.
constexpr float frame = 0.05f;

// The blocks the typewriter measures, before and with each character, taken
// from one run of it.
const std::vector<std::pair<std::u16string, std::u16string>>& measuredBlocks() {
    static const std::vector<std::pair<std::u16string, std::u16string>> blocks = [] {
        std::vector<std::pair<std::u16string, std::u16string>> b;
        zv::PlayerHUD hud;
        hud.addSubtitle(subtitle());
        const std::u16string source = hud.typeSource();
        for (const char16_t c : source) {
            std::u16string before = hud.upperLine() + u"\n" + hud.typeLine();
            std::u16string with = before + c;
            b.emplace_back(std::move(before), std::move(with));
            hud.updateTypewriter(frame);
        }
        return b;
    }();
    return blocks;
}

void BM_TypewriterSubtitle(benchmark::State& state) {
    zv::setSubtitlesEnabled(true);
    zv::PlayerHUD hud;
    const std::size_t units = measuredBlocks().size();
    for (auto _ : state) {
        hud.reset();
        hud.addSubtitle(subtitle());
        for (std::size_t i = 0; i < units; ++i)
            hud.updateTypewriter(frame);
        benchmark::DoNotOptimize(hud.typeLine().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * units));
}
BENCHMARK(BM_TypewriterSubtitle);

void BM_BareLineCountPairs(benchmark::State& state) {
    zv::Font font;
    font.setSize(0.037f);
    font.setWrapping(true);
    font.setWrapColumns(60);
    const auto& blocks = measuredBlocks();
    for (auto _ : state) {
        int lines = 0;
        for (const auto& [before, with] : blocks) {
            font.resetCursor();
            lines += font.countLines(before);
            lines += font.countLines(with);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * blocks.size()));
}
BENCHMARK(BM_BareLineCountPairs);

} // namespace
