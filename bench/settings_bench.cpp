// Reading every typed setting: key by key (one or two file reads per key, as
// the plugin did originally), in one pass through a SettingsSnapshot, and the
// floor of that pass, which is reading the two files' bytes once (and, to
// show where the pass spends its time, the snapshot alone). The game
// folder is a temporary one holding a full DefaultIni and a UserIni as MCM
// writes it. At the end the ratios key-by-key / one-pass and one-pass / floor
// are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game_folder.h"
#include "platform/platform.h"
#include "ratio_reporter.h"
#include "settings/setting.h"
#include "settings_files.h"

namespace vantory {
namespace {

using bench::ReadAll;

void BM_KeyByKey(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAll());
    }
}
BENCHMARK(BM_KeyByKey)->Unit(benchmark::kMicrosecond);

void BM_OnePass(benchmark::State& state) {
    for (auto _ : state) {
        const SettingsSnapshot snapshot;
        benchmark::DoNotOptimize(ReadAll(&snapshot));
    }
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMicrosecond);

// The snapshot alone: the files read and parsed, no value looked up; the
// share of the one pass that belongs to the INI reader.
void BM_SnapshotOnly(benchmark::State& state) {
    for (auto _ : state) {
        const SettingsSnapshot snapshot;
        benchmark::DoNotOptimize(&snapshot);
    }
}
BENCHMARK(BM_SnapshotOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadFilesOnly(benchmark::State& state) {
    std::string user;
    std::string defaults;
    for (auto _ : state) {
        platform::ReadWholeFile(kUserIni, user);
        platform::ReadWholeFile(kDefaultIni, defaults);
        benchmark::DoNotOptimize(user.data());
        benchmark::DoNotOptimize(defaults.data());
    }
}
BENCHMARK(BM_ReadFilesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantory

int main(int argc, char** argv) {
    // The ratios compare benchmarks run one after another, which a passing
    // load on the machine skews: by default each runs ten times, interleaved
    // with the others, and the best times are compared. Flags given on the
    // command line come later and win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=10";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.05";
    args.insert(args.begin() + 1, {repetitions, interleaving, minTime});
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const vantory::bench::IniTexts texts = vantory::bench::RealisticIniTexts();
    const vantory::BenchGameFolder folder("qv_settings_bench_", texts.defaults, texts.user);
    if (!vantory::bench::ReadsBothFiles()) {
        return 1;
    }
    std::printf("%zu settings, %zu of them in the UserIni\n", vantory::g_settingsRegistry.size(),
                texts.userKeys);

    vantory::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("key by key / one pass", "BM_KeyByKey", "BM_OnePass", "target: at least 20x");
    reporter.PrintRatio("one pass / reading the files", "BM_OnePass", "BM_ReadFilesOnly",
                        "target: at most 1.5x");
    reporter.PrintRatio("snapshot / reading the files", "BM_SnapshotOnly", "BM_ReadFilesOnly",
                        "the INI parse");
    return 0;
}
