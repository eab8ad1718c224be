// The INI reader's rules, written again independently of the reader and as
// plainly as they read, so that the fuzzers can check the reader against
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

inline std::string_view CutAtNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

inline bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// What GetPrivateProfileStringA finds for `key` in `section`, whole: line by
// line from the top, the first section of that name, and in it the first
// line of that key.
inline std::optional<std::string> Lookup(std::string_view bytes, std::string_view section,
                                         std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty()) {
        return std::nullopt;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    std::vector<std::string_view> seen;  // the sections met so far
    bool inIt = false;                   // within the first section of that name
    bool found = false;                  // that section has begun
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        const std::string_view line = Trim(bytes.substr(at, end - at));
        at = end;
        if (at < bytes.size()) {
            at += bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
        }
        if (line.empty()) {
            continue;
        }
        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos && close > 0) {
            const std::string_view name = CutAtNul(Trim(line.substr(1, close - 1)));
            bool before = name.empty();
            for (const std::string_view other : seen) {
                before = before || SameNoCase(other, name);
            }
            if (found && inIt) {
                return std::nullopt;  // the section ended without the key
            }
            inIt = !before && SameNoCase(name, section);
            found = found || inIt;
            if (!before) {
                seen.push_back(name);
            }
            continue;
        }
        if (!inIt) {
            continue;
        }
        const std::size_t equal = line.find('=');
        const std::string_view name = CutAtNul(Trim(line.substr(0, equal)));
        if (!SameNoCase(name, key)) {
            continue;
        }
        if (equal == std::string_view::npos) {
            return std::nullopt;  // its first line has no value
        }
        std::string_view value = CutAtNul(Trim(line.substr(equal + 1)));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace vantory::oracle
