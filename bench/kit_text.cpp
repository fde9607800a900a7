// Layout of one very long text with the window's text measurer, from cold caches as in the first
// frame that shows it: a word of 100,000 characters (a name without blanks, broken where it
// fills the line) and 100 KB of ordinary words. Goal: each within one frame, ≤ 16 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "layout.hpp"
#include "qt_text.hpp"
#include "testing.hpp"

namespace {

// Letters, digits and marks in a fixed random order: no line of the word starts as another does,
// so no measurement is found again.
std::string scrambled_word(std::size_t characters) {
    std::vector<std::string> alphabet{"\u00e9", "\u00fc", "\u00f1", "-", "_", "."};
    for (char c :
         std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        alphabet.emplace_back(1, c);
    std::minstd_rand random(7);
    std::string word;
    for (std::size_t n = 0; n < characters; ++n) word += alphabet[random() % alphabet.size()];
    return word;
}

std::string words(std::size_t bytes) {
    const std::string_view sentence =
        "See and control your phone in a window. Lower is smoother on Wi-Fi. The screen will not "
        "lock while connected. ";
    std::string text;
    while (text.size() < bytes) text += sentence;
    text.resize(bytes);
    return text;
}

void lay_out(benchmark::State& state, const std::string& text) {
    kit::testing::ensure_qt();
    std::size_t lines = 0;
    for (auto _ : state) {
        kit::QtTextMeasurer measurer;  // nothing measured yet
        kit::Element tree =
            kit::div().size_full().child(kit::div().w(kit::px(600)).child(kit::text(text)));
        kit::LayoutNode n = kit::layout::compute(
            tree, 1120, 780,
            {.measurer = &measurer, .root_text = kit::window_text(14, kit::black())});
        lines = static_cast<std::size_t>(n.children.front().box.h /
                                         measurer.line_height(kit::window_text(14, kit::black())));
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// The argument: the length of the word in characters, of the text in bytes.
void BM_LongWord(benchmark::State& state) {
    lay_out(state, scrambled_word(static_cast<std::size_t>(state.range(0))));
}
void BM_OrdinaryWords(benchmark::State& state) {
    lay_out(state, words(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LongWord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinaryWords)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
