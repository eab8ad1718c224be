// What qorvantory-sim prints: one entry per thing that happened, as readable
// text or as one JSON object per line. Values keep their kinds (an object
// with its class and its members in order).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/scaleform/runtime.h"

namespace sim::play {

using Json = nlohmann::ordered_json;

// {"kind": "Int", "value": 12}, {"kind": "Object", "class": ..., "members":
// [[name, value], ...]}, {"kind": "Array", "elements": [...]}.
Json ValueJson(const Snapshot& value);
// "Int 12", "String \"Stimpak\"", objects and arrays over several lines,
// each line after the first starting with `indent`.
std::string ValueText(const Snapshot& value, const std::string& indent = "");
// The same on one line.
std::string ValueLine(const Snapshot& value);
// The shortest text that reads back as the same double.
std::string NumberText(double number);

class Transcript {
public:
    Transcript(std::FILE* out, bool json) : out_(out), json_(json) {}

    // One entry: {"type": ..., ...}. The types: session, step, log, call,
    // invoke (a call the plugin made into a movie), ini, messageBox, event,
    // fault, error, expectation (one not met), summary.
    void Emit(const Json& entry);
    // The same, shown as `text` in the readable transcript.
    void Emit(const Json& entry, const std::string& text);

    void Log(const std::string& line) { Emit({{"type", "log"}, {"line", line}}); }
    void Event(const std::string& text) { Emit({{"type", "event"}, {"text", text}}); }
    void Error(const std::string& text) { Emit({{"type", "error"}, {"text", text}}); }

    // Sees every entry before it is written.
    std::function<void(const Json&)> observer;

private:
    std::string Text(const Json& entry) const;
    std::FILE* out_;
    bool json_;
};

}  // namespace sim::play
