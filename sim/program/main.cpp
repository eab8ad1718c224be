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
#include <vector>

#include "sim/program/command_line.h"
#include "sim/program/exit_status.h"
#include "sim/program/paths.h"
#include "sim/program/plugin_output.h"
#include "sim/program/scenario.h"
#include "sim/program/session.h"
#include "sim/program/transcript.h"

namespace sim::play {
namespace {

namespace fs = std::filesystem;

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
            bool ok = false;
            const std::string text = ReadText(*options.scenario, &ok);
            if (!ok) {
                std::cerr << "qorvantory-sim: " << *options.scenario << ": cannot be read\n";
                return kExitUsage;
            }
            scenario = ParseScenario(text, *options.scenario);
            scenarioName = *options.scenario;
        } else {
            scenario = ParseScenario(DefaultSession(), "<default session>");
        }
    } catch (const ScenarioError& error) {
        std::cerr << "qorvantory-sim: " << error.what() << "\n";
        return kExitUsage;
    }

    fs::path plugin;
    if (options.plugin) {
        plugin = fs::absolute(*options.plugin);
        if (!fs::is_regular_file(plugin)) {
            std::cerr << "qorvantory-sim: no plugin library at " << plugin.string() << "\n";
            return kExitNoPlugin;
        }
    } else {
        const std::vector<fs::path> candidates = DefaultPluginPaths(argv[0]);
        for (const fs::path& candidate : candidates) {
            if (fs::is_regular_file(candidate)) {
                plugin = candidate;
                break;
            }
        }
        if (plugin.empty()) {
            std::cerr << "qorvantory-sim: the plugin library is not built beside this program; looked for:\n";
            for (const fs::path& candidate : candidates) {
                std::cerr << "  " << candidate.string() << "\n";
            }
            std::cerr << "build it (cmake --build --preset default) or give --plugin PATH\n";
            return kExitNoPlugin;
        }
    }

    fs::path gameFolder;
    try {
        if (options.gameDir) {
            fs::create_directories(*options.gameDir);
            gameFolder = fs::canonical(*options.gameDir);
        } else {
            gameFolder = NewGameFolder();
        }
    } catch (const std::exception& error) {
        std::cerr << "qorvantory-sim: cannot make the game folder: " << error.what() << "\n";
        return kExitUsage;
    }
    if ((scenario.userIni &&
         !WriteText(gameFolder / "Data" / "MCM" / "Settings" / "QorVantory.ini", *scenario.userIni)) ||
        (scenario.defaultIni &&
         !WriteText(gameFolder / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini",
                    *scenario.defaultIni))) {
        std::cerr << "qorvantory-sim: cannot write the INI files in " << gameFolder.string() << "\n";
        return kExitUsage;
    }
    SetDocumentsFolder(gameFolder / "Documents");
    // The INI paths the plugin and MCM use are relative to the game folder.
    fs::current_path(gameFolder);

    // The transcript keeps the real standard output; the plugin's own
    // writes to it are captured and shown as log entries.
    std::FILE* transcriptFile = OpenTranscriptStream();
    if (transcriptFile == nullptr) {
        std::cerr << "qorvantory-sim: cannot write the transcript\n";
        return kExitUsage;
    }
    int status = kExitClean;
    {
        Transcript transcript(transcriptFile, options.json);
        PluginOutput output(gameFolder / "qorvantory-sim.stdout");
        try {
            status = PlaySession(scenario, transcript, output, gameFolder, plugin.string(), scenarioName);
        } catch (const std::exception& error) {
            transcript.Error(error.what());
            status = kExitFaults;
        }
    }
    std::fclose(transcriptFile);
    return status;
}

}  // namespace
}  // namespace sim::play

int main(int argc, char** argv) {
    return sim::play::Main(argc, argv);
}
