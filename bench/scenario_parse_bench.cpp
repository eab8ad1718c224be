// Reading and checking a scenario of 20,000 and of 80,000 forms and as many
// steps, which name the forms by name or by ID: the parser
// finds forms and movies through tables, so four times the forms and steps
// must take at most about four times as long (the target: at most 5x). The
// ratio of the best of three runs each is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ratio_reporter.h"
#include "sim/program/scenario.h"

namespace vantory {
namespace {

std::string Scenario(int forms) {
    std::string text = "{\"title\": \"many forms\", \"forms\": [";
    for (int i = 0; i < forms; ++i) {
        text += (i != 0 ? ", " : "") + std::string("{\"id\": ") + std::to_string(i + 1) +
                ", \"name\": \"Item " + std::to_string(i) + "\", \"type\": 48}";
    }
    text += "], \"steps\": [{\"do\": \"openMenu\", \"menu\": \"HUDMenu\"}";
    for (int i = 0; i < forms; ++i) {
        const std::string name = "Item " + std::to_string(i);
        const std::string id = std::to_string(i + 1);
        text += i % 2 == 0
                    ? ", {\"do\": \"addItem\", \"item\": \"" + name + "\", \"count\": 1}"
                    : ", {\"do\": \"call\", \"movie\": \"hud\", \"function\": \"getInventoryItemCount\", "
                      "\"args\": [{\"form\": " +
                          id + "}], \"expect\": {\"result\": 0}}";
    }
    return text + "]}";
}

void BM_ParseScenario(benchmark::State& state) {
    const std::string text = Scenario(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const sim::play::Scenario scenario = sim::play::ParseScenario(text, "bench.json");
        benchmark::DoNotOptimize(scenario.steps.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseScenario)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);

}  // namespace
}  // namespace vantory

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    vantory::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("80,000 forms over 20,000", "BM_ParseScenario/80000/min_time:1.000/repeats:3",
                        "BM_ParseScenario/20000/min_time:1.000/repeats:3", "at most 5x");
    benchmark::Shutdown();
    return 0;
}
