// The one line in which every benchmark of ours reports a ratio against its
// target, natively and on Windows alike.
#pragma once

#include <cstdio>

namespace vantory {

inline void PrintRatioLine(const char* label, double ratio, const char* target) {
    std::printf("%-40s %8.2fx  (%s)\n", label, ratio, target);
}

}  // namespace vantory
