#include "settings/parse.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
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
[[gnu::noinline, gnu::cold]] bool StreamExtract(std::string_view text, T& out) {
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
    // An index that counts up to zero at the end lets one addition both step
    // and test for the end.
    for (std::ptrdiff_t i = p - end; i != 0; ++i) {
        const unsigned digit = static_cast<unsigned char>(end[i]) - unsigned{'0'};
        if (digit > 9) {
            return end + i;
        }
        value = value * 10 + digit;
    }
    return end;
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

// The most digits whose integer, and whose power of ten, are exact doubles.
constexpr std::ptrdiff_t kExactDoubleDigits = 15;

// The mantissa's value, `digits` (at most 15 of them, `fraction` after the
// ".") as an integer over a power of ten, when double arithmetic gives it as
// the stream would. Both are exact doubles, so one division rounds their
// quotient correctly. Rounding that double to a float again can stray only
// when it lands on the midpoint of two floats while the mantissa is off it;
// such a quotient is refused. The usual settings ("0.5", "268.750000") pass.
bool ExactFloat(std::uint64_t digits, std::ptrdiff_t fraction, float& out) {
#if FLT_EVAL_METHOD == 0
    static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559);
    static constexpr double kPowers[kExactDoubleDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double quotient = static_cast<double>(static_cast<std::int64_t>(digits)) / kPowers[fraction];
    // Below a float's 24 bits of a double's 53, a midpoint holds a one and 28
    // zeros.
    constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
    if ((std::bit_cast<std::uint64_t>(quotient) & kBelowFloat) == std::uint64_t{1} << 28) {
        return false;
    }
    out = static_cast<float>(quotient);
    return true;
#else
    (void)digits;
    (void)fraction;
    (void)out;
    return false;
#endif
}

// The number from `start` (its sign) to `end` when ExactFloat cannot take
// it, read anew: from_chars where its answer is certain, the stream
// otherwise. Only white space comes before `start`, which the stream would
// skip.
[[gnu::noinline]] bool ConvertFloat(const char* start, const char* mantissa, const char* end, float& out) {
    std::uint64_t unused = 0;
    const char* const point = AccumulateDigits(mantissa, end, unused);
    const char* const last = point != end && *point == '.' ? AccumulateDigits(point + 1, end, unused) : point;
    if (last - mantissa == (last != point ? 1 : 0)) {
        // "", a lone sign or "." converts to nothing.
        return false;
    }
    const std::string_view number(start, static_cast<std::size_t>(end - start));
    // An exponent, or a mantissa long enough to be unusual, is the stream's.
    constexpr std::ptrdiff_t kLongMantissa = 64;
    if ((last != end && (*last == 'e' || *last == 'E')) || last - mantissa > kLongMantissa) {
        return StreamExtract(number, out);
    }
    float value = 0.0f;
    const auto [stop, ec] = std::from_chars(mantissa, last, value, std::chars_format::fixed);
    if (ec != std::errc{} || stop != last || !CertainFloat(value, mantissa, last)) {
        return StreamExtract(number, out);
    }
    out = *start == '-' ? -value : value;
    return true;
}

}  // namespace

bool ParseInt(std::string_view text, std::int32_t& out) {
    // A text of one character, as most ints are stored, reads only when it
    // is a digit.
    if (text.size() == 1) {
        const unsigned digit = static_cast<unsigned char>(text[0]) - unsigned{'0'};
        if (digit > 9) {
            return false;
        }
        out = static_cast<std::int32_t>(digit);
        return true;
    }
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
    // A text of one character, as bools are stored, reads only when it is
    // the digit 0 or 1.
    if (text.size() == 1) {
        const unsigned digit = static_cast<unsigned char>(text[0]) - unsigned{'0'};
        if (digit > 1) {
            return false;
        }
        out = digit == 1;
        return true;
    }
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
    const char* const end = text.data() + text.size();
    const char* const start = SkipSpace(text.data(), end);
    const char* p = start;
    if (p != end && (*p == '-' || *p == '+')) [[unlikely]] {
        ++p;
    }
    // The mantissa as the stream gathers it: digits with at most one ".",
    // summed as one integer on the way. One that does not start with a digit
    // is rare enough to leave to the slow path.
    const char* const mantissa = p;
    std::uint64_t digits = 0;
    p = AccumulateDigits(p, end, digits);
    if (p == mantissa) [[unlikely]] {
        return ConvertFloat(start, mantissa, end, out);
    }
    std::ptrdiff_t fraction = 0;
    if (p != end && *p == '.') {
        const char* const first = p + 1;
        p = AccumulateDigits(first, end, digits);
        fraction = p - first;
    }
    // The mantissa's length, its "." included, bounds its digits.
    if (float exact = 0.0f; p - mantissa <= kExactDoubleDigits && (p == end || (*p != 'e' && *p != 'E')) &&
                            ExactFloat(digits, fraction, exact)) [[likely]] {
        out = *start == '-' ? -exact : exact;
        return true;
    }
    return ConvertFloat(start, mantissa, end, out);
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
