// What the reading rules say of single bytes and of names: the blanks
// trimmed, the NUL that ends a C string, the quotes a value loses, and names
// compared and hashed a word at a time without regard to ASCII case. Shared
// by the scanner, the index, the snapshot and the writer, so that none of
// them can judge a byte differently. What runs for every line or name is
// inline here; the few that run more rarely are in ini_text.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// For the few functions of every line, which the compiler would otherwise
// call out of the parse loop.
#if defined(__GNUC__)
#define QV_INI_INLINE inline __attribute__((always_inline))
#else
#define QV_INI_INLINE inline
#endif

namespace vantory::ini::detail {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The characters the profile functions trim from lines, names and values;
// ^Z is among them because old editors end text files with it.
inline constexpr auto kBlanks = [] {
    std::array<bool, 256> blanks{};
    for (const unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f', '\x1a'}) {
        blanks[c] = true;
    }
    return blanks;
}();
constexpr bool IsBlank(char c) {
    return kBlanks[static_cast<unsigned char>(c)];
}

constexpr bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text);

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
// Set in every byte, ASCII letters fold to one case: a hash of names that
// match without regard to case.
constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

inline std::uint64_t LoadWord(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    return word;
}

// Up to eight bytes, each in its own place of the word, in as few loads as
// their number allows.
QV_INI_INLINE std::uint64_t LoadShort(const char* data, std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        if (size >= 4) {
            // Two loads that overlap; the bytes they share are the same.
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, data, 4);
            std::memcpy(&high, data + size - 4, 4);
            return low | (static_cast<std::uint64_t>(high) << (8 * (size - 4)));
        }
        if (size == 0) {
            return 0;
        }
        auto at = [data](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        };
        return at(0) | at(size / 2) | at(size - 1);
    }
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return word;
}

// ASCII lowercase of eight bytes at once; bytes of 0x80 and above stay.
constexpr std::uint64_t LowerWord(std::uint64_t word) {
    const std::uint64_t low = word & ~kHighs;
    const std::uint64_t fromA = low + kOnes * (0x80 - 'A');
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t upper = fromA & ~pastZ & ~word & kHighs;
    return word | (upper >> 2);
}

QV_INI_INLINE bool SameWordNoCase(std::uint64_t a, std::uint64_t b) {
    return a == b || LowerWord(a) == LowerWord(b);
}

// The rare case of names spelt in another case than each other.
bool EqualWordsNoCase(const char* a, const char* b, std::size_t size);

// Compared a word at a time, as names are hashed below. Names are mostly
// spelt alike: their words are compared exactly first, without a branch
// for each.
QV_INI_INLINE bool EqualNoCase(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size < 8) {
        return SameWordNoCase(LoadShort(a.data(), size), LoadShort(b.data(), size));
    }
    std::uint64_t differ = LoadWord(a.data() + size - 8) ^ LoadWord(b.data() + size - 8);
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        differ |= LoadWord(a.data() + at) ^ LoadWord(b.data() + at);
    }
    // Bytes that differ in more than their case bit differ in any case.
    return differ == 0 || ((differ & ~kCaseBits) == 0 && EqualWordsNoCase(a.data(), b.data(), size));
}

// Names are hashed a word at a time: with one byte at a time the hash was
// the larger part of a parse. Each step is a bijection of the state; the end
// mixes the high bits, where the steps carried everything, into the low ones.
QV_INI_INLINE std::uint64_t HashNoCase(std::string_view text) {
    constexpr std::uint64_t kStep = 0xff51afd7ed558ccdull;
    const char* data = text.data();
    const std::size_t size = text.size();
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ size;
    if (size <= 8) {
        hash = (hash ^ (LoadShort(data, size) | kCaseBits)) * kStep;
    } else {
        // Whole words, then the last eight bytes, which overlap the word
        // before them unless the size is a multiple of eight.
        const char* last = data + size - 8;
        for (; data < last; data += 8) {
            hash = (hash ^ (LoadWord(data) | kCaseBits)) * kStep;
        }
        hash = (hash ^ (LoadWord(last) | kCaseBits)) * kStep;
    }
    hash ^= hash >> 32;
    hash *= 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 29);
}

// Names and values are C strings to the Windows functions: a NUL ends them.
std::string_view CutAtNul(std::string_view text);

inline bool LooksQuoted(std::string_view value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

inline std::string_view Unquote(std::string_view value) {
    return LooksQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

std::size_t SkipBom(std::string_view bytes);

}  // namespace vantory::ini::detail
