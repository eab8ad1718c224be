// Faults as a scenario gives them: in a "fault" step, or in the "faults" of
// a step that makes a movie. What each fault takes comes from its entry.
#include <algorithm>

#include "sim/program/fault_kinds.h"
#include "sim/program/scenario_parser.h"

namespace sim::play {

// The step's movie name must be set before this is called, because each fault copies it. The
// faults are added to the step in the order given.
void ScenarioParser::MovieFaults(const Json& json, const std::string& path, Step& step) {
    const Json* faults = r.Field(json, "faults");
    if (faults == nullptr) {
        return;
    }
    if (!faults->is_array()) {
        r.Expected(path + ".faults", "an array of faults", *faults);
    }
    // Holds only the fields of movie faults, so "on" and "movie" are turned down here: these
    // faults belong to the movie being made and cannot be lifted in this place.
    std::set<std::string> allowed{"fault"};
    for (const FaultKind& kind : FaultKinds()) {
        if (kind.scope == FaultScope::kMovie && kind.field != nullptr) {
            allowed.insert(kind.field);
        }
    }
    for (std::size_t i = 0; i < faults->size(); ++i) {
        const std::string at = FieldReader::Index(path + ".faults", i);
        const Json& fault = (*faults)[i];
        if (!fault.is_object()) {
            r.Expected(at, "a fault {\"fault\": ...}", fault);
        }
        r.OnlyFields(fault, at, allowed);
        FaultSpec injected = Fault(fault, at, false);
        injected.movie = step.movie;
        step.faults.push_back(std::move(injected));
    }
}

// `inStep` tells a "fault" step, which may give "on" and "movie", from an entry of "faults", which
// returns before those are read.
FaultSpec ScenarioParser::Fault(const Json& json, const std::string& path, bool inStep) {
    FaultSpec fault;
    const Json& name = r.Required(json, path, "fault", "the name of what fails");
    fault.kind = FindFaultKind(r.String(name, path + ".fault"));
    if (fault.kind == nullptr) {
        std::vector<std::string> names;
        for (const FaultKind& each : FaultKinds()) {
            names.push_back(each.name);
        }
        // Sorted so that the message lists the names alphabetically and not in table order.
        std::sort(names.begin(), names.end());
        std::string list;
        for (const std::string& each : names) {
            list += (list.empty() ? "\"" : ", \"") + each + "\"";
        }
        // Expected must not return, because the null kind would be dereferenced next.
        r.Expected(path + ".fault", "one of " + list, name);
    }
    const FaultKind& kind = *fault.kind;
    const std::string own = kind.field != nullptr ? kind.field : "";
    for (const std::string field : FaultFields()) {
        // A field of another fault is an error and not ignored: readFails with "member" answers
        // that it takes only "path", noPlayer that it takes no parameter.
        if (field != own && r.Field(json, field) != nullptr) {
            r.Fail(path + "." + field,
                   "\"" + std::string(kind.name) + "\" takes " +
                       (own.empty() ? std::string("no parameter") : "only \"" + own + "\""));
        }
    }
    if (kind.parse != nullptr) {
        kind.parse(*this, json, path, kind, fault);
    }
    const bool ofMovie = kind.scope == FaultScope::kMovie;
    if (!inStep) {
        if (!ofMovie) {
            r.Fail(path + ".fault", "\"" + std::string(kind.name) +
                                        "\" is no fault of one movie: give it a step {\"do\": \"fault\"}");
        }
        return fault;
    }
    if (const Json* on = r.Field(json, "on")) {
        fault.on = r.Boolean(*on, path + ".on");
    }
    // Has to follow the reading of "on", since only lifting is refused.
    if (!fault.on && !kind.liftable) {
        r.Fail(path + ".on", "what the game has lost does not come back: \"" + std::string(kind.name) +
                                 "\" cannot be lifted");
    }
    if (const Json* movie = r.Field(json, "movie")) {
        if (!ofMovie) {
            r.Fail(path + ".movie",
                   "\"" + std::string(kind.name) + "\" is no fault of one movie: leave \"movie\" out");
        }
        fault.movie = r.String(*movie, path + ".movie");
        // The movie must have been made by an earlier step, so the order of steps in the scenario
        // matters.
        KnownMovie(fault.movie, path + ".movie");
    } else if (ofMovie) {
        r.Fail(path + ".movie", "missing: expected the name of a movie made before");
    }
    return fault;
}

}  // namespace sim::play
