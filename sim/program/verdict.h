// What the game holds against the plugin at the end of a session: values
// leaked or released twice (and any other fault the runtime recorded),
// blocks left on the game heap, shader targets never deleted or deleted
// after the game tore them down, and menu event sinks listed twice or lost.
// Its lines end the transcript; its status is the program's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sim::play {

// One shader target the plugin made.
struct TargetFate {
    bool deleted = false;         // the plugin deleted it
    bool tornDownByGame = false;  // the game tore it down with its menu at quit
    // Its display object went with its movie while the plugin could not
    // reach the menu: left behind, which is sound; deleting it is a fault.
    bool orphaned = false;
};

struct VerdictInput {
    std::size_t faults = 0;  // leaks, double releases and the runtime's other faults
    std::size_t heapAllocations = 0;
    std::size_t heapFrees = 0;
    std::size_t heapBlocksLeft = 0;
    std::vector<TargetFate> targets;
    std::size_t pluginSinksAtQuit = 0;  // the plugin's entries in the sink list before it is unloaded
    std::size_t gameSinksMade = 0;      // the game's own sinks, all of which must still be listed
    std::size_t gameSinksListed = 0;
    std::size_t stepErrors = 0;  // steps that could not be played
    std::size_t expectations = 0;
    std::size_t expectationsNotMet = 0;
};

struct Verdict {
    bool clean = false;
    int status = 0;  // the exit status
    std::vector<std::string> lines;
};

Verdict Judge(const VerdictInput& input);

}  // namespace sim::play
