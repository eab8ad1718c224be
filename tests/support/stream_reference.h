// What the typed readers promise to match: classic-locale stream extraction
// with default formatting. The tests and the fuzzers compare against this.
#pragma once

#include <cstdint>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantory::reference {

// `std::istringstream >> T` of the whole text; nullopt when no value reads.
template <class T>
std::optional<T> StreamRead(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value)) {
        return std::nullopt;
    }
    return value;
}

// The hidden list's text: commas as blanks, then unsigned 32-bit numbers
// until the first that does not read.
inline std::vector<std::uint32_t> StreamIdList(std::string text) {
    for (char& c : text) {
        if (c == ',') {
            c = ' ';
        }
    }
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<std::uint32_t> ids;
    unsigned int v;
    while (in >> v) {
        ids.push_back(v);
    }
    return ids;
}

}  // namespace vantory::reference
