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

namespace {

// Splits the file into lines and classifies each, for the writer, which
// needs every line's bounds.
class LineScanner {
public:
    explicit LineScanner(std::string_view bytes) : bytes_(bytes), pos_(SkipBom(bytes)) {}

    bool Next(Line& line) {
        if (pos_ >= bytes_.size()) {
            return false;
        }
        const LineMarks marks = ScanLine(bytes_.data(), pos_, bytes_.size());
        Classify(bytes_, pos_, marks.end, marks.equal, line);
        line.next = NextLine(bytes_, marks.end);
        pos_ = line.next;
        return true;
    }

    std::string_view Name(const Line& line) const {
        return CutAtNul(bytes_.substr(line.nameBegin, line.nameEnd - line.nameBegin));
    }

private:
    std::string_view bytes_;
    std::size_t pos_;
};

bool HasAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

// A name the reader would find again exactly as given.
bool IsWritableName(std::string_view name) {
    using namespace std::string_view_literals;
    return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) && !HasAny(name, "\r\n\0"sv);
}

// The file's own line break, taken from its first line; CRLF when it has
// none, as Windows writes.
std::string_view LineBreakOf(std::string_view bytes) {
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return "\r\n";
    }
    if (bytes[at] == '\n') {
        return "\n";
    }
    return (at + 1 < bytes.size() && bytes[at + 1] == '\n') ? "\r\n" : "\r";
}

}  // namespace

std::optional<std::string> WithValue(std::string_view bytes, std::string_view section, std::string_view key,
                                     std::string_view value) {
    using namespace std::string_view_literals;
    if (!IsWritableName(section) || section.find(']') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!IsWritableName(key) || key.find('=') != std::string_view::npos || key.front() == '[') {
        return std::nullopt;
    }
    if (HasAny(value, "\r\n\0"sv)) {
        return std::nullopt;
    }
    // The reader trims values and strips one pair of quotes; quoting such a
    // value keeps it whole.
    const bool quote =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || LooksQuoted(value));
    auto writtenAs = [&](bool quoted) {
        std::string written;
        written.reserve(value.size() + 2);
        if (quoted) {
            written += '"';
        }
        written += value;
        if (quoted) {
            written += '"';
        }
        return written;
    };
    const std::string written = writtenAs(quote);

    // Find the first section of that name, the first line of that key in it,
    // and the end of the section's last non-blank line.
    LineScanner scanner(bytes);
    Line line;
    bool inSection = false;
    bool sectionFound = false;
    Line last;  // the section's last non-blank line so far (its header at first)
    while (scanner.Next(line)) {
        if (line.kind == Line::Kind::kHeader) {
            if (inSection) {
                break;
            }
            if (!sectionFound && EqualNoCase(scanner.Name(line), section)) {
                sectionFound = true;
                inSection = true;
                last = line;
            }
            continue;
        }
        if (!inSection || line.kind == Line::Kind::kBlank) {
            continue;
        }
        last = line;
        if (EqualNoCase(scanner.Name(line), key)) {
            // An empty value between blanks would leave the blanks before
            // and after it indistinguishable, and the next value would land
            // after all of them; "" reads as empty and keeps its place.
            const bool blanksAfter = line.valueEnd < line.end;
            const std::string inPlace = value.empty() && blanksAfter ? writtenAs(true) : written;
            std::string out;
            out.reserve(bytes.size() + inPlace.size() + 1);
            out.append(bytes.substr(0, line.valueBegin));
            if (!line.hasValue) {
                out += '=';
            }
            out += inPlace;
            out.append(bytes.substr(line.valueEnd));
            return out;
        }
    }

    const std::string_view lineBreak = LineBreakOf(bytes);
    std::size_t at = bytes.size();
    std::string inserted;
    if (sectionFound) {
        at = last.next;
        if (last.next == last.end) {  // the file's last line, without a break
            inserted += lineBreak;
        }
    } else {
        const std::size_t start = SkipBom(bytes);
        if (bytes.size() > start && !IsBreak(bytes.back())) {
            inserted += lineBreak;
        }
        inserted += '[';
        inserted += section;
        inserted += ']';
        inserted += lineBreak;
    }
    inserted += key;
    inserted += '=';
    inserted += written;
    inserted += lineBreak;
    // In a file of mixed breaks, a lone CR before the LF of a blank line
    // would make one CRLF of the two and swallow that line.
    if (inserted.back() == '\r' && at < bytes.size() && bytes[at] == '\n') {
        inserted += '\n';
    }

    std::string out;
    out.reserve(bytes.size() + inserted.size());
    out.append(bytes.substr(0, at));
    out += inserted;
    out.append(bytes.substr(at));
    return out;
}

bool WriteProfileString(const char* path, std::string_view section, std::string_view key,
                        std::string_view value, std::string* reason) {
    std::string bytes;
    // Only a file that is really absent starts empty: one that exists but
    // cannot be read would otherwise be replaced by the one key, and the
    // player's other settings lost.
    if (!platform::ReadWholeFile(path, bytes, reason) && !platform::FileIsAbsent(path)) {
        return false;
    }
    const auto updated = WithValue(bytes, section, key, value);
    if (!updated) {
        if (reason != nullptr) {
            *reason = "The value cannot be written as one line";
        }
        return false;
    }
    return platform::ReplaceFileAtomically(path, *updated, reason);
}

}  // namespace vantory::ini
