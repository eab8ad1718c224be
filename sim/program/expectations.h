// What a step expects, checked against what the step did: its call's
// result, the plugin's log lines, its calls into the movies, the events of
// the transcript and the INI files afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/program/scenario.h"
#include "sim/program/transcript.h"
#include "sim/scaleform/runtime.h"

namespace sim::play {

struct Mismatch {
    std::string what;  // "result", "log", "calls", "events", "ini.user", "ini.defaults"
    Json expected;
    Json found;
};

// What the step did, gathered while it ran.
struct StepRecord {
    std::vector<Json> entries;           // the transcript's entries of the step
    std::optional<Snapshot> result;      // a call's result
    std::optional<std::string> userIni;  // the files afterwards; none: no file
    std::optional<std::string> defaultIni;
};

// Log lines, calls and events are matched as patterns: `*` stands for any run
// of characters.
std::vector<Mismatch> Check(const Expectation& expect, const StepRecord& step);

// Whether `text` is `pattern`, where `*` stands for any run of characters
// (a pointer, a folder).
bool Like(const std::string& pattern, const std::string& text);

// The readable form of an expected value, as the transcript shows values.
std::string ExpectedText(const ArgSpec& value);

// Whether a value is the one expected: the same kind and value; objects of
// the class given (any when none is) with exactly the members given, in
// order, or at least those given as "has"; arrays with exactly the elements
// given. NaN matches NaN.
bool Matches(const ArgSpec& expected, const Snapshot& found);

}  // namespace sim::play
