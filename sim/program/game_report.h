// What the transcript shows of the game as a session goes: the plugin's log
// lines and calls into the movies in the order they happened, MCM's message
// boxes, changes of the INI files, shader targets, menu event sinks, what a
// movie got, and the faults the game recorded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "sim/extender/script_extender.h"
#include "sim/program/injected_faults.h"
#include "sim/program/plugin_output.h"
#include "sim/program/transcript.h"
#include "sim/sim.h"

namespace sim::play {

class GameReport {
public:
    GameReport(Transcript& out, PluginOutput& output, World& world, ScriptExtender& f4se,
               InjectedFaults& injected, const std::filesystem::path& gameFolder);

    // The INI files as they are before the plugin loads; anything but a
    // file in their place is said once and left alone.
    void Start();

    // The plugin's calls into the movies so far, then its log lines so far.
    void Sync();
    // What the step left behind: log lines, calls into the movies, message
    // boxes, INI changes, shader targets and faults.
    void Finish();

    void Sinks();
    void Menu(const std::string& name);
    void MovieMade(Movie& movie);
    void Faults();

    // The movies by the scenario's names; each one's calls are shown once.
    std::map<std::string, Movie*> movies;

private:
    struct IniWatch {
        std::string name;  // as the transcript shows it
        std::filesystem::path path;
        std::string text;  // the text last shown
        bool notAFile = false;
    };

    void EmitInvokes();
    void Ini(IniWatch& watch);
    void ShaderTargets();
    std::string TargetName(std::size_t index) const;
    std::string TargetName(const void* entry) const;

    Transcript& out_;
    PluginOutput& output_;
    World& world_;
    ScriptExtender& f4se_;
    InjectedFaults& injected_;
    IniWatch user_;
    IniWatch defaults_;
    std::map<std::string, std::size_t> callsSeen_;
    std::string sinksText_;
    std::map<std::string, std::string> menuTargets_;
    std::size_t boxesSeen_ = 0;
    std::size_t faultsSeen_ = 0;
    std::size_t targetsMade_ = 0;
    std::set<std::size_t> targetsDeleted_;
};

}  // namespace sim::play
