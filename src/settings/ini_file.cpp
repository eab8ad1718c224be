// The snapshot: one file parsed once into an index of the lines that can
// answer a lookup, and the lookups of sections and keys in it. Apart from
// the writer, which never builds an index, and from the name set, which
// indexes names instead of lines.
#include "settings/ini.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "settings/ini_index.h"
#include "settings/ini_scanner.h"
#include "settings/ini_text.h"

namespace vantory::ini {

using namespace detail;

namespace {

// A key's place in the one index of all sections: its own hash mixed with
// this, from its section's number.
std::uint64_t SectionMix(std::uint32_t section) {
    return static_cast<std::uint64_t>(section) * 0x9e3779b97f4a7c15ull;
}

}  // namespace

IniName::IniName(std::string_view name) : text_(Trim(name)), hash_(HashNoCase(text_)) {}

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) {
    Parse();
}

IniFile IniFile::Load(const char* path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return IniFile(std::move(bytes));
}

void IniFile::Parse() {
    const std::size_t size = bytes_.size();
    if (size == 0) {
        return;  // an absent file costs nothing more
    }
    // Room for a settings file's keys at once (its lines are some 20 to 40
    // bytes long) instead of growing step by step; counting the lines first
    // would cost as much as the growth it saves.
    const std::size_t expected = std::min<std::size_t>(size / 32 + 4, 1024);
    entries_.reserve(expected);
    entryIndex_.Reserve(expected);
    const char* const data = bytes_.data();
    std::uint32_t current = kNone;  // lines before the first header belong nowhere
    std::uint64_t sectionMix = 0;
    std::uint32_t count = 0;
    // Only the first section of each name and the first line of each key in
    // it can ever answer a lookup; the rest is not indexed at all.
    WalkLines(
        bytes_,
        [&](std::string_view name) {
            current = name.empty() ? kNone : AddSection(name);
            sectionMix = SectionMix(current);
            return true;
        },
        [&](const EntryLine& line) {
            if (current == kNone || line.name.empty() || count == kNone - 1) {
                return;
            }
            const std::uint32_t section = current;
            const auto added =
                entryIndex_.Add(HashNoCase(line.name) ^ sectionMix, count, [&](std::uint32_t item) {
                    return entries_[item].section == section &&
                           EqualNoCase(View(entries_[item].key), line.name);
                });
            if (added != count) {
                return;
            }
            const std::string_view value = line.Value(data);
            entries_.push_back(Entry{
                Span{static_cast<std::size_t>(line.name.data() - data), line.name.size()},
                Span{static_cast<std::size_t>(value.data() - data), value.size()}, section, line.hasValue});
            ++count;
        });
}

namespace {
// Up to this many sections are compared one by one; the usual file has one.
constexpr std::size_t kLinearSections = 8;
}  // namespace

std::uint32_t IniFile::SectionOf(std::string_view name) const {
    auto same = [&](std::uint32_t item) { return EqualNoCase(View(sections_[item]), name); };
    if (sectionIndex_.empty()) {
        for (std::uint32_t item = 0; item < sections_.size(); ++item) {
            if (same(item)) {
                return item;
            }
        }
        return kNone;
    }
    return sectionIndex_.Find(HashNoCase(name), same);
}

// The new section's number, or kNone when one of that name came before.
std::uint32_t IniFile::AddSection(std::string_view name) {
    if (SectionOf(name) != kNone || sections_.size() >= kNone - 1) {
        return kNone;
    }
    const auto next = static_cast<std::uint32_t>(sections_.size());
    sections_.push_back(Span{static_cast<std::size_t>(name.data() - bytes_.data()), name.size()});
    auto never = [](std::uint32_t) { return false; };  // the names are known to differ
    if (!sectionIndex_.empty()) {
        sectionIndex_.Add(HashNoCase(name), next, never);
    } else if (sections_.size() > kLinearSections) {
        for (std::uint32_t item = 0; item < sections_.size(); ++item) {
            sectionIndex_.Add(HashNoCase(View(sections_[item])), item, never);
        }
    }
    return next;
}

IniFile::Section IniFile::FindSection(std::string_view name) const {
    // The profile functions trim the names they are asked for, too.
    name = Trim(name);
    return name.empty() ? Section() : Section(SectionOf(name));
}

std::optional<std::string_view> IniFile::Find(Section section, const IniName& key) const {
    if (!section.found() || key.text().empty()) {
        return std::nullopt;
    }
    const std::uint32_t at = section.index_;
    const auto entryAt = entryIndex_.Find(key.hash() ^ SectionMix(at), [&](std::uint32_t item) {
        return entries_[item].section == at && EqualNoCase(View(entries_[item].key), key.text());
    });
    if (entryAt == kNone || !entries_[entryAt].hasValue) {
        return std::nullopt;
    }
    return View(entries_[entryAt].value);
}

std::optional<std::string_view> IniFile::Find(std::string_view section, std::string_view key) const {
    return Find(FindSection(section), IniName(key));
}

std::string IniFile::Get(std::string_view section, std::string_view key, std::size_t bufferSize) const {
    const auto value = Find(section, key);
    if (!value || bufferSize == 0) {
        return {};
    }
    return std::string(value->substr(0, bufferSize - 1));
}

}  // namespace vantory::ini
