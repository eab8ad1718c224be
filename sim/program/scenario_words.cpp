/*
 * Builds a flat list of strings, partly from the step, fault and build tables and partly from
 * literals written here. One lambda takes the words in and drops repeats, so the result follows
 * the order in which words first turn up. The tables are read anew on each call, and nothing is
 * kept between calls.
 */
#include "sim/program/scenario_words.h"

#include <set>

#include "host/builds.h"
#include "sim/program/fault_kinds.h"
#include "sim/program/step_kinds.h"

namespace sim::play {

std::vector<std::string> ScenarioWords() {
    std::vector<std::string> words;
    // The set only answers whether a word is already in; the vector carries the order, which a
    // sorted set would lose.
    std::set<std::string> seen;
    const auto add = [&](const std::string& word) {
        // insert reports false for a word already held. A step kind with a field named note, for
        // instance, adds nothing for it, because note came in with the first list.
        if (seen.insert(word).second) {
            words.push_back(word);
        }
    };
    for (const char* field :
         {"title", "extender", "scaleform", "papyrus", "gameSinks", "ini", "user", "defaults", "forms", "id",
          "name", "type", "effect", "flags", "steps", "do", "note", "expect"}) {
        add(field);
    }
    // A kind's name goes in right before its own fields; a field shared by several kinds stays
    // where it first appeared.
    for (const StepKind& kind : StepKinds()) {
        add(kind.name);
        for (const char* field : kind.fields) {
            add(field);
        }
    }
    for (const FaultKind& kind : FaultKinds()) {
        add(kind.name);
        // A fault without a field has a null pointer here, and a std::string made from null is
        // undefined behaviour.
        if (kind.field != nullptr) {
            add(kind.field);
        }
    }
    for (const char* word : {"noItem",
                             "noEntry",
                             "noSetting",
                             "null",
                             "int",
                             "uint",
                             "number",
                             "bool",
                             "string",
                             "wideString",
                             "array",
                             "object",
                             "displayObject",
                             "form",
                             "undefined",
                             "class",
                             "members",
                             "has",
                             "NaN",
                             "Infinity",
                             "-Infinity",
                             "result",
                             "log",
                             "calls",
                             "events",
                             "managedString",
                             "heldLogs",
                             "documents",
                             "QorVantory.log",
                             "QorVantory.log0",
                             "QorVantoryPBM.swf",
                             "build",
                             "loader",
                             "0.6",
                             "0.7",
                             "runtimeVersion",
                             "otherTypeNames",
                             "addressLibrary",
                             "installed",
                             "missing",
                             "truncated",
                             "countPastEnd",
                             "unsorted",
                             "idMissing",
                             "offsetOutsideImage",
                             "oneDiffers",
                             "uiNotARecord",
                             "playerNotARecord",
                             "playerWildPointer",
                             "formMapWildPointer",
                             "routineAtData",
                             "uiMisaligned",
                             "playerMade",
                             "beforeFirstCall",
                             "byStep",
                             "expectLoad"}) {
        add(word);
    }
    // The array carries no count: the entry whose runtimeVersion is 0 ends it, and that entry's
    // name is not added. Without it the loop would run past the array.
    for (const vantory::BuildTable* table = vantory::kBuildTables; table->runtimeVersion != 0; ++table) {
        add(table->name);
    }
    add("1.11.900");
    return words;
}

}  // namespace sim::play
