#include "settings/ini.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"

// For the few functions of every line, which the compiler would otherwise
// call out of the parse loop.
#if defined(__GNUC__)
#define QV_INI_INLINE inline __attribute__((always_inline))
#else
#define QV_INI_INLINE inline
#endif

namespace vantory::ini {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The characters the profile functions trim from lines, names and values;
// ^Z is among them because old editors end text files with it.
constexpr auto kBlanks = [] {
    std::array<bool, 256> blanks{};
    for (const unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f', '\x1a'}) {
        blanks[c] = true;
    }
    return blanks;
}();
constexpr bool IsBlank(char c) {
    return kBlanks[static_cast<unsigned char>(c)];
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
// Set in every byte, ASCII letters fold to one case: a hash of names that
// match without regard to case.
constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

std::uint64_t LoadWord(const char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    return word;
}

// Up to eight bytes, each in its own place of the word, in as few loads as
// their number allows.
QV_INI_INLINE std::uint64_t LoadShort(const char* data, std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        if (size >= 4) {
            // Two loads that overlap; the bytes they share are the same.
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, data, 4);
            std::memcpy(&high, data + size - 4, 4);
            return low | (static_cast<std::uint64_t>(high) << (8 * (size - 4)));
        }
        if (size == 0) {
            return 0;
        }
        auto at = [data](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        };
        return at(0) | at(size / 2) | at(size - 1);
    }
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

QV_INI_INLINE bool SameWordNoCase(std::uint64_t a, std::uint64_t b) {
    return a == b || LowerWord(a) == LowerWord(b);
}

// The rare case of names spelt in another case than each other.
[[gnu::noinline]] bool EqualWordsNoCase(const char* a, const char* b, std::size_t size) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        if (!SameWordNoCase(LoadWord(a + at), LoadWord(b + at))) {
            return false;
        }
    }
    return SameWordNoCase(LoadWord(a + size - 8), LoadWord(b + size - 8));
}

// Compared a word at a time, as names are hashed below. Names are mostly
// spelt alike: their words are compared exactly first, without a branch
// for each.
QV_INI_INLINE bool EqualNoCase(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size < 8) {
        return SameWordNoCase(LoadShort(a.data(), size), LoadShort(b.data(), size));
    }
    std::uint64_t differ = LoadWord(a.data() + size - 8) ^ LoadWord(b.data() + size - 8);
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        differ |= LoadWord(a.data() + at) ^ LoadWord(b.data() + at);
    }
    // Bytes that differ in more than their case bit differ in any case.
    return differ == 0 || ((differ & ~kCaseBits) == 0 && EqualWordsNoCase(a.data(), b.data(), size));
}

// Names are hashed a word at a time: with one byte at a time the hash was
// the larger part of a parse. Each step is a bijection of the state; the end
// mixes the high bits, where the steps carried everything, into the low ones.
QV_INI_INLINE std::uint64_t HashNoCase(std::string_view text) {
    constexpr std::uint64_t kStep = 0xff51afd7ed558ccdull;
    const char* data = text.data();
    const std::size_t size = text.size();
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ size;
    if (size <= 8) {
        hash = (hash ^ (LoadShort(data, size) | kCaseBits)) * kStep;
    } else {
        // Whole words, then the last eight bytes, which overlap the word
        // before them unless the size is a multiple of eight.
        const char* last = data + size - 8;
        for (; data < last; data += 8) {
            hash = (hash ^ (LoadWord(data) | kCaseBits)) * kStep;
        }
        hash = (hash ^ (LoadWord(last) | kCaseBits)) * kStep;
    }
    hash ^= hash >> 32;
    hash *= 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 29);
}

// A key's place in the one index of all sections: its own hash mixed with
// this, from its section's number.
std::uint64_t SectionMix(std::uint32_t section) {
    return static_cast<std::uint64_t>(section) * 0x9e3779b97f4a7c15ull;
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

std::size_t SkipBom(std::string_view bytes) {
    return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
}

// Past the line break at `end` (CRLF is one break; a lone CR or LF is one too).
std::size_t NextLine(std::string_view bytes, std::size_t end) {
    if (end >= bytes.size()) {
        return end;
    }
    return bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? end + 2 : end + 1;
}

// Where a line ends, and the first "=" and the first NUL before that end
// (kNoPosition when there is none): what the reader needs of a line.
struct LineMarks {
    std::size_t end;
    std::size_t equal;
    std::size_t nul;
};

// The marks of the line that starts at `pos`, before the end of the file:
// its break, its first "=" and its first NUL. Sixteen bytes are looked at
// at once; a line usually holds two marks, its "=" and its break.
QV_INI_INLINE LineMarks ScanLine(const char* data, std::size_t pos, std::size_t size) {
    LineMarks line{size, kNoPosition, kNoPosition};
    // Answers whether `at` ended the line. Other control characters than
    // the marks may come here too, and are passed over.
    auto mark = [&](std::size_t at) {
        const char c = data[at];
        if (IsBreak(c)) {
            line.end = at;
            return true;
        }
        if (c == '=') {
            line.equal = line.equal == kNoPosition ? at : line.equal;
        } else if (c == '\0') {
            line.nul = line.nul == kNoPosition ? at : line.nul;
        }
        return false;
    };
    std::size_t at = pos;
#if defined(__SSE2__)
    // NUL, LF and CR are all at most 13: one saturating subtraction finds
    // them with the few other control characters below 14 (a tab, mostly).
    const __m128i thirteen = _mm_set1_epi8(13);
    const __m128i equalSign = _mm_set1_epi8('=');
    const __m128i zero = _mm_setzero_si128();
    auto marksOf = [&](std::size_t from) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(chunk, thirteen), zero),
                                          _mm_cmpeq_epi8(chunk, equalSign));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    };
    // Answers whether one of the marks in `bits`, counted from `from`, ended the line.
    auto ended = [&](std::uint32_t bits, std::size_t from) {
        for (; bits != 0; bits &= bits - 1) {
            if (mark(from + static_cast<std::size_t>(std::countr_zero(bits)))) {
                return true;
            }
        }
        return false;
    };
    // Most lines fit in 32 bytes: two chunks are looked at as one.
    for (; at + 32 <= size; at += 32) {
        if (ended(marksOf(at) | (marksOf(at + 16) << 16), at)) {
            return line;
        }
    }
    for (; at + 16 <= size; at += 16) {
        if (ended(marksOf(at), at)) {
            return line;
        }
    }
#endif
    for (; at < size; ++at) {
        const char c = data[at];
        if ((IsBreak(c) || c == '=' || c == '\0') && mark(at)) {
            return line;
        }
    }
    return line;
}

// One line as the writer sees it; positions are offsets into the file.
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

// Classifies one line by the reading rules, the one place where they live,
// so that the reader and the writer cannot disagree. `start` and `end` are
// the line's bounds without its break; `equal` is its first "=", if any.
QV_INI_INLINE void Classify(std::string_view bytes, std::size_t start, std::size_t end, std::size_t equal,
                            Line& line) {
    const char* data = bytes.data();
    line.end = end;
    while (start < end && IsBlank(data[start])) {
        ++start;
    }
    while (end > start && IsBlank(data[end - 1])) {
        --end;
    }
    line.hasValue = false;
    if (start == end) {
        line.kind = Line::Kind::kBlank;
        return;
    }
    if (data[start] == '[') {
        std::size_t close = end - 1;
        while (close > start && data[close] != ']') {
            --close;
        }
        if (close > start) {
            line.kind = Line::Kind::kHeader;
            const std::string_view name = Trim(bytes.substr(start + 1, close - start - 1));
            line.nameBegin = static_cast<std::size_t>(name.data() - data);
            line.nameEnd = line.nameBegin + name.size();
            return;
        }
        // No "]": an ordinary line.
    }
    line.kind = Line::Kind::kEntry;
    std::size_t keyEnd = end;
    line.valueBegin = end;
    line.valueEnd = end;
    // An "=" is no blank, so the first one of the line is within the trim.
    if (equal < end) {
        line.hasValue = true;
        keyEnd = equal;
        while (keyEnd > start && IsBlank(data[keyEnd - 1])) {
            --keyEnd;
        }
        std::size_t valueBegin = equal + 1;
        while (valueBegin < end && IsBlank(data[valueBegin])) {
            ++valueBegin;
        }
        line.valueBegin = valueBegin;
    }
    line.nameBegin = start;
    line.nameEnd = keyEnd;
}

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

}  // namespace

IniName::IniName(std::string_view name) : text_(Trim(name)), hash_(HashNoCase(text_)) {}

namespace {

std::uint64_t SlotOf(std::uint32_t tag, std::uint32_t item) {
    return (static_cast<std::uint64_t>(tag) << 32) | (item + 1u);
}
std::uint32_t TagOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
}
// The slot's item plus one; 0 for an empty slot.
std::uint32_t ItemOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot);
}

}  // namespace

template <class Equal>
std::uint32_t HashIndex::Find(std::uint64_t hash, Equal&& equal) const {
    if (slots_.empty()) {
        return kNone;
    }
    const auto tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (ItemOf(slot) == 0) {
            return kNone;
        }
        if (TagOf(slot) == tag && equal(ItemOf(slot) - 1)) {
            return ItemOf(slot) - 1;
        }
    }
}

template <class Equal>
std::uint32_t HashIndex::Add(std::uint64_t hash, std::uint32_t item, Equal&& equal) {
    if ((used_ + 1) * 2 > slots_.size()) {
        Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    }
    const auto tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (ItemOf(slot) == 0) {
            slots_[at] = SlotOf(tag, item);
            ++used_;
            return item;
        }
        if (TagOf(slot) == tag && equal(ItemOf(slot) - 1)) {
            return ItemOf(slot) - 1;
        }
    }
}

void HashIndex::Reserve(std::size_t items) {
    if (items * 2 > slots_.size()) {
        Rehash(std::bit_ceil(items * 2));
    }
}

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

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) {
    Parse();
}

IniFile IniFile::Load(const char* path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return IniFile(std::move(bytes));
}

namespace {

// An entry line as a reader sees it: its key trimmed and cut at a NUL, and
// where its value lies.
struct EntryLine {
    std::string_view name;
    std::size_t valueBegin;
    std::size_t valueEnd;
    bool hasValue;  // false when the line has no "="
    bool nul;       // the line holds a NUL somewhere

    // The value as a lookup answers it: trimmed, cut at a NUL, unquoted.
    std::string_view Value(const char* data) const {
        std::string_view value(data + valueBegin, valueEnd - valueBegin);
        return Unquote(nul ? CutAtNul(value) : value);
    }
};

// Every non-blank line of a file in order, by the reading rules:
// `onHeader(name)` for a section header (its name trimmed and cut at a
// NUL, possibly empty), which answers whether to go on, and
// `onEntry(line)` for any other line. The readers' one loop, so that the
// index of every line and the walk for known names cannot read a file
// differently.
template <class OnHeader, class OnEntry>
QV_INI_INLINE void WalkLines(std::string_view bytes, OnHeader&& onHeader, OnEntry&& onEntry) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    Line line;
    for (std::size_t pos = SkipBom(bytes); pos < size;) {
        const LineMarks marks = ScanLine(data, pos, size);
        Classify(bytes, pos, marks.end, marks.equal, line);
        pos = NextLine(bytes, marks.end);
        if (line.kind == Line::Kind::kBlank) {
            continue;
        }
        const bool nul = marks.nul != kNoPosition;
        std::string_view name(data + line.nameBegin, line.nameEnd - line.nameBegin);
        if (nul) {
            name = CutAtNul(name);
        }
        if (line.kind == Line::Kind::kHeader) {
            if (!onHeader(name)) {
                return;
            }
        } else {
            onEntry(EntryLine{name, line.valueBegin, line.valueEnd, line.hasValue, nul});
        }
    }
}

}  // namespace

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
