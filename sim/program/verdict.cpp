/*
 * Turns the counts gathered over a session into the closing lines, one clean flag and an exit
 * status, using nothing but its input. Each target adds to at most one of three counts, and the
 * flag is worked out from the same numbers as the lines. The lines for values, heap and result are
 * always there; the others appear only when they have something to tell.
 */
#include "sim/program/verdict.h"

#include "sim/program/exit_status.h"

namespace sim::play {

Verdict Judge(const VerdictInput& in) {
    std::size_t neverDeleted = 0;
    std::size_t deletedTwice = 0;
    std::size_t leftBehind = 0;
    // The order of the tests matters. An orphaned target that was not deleted counts as left
    // behind and must not reach the last branch, where it would count as never deleted and spoil
    // the verdict.
    for (const TargetFate& target : in.targets) {
        if (target.orphaned && !target.deleted) {
            ++leftBehind;
        } else if (target.tornDownByGame) {
            // Torn down by the game and not deleted by the plugin is the proper end, and adds
            // nothing.
            deletedTwice += target.deleted ? 1 : 0;
        } else {
            neverDeleted += target.deleted ? 0 : 1;
        }
    }
    // Listed twice, the plugin's sink gets every event twice; a game sink
    // that is gone no longer hears of menus at all.
    const bool sinkTwice = in.pluginSinksAtQuit > 1;
    // The counts are unsigned, so the comparison keeps the difference from wrapping: 3 made and 2
    // listed gives 1 lost, 2 made and 3 listed gives 0.
    const std::size_t sinksLost =
        in.gameSinksListed < in.gameSinksMade ? in.gameSinksMade - in.gameSinksListed : 0;

    Verdict v;
    v.lines.push_back("values:        " + std::string(in.faults == 0
                                                          ? "none leaked or released twice, no fault"
                                                          : std::to_string(in.faults) + " fault(s), above"));
    v.lines.push_back("game heap:     " + std::to_string(in.heapAllocations) + " allocation(s), " +
                      std::to_string(in.heapFrees) + " free(s), " + std::to_string(in.heapBlocksLeft) +
                      " block(s) left" + (in.heapBlocksLeft == 0 ? " (balanced)" : " (NOT balanced)"));
    if (neverDeleted != 0) {
        v.lines.push_back("shader targets: " + std::to_string(neverDeleted) +
                          " of the plugin's never deleted");
    }
    if (leftBehind != 0) {
        v.lines.push_back("shader targets: " + std::to_string(leftBehind) +
                          " of the plugin's left behind, their display object gone out of its reach (leaked, "
                          "never deleted through a dead parent)");
    }
    if (deletedTwice != 0) {
        v.lines.push_back("shader targets: " + std::to_string(deletedTwice) +
                          " deleted by the plugin after the game tore it down with its menu");
    }
    if (sinkTwice) {
        v.lines.push_back("menu sinks:    the plugin's listed " + std::to_string(in.pluginSinksAtQuit) +
                          " times at quit");
    }
    if (sinksLost != 0) {
        v.lines.push_back("menu sinks:    " + std::to_string(sinksLost) + " of the game's " +
                          std::to_string(in.gameSinksMade) + " no longer listed");
    }
    if (in.stepErrors != 0) {
        v.lines.push_back("steps:         " + std::to_string(in.stepErrors) + " could not be played");
    }
    if (in.expectations != 0) {
        // Needs expectationsNotMet to be no larger than expectations. With 5 and 2 the line reads
        // "3 of 5 step(s) met, 2 NOT met".
        v.lines.push_back(
            "expectations:  " + std::to_string(in.expectations - in.expectationsNotMet) + " of " +
            std::to_string(in.expectations) + " step(s) met" +
            (in.expectationsNotMet != 0 ? ", " + std::to_string(in.expectationsNotMet) + " NOT met" : ""));
    }
    // Targets left behind are reported above but do not count here. Unmet expectations are kept
    // out too, as they have a status of their own.
    v.clean = in.faults == 0 && in.heapBlocksLeft == 0 && in.stepErrors == 0 && neverDeleted == 0 &&
              deletedTwice == 0 && !sinkTwice && sinksLost == 0;
    v.lines.push_back(std::string("result:        ") + (v.clean ? "clean" : "NOT clean") +
                      (in.expectationsNotMet != 0 ? ", expectations NOT met" : ""));
    // Faults come first: a session with both faults and unmet expectations ends with kExitFaults,
    // though its result line names both.
    v.status = !v.clean ? kExitFaults : in.expectationsNotMet != 0 ? kExitExpectations : kExitClean;
    return v;
}

}  // namespace sim::play
