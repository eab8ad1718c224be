// One game session played from a checked scenario, reported step by step in
// the transcript; its result is the program's exit status.
#pragma once

#include <filesystem>
#include <string>

#include "sim/program/plugin_output.h"
#include "sim/program/scenario.h"
#include "sim/program/transcript.h"

namespace sim::play {

// The game folder holds the scenario's INI files already and is the current
// directory; the plugin's standard output is captured by `output`.
int PlaySession(const Scenario& scenario, Transcript& out, PluginOutput& output,
                const std::filesystem::path& gameFolder, const std::string& pluginPath,
                const std::string& scenarioName);

}  // namespace sim::play
