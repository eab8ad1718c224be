// The transcript's INI line diff over UserIni files of 25,000 to 400,000
// lines, in two shapes of change: a few values edited (lines found on one
// side only) and a few lines moved (lines on both sides, which the search
// itself must place). Each reports the peak memory the diff takes per line,
// which stays the same at every size. At the end the ratios of 400,000 lines
// over 100,000 and over 25,000 are printed. The smallest files fit in the
// processor's caches and the biggest do not, so the second ratio holds the
// cost of memory on top of the algorithm's own growth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "sim/program/line_diff.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

// Counts the bytes alive, so a run can tell its peak.
void* operator new(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(block) = size;
    const std::size_t live = g_live += size;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

#if defined(__GNUC__) && !defined(__clang__)
// The blocks come from malloc, which GCC cannot see through operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* pointer) noexcept {
    if (pointer != nullptr) {
        char* block = static_cast<char*>(pointer) - kHeader;
        g_live -= *reinterpret_cast<std::size_t*>(block);
        std::free(block);
    }
}

void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

namespace vantory {
namespace {

constexpr int kChanges = 16;

std::vector<std::string> IniLines(std::size_t lines) {
    std::vector<std::string> out{"[Settings]"};
    for (std::size_t i = 0; i < lines; ++i) {
        out.push_back("sKey" + std::to_string(i) + "=" + std::to_string(i % 7));
    }
    return out;
}

std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

void RunDiff(benchmark::State& state, const std::string& before, const std::string& after,
             std::size_t expected) {
    std::size_t peak = 0;
    for (auto _ : state) {
        g_peak = g_live.load();
        const std::size_t base = g_live.load();
        const std::vector<std::string> diff = sim::play::LineDiff(before, after);
        peak = std::max(peak, g_peak.load() - base);
        if (diff.size() != expected) {
            state.SkipWithError("the diff is not the expected one");
            break;
        }
        benchmark::DoNotOptimize(diff.data());
    }
    state.counters["peak bytes/line"] = static_cast<double>(peak) / static_cast<double>(state.range(0));
}

void BM_ValuesEdited(benchmark::State& state) {
    const std::vector<std::string> lines = IniLines(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> edited = lines;
    for (int i = 1; i <= kChanges; ++i) {
        edited[edited.size() * i / (kChanges + 1)] += "9";
    }
    RunDiff(state, Text(lines), Text(edited), 2 * kChanges);
}
BENCHMARK(BM_ValuesEdited)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);

void BM_LinesMoved(benchmark::State& state) {
    const std::vector<std::string> lines = IniLines(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> moved = lines;
    // Each moved line goes 500 lines further down.
    for (int i = 1; i <= kChanges; ++i) {
        const auto at = moved.begin() + static_cast<std::ptrdiff_t>(moved.size() * i / (kChanges + 1));
        std::rotate(at, at + 1, at + 500);
    }
    RunDiff(state, Text(lines), Text(moved), 2 * kChanges);
}
BENCHMARK(BM_LinesMoved)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantory

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    vantory::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("values edited, 400,000 / 100,000 lines", "BM_ValuesEdited/400000",
                        "BM_ValuesEdited/100000", "linear: about 4x; the square: 16x");
    reporter.PrintRatio("lines moved, 400,000 / 100,000 lines", "BM_LinesMoved/400000",
                        "BM_LinesMoved/100000", "linear: about 4x; the square: 16x");
    reporter.PrintRatio("values edited, 400,000 / 25,000 lines", "BM_ValuesEdited/400000",
                        "BM_ValuesEdited/25000",
                        "linear: about 16x, more as the files leave the caches; the square: 256x");
    reporter.PrintRatio("lines moved, 400,000 / 25,000 lines", "BM_LinesMoved/400000", "BM_LinesMoved/25000",
                        "linear: about 16x, more as the files leave the caches; the square: 256x");
    return 0;
}
