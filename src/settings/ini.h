// Our INI reader and writer, the same on every platform. It reads files as
// the Windows profile functions (GetPrivateProfileStringA and
// WritePrivateProfileStringA) do, so that the files MCM writes read the same
// here as in the game, and it writes one key while keeping every other byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory::ini {

// One file's content, parsed once; any number of lookups follow without
// touching the file again.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string bytes);

    // Reads the whole file. An absent or unreadable file gives an empty
    // IniFile, in which every lookup is absent.
    static IniFile Load(const char* path);

    // The value of `key` in the first section named `section`, whole:
    // quotes removed, not cut. Nullopt when the section or key is absent or
    // the key's line has no "=".
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // As GetPrivateProfileStringA with an empty default: the value cut to
    // bufferSize - 1 characters, or empty when absent.
    std::string Get(std::string_view section, std::string_view key, std::size_t bufferSize) const;

private:
    struct Entry {
        std::string_view key;    // trimmed
        std::string_view value;  // trimmed, quotes removed; empty with hasValue false when no "="
        bool hasValue = false;
    };
    struct Section {
        std::string_view name;
        std::vector<Entry> entries;
    };
    void Parse();
    const Section* FindSection(std::string_view name) const;

    std::string bytes_;
    std::vector<Section> sections_;
};

// GetPrivateProfileStringA with an empty default: reads the file anew on
// every call.
std::string GetProfileString(const char* path, std::string_view section, std::string_view key,
                             std::size_t bufferSize);

// The file's new content after setting `key` in `section` to `value`, as
// WritePrivateProfileStringA would: the first matching key of the first
// matching section gets the new value; else the key is appended at the end of
// that section; else the section is appended at the end of the file. Every
// other byte stays as it was. Nullopt when the section, key or value cannot
// be written as one line (a line break in it, "]" in the section name, "="
// in the key, or an empty key or section).
std::optional<std::string> WithValue(std::string_view bytes, std::string_view section, std::string_view key,
                                     std::string_view value);

// Sets one key in a file and replaces the file atomically; creates the file
// when it is absent. False when nothing was written; the old file is then
// whole.
bool WriteProfileString(const char* path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace vantory::ini
