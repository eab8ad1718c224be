// qorvantory-sim: plays a game session against the built plugin library in
// the simulated game, as a player's game would run it, and prints what
// happened: every step, every call with its arguments and result, every log
// line, every INI change, MCM's calls and message boxes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/program/command_line.h"
#include "sim/program/exit_status.h"
#include "sim/program/paths.h"
#include "sim/program/plugin_output.h"
#include "sim/program/regular_file.h"
#include "sim/program/run.h"
#include "sim/program/scenario.h"

namespace sim::play {
namespace {

namespace fs = std::filesystem;

// The scenario file's text, or why there is none. Only a regular file is
// read, and no more than a scenario may hold: a FIFO, a device or a huge
// file is refused at once instead of read without end.
std::optional<std::string> ReadScenarioFile(const std::string& file) {
    FileRead read = ReadRegularFile(file, kMaxScenarioBytes);
    switch (read.state) {
        case FileRead::kRead:
            return std::move(read.text);
        case FileRead::kNotAFile:
            std::cerr << "qorvantory-sim: " << file << ": expected a scenario file, found "
                      << (read.what == "a folder" ? std::string("a directory") : read.what) << "\n";
            break;
        case FileRead::kTooBig:
            std::cerr << "qorvantory-sim: " << file
                      << ": expected a scenario file of at most 64 MiB, found a "
                      << "larger one\n";
            break;
        case FileRead::kMissing:
        case FileRead::kFailed:
            std::cerr << "qorvantory-sim: " << file << ": cannot be read\n";
            break;
    }
    return std::nullopt;
}

std::optional<fs::path> FindPlugin(const Options& options, const char* argv0) {
    std::error_code error;
    if (options.plugin) {
        const fs::path plugin = fs::absolute(*options.plugin, error);
        if (error || !fs::is_regular_file(plugin, error)) {
            std::cerr << "qorvantory-sim: no plugin library at " << plugin.string() << "\n";
            return std::nullopt;
        }
        return plugin;
    }
    const std::vector<fs::path> candidates = DefaultPluginPaths(argv0);
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    std::cerr << "qorvantory-sim: the plugin library is not built beside this program; looked for:\n";
    for (const fs::path& candidate : candidates) {
        std::cerr << "  " << candidate.string() << "\n";
    }
    std::cerr << "build it (cmake --build --preset default) or give --plugin PATH\n";
    return std::nullopt;
}

int Main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> done = ParseCommandLine(argc, argv, options)) {
        return *done;
    }

    // The whole scenario is read and checked before anything is written.
    Scenario scenario;
    std::string scenarioName = "the built-in default session";
    try {
        if (options.scenario) {
            const std::optional<std::string> text = ReadScenarioFile(*options.scenario);
            if (!text) {
                return kExitUsage;
            }
            scenario = ParseScenario(*text, *options.scenario);
            scenarioName = *options.scenario;
        } else {
            scenario = ParseScenario(DefaultSession(), "<default session>");
        }
        if (options.build) {
            PlayUnderBuild(scenario, *options.build);
        }
    } catch (const ScenarioError& error) {
        std::cerr << "qorvantory-sim: " << error.what() << "\n";
        return kExitUsage;
    }

    RunPlaces places;
    places.json = options.json;
    if (const std::optional<fs::path> plugin = FindPlugin(options, argv[0])) {
        places.plugin = *plugin;
    } else {
        return kExitNoPlugin;
    }
    try {
        if (options.gameDir) {
            fs::create_directories(*options.gameDir);
            places.gameFolder = fs::canonical(*options.gameDir);
        } else {
            places.gameFolder = NewGameFolder();
        }
    } catch (const std::exception& error) {
        std::cerr << "qorvantory-sim: cannot make the game folder: " << error.what() << "\n";
        return kExitUsage;
    }

    // The transcript keeps the real standard output; the plugin's own
    // writes to it are captured and shown as log entries.
    places.transcript = OpenTranscriptStream();
    if (places.transcript == nullptr) {
        std::cerr << "qorvantory-sim: cannot write the transcript\n";
        return kExitUsage;
    }
    const int status = PlayScenario(scenario, scenarioName, places, std::cerr);
    std::fclose(places.transcript);
    return status;
}

}  // namespace
}  // namespace sim::play

int main(int argc, char** argv) {
    try {
        return sim::play::Main(argc, argv);
    } catch (const std::exception& error) {
        // Nothing should reach here; if something does, it is said, not a crash.
        std::cerr << "qorvantory-sim: " << error.what() << "\n";
        return sim::play::kExitFaults;
    }
}
