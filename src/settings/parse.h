// Typed reading of stored text, exactly as classic-locale stream extraction
// with default formatting reads it (`std::istringstream >> value`): leading
// white space skipped, whatever follows the value ignored, a number out of the
// type's range a failure. Each function returns false when no value reads;
// `out` is then unchanged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantory {

bool ParseInt(std::string_view text, std::int32_t& out);
bool ParseFloat(std::string_view text, float& out);
// A decimal integer that is 0 or 1; words such as "true" do not read.
bool ParseBool(std::string_view text, bool& out);

// The hidden list's stored text: commas and white space of any amount
// separate unsigned 32-bit decimal numbers; the first piece that does not read
// ends the list, and nothing after it is read.
std::vector<std::uint32_t> ParseIdList(std::string_view text);

}  // namespace vantory
