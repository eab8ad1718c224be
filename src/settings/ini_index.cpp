// The index: the hash index's growth, and the set of names known before a
// file is read, with the one walk of a file that finds the values of all of
// them. Apart from the snapshot because it indexes the names asked for, not
// the lines of a file; the walk and the set's lookup share this unit so
// that the lookup stays inline in the walk.
#include "settings/ini.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/ini_index.h"
#include "settings/ini_scanner.h"
#include "settings/ini_text.h"

namespace vantory::ini {

using namespace detail;

void HashIndex::Rehash(std::size_t size) {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (const std::uint64_t slot : old) {
        if (ItemOf(slot) != 0) {
            std::size_t at = TagOf(slot) & mask;
            while (ItemOf(slots_[at]) != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
}

namespace {

// The set's own hash, from a name's first and last eight bytes and its
// length: a few instructions, where a line's whole key would cost several
// times more. Its collisions cost comparisons only, and only among the
// set's few names.
QV_INI_INLINE std::uint32_t QuickHashNoCase(std::string_view text) {
    const char* data = text.data();
    const std::size_t size = text.size();
    const std::uint64_t first = size >= 8 ? LoadWord(data) : LoadShort(data, size);
    const std::uint64_t last = size >= 8 ? LoadWord(data + size - 8) : 0;
    const std::uint64_t hash =
        ((first | kCaseBits) * 0x9e3779b97f4a7c15ull) ^ ((last | kCaseBits) * 0xc4ceb9fe1a85ec53ull) ^ size;
    return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
}

}  // namespace

std::uint32_t NameSet::Add(const IniName& name) {
    const auto next = static_cast<std::uint32_t>(names_.size());
    const std::uint32_t number = index_.Add(QuickHashNoCase(name.text()), next, [&](std::uint32_t item) {
        return EqualNoCase(names_[item], name.text());
    });
    if (number == next) {
        names_.emplace_back(name.text());
    }
    return number;
}

std::uint32_t NameSet::Find(const IniName& name) const {
    return Lookup(name.text());
}

// Inline in the walk of a file, where it runs for every line.
QV_INI_INLINE std::uint32_t NameSet::Lookup(std::string_view text) const {
    return index_.Find(QuickHashNoCase(text),
                       [&](std::uint32_t item) { return EqualNoCase(names_[item], text); });
}

void FindAll(std::string_view bytes, std::string_view section, const NameSet& names, FoundValue* found) {
    section = Trim(section);
    if (section.empty() || names.size() == 0) {
        return;
    }
    const char* const data = bytes.data();
    const std::string* const known = names.names_.data();
    const std::size_t count = names.names_.size();
    // Only the first section of the name counts, as for IniFile: the walk
    // ends where that section does.
    bool inside = false;
    // Files mostly list their keys in the order in which the names were
    // added: the name after the one last found is tried before the hash.
    // Names in the set differ from each other, so a match is the lookup's.
    std::uint32_t next = 0;
    WalkLines(
        bytes,
        [&](std::string_view name) {
            if (inside) {
                return false;
            }
            inside = EqualNoCase(name, section);
            return true;
        },
        [&](const EntryLine& line) {
            if (!inside || line.name.empty()) {
                return;
            }
            const std::uint32_t number =
                next < count && EqualNoCase(known[next], line.name) ? next : names.Lookup(line.name);
            if (number == NameSet::kAbsent) {
                return;  // a name not asked for
            }
            next = number + 1;
            if (!found[number].seen) {  // else a later line of the name
                const std::string_view value = line.Value(data);
                found[number] = FoundValue{value.data(), value.size(), true, line.hasValue};
            }
        });
}

}  // namespace vantory::ini
