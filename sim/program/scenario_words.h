// The words of the scenario format, made from its tables: the fields of a
// scenario, the kinds of steps and their fields, the faults and theirs, the
// spellings of values and the parts of an expectation. The scenario
// fuzzer's dictionary is made of them, so a new step or fault is in it too.
#pragma once

#include <string>
#include <vector>

namespace sim::play {

// Each word once, in table order.
std::vector<std::string> ScenarioWords();

}  // namespace sim::play
