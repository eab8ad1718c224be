// Everything the plugin writes to standard output goes to a file while the
// session runs; after each step its new lines become the transcript's "log"
// entries, so they appear in order between the step and its result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sim::play {

class PluginOutput {
public:
    explicit PluginOutput(std::filesystem::path path);
    PluginOutput(const PluginOutput&) = delete;
    PluginOutput& operator=(const PluginOutput&) = delete;
    ~PluginOutput();

    // The complete lines written since the last call.
    std::vector<std::string> Take();

private:
    std::filesystem::path path_;
    int saved_ = -1;
    std::size_t offset_ = 0;
    std::string pending_;
};

// A stream on the real standard output that stays there while the plugin's
// writes are captured; null when it cannot be had.
std::FILE* OpenTranscriptStream();

}  // namespace sim::play
