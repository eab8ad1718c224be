// One game session played from a checked scenario, reported step by step in
// the transcript; its result is the program's exit status. The steps'
// actions (step_actions.cpp) play on the Session's game and report through
// its GameReport.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/extender/script_extender.h"
#include "sim/program/expectations.h"
#include "sim/program/game_report.h"
#include "sim/program/held_logs.h"
#include "sim/program/injected_faults.h"
#include "sim/program/plugin_output.h"
#include "sim/program/scenario.h"
#include "sim/program/transcript.h"
#include "sim/sim.h"

namespace sim::play {

// The game folder holds the scenario's INI files already and is the current
// directory; the plugin's standard output is captured by `output`.
int PlaySession(const Scenario& scenario, Transcript& out, PluginOutput& output,
                const std::filesystem::path& gameFolder, const std::string& pluginPath,
                const std::string& scenarioName);

// An effect of the player as the session keeps it; a null entry has no desc.
struct HeldEffect {
    EffectSpec desc;
    bool null = false;
};

class Session {
public:
    Session(const Scenario& scenario, Transcript& out, PluginOutput& output,
            std::filesystem::path gameFolder);
    int Play(const std::string& pluginPath, const std::string& scenarioName);

    // --- for the steps' actions ---
    // A step begins in the transcript; Finish shows what it left behind.
    void Begin(const std::string& text, const std::string& note);
    void Finish() { report.Finish(); }
    // A movie the game made, watched so that the plugin's calls into it
    // come out in order.
    void AddMovie(const std::string& name, Movie& movie);
    Movie& MovieNamed(const std::string& name);
    // The step's faults done to a movie just made, then the game announces it.
    void Announce(Movie& movie, const Step& step);
    Player& ThePlayer();
    void ResetEffects();
    // The menu event, its name interned or forwarded over hops.
    void SendMenuEvent(const Step& step, bool opening);
    // At quit the game destroys the menus that are open and the targets
    // listed in them.
    void TearDownMenus();
    std::string Name(std::uint32_t formID) const;
    std::filesystem::path IniPath(const std::string& file) const;

    const Scenario& scenario;
    Transcript& out;
    World world;
    ScriptExtender f4se;
    InjectedFaults injected;
    GameReport report;
    std::map<std::uint32_t, vantory::Form*> forms;
    std::vector<HeldEffect> effects;
    std::set<std::string> menuNames;
    std::set<std::string> openMenus;       // opened and not closed since
    std::set<std::size_t> tornDownByGame;  // indexes into the world's shader targets
    StepRecord record;                     // what the step being played did
    std::size_t pluginSinksAtQuit = 0;     // the plugin's entries in the sink list before it was unloaded
    std::size_t gameSinksMade = 0;

private:
    bool Load(const std::string& pluginPath);
    void CheckExpectation(const Step& step);
    int Summary();

    // The log file the plugin wrote, or why there is none.
    std::string LogLine() const;

    PluginOutput& output_;
    std::filesystem::path gameFolder_;
    HeldLogs heldLogs_;
    std::map<std::uint32_t, std::string> names_;
    std::size_t expectations_ = 0;
    std::size_t expectationsFailed_ = 0;
    std::size_t stepErrors_ = 0;
    int index_ = 0;
};

}  // namespace sim::play
