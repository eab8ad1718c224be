// The console output of a benchmark run, plus the best time per iteration of
// each benchmark, so that a program can print the ratios it is judged by.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ratio_line.h"

namespace vantory {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) {
                continue;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, added] = best_.emplace(run.benchmark_name(), seconds);
            if (!added && seconds < it->second) {
                it->second = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "label  N.NNx  (target)": the best time of `slow` over that of `fast`.
    void PrintRatio(const char* label, const char* slow, const char* fast, const char* target) const {
        const auto a = best_.find(slow);
        const auto b = best_.find(fast);
        if (a == best_.end() || b == best_.end() || b->second <= 0) {
            return;
        }
        PrintRatioLine(label, a->second / b->second, target);
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace vantory
