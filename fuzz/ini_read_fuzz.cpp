// Parses arbitrary bytes as an INI file and looks up names taken from the
// bytes themselves, so that real sections and keys are hit, not only misses.
// Beyond not crashing, every answer must keep the reader's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini_oracle.h"
#include "settings/ini.h"

namespace {

using vantory::oracle::IsBlank;
using vantory::oracle::Trim;

std::string Flip(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Candidate names: what looks like a header's name or a key on each line.
void Candidates(std::string_view bytes, std::vector<std::string_view>& sections,
                std::vector<std::string_view>& keys) {
    constexpr std::size_t kMost = 12;
    std::size_t start = 0;
    while (start < bytes.size() && (sections.size() < kMost || keys.size() < kMost)) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        const std::string_view line = Trim(bytes.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos && close > 0) {
            if (sections.size() < kMost) {
                sections.push_back(line.substr(1, close - 1));
            }
        } else if (keys.size() < kMost) {
            keys.push_back(line.substr(0, line.find('=')));
        }
    }
    sections.push_back("Settings");
    keys.push_back("sHiddenEffects");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const vantory::ini::IniFile file(bytes);

    std::vector<std::string_view> sections;
    std::vector<std::string_view> keys;
    Candidates(bytes, sections, keys);

    for (const auto section : sections) {
        for (const auto key : keys) {
            const auto found = file.Find(section, key);
            // As the rules say, written plainly.
            const auto expected = vantory::oracle::Lookup(bytes, section, key);
            Check(found.has_value() == expected.has_value() && (!found || *found == *expected));
            // Names match without regard to ASCII case or surrounding blanks.
            const auto again = file.Find(" " + Flip(section) + "\t", Flip(key) + " ");
            Check(found == again);
            if (!found) {
                Check(file.Get(section, key, 4096).empty());
                continue;
            }
            // A value lies within one line and ends at a NUL.
            Check(found->find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
            for (const std::size_t buffer :
                 {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
                const std::string cut = file.Get(section, key, buffer);
                Check(cut == found->substr(0, buffer == 0 ? 0 : buffer - 1));
            }
        }
    }

    // The walk for known names answers every one of them as the index does.
    vantory::ini::NameSet names;
    std::vector<std::uint32_t> numbers;
    for (const auto key : keys) {
        numbers.push_back(names.Add(vantory::ini::IniName(key)));
    }
    for (const auto section : sections) {
        std::vector<vantory::ini::FoundValue> values(names.size());
        vantory::ini::FindAll(bytes, section, names, values.data());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const vantory::ini::FoundValue& value = values[numbers[i]];
            const auto walked = value.hasValue ? std::optional<std::string_view>(value.text()) : std::nullopt;
            Check(walked == file.Find(section, keys[i]));
            Check(value.seen || !value.hasValue);
        }
    }

    // A copy answers exactly as the original.
    const vantory::ini::IniFile copy = file;
    for (const auto section : sections) {
        for (const auto key : keys) {
            Check(copy.Find(section, key) == file.Find(section, key));
        }
    }
    return 0;
}
