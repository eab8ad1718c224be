#include "settings/ini.h"

#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace vantory::ini {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The characters the profile functions trim from lines, names and values;
// ^Z is among them because old editors end text files with it.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

constexpr bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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

// Names and values are C strings to the Windows functions: a NUL ends them.
std::string_view CutAtNul(std::string_view text) {
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    return nul == nullptr ? text : text.substr(0, static_cast<const char*>(nul) - text.data());
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// FNV-1a over the lowercased bytes.
std::uint64_t HashNoCase(std::string_view text, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(Lower(c));
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool LooksQuoted(std::string_view value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

std::string_view Unquote(std::string_view value) {
    return LooksQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

// One line as the reader sees it; positions are offsets into the file.
struct Line {
    enum class Kind { kBlank, kHeader, kEntry };
    Kind kind = Kind::kBlank;
    std::size_t end = 0;   // one past the last byte before the line break
    std::size_t next = 0;  // the first byte of the next line
    // Header: the section name, trimmed. Entry: the key, trimmed.
    std::size_t nameBegin = 0;
    std::size_t nameEnd = 0;
    // Entry with "=": the value, trimmed. Without "=", both are the end of
    // the trimmed line, where "=value" would go.
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    bool hasValue = false;
};

// Splits the file into lines and classifies each, the one place where the
// reading rules live, so that the reader and the writer cannot disagree.
// CRLF is one line break; a lone CR or LF is one too.
class LineScanner {
public:
    explicit LineScanner(std::string_view bytes)
        : bytes_(bytes), pos_(bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0) {}

    bool Next(Line& line) {
        const std::size_t size = bytes_.size();
        if (pos_ >= size) {
            return false;
        }
        const char* data = bytes_.data();
        std::size_t start = pos_;
        std::size_t end = start;
        while (end < size && !IsBreak(data[end])) {
            ++end;
        }
        line.end = end;
        line.next = end;
        if (end < size) {
            line.next = (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') ? end + 2 : end + 1;
        }
        pos_ = line.next;

        while (start < end && IsBlank(data[start])) {
            ++start;
        }
        while (end > start && IsBlank(data[end - 1])) {
            --end;
        }
        line.hasValue = false;
        if (start == end) {
            line.kind = Line::Kind::kBlank;
            return true;
        }
        if (data[start] == '[') {
            std::size_t close = end - 1;
            while (close > start && data[close] != ']') {
                --close;
            }
            if (close > start) {
                line.kind = Line::Kind::kHeader;
                const std::string_view name = Trim(bytes_.substr(start + 1, close - start - 1));
                line.nameBegin = static_cast<std::size_t>(name.data() - data);
                line.nameEnd = line.nameBegin + name.size();
                return true;
            }
            // No "]": an ordinary line.
        }
        line.kind = Line::Kind::kEntry;
        const void* equal = std::memchr(data + start, '=', end - start);
        std::size_t keyEnd = end;
        line.valueBegin = end;
        line.valueEnd = end;
        if (equal != nullptr) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(equal) - data);
            line.hasValue = true;
            keyEnd = at;
            while (keyEnd > start && IsBlank(data[keyEnd - 1])) {
                --keyEnd;
            }
            std::size_t valueBegin = at + 1;
            while (valueBegin < end && IsBlank(data[valueBegin])) {
                ++valueBegin;
            }
            line.valueBegin = valueBegin;
        }
        line.nameBegin = start;
        line.nameEnd = keyEnd;
        return true;
    }

    std::string_view Name(const Line& line) const {
        return CutAtNul(bytes_.substr(line.nameBegin, line.nameEnd - line.nameBegin));
    }

private:
    std::string_view bytes_;
    std::size_t pos_;
};

// A key's seed in the entry index: its section's number, so that one table
// serves every section.
std::uint64_t EntrySeed(std::uint32_t section) {
    return static_cast<std::uint64_t>(section) + 1;
}

}  // namespace

template <class Equal>
std::uint32_t IniFile::Index::Find(std::uint64_t hash, Equal&& equal) const {
    if (slots_.empty()) {
        return kNone;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.item == kNone) {
            return kNone;
        }
        if (slot.hash == hash && equal(slot.item)) {
            return slot.item;
        }
    }
}

void IniFile::Index::Insert(std::uint64_t hash, std::uint32_t item) {
    if ((used_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at].item != kNone) {
        at = (at + 1) & mask;
    }
    slots_[at] = Slot{hash, item};
    ++used_;
}

void IniFile::Index::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.item != kNone) {
            Insert(slot.hash, slot.item);
        }
    }
}

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) {
    Parse();
}

IniFile IniFile::Load(const char* path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return IniFile(std::move(bytes));
}

void IniFile::Parse() {
    // Only the first section of each name and the first line of each key in
    // it can ever answer a lookup; the rest is not indexed at all.
    constexpr std::uint32_t kOutside = Index::kNone;
    std::uint32_t current = kOutside;  // lines before the first header belong nowhere
    LineScanner scanner(bytes_);
    Line line;
    while (scanner.Next(line)) {
        if (line.kind == Line::Kind::kBlank) {
            continue;
        }
        const std::string_view name = scanner.Name(line);
        if (line.kind == Line::Kind::kHeader) {
            current = kOutside;
            if (name.empty() || sections_.size() >= kOutside) {
                continue;
            }
            const std::uint64_t hash = HashNoCase(name, 0);
            const auto found = sectionIndex_.Find(
                hash, [&](std::uint32_t item) { return EqualNoCase(View(sections_[item]), name); });
            if (found == Index::kNone) {
                current = static_cast<std::uint32_t>(sections_.size());
                sections_.push_back(Span{static_cast<std::size_t>(name.data() - bytes_.data()), name.size()});
                sectionIndex_.Insert(hash, current);
            }
            continue;
        }
        if (current == kOutside || name.empty() || entries_.size() >= Index::kNone) {
            continue;
        }
        const std::uint64_t hash = HashNoCase(name, EntrySeed(current));
        const auto found = entryIndex_.Find(hash, [&](std::uint32_t item) {
            return entries_[item].section == current && EqualNoCase(View(entries_[item].key), name);
        });
        if (found != Index::kNone) {
            continue;
        }
        Entry entry;
        entry.section = current;
        entry.key = Span{line.nameBegin, name.size()};
        entry.value = Span{line.valueBegin, line.valueEnd - line.valueBegin};
        entry.hasValue = line.hasValue;
        entryIndex_.Insert(hash, static_cast<std::uint32_t>(entries_.size()));
        entries_.push_back(entry);
    }
}

std::optional<std::string_view> IniFile::Find(std::string_view section, std::string_view key) const {
    // The profile functions trim the names they are asked for, too.
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty()) {
        return std::nullopt;
    }
    const auto sectionAt = sectionIndex_.Find(HashNoCase(section, 0), [&](std::uint32_t item) {
        return EqualNoCase(View(sections_[item]), section);
    });
    if (sectionAt == Index::kNone) {
        return std::nullopt;
    }
    const auto entryAt = entryIndex_.Find(HashNoCase(key, EntrySeed(sectionAt)), [&](std::uint32_t item) {
        return entries_[item].section == sectionAt && EqualNoCase(View(entries_[item].key), key);
    });
    if (entryAt == Index::kNone || !entries_[entryAt].hasValue) {
        return std::nullopt;
    }
    return Unquote(CutAtNul(View(entries_[entryAt].value)));
}

std::string IniFile::Get(std::string_view section, std::string_view key, std::size_t bufferSize) const {
    const auto value = Find(section, key);
    if (!value || bufferSize == 0) {
        return {};
    }
    return std::string(value->substr(0, bufferSize - 1));
}

std::string GetProfileString(const char* path, std::string_view section, std::string_view key,
                             std::size_t bufferSize) {
    return IniFile::Load(path).Get(section, key, bufferSize);
}

namespace {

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
    std::string written;
    written.reserve(value.size() + 2);
    if (quote) {
        written += '"';
    }
    written += value;
    if (quote) {
        written += '"';
    }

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
            std::string out;
            out.reserve(bytes.size() + written.size() + 1);
            out.append(bytes.substr(0, line.valueBegin));
            if (!line.hasValue) {
                out += '=';
            }
            out += written;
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
        const std::size_t start = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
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
                        std::string_view value) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);  // absent: a new file
    const auto updated = WithValue(bytes, section, key, value);
    return updated && platform::ReplaceFileAtomically(path, *updated);
}

}  // namespace vantory::ini
