// The line scanner: where each line of a file ends and where its first "="
// and first NUL are, sixteen bytes at a time, what kind of line it is, and
// the readers' walk over the lines. The readers and the writer all stand on
// it, so that they cannot split or classify a line differently; header
// only, since it runs for every line and is inlined into each loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "settings/ini_text.h"

namespace vantory::ini::detail {

// Past the line break at `end` (CRLF is one break; a lone CR or LF is one too).
inline std::size_t NextLine(std::string_view bytes, std::size_t end) {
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

}  // namespace vantory::ini::detail
