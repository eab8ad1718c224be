// A scenario's JSON text read into a document, with the checks the JSON
// library leaves to its user: nesting is bounded, so nothing that walks the
// document can run out of stack; every number fits a double; and integers
// too big for 64 bits are remembered as written, so they cannot pass for
// numbers where an integer is wanted.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace sim::play {

using Json = nlohmann::ordered_json;

// The top-level object is level 1; a step's argument array is level 5.
constexpr std::size_t kMaxScenarioDepth = 100;

struct ScenarioJson {
    Json root;
    // Integer literals beyond 64 bits by field path ("steps[2].args[0]"); the
    // document holds them as doubles.
    std::map<std::string, std::string> bigIntegers;
};

// Throws ScenarioError with "FILE: PATH: expected ..., found ...".
ScenarioJson ReadScenarioJson(const std::string& text, const std::string& file);

}  // namespace sim::play
