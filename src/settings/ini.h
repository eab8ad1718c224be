// Our INI reader and writer, the same on every platform. It reads files as
// the Windows profile functions (GetPrivateProfileStringA and
// WritePrivateProfileStringA) do, so that the files MCM writes read the same
// here as in the game, and it writes one key while keeping every other byte.
//
// Reading, in short: lines end at CR or LF; each is trimmed of blanks, tabs,
// VT, FF and ^Z; "[name]" opens a section (cut at the last "]"); other lines
// are "key=value" split at the first "="; nothing is a comment; names match
// without regard to ASCII case; only the first section of a name counts, and
// in it the first line of a key. A value quoted at both ends with the same
// quote character loses the quotes. A NUL byte ends a name or a value, as it
// ends the C strings the Windows functions hand out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory::ini {

// A name to look up, trimmed and hashed once, so that one lookup in each of
// several files costs one hash.
class IniName {
public:
    explicit IniName(std::string_view name);
    std::string_view text() const { return text_; }
    std::uint64_t hash() const { return hash_; }

private:
    std::string_view text_;
    std::uint64_t hash_;
};

// The items of a table, found by their hash with open addressing: a lookup
// costs one hash, which the caller may bring along, and usually one
// comparison. A slot holds the hash's low half above its item plus one, so
// that a zeroed table is an empty one. The items themselves stay with the
// caller, which says how to compare one.
class HashIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The item equal by `equal`, or kNone.
    template <class Equal>
    std::uint32_t Find(std::uint64_t hash, Equal&& equal) const;
    // Adds `item` unless an equal one is there; returns the one kept.
    template <class Equal>
    std::uint32_t Add(std::uint64_t hash, std::uint32_t item, Equal&& equal);
    void Reserve(std::size_t items);
    bool empty() const { return used_ == 0; }

private:
    void Rehash(std::size_t size);
    std::vector<std::uint64_t> slots_;
    std::size_t used_ = 0;
};

// One file's content, parsed once; any number of lookups follow without
// touching the file again. Copies and moves are cheap to reason about: the
// index holds offsets into the owned bytes, never pointers.
class IniFile {
public:
    // A section found once, for the lookups of many keys in it.
    class Section {
    public:
        Section() = default;
        bool found() const { return index_ != kNone; }

    private:
        friend class IniFile;
        explicit Section(std::uint32_t index) : index_(index) {}
        std::uint32_t index_ = kNone;
    };

    IniFile() = default;
    explicit IniFile(std::string bytes);

    // Reads the whole file. An absent or unreadable file gives an empty
    // IniFile, in which every lookup is absent.
    static IniFile Load(const char* path);

    // The first section named `name` (trimmed, without regard to ASCII case).
    Section FindSection(std::string_view name) const;

    // The value of `key` in the first section named `section`, whole:
    // quotes removed, not cut. Nullopt when the section or key is absent or
    // the key's line has no "=". The view lives as long as this object.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    std::optional<std::string_view> Find(Section section, const IniName& key) const;

    // As GetPrivateProfileStringA with an empty default: the value cut to
    // bufferSize - 1 characters, or empty when absent.
    std::string Get(std::string_view section, std::string_view key, std::size_t bufferSize) const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    struct Entry {
        Span key;
        Span value;                 // as a lookup answers it: trimmed, cut at a NUL, unquoted
        std::uint32_t section = 0;  // index into sections_
        bool hasValue = false;      // false when the line has no "="
    };
    void Parse();
    std::uint32_t AddSection(std::string_view name);
    std::uint32_t SectionOf(std::string_view name) const;
    std::string_view View(Span span) const {
        return std::string_view(bytes_.data() + span.offset, span.size);
    }

    std::string bytes_;
    std::vector<Span> sections_;  // the first section of each name only
    std::vector<Entry> entries_;  // the first line of each key in those only
    HashIndex sectionIndex_;      // only once there are many sections
    HashIndex entryIndex_;
};

// One name's value as FindAll found it. Plain data, so that an array of
// them starts zeroed at the cost of a memset.
struct FoundValue {
    const char* data;  // the value as IniFile::Find gives it
    std::size_t size;
    bool seen;      // the name has a line in the section
    bool hasValue;  // and that line has an "="

    std::string_view text() const { return {data, size}; }
};

// Names known before any file is read, for finding the values of all of
// them with one walk over a file's lines instead of an index of every line.
// A name's number is its place among the distinct names added; names match
// as IniFile matches them. The set keeps its own copies of the names.
class NameSet {
public:
    static constexpr std::uint32_t kAbsent = HashIndex::kNone;

    // The name's number: a new one, or the one it was first added under.
    std::uint32_t Add(const IniName& name);
    // The name's number, or kAbsent.
    std::uint32_t Find(const IniName& name) const;
    std::size_t size() const { return names_.size(); }

private:
    friend void FindAll(std::string_view, std::string_view, const NameSet&, FoundValue*);
    std::uint32_t Lookup(std::string_view text) const;
    std::vector<std::string> names_;
    HashIndex index_;
};

// What IniFile(bytes).Find(section, name) answers, for every name of the
// set at once: found[number] is filled for each name whose first line in
// the first section named `section` is found. `found` holds names.size()
// values, not seen before the call; the texts are views into `bytes`.
void FindAll(std::string_view bytes, std::string_view section, const NameSet& names, FoundValue* found);

// The file's new content after setting `key` in `section` to `value`, as
// WritePrivateProfileStringA would: the first matching key of the first
// matching section gets the new value in place; else the key is appended
// after the last non-blank line of that section; else the section is
// appended at the end of the file. New lines take the file's first line
// break (CRLF when it has none). Every other byte stays as it was.
//
// Nullopt when the section, key or value cannot be written as one line that
// reads back as written: a CR, LF or NUL in any of them, "]" in the section
// name, "=" in the key or a key that starts with "[", an empty key or
// section, or blanks at either end of the key or section.
//
// A value with blanks at either end, or one that itself looks quoted, is
// written in double quotes, so that reading it back gives `value` exactly;
// so is an empty value replacing one that blanks follow on its line, which
// keeps the blanks before and after it apart. Every other value is written
// as it is.
std::optional<std::string> WithValue(std::string_view bytes, std::string_view section, std::string_view key,
                                     std::string_view value);

// Sets one key in a file and replaces the file atomically; creates the file
// when it is absent (not its folder). False when nothing was written: the
// file exists but cannot be read or replaced (read-only, not a regular
// file), or WithValue refuses; the old file is then whole, and `reason`,
// when given, says why on one line.
bool WriteProfileString(const char* path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* reason = nullptr);

}  // namespace vantory::ini
