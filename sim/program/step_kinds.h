// The table of step kinds: each entry is one kind of step with its name, its
// fields, how it is read, what it does and its help. The scenario parser,
// the session, --help and the fuzzer's dictionary are all made from it, so a
// new kind of step is one entry (with its parser and its action).
#pragma once

#include <string>
#include <vector>

#include "sim/program/scenario.h"
#include "sim/program/scenario_json.h"

namespace sim::play {

class ScenarioParser;
class Session;

struct StepKind {
    const char* name;                 // the step's "do"
    std::vector<const char*> fields;  // its own fields, beside "do", "note" and "expect"
    // Reads the fields into `step` (its kind and where are set already).
    void (*parse)(ScenarioParser& parser, const Json& json, Step& step);
    // Plays the step in the session.
    void (*play)(Session& session, const Step& step);
    const char* help;  // what happens, one line
    bool hasResult;    // a call: "expect" may give its "result"
    bool last;         // it ends the session: the last step if given
};

// The kinds in the order --help lists them.
const std::vector<StepKind>& StepKinds();
// Null for a name of no kind.
const StepKind* FindStepKind(const std::string& name);
// The quit done at the end when the scenario does not quit itself.
const StepKind& QuitStep();

}  // namespace sim::play
