// The plugin's readers of a value's number, as the handlers convert their
// arguments. A kind they cannot read is the caller's fault: they log an
// assertion line and read 0.
#pragma once

#include <cstdint>

#include "host/scaleform.h"

namespace vantory {

// Bool 0 or 1, Int signed, UInt unsigned, Number itself.
double GetNumber(const GFxValue& value);
// Bool 0 or 1, Int or UInt their 32 bits, Number truncated to its low 32 bits.
std::uint32_t GetUInt(const GFxValue& value);

}  // namespace vantory
