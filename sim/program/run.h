// A whole run of qorvantory-sim after its command line: the scenario is
// checked, the game folder laid out, the session played and reported. The
// program and the scenario fuzzer both run through here, so a scenario text
// can be played in-process as many times as wanted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "sim/program/scenario.h"

namespace sim::play {

struct RunPlaces {
    std::filesystem::path plugin;      // the plugin library, known to exist
    std::filesystem::path gameFolder;  // exists; the scenario's INI files go in it
    std::FILE* transcript = nullptr;   // where the transcript goes
    bool json = false;                 // one JSON object per line
};

// Plays a checked scenario; the exit status of the program. Problems that
// stop it before the session begins go to `errors`. The current directory
// is the game folder while it plays and is given back afterwards.
int PlayScenario(const Scenario& scenario, const std::string& scenarioName, const RunPlaces& places,
                 std::ostream& errors);

// The same for scenario text; `name` stands for its file in messages.
int RunScenarioText(const std::string& text, const std::string& name, const RunPlaces& places,
                    std::ostream& errors);

}  // namespace sim::play
