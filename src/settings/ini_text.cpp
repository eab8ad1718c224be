// The few helpers of the reading rules that run once per header, per NUL
// or per file rather than for every byte: out of line, so that the loops
// that call them stay small.
#include "settings/ini_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantory::ini::detail {

namespace {

// The first of `bytes` at or after `from`, or `size`; eight bytes at a time,
// since lines and names are mostly longer than a call to memchr is worth.
template <char... bytes>
std::size_t FindAny(const char* data, std::size_t from, std::size_t size) {
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = LoadWord(data + at);
            // Per byte: the high bit is set where the byte is zero; the lowest
            // such mark is exact.
            auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
            const std::uint64_t hit = (zeros(word ^ (kOnes * static_cast<unsigned char>(bytes))) | ...);
            if (hit != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
            }
        }
    }
    while (at < size && ((data[at] != bytes) && ...)) {
        ++at;
    }
    return at;
}

}  // namespace

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

[[gnu::noinline]] bool EqualWordsNoCase(const char* a, const char* b, std::size_t size) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        if (!SameWordNoCase(LoadWord(a + at), LoadWord(b + at))) {
            return false;
        }
    }
    return SameWordNoCase(LoadWord(a + size - 8), LoadWord(b + size - 8));
}

std::string_view CutAtNul(std::string_view text) {
    return text.substr(0, FindAny<'\0'>(text.data(), 0, text.size()));
}

std::size_t SkipBom(std::string_view bytes) {
    return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
}

}  // namespace vantory::ini::detail
