// qorvantory-sim's command line and its --help text.
#pragma once

#include <optional>
#include <string>

namespace sim::play {

struct Options {
    std::optional<std::string> scenario;
    std::optional<std::string> gameDir;
    std::optional<std::string> plugin;
    std::optional<std::string> build;  // --build: every scenario of the run plays under it
    bool json = false;
};

// Fills `options`; gives the exit status when the command line is all done
// (--help, --print-default) or wrong (the problem is on standard error).
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options);

}  // namespace sim::play
