// Writes one key into arbitrary bytes and checks what a write promises:
//  - the written key reads back as the value;
//  - every other key reads as before;
//  - every byte outside the written line survives: taken line by line (with
//    their line breaks), the result is the original with either one line
//    changed in place or one block of new lines inserted, where only the
//    original's last line may have gained the break it lacked;
//  - a plain section, key and value are never refused.
//
// Input: byte 0 and byte 1 choose the section and the key (bit 7 set: the
// n-th name found in the file; else that many bytes of the input), byte 2 is
// the value's length; the names and the value follow, the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini_oracle.h"
#include "settings/ini.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

using vantory::oracle::IsBlank;
using vantory::oracle::Trim;

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsPlain(std::string_view text) {
    for (const char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

struct Line {
    std::string_view text;
    std::string_view lineBreak;  // "\r\n", "\r", "\n" or empty at the very end
    bool operator==(const Line& other) const { return text == other.text && lineBreak == other.lineBreak; }
};

std::vector<Line> Lines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        std::size_t next = end;
        if (end < bytes.size()) {
            next =
                (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? end + 2 : end + 1;
        }
        lines.push_back(Line{bytes.substr(start, end - start), bytes.substr(end, next - end)});
        start = next;
    }
    return lines;
}

// Names that look like headers or keys, to hit real sections and keys.
void Candidates(std::string_view bytes, std::vector<std::string_view>& sections,
                std::vector<std::string_view>& keys) {
    constexpr std::size_t kMost = 24;
    for (const Line& line : Lines(bytes)) {
        const std::string_view text = Trim(line.text);
        if (text.empty() || (sections.size() >= kMost && keys.size() >= kMost)) {
            continue;
        }
        const std::size_t close = text.rfind(']');
        if (text.front() == '[' && close != std::string_view::npos && close > 0) {
            if (sections.size() < kMost) {
                sections.push_back(Trim(text.substr(1, close - 1)));
            }
        } else if (keys.size() < kMost) {
            keys.push_back(Trim(text.substr(0, text.find('='))));
        }
    }
}

// Takes a name: the n-th candidate, or that many bytes of the input.
std::string_view Choose(std::uint8_t selector, const std::vector<std::string_view>& candidates,
                        std::string_view& input, std::string_view fallback) {
    if ((selector & 0x80) != 0) {
        return candidates.empty() ? fallback : candidates[(selector & 0x7f) % candidates.size()];
    }
    const std::size_t size = std::min<std::size_t>(selector & 0x1f, input.size());
    const std::string_view name = input.substr(0, size);
    input.remove_prefix(size);
    return name;
}

std::string_view FirstBreak(std::string_view bytes) {
    for (const Line& line : Lines(bytes)) {
        if (!line.lineBreak.empty()) {
            return line.lineBreak;
        }
    }
    return "\r\n";
}

void CheckBytesSurvive(std::string_view before, std::string_view after, std::string_view section,
                       std::string_view key, std::string_view value) {
    if (before.substr(0, kBom.size()) == kBom) {
        Check(after.substr(0, kBom.size()) == kBom);
        before.remove_prefix(kBom.size());
        after.remove_prefix(kBom.size());
    }
    const std::vector<Line> old = Lines(before);
    const std::vector<Line> now = Lines(after);

    if (now.size() == old.size()) {
        // Changed in place: one line at most, and never its line break.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < old.size(); ++i) {
            Check(old[i].lineBreak == now[i].lineBreak);
            changed += old[i].text != now[i].text ? 1 : 0;
        }
        Check(changed <= 1);
        return;
    }

    // Inserted: one block of new lines, each ending in the file's break.
    const std::string_view lineBreak = FirstBreak(before);
    const std::string header = "[" + std::string(section) + "]";
    const std::string plain = std::string(key) + "=" + std::string(value);
    const std::string quoted = std::string(key) + "=\"" + std::string(value) + "\"";
    // A lone CR before an LF that begins the next line would join it, so the
    // last new line may end in CRLF instead.
    auto isKeyLine = [&](std::size_t at) {
        const Line& line = now[at];
        const bool joinGuard = lineBreak == "\r" && line.lineBreak == "\r\n" && at + 1 < now.size() &&
                               now[at + 1].text.empty() && now[at + 1].lineBreak == "\n";
        return (line.lineBreak == lineBreak || joinGuard) && (line.text == plain || line.text == quoted);
    };
    Check(now.size() > old.size());
    const std::size_t added = now.size() - old.size();
    Check(added <= 2);

    auto isBlock = [&](std::size_t at) {
        if (at + added > now.size()) {
            return false;
        }
        return added == 1 ? isKeyLine(at)
                          : now[at].text == header && now[at].lineBreak == lineBreak && isKeyLine(at + 1);
    };
    // Lines equal from the start and, aligned at the end, from the end.
    std::size_t head = 0;
    while (head < old.size() && old[head] == now[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < old.size() && old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        ++tail;
    }
    // The block at line p: the lines before it are the first p of the
    // original, those after it the rest.
    for (std::size_t p = old.size() - tail; p <= head; ++p) {
        if (isBlock(p)) {
            return;
        }
    }
    // Or at the end, after the original's last line has gained its break.
    if (!old.empty() && old.back().lineBreak.empty() && head + 1 >= old.size() &&
        now[old.size() - 1].text == old.back().text && now[old.size() - 1].lineBreak == lineBreak &&
        isBlock(old.size())) {
        return;
    }
    Check(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::uint8_t sectionSelector = data[0];
    const std::uint8_t keySelector = data[1];

    // The names are cut from the front; what follows them is the file. A
    // name taken from the file must see the file, so take the file's
    // candidates from what remains after the literal names and the value.
    std::string_view rest = input;
    std::size_t literal = 0;
    if ((sectionSelector & 0x80) == 0) {
        literal += sectionSelector & 0x1f;
    }
    if ((keySelector & 0x80) == 0) {
        literal += keySelector & 0x1f;
    }
    literal += data[2];
    rest.remove_prefix(std::min(literal, rest.size()));
    const std::string file(rest);

    std::vector<std::string_view> sections;
    std::vector<std::string_view> keys;
    Candidates(file, sections, keys);
    const std::string_view section = Choose(sectionSelector, sections, input, "Settings");
    const std::string_view key = Choose(keySelector, keys, input, "sHiddenEffects");
    const std::string_view value = input.substr(0, std::min<std::size_t>(data[2], input.size()));

    const auto result = vantory::ini::WithValue(file, section, key, value);
    if (!result) {
        Check(!(IsPlain(section) && IsPlain(key) && IsPlain(value) && !section.empty() && !key.empty()));
        return 0;
    }

    const vantory::ini::IniFile before(file);
    const vantory::ini::IniFile after(*result);
    const auto readBack = after.Find(section, key);
    Check(readBack.has_value() && *readBack == value);

    std::vector<std::string_view> otherSections = sections;
    std::vector<std::string_view> otherKeys = keys;
    Candidates(*result, otherSections, otherKeys);
    otherSections.push_back(section);
    otherKeys.push_back(key);
    for (const auto s : otherSections) {
        for (const auto k : otherKeys) {
            if (SameName(s, section) && SameName(k, key)) {
                continue;
            }
            Check(before.Find(s, k) == after.Find(s, k));
        }
    }

    CheckBytesSurvive(file, *result, section, key, value);
    return 0;
}
