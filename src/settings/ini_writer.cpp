// The writer: the text edit that sets one key while keeping every other
// byte, and the platform's atomic replace of the file with the result.
// Apart from the readers because it needs every line's bounds rather than
// an index, and because it alone touches the file system to write.
#include "settings/ini.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "settings/ini_scanner.h"
#include "settings/ini_text.h"

namespace vantory::ini {

using namespace detail;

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
