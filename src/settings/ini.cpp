#include "settings/ini.h"

#include <algorithm>
#include <bit>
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

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

std::uint64_t LoadWord(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    return word;
}

// Up to eight bytes; built byte by byte, since a short copy into a word and
// a load of the whole word would stall the store buffer.
std::uint64_t LoadShort(const char* data, std::size_t size) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return word;
}

// ASCII lowercase of eight bytes at once; bytes of 0x80 and above stay.
constexpr std::uint64_t LowerWord(std::uint64_t word) {
    const std::uint64_t low = word & ~kHighs;
    const std::uint64_t fromA = low + kOnes * (0x80 - 'A');
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t upper = fromA & ~pastZ & ~word & kHighs;
    return word | (upper >> 2);
}

// Compared a word at a time, as names are hashed below.
bool EqualNoCase(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size < 8) {
        return LowerWord(LoadShort(a.data(), size)) == LowerWord(LoadShort(b.data(), size));
    }
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        if (LowerWord(LoadWord(a.data() + at)) != LowerWord(LoadWord(b.data() + at))) {
            return false;
        }
    }
    return LowerWord(LoadWord(a.data() + size - 8)) == LowerWord(LoadWord(b.data() + size - 8));
}

// Names are hashed a word at a time: with one byte at a time the hash was
// the larger part of a parse.
std::uint64_t HashNoCase(std::string_view text, std::uint64_t seed) {
    auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ LowerWord(word)) * 0xff51afd7ed558ccdull;
        return hash ^ (hash >> 32);
    };
    const char* data = text.data();
    const std::size_t size = text.size();
    std::uint64_t hash = (seed + 1) * 0x9e3779b97f4a7c15ull ^ size;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        hash = mix(hash, LoadWord(data + at));
    }
    if (at < size) {
        // The rest: the name's last eight bytes, overlapping the word
        // before, when it has that many.
        hash = mix(hash, size >= 8 ? LoadWord(data + size - 8) : LoadShort(data, size));
    }
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

// The first of `bytes` at or after `from`, or `size`; eight bytes at a time,
// since lines and names are mostly longer than a call to memchr is worth.
template <char... bytes>
std::size_t FindAny(const char* data, std::size_t from, std::size_t size) {
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= size; at += 8) {
            const std::uint64_t word = LoadWord(data + at);
            // Per byte: the high bit is set where the byte is zero; the lowest
            // such mark is exact.
            auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
            const std::uint64_t hit = (zeros(word ^ (kOnes * static_cast<unsigned char>(bytes))) | ...);
            if (hit != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
            }
        }
    }
    while (at < size && ((data[at] != bytes) && ...)) {
        ++at;
    }
    return at;
}

// Names and values are C strings to the Windows functions: a NUL ends them.
std::string_view CutAtNul(std::string_view text) {
    return text.substr(0, FindAny<'\0'>(text.data(), 0, text.size()));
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
        std::size_t end = FindAny<'\r', '\n'>(data, start, size);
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
        const std::size_t equal = FindAny<'='>(data, start, end);
        std::size_t keyEnd = end;
        line.valueBegin = end;
        line.valueEnd = end;
        if (equal < end) {
            const std::size_t at = equal;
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

template <class Equal>
std::uint32_t IniFile::Index::Add(std::uint64_t hash, std::uint32_t item, Equal&& equal) {
    if ((used_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.item == kNone) {
            slot = Slot{hash, item};
            ++used_;
            return item;
        }
        if (slot.hash == hash && equal(slot.item)) {
            return slot.item;
        }
    }
}

void IniFile::Index::Reserve(std::size_t items) {
    if (items * 2 > slots_.size()) {
        Rehash(std::bit_ceil(items * 2));
    }
}

void IniFile::Index::Grow() {
    Rehash(slots_.empty() ? 16 : slots_.size() * 2);
}

void IniFile::Index::Rehash(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    used_ = 0;
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.item != kNone) {
            std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
            while (slots_[at].item != kNone) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
            ++used_;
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
    // Room for a settings file's keys at once (its lines are some 20 to 40
    // bytes long) instead of growing step by step; counting the lines first
    // would cost as much as the growth it saves.
    const std::size_t expected = std::min<std::size_t>(bytes_.size() / 24 + 4, 1024);
    entries_.reserve(expected);
    entryIndex_.Reserve(expected);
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
            const auto next = static_cast<std::uint32_t>(sections_.size());
            const auto added = sectionIndex_.Add(HashNoCase(name, 0), next, [&](std::uint32_t item) {
                return EqualNoCase(View(sections_[item]), name);
            });
            if (added == next) {
                current = next;
                sections_.push_back(Span{static_cast<std::size_t>(name.data() - bytes_.data()), name.size()});
            }
            continue;
        }
        if (current == kOutside || name.empty() || entries_.size() >= Index::kNone) {
            continue;
        }
        const auto next = static_cast<std::uint32_t>(entries_.size());
        const auto added =
            entryIndex_.Add(HashNoCase(name, EntrySeed(current)), next, [&](std::uint32_t item) {
                return entries_[item].section == current && EqualNoCase(View(entries_[item].key), name);
            });
        if (added != next) {
            continue;
        }
        // Filled in place: a copy from the stack would reload what was just
        // stored, field by field, as whole words.
        Entry& entry = entries_.emplace_back();
        entry.section = current;
        entry.key = Span{line.nameBegin, name.size()};
        entry.value = Span{line.valueBegin, line.valueEnd - line.valueBegin};
        entry.hasValue = line.hasValue;
    }
}

std::optional<std::string_view> IniFile::Find(std::string_view section, std::string_view key) const {
    // The profile functions trim the names they are asked for, too.
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty()) {
        return std::nullopt;
    }
    auto sameSection = [&](std::uint32_t item) { return EqualNoCase(View(sections_[item]), section); };
    std::uint32_t sectionAt = Index::kNone;
    if (sections_.size() <= 4) {
        // The usual file has one section: comparing beats hashing.
        for (std::uint32_t item = 0; item < sections_.size() && sectionAt == Index::kNone; ++item) {
            sectionAt = sameSection(item) ? item : Index::kNone;
        }
    } else {
        sectionAt = sectionIndex_.Find(HashNoCase(section, 0), sameSection);
    }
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
