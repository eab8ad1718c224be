// qorvantory-sim's exit statuses, as --help and the README list them.
#pragma once

namespace sim::play {

constexpr int kExitClean = 0;
constexpr int kExitFaults = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoPlugin = 3;
constexpr int kExitExpectations = 4;

// The statuses a scenario can lead to once the plugin is found: anything
// else means the program itself went wrong.
constexpr bool IsScenarioStatus(int status) {
    return status == kExitClean || status == kExitFaults || status == kExitUsage ||
           status == kExitExpectations;
}

}  // namespace sim::play
