#include "settings/parse.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace vantory {

namespace {

// The classic locale's white space; nothing else is skipped.
constexpr bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The reference: real stream extraction, for the texts the readers below are
// not certain about. An istringstream costs far more than the fast paths.
template <class T>
bool StreamExtract(std::string_view text, T& out) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value)) {
        return false;
    }
    out = value;
    return true;
}

// Appends the decimal digits at `p` to `value` and returns where they end.
// The value wraps past 64 bits, so it is exact only for at most 19 digits;
// callers check that once from the length instead of at every digit.
inline const char* AccumulateDigits(const char* p, const char* end, std::uint64_t& value) {
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) {
            break;
        }
        value = value * 10 + digit;
    }
    return p;
}

// The most digits whose sum cannot wrap.
constexpr std::ptrdiff_t kExactDigits = 19;

// One integer as libstdc++'s num_get reads it in decimal: an optional sign,
// then digits (leading zeros included). The magnitude saturates just above
// 32 bits, which is all any caller needs to tell a fit from an overflow; a
// read without digits has that magnitude too, as no caller accepts it.
struct IntegerRead {
    const char* end;
    std::uint64_t magnitude;
    bool negative;
};

constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;

// The magnitude of a run of digits too long to be exact (only leading zeros
// can still keep it small), or of an empty one.
[[gnu::noinline]] std::uint64_t InexactMagnitude(const char* p, const char* end) {
    if (p == end) {
        return kSaturated;
    }
    std::uint64_t m = 0;
    for (; p != end && m < kSaturated; ++p) {
        m = m * 10 + static_cast<unsigned>(*p - '0');
    }
    return m;
}

inline IntegerRead ReadInteger(const char* p, const char* end) {
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    std::uint64_t magnitude = 0;
    const char* last = AccumulateDigits(p, end, magnitude);
    // No digit, or too many for the sum to be exact: one unsigned comparison.
    if (static_cast<std::size_t>(last - p) - 1 >= std::size_t{kExactDigits}) {
        magnitude = InexactMagnitude(p, last);
    }
    return {last, magnitude, negative};
}

// Values seldom start with white space; one comparison rules it out for any
// character above the space.
inline const char* SkipSpace(const char* p, const char* end) {
    while (p != end && static_cast<unsigned char>(*p) <= ' ' && IsSpace(*p)) {
        ++p;
    }
    return p;
}

// Whether a converted float is one the stream gives for the same mantissa
// without doubt: a normal number, or a zero written with zeros only. Tiny
// results (subnormal or flushed) go to the stream, whose underflow handling
// is the C library's.
bool CertainFloat(float value, const char* first, const char* last) {
    if (std::isnormal(value)) {
        return true;
    }
    if (value != 0.0f) {
        return false;
    }
    for (const char* p = first; p != last; ++p) {
        if (*p != '0' && *p != '.') {
            return false;
        }
    }
    return true;
}

// The mantissa's value when float arithmetic gives it exactly as the stream
// would, correctly rounded: its `digits` (as an integer; `count` of them)
// make an integer of at most 24 bits once trailing zeros of the fraction
// (`fraction` digits after the ".") are dropped, and at most ten fraction
// digits remain. Both are then exact floats, and one IEEE division rounds
// their quotient correctly. The usual settings ("0.5", "1.250000") are such.
bool ExactFloat(std::uint64_t digits, int count, int fraction, float& out) {
#if FLT_EVAL_METHOD == 0
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 24;
    if (count > 19) {
        return false;  // the integer did not fit
    }
    while ((digits > kLimit || fraction > 10) && fraction > 0 && digits % 10 == 0) {
        digits /= 10;
        --fraction;
    }
    if (digits > kLimit || fraction > 10) {
        return false;
    }
    out = static_cast<float>(digits) / kPowers[fraction];
    return true;
#else
    (void)digits;
    (void)count;
    (void)fraction;
    (void)out;
    return false;
#endif
}

}  // namespace

bool ParseInt(std::string_view text, std::int32_t& out) {
    const char* end = text.data() + text.size();
    const IntegerRead r = ReadInteger(SkipSpace(text.data(), end), end);
    // The stream reads a long and then demands that it fit an int; with
    // either width of long that is the same as fitting 32 bits.
    const std::uint64_t limit = r.negative ? 0x80000000u : 0x7FFFFFFFu;
    if (r.magnitude > limit) {
        return false;
    }
    out = r.negative ? static_cast<std::int32_t>(0 - r.magnitude) : static_cast<std::int32_t>(r.magnitude);
    return true;
}

bool ParseBool(std::string_view text, bool& out) {
    // Read as a long, accepted only when that long is 0 or 1 ("-0" is 0).
    const char* end = text.data() + text.size();
    const IntegerRead r = ReadInteger(SkipSpace(text.data(), end), end);
    if (r.magnitude > 1 || (r.negative && r.magnitude == 1)) {
        return false;
    }
    out = r.magnitude == 1;
    return true;
}

bool ParseFloat(std::string_view text, float& out) {
    const char* end = text.data() + text.size();
    const char* p = SkipSpace(text.data(), end);
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // The mantissa as the stream gathers it: digits with at most one ".";
    // its first 19 digits as an integer on the way.
    const char* mantissa = p;
    bool anyDigit = false;
    bool dot = false;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit < 10) {
            anyDigit = true;
            if (++count <= 19) {
                digits = digits * 10 + digit;
                fraction += dot ? 1 : 0;
            }
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        // "", a lone sign or "." converts to nothing.
        return false;
    }
    // An exponent, or a mantissa long enough to be unusual, is the stream's.
    constexpr std::ptrdiff_t kLongMantissa = 64;
    if ((p != end && (*p == 'e' || *p == 'E')) || p - mantissa > kLongMantissa) {
        return StreamExtract(text, out);
    }
    if (float exact = 0.0f; ExactFloat(digits, count, fraction, exact)) {
        out = negative ? -exact : exact;
        return true;
    }
    float value = 0.0f;
    const auto [last, ec] = std::from_chars(mantissa, p, value, std::chars_format::fixed);
    if (ec != std::errc{} || last != p || !CertainFloat(value, mantissa, p)) {
        return StreamExtract(text, out);
    }
    out = negative ? -value : value;
    return true;
}

std::vector<std::uint32_t> ParseIdList(std::string_view text) {
    // Commas count as blanks; each read starts where the last one stopped,
    // so "5-3" is two numbers and "12abc" ends the list after 12.
    std::vector<std::uint32_t> ids;
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        while (p != end && (IsSpace(*p) || *p == ',')) {
            ++p;
        }
        if (p == end) {
            break;
        }
        const IntegerRead r = ReadInteger(p, end);
        if (r.magnitude > 0xFFFFFFFFu) {
            break;
        }
        // Unsigned extraction negates in its own type: "-1" is 4294967295.
        const auto magnitude = static_cast<std::uint32_t>(r.magnitude);
        ids.push_back(r.negative ? 0u - magnitude : magnitude);
        p = r.end;
    }
    return ids;
}

}  // namespace vantory
