// Log files of the plugin's that another program holds open for writing, as
// a second game running at once holds its own log: the plugin writes the
// first of its names that it can have.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim::play {

// The names the plugin tries for its log, in its order.
const std::vector<std::string>& LogFileNames();

class HeldLogs {
public:
    // Holds each of `names` in `folder` (made when missing) until destroyed.
    // Throws std::runtime_error when one cannot be held.
    HeldLogs(const std::filesystem::path& folder, const std::vector<std::string>& names);
    ~HeldLogs();
    HeldLogs(const HeldLogs&) = delete;
    HeldLogs& operator=(const HeldLogs&) = delete;

    // The first name the plugin can have, or "" when every one is held.
    std::string FirstFree() const;

private:
    void Release();
    std::vector<std::string> names_;
    std::vector<void*> held_;  // a FILE* on Windows, the descriptor elsewhere
};

}  // namespace sim::play
