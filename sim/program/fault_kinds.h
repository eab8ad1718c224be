// The table of faults a scenario can ask for: each entry is one fault with
// its name, whether it is done to one movie or to the game, the field it
// takes, how that field is read, what it does and its help. The parser,
// InjectedFaults, --help and the fuzzer's dictionary are made from it, so a
// new fault is one entry.
#pragma once

#include <string>
#include <vector>

#include "sim/program/scenario.h"
#include "sim/program/scenario_json.h"
#include "sim/scaleform/runtime.h"

namespace sim::play {

class FieldReader;
class InjectedFaults;
class ScenarioParser;

enum class FaultScope {
    kMovie,  // done to one movie: a step names it, or it is in the faults of the step that makes it
    kGame,
};

struct FaultKind {
    const char* name;
    FaultScope scope;
    const char* field;  // its own field ("member", "path", ...); null: none
    // Reads its field into `fault`; null when it has none.
    void (*parse)(ScenarioParser& parser, const Json& json, const std::string& path, const FaultKind& kind,
                  FaultSpec& fault);
    // Does or lifts it (`movie`: the movie of a movie's fault, else null) and
    // answers what happened, for the transcript. Throws std::runtime_error
    // when it cannot be done.
    std::string (*apply)(InjectedFaults& faults, const FaultSpec& fault, Movie* movie);
    const char* help;  // what fails, one line
    bool liftable;     // false: what the game has lost does not come back
};

const std::vector<FaultKind>& FaultKinds();
// Null for a name of no fault.
const FaultKind* FindFaultKind(const std::string& name);
// The fields of every fault, each once, in table order.
std::vector<const char*> FaultFields();

}  // namespace sim::play
