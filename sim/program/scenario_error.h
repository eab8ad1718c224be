// A scenario file refused: the message names the file, the field's path,
// what was expected and what was found.
#pragma once

#include <stdexcept>

namespace sim::play {

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace sim::play
