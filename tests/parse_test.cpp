// The typed readers against classic-locale stream extraction, which is the
// behaviour they promise: fixed tables (each row also checked against the
// stream, so the expectations themselves are proven), generated texts, and
// the hidden list's text form.
#include "settings/parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/hidden_effects.h"
#include "support/stream_reference.h"

namespace vantory {
namespace {

using reference::StreamIdList;
using reference::StreamRead;

// Checks that ParseInt, ParseFloat, ParseBool and ParseIdList accept, refuse and stop exactly
// where a standard stream would. Small wrappers turn the bool-and-output style of the scalar
// readers into optionals, so a refusal and a value compare in one step. Tables pin the edge cases,
// random texts and printed floats search for others, and the remaining tests cover untouched
// output, the C locale and a long list written and read back.
std::optional<std::int32_t> ReadInt(const std::string& text) {
    std::int32_t v = 0;
    return ParseInt(text, v) ? std::optional(v) : std::nullopt;
}
std::optional<float> ReadFloat(const std::string& text) {
    float v = 0;
    return ParseFloat(text, v) ? std::optional(v) : std::nullopt;
}
std::optional<bool> ReadBool(const std::string& text) {
    bool v = false;
    return ParseBool(text, v) ? std::optional(v) : std::nullopt;
}

// Floats compare by their bits, so that -0 and 0 differ.
std::optional<std::uint32_t> Bits(std::optional<float> v) {
    // An empty optional stays empty, so two refusals compare equal and a refusal never equals a
    // zero.
    return v ? std::optional(std::bit_cast<std::uint32_t>(*v)) : std::nullopt;
}

struct IntCase {
    // A std::string can hold a zero character. The last row passes its length of 3 explicitly, as
    // the text would otherwise end at the first zero.
    std::string text;
    std::optional<std::int32_t> expected;
};

TEST(ParseInt, Table) {
    // Leading whitespace and one sign are allowed, and reading ends at the first character that
    // cannot continue a decimal number: "7.9" gives 7 and "0x1F" gives 0. Values out of range are
    // refused, not clamped or wrapped: 4294967296 is 2^32 and would wrap to 0 in 32 bits,
    // 18446744073709551617 is 2^64 + 1 and would wrap to 1 in 64. The characters "/" and ":" sit
    // right beside the digits in ASCII and catch a digit test that is one too wide.
    const std::vector<IntCase> cases = {
        {"45", 45},
        {"-3", -3},
        {"0", 0},
        {"9", 9},
        {"/", std::nullopt},
        {":", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"7xyz", 7},
        {"7.9", 7},
        {"99999999999", std::nullopt},
        {"  12", 12},
        {"+5", 5},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" \t\n\v\f\r8", 8},
        {"   ", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"18446744073709551617", std::nullopt},
        {"0000000000000000000000000042", 42},
        {"0x1F", 0},
        {"-0", 0},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {".5", std::nullopt},
        {"1 2", 1},
        {"\xA0"
         "5",
         std::nullopt},
        {std::string("9\0"
                     "9",
                     3),
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(StreamRead<int>(c.text), c.expected) << "table row disagrees with the stream";
        EXPECT_EQ(ReadInt(c.text), c.expected);
    }
}

TEST(ParseInt, FailureLeavesOutUnchanged) {
    // A stream would store 0 for "abc" and the largest int for the overflowing text, so 77 shows
    // that ParseInt differs here and writes nothing on failure.
    std::int32_t v = 77;
    EXPECT_FALSE(ParseInt("99999999999", v));
    EXPECT_FALSE(ParseInt("abc", v));
    EXPECT_EQ(v, 77);
}

struct FloatCase {
    std::string text;
    std::optional<float> expected;
};

// An exponent mark commits the reader: "1e" and "1ex" are refused, not read as 1. A second mark or
// point merely ends the number, so "1e5e3" is 1e5 and "1.5e3.2" is 1500.
TEST(ParseFloat, Table) {
    // Too large is a refusal, too small is not: "1e999" fails, while "1e-46" lies below half the
    // smallest float and becomes 0. Ties go to the even neighbour: 16777217 lies between 16777216
    // and 16777218 and goes down, 16777219 lies between 16777218 and 16777220 and goes up.
    const std::vector<FloatCase> cases = {
        {"0.05", 0.05f},
        {"5e-1", 0.5f},
        {"1e999", std::nullopt},
        {"1e-50", 0.0f},
        {".5", 0.5f},
        {"1e", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"1ex", std::nullopt},
        {"1e+", std::nullopt},
        {"1E-", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"e5", std::nullopt},
        {".e5", std::nullopt},
        {"130.000000", 130.0f},
        {"-64.500000", -64.5f},
        {"0.1", 0.1f},
        {"  7.25xyz", 7.25f},
        {"+1.5", 1.5f},
        {"-.25", -0.25f},
        {"5.", 5.0f},
        {"1.5.3", 1.5f},
        {"1,5", 1.0f},
        {"0x1p3", 0.0f},
        {"2E3", 2000.0f},
        {"1e5e3", 1e5f},
        {"1.5e3.2", 1500.0f},
        {"00012.50", 12.5f},
        {"-0", -0.0f},
        {"-0.000", -0.0f},
        {"0e999999", 0.0f},
        {"1e-40", 1e-40f},
        {"1e-45", FLT_TRUE_MIN},
        {"1e-46", 0.0f},
        {"0.0000000000000000000000000000000000000000000001", 0.0f},
        {"0.000000000000000000000000000000000000000001", 1e-42f},
        {"3.4028235e38", FLT_MAX},
        {"3.5e38", std::nullopt},
        {"-3.5e38", std::nullopt},
        {"340282346638528859811704183484516925440", FLT_MAX},
        // Just below the point halfway to the next power of two, and that point.
        {"340282356779733661637539395458142568447", FLT_MAX},
        {"340282356779733661637539395458142568448", std::nullopt},
        {"16777217", 16777216.0f},
        {"16777219", 16777220.0f},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1f},
        // Sums of digits past 64 bits wrap ("...617" to 1), so they must not be used.
        {"18446744073709551617", 18446744073709551616.0f},
        {"1844674407370955161.7", 1844674407370955161.7f},
        // Its nearest double lies halfway between 8 and the next float up,
        // where a tie would round down; the text itself is above that point.
        {"8.000000476837159", 8.00000095367431640625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(Bits(StreamRead<float>(c.text)), Bits(c.expected)) << "table row disagrees with the stream";
        EXPECT_EQ(Bits(ReadFloat(c.text)), Bits(c.expected));
    }
}

struct BoolCase {
    std::string text;
    std::optional<bool> expected;
};

TEST(ParseBool, Table) {
    // The text is read as a whole number that must be 0 or 1, so "01" is true, "10" is refused,
    // and "1.0" is true because reading ends at the point. Words are refused. 4294967297 is 2^32 +
    // 1 and would pass as 1 if cut to 32 bits.
    const std::vector<BoolCase> cases = {
        {"1", true},
        {"0", false},
        {"1.0", true},
        {"true", std::nullopt},
        {"yes", std::nullopt},
        {"2", std::nullopt},
        {"/", std::nullopt},
        {" ", std::nullopt},
        {"-1", std::nullopt},
        {"01", true},
        {"0001", true},
        {"+1", true},
        {"-0", false},
        {"+0", false},
        {" \t1", true},
        {"1abc", true},
        {"10", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"18446744073709551617", std::nullopt},
        {"4294967297", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(StreamRead<bool>(c.text), c.expected) << "table row disagrees with the stream";
        EXPECT_EQ(ReadBool(c.text), c.expected);
    }
}

struct ListCase {
    std::string text;
    std::vector<std::uint32_t> expected;
};

TEST(ParseIdList, Table) {
    // Commas and whitespace are skipped in any number, and the first thing that is not a number
    // ends the list with the earlier ids kept. A minus sign negates modulo 2^32, as unsigned
    // extraction does: "-1" gives 4294967295. No separator is needed before a sign, so "5-3" gives
    // 5 and then 2^32 - 3 = 4294967293. A magnitude above 4294967295 ends the list, with or
    // without a sign.
    const std::vector<ListCase> cases = {
        {"1,2,3", {1, 2, 3}},
        {"7, 7, 3", {7, 7, 3}},
        {"5, 6,", {5, 6}},
        {"5, x, 6", {5}},
        {"12abc, 13", {12}},
        {"0x10", {0}},
        {"4294967295", {4294967295u}},
        {"4294967296", {}},
        {"1, 4294967296, 2", {1}},
        {"1,20 ,300", {1, 20, 300}},
        {"", {}},
        {" , ,, ", {}},
        {",,7,,", {7}},
        {"\t1\n2\r\n3", {1, 2, 3}},
        {"-1", {4294967295u}},
        {"-4294967295", {1}},
        {"-4294967296", {}},
        {"5-3", {5, 4294967293u}},
        {"1+2", {1, 2}},
        {"+7", {7}},
        {"1.5, 2", {1}},
        {"1;2", {1}},
        {"00000000000000000000009", {9}},
        {"18446744073709551617, 2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(StreamIdList(c.text), c.expected) << "table row disagrees with the stream";
        EXPECT_EQ(ParseIdList(c.text), c.expected);
    }
}

// Short texts over the characters that matter to number reading, every
// reader against the stream. The seed is fixed so a failure repeats.
TEST(ParseAgainstStream, GeneratedTexts) {
    // 0 and 1 appear four times each, which makes leading zeros and valid bools more frequent than
    // an even draw would.
    static constexpr char kAlphabet[] = "0123456789000111+-..eE ,\txa";
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> length(0, 14);
    // Both bounds are inclusive and sizeof counts the terminating zero, so the last index is
    // sizeof minus 2.
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
    for (int n = 0; n < 100000; ++n) {
        std::string text;
        // The length is drawn once, in the initializer; a draw of 0 tests the empty text.
        for (int i = length(rng); i > 0; --i) {
            text += kAlphabet[pick(rng)];
        }
        SCOPED_TRACE("text \"" + text + "\"");
        // ASSERT ends the test at the first mismatch, so one fault does not report itself for
        // thousands of texts.
        ASSERT_EQ(ReadInt(text), StreamRead<int>(text));
        ASSERT_EQ(ReadBool(text), StreamRead<bool>(text));
        ASSERT_EQ(Bits(ReadFloat(text)), Bits(StreamRead<float>(text)));
        ASSERT_EQ(ParseIdList(text), StreamIdList(text));
    }
}

// The floats MCM writes ("%f") and the shortest forms, over the whole range.
TEST(ParseAgainstStream, FormattedFloats) {
    std::mt19937 rng(7);
    // Without arguments the range is every 32-bit pattern, including infinities and NaNs, which
    // are skipped below.
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> everyday(-1000.0f, 1000.0f);
    // The longest text is the largest negative float in fixed form: a sign, 39 digits, the point
    // and six decimals, 47 characters. The conversion's error code is not looked at, so the buffer
    // must stay large enough.
    char buffer[128];
    for (int n = 0; n < 100000; ++n) {
        // Half any finite float, half the magnitudes settings hold.
        const float value = (n % 2 != 0) ? std::bit_cast<float>(bits(rng)) : everyday(rng);
        if (!std::isfinite(value)) {
            continue;
        }
        for (const auto format : {std::chars_format::fixed, std::chars_format::general}) {
            // The general value only selects the second branch, whose call passes no format and so
            // writes the shortest text that reads back as the same float.
            const auto end = (format == std::chars_format::fixed)
                                 ? std::to_chars(buffer, buffer + sizeof buffer, value, format, 6).ptr
                                 : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
            const std::string text(buffer, end);
            SCOPED_TRACE("text \"" + text + "\"");
            // The reference is the stream and not `value`, since six decimals lose digits: 1e-10
            // is printed as 0.000000.
            ASSERT_EQ(Bits(ReadFloat(text)), Bits(StreamRead<float>(text)));
        }
    }
}

// The game may run with a C locale whose decimal point is a comma; reading
// must not notice.
TEST(ParseFloat, IgnoresTheCLocale) {
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* set = nullptr;
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "German_Germany.1252", "German"}) {
        // Names differ between systems. A null answer means this one is not available and leaves
        // the locale as it was.
        if ((set = std::setlocale(LC_ALL, name)) != nullptr) {
            break;
        }
    }
    if (set == nullptr || std::localeconv()->decimal_point[0] != ',') {
        // GTEST_SKIP returns from the test, so the locale has to be put back first.
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no C locale with a comma decimal point is installed";
    }
    // All three reads happen while the comma locale is active. A reader that followed it would
    // stop at the point in "0.5" and give 0, and would take "1,5" as 1.5.
    const std::optional<float> half = ReadFloat("0.5");
    const std::optional<float> exponent = ReadFloat("25e-1");
    const std::optional<float> comma = ReadFloat("1,5");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(half, 0.5f);
    EXPECT_EQ(exponent, 2.5f);
    EXPECT_EQ(comma, 1.0f);
}

TEST(ParseIdList, LongListRoundTrips) {
    std::mt19937 rng(341);
    // Ten digits is the longest an id can be without leading zeros, so the 10000 ids make a text
    // of at least 100000 characters.
    std::uniform_int_distribution<std::uint32_t> tenDigits(1000000000u, 4294967295u);
    std::vector<std::uint32_t> ids(10000);
    for (auto& id : ids) {
        id = tenDigits(rng);
    }
    ids[17] = ids[18];  // duplicates are kept
    // The largest id stands last, where its final digit is also the end of the text unless a
    // separator follows.
    ids.back() = 4294967295u;
    // Holds only while FormatIdList separates ids with characters that ParseIdList skips; order
    // and repeats must survive too.
    EXPECT_EQ(ParseIdList(FormatIdList(ids)), ids);
}

}  // namespace
}  // namespace vantory
