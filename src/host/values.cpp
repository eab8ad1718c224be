/*
 * Turns a script value into a double or a 32-bit integer by switching on its kind. Neither reader
 * changes the value, and a kind without a number logs a line and gives 0, which the caller cannot
 * tell from a real zero.
 */
#include "host/values.h"

#include <cmath>

#include "log/log.h"

namespace vantory {

double GetNumber(const GFxValue& value) {
    const GFxValue::Payload& payload = value.payload;
    switch (value.kind()) {
        case GFxValue::kBool:
            return payload.boolean ? 1.0 : 0.0;
        case GFxValue::kInt:
            return static_cast<double>(payload.int32);
        case GFxValue::kUInt:
            return static_cast<double>(payload.uint32);
        case GFxValue::kNumber:
            return payload.number;
        default:
            LogMessage("Assertion failed in %s (%d): %s", __FILE__, __LINE__,
                       "GFxValue::GetNumber: bad type");
            return 0.0;
    }
}

std::uint32_t GetUInt(const GFxValue& value) {
    const GFxValue::Payload& payload = value.payload;
    switch (value.kind()) {
        case GFxValue::kBool:
            return payload.boolean ? 1u : 0u;
        case GFxValue::kInt:
        // Both kinds share the same 32 bits, so an Int of -1 reads as 4294967295.
        case GFxValue::kUInt:
            return payload.uint32;
        case GFxValue::kNumber: {
            // Truncated toward zero, then its low 32 bits; fmod is exact, so
            // no conversion overflows. NaN and infinities read as 0.
            if (!std::isfinite(payload.number)) {
                return 0;
            }
            double low = std::fmod(std::trunc(payload.number), 4294967296.0);
            // fmod keeps the sign of its input, and a negative double must not be cast to
            // unsigned. For -1.5, trunc gives -1 and the sum is 4294967295, matching Int -1.
            if (low < 0) {
                low += 4294967296.0;
            }
            return static_cast<std::uint32_t>(low);
        }
        default:
            LogMessage("Assertion failed in %s (%d): %s", __FILE__, __LINE__, "GFxValue::GetUInt: bad type");
            return 0;
    }
}

}  // namespace vantory
