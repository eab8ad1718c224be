/*
 * Holds the one table that ties a step's name to its fields, parser, action and help, and looks
 * names up in it. FindStepKind walks the table from the top, and QuitStep is the same lookup with
 * a fixed name. The table is built on the first call and not changed afterwards, so pointers and
 * references to its entries stay good until the program's statics are destroyed.
 */
#include "sim/program/step_kinds.h"

#include "sim/program/fault_kinds.h"
#include "sim/program/step_actions.h"
#include "sim/program/step_parsers.h"

namespace sim::play {

namespace {

using namespace steps;

// Joins the step's own three fields to those FaultFields() lists, so a field added there is
// accepted by this step without an edit to the table.
std::vector<const char*> FaultStepFields() {
    std::vector<const char*> fields{"fault", "movie", "on"};
    for (const char* field : FaultFields()) {
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

// A static inside the function is built when first asked for, so a caller in another file's static
// initialisation still finds it complete. The entries are positional: the two flags at the end are
// hasResult and then last, and swapping them would still compile.
const std::vector<StepKind>& StepKinds() {
    // clang-format off
    static const std::vector<StepKind> kSteps = {
    // name, its fields, parser, action, help, has a result, ends the session
    {"createMovie", {"url", "movie", "faults", "duringEvent"}, ParseCreateMovie, PlayCreateMovie,
     "the game makes a movie; \"faults\" are done to it before the game announces it; with \"duringEvent\", "
     "from inside the dispatch of that menu's open event", false, false},
    {"openMenu", {"menu", "movie", "faults", "forwarded"}, ParseOpenMenu, PlayOpenMenu,
     "the menu's movie is made first if it has none, then the open event goes to every sink", false, false},
    {"closeMenu", {"menu", "forwarded"}, ParseCloseMenu, PlayCloseMenu,
     "the close event goes to every sink", false, false},
    {"addEffect", {"item", "effect", "duration", "elapsed", "magnitude", "source", "flags", "fault"},
     ParseAddEffect, PlayAddEffect,
     "the player gains an active effect (fault: \"noItem\" | \"noEntry\" | \"noSetting\" | \"null\")", false, false},
    {"removeEffects", {"item"}, ParseRemoveEffects, PlayRemoveEffects,
     "the item's effects end", false, false},
    {"advance", {"seconds"}, ParseAdvance, PlayAdvance,
     "time passes: effects age, and those past their duration end", false, false},
    {"addItem", {"item", "count", "stacks"}, ParseAddItem, PlayAddItem,
     "the player picks up an item (\"count\" or \"stacks\")", false, false},
    {"call", {"movie", "function", "args"}, ParseCall, PlayCall,
     "the mod's movie in that movie calls a function of the plugin object", true, false},
    {"editIni", {"file", "key", "value"}, ParseEditIni, PlayEditIni,
     "the player changes a setting in MCM (file: \"user\" or \"defaults\")", false, false},
    {"fault", FaultStepFields(), ParseFault, PlayFault,
     "something fails from this step on; {\"on\": false} lifts it", false, false},
    {"addGameSinks", {"names"}, ParseAddGameSinks, PlayAddGameSinks,
     "the game lists sinks of its own after those listed", false, false},
    {"addShaderTargets", {"menu", "names", "capacity"}, ParseAddShaderTargets, PlayAddShaderTargets,
     "the game lists shader targets of its own in the menu's array", false, false},
    {"removeShaderTargets", {"menu", "names"}, ParseShaderTargets, PlayRemoveShaderTargets,
     "the game takes shader targets of its own out of the menu's array, by name", false, false},
    {"makePlayer", {}, ParseMakePlayer, PlayMakePlayer,
     "the game makes its player: g_player leads to it from now on (before the first call unless the scenario's "
     "\"playerMade\" is \"byStep\")", false, false},
    {"colorUpdate", {}, ParseNothing, PlayColorUpdate,
     "the player changes the HUD's colour: the game sends a colour-update event to every shader target its "
     "colour-update source lists", false, false},
    {"quit", {}, ParseNothing, PlayQuit,
     "the game tears its menus down with their shader targets, then unloads the plugin", false, true},
};
    // clang-format on
    return kSteps;
}

// Compares text, not pointers, and case counts: "openmenu" finds nothing. If two entries shared a
// name, the first would win.
const StepKind* FindStepKind(const std::string& name) {
    for (const StepKind& kind : StepKinds()) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

// The result is dereferenced without a test, so the table must keep an entry named "quit".
const StepKind& QuitStep() {
    return *FindStepKind("quit");
}

}  // namespace sim::play
