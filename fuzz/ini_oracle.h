// The INI reader's trimming rule, written again independently of the reader,
// so that the fuzzers can check the reader against it.
#pragma once

#include <string_view>

namespace vantory::oracle {

// Blanks, tabs, CR, LF, VT, FF and ^Z.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace vantory::oracle
