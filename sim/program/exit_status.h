// qorvantory-sim's exit statuses, as --help and the README list them.
#pragma once

namespace sim::play {

constexpr int kExitClean = 0;
constexpr int kExitFaults = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoPlugin = 3;

}  // namespace sim::play
