/*
 * Compares what a step did with what its scenario expects and lists the differences. Check sorts
 * the step's transcript entries into log lines, calls and events, and compares each part the
 * expectation gives; a part not given is not checked. Matches goes through values level by level,
 * and Like compares texts with patterns. AsSnapshot turns an expected value into the form of a
 * found one, so that both sides of a mismatch are printed alike. No state is kept between calls.
 */
#include "sim/program/expectations.h"

#include <algorithm>
#include <cmath>

#include "sim/program/ini_text.h"

namespace sim::play {
namespace {

// Each kind has a counterpart of its own. Matches compares kinds by this before it looks at the
// value, so an expected Int 12 does not match a found Number 12.
std::uint32_t GfxKind(ArgSpec::Kind kind) {
    switch (kind) {
        case ArgSpec::kUndefined:
            return GFxValue::kUndefined;
        case ArgSpec::kNull:
            return GFxValue::kNull;
        case ArgSpec::kBool:
            return GFxValue::kBool;
        case ArgSpec::kInt:
            return GFxValue::kInt;
        case ArgSpec::kUInt:
            return GFxValue::kUInt;
        case ArgSpec::kNumber:
            return GFxValue::kNumber;
        case ArgSpec::kString:
            return GFxValue::kString;
        case ArgSpec::kWideString:
            return GFxValue::kWideString;
        case ArgSpec::kArray:
            return GFxValue::kArray;
        case ArgSpec::kObject:
            return GFxValue::kObject;
        case ArgSpec::kDisplayObject:
            return GFxValue::kDisplayObject;
    }
    return GFxValue::kUndefined;
}

// Used for printing only; Matches reads the ArgSpec itself. The scalar fields are all copied
// whatever the kind, as `kind` tells which of them counts.
Snapshot AsSnapshot(const ArgSpec& value) {
    Snapshot s;
    s.kind = GfxKind(value.kind);
    s.boolean = value.boolean;
    s.int32 = static_cast<std::int32_t>(value.integer);
    s.uint32 = static_cast<std::uint32_t>(value.integer);
    s.number = value.number;
    s.text = value.text;
    s.managed = value.managed;
    // An expectation without a class accepts any, so the printed form shows "?" in its place.
    s.className = value.className.empty() ? "?" : value.className;
    for (const ArgSpec& element : value.elements) {
        s.elements.push_back(AsSnapshot(element));
    }
    for (const ArgMember& member : value.members) {
        s.members.push_back(SnapshotMember{member.name, AsSnapshot(member.value)});
    }
    return s;
}

// One pattern stands for one text, in the same order: a `*` cannot cover a missing or an extra
// line. An empty list of patterns therefore expects that there were no texts.
bool AllLike(const std::vector<std::string>& patterns, const std::vector<std::string>& texts) {
    if (patterns.size() != texts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!Like(patterns[i], texts[i])) {
            return false;
        }
    }
    return true;
}

Json Texts(const std::vector<std::string>& texts) {
    return Json(texts);
}

void CheckIni(const Expectation::Ini& expect, const std::optional<std::string>& found, const char* what,
              std::vector<Mismatch>& out) {
    if (!expect.given) {
        return;
    }
    const Json foundJson = found ? Json(*found) : Json(nullptr);
    if (!expect.byKeys) {
        // Compares two optionals: no expected text means that there must be no file. A file that
        // is there but empty is not the same as no file, so it is a mismatch then.
        if (expect.text != found) {
            out.push_back({what, expect.text ? Json(*expect.text) : Json(nullptr), foundJson});
        }
        return;
    }
    Json wanted = Json::object();
    Json got = Json::object();
    bool same = true;
    for (const auto& [key, value] : expect.keys) {
        // Without a file every key counts as absent, so a key expected to be null passes whether
        // the file or just the key is missing.
        const std::optional<std::string> actual = found ? SettingsValue(*found, key) : std::nullopt;
        wanted[key] = value ? Json(*value) : Json(nullptr);
        got[key] = actual ? Json(*actual) : Json(nullptr);
        // Goes on after the first difference, so that the mismatch shows every key the step asked
        // for, with both values.
        same = same && actual == value;
    }
    if (!same) {
        out.push_back({what, wanted, got});
    }
}

}  // namespace

bool Like(const std::string& pattern, const std::string& text) {
    // `star` is the place of the last `*` met in the pattern, and `resume` the place in the text
    // where the run it stands for ends. "a*bc" against "abbc": the star first stands for nothing,
    // "b" matches and "c" fails on the second "b"; the star then takes one "b", and "bc" matches
    // the rest.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        // Tested before the plain comparison, so that a `*` in the pattern is a wildcard even
        // where the text has a `*` too.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // Lets the last star take one more character and tries the rest of the pattern again.
            // Earlier stars need no second try: what stands before the last star is already
            // matched, as early in the text as it can be.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up: stars left at the end stand for nothing, while any other character left
    // means no match.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool Matches(const ArgSpec& expected, const Snapshot& found) {
    // A function is refused first, because no kind of ArgSpec stands for one.
    if (found.IsFunction() || found.kind != GfxKind(expected.kind)) {
        return false;
    }
    switch (expected.kind) {
        case ArgSpec::kUndefined:
        case ArgSpec::kNull:
            return true;
        case ArgSpec::kBool:
            return found.boolean == expected.boolean;
        // The wanted integer is compared as it stands, without the cast to 32 bits that AsSnapshot
        // makes for printing.
        case ArgSpec::kInt:
            return found.int32 == expected.integer;
        case ArgSpec::kUInt:
            return found.uint32 == expected.integer;
        // Numbers must be exactly equal, with no tolerance. NaN needs its own test since it does
        // not equal itself.
        case ArgSpec::kNumber:
            return found.number == expected.number ||
                   (std::isnan(found.number) && std::isnan(expected.number));
        case ArgSpec::kString:
        case ArgSpec::kWideString:
            // The managed flag works one way: a string expected as managed must be found managed,
            // but a plain expected one accepts both.
            return found.text == expected.text && (!expected.managed || found.managed);
        case ArgSpec::kArray:
            if (found.elements.size() != expected.elements.size()) {
                return false;
            }
            for (std::size_t i = 0; i < found.elements.size(); ++i) {
                if (!Matches(expected.elements[i], found.elements[i])) {
                    return false;
                }
            }
            return true;
        case ArgSpec::kObject:
        case ArgSpec::kDisplayObject:
            if (!expected.className.empty() && found.className != expected.className) {
                return false;
            }
            // The full form compares place by place, so the same members in another order do not
            // match.
            if (!expected.partial) {
                if (found.members.size() != expected.members.size()) {
                    return false;
                }
                for (std::size_t i = 0; i < found.members.size(); ++i) {
                    if (found.members[i].first != expected.members[i].name ||
                        !Matches(expected.members[i].value, found.members[i].second)) {
                        return false;
                    }
                }
                return true;
            }
            // With "has", other members and the order do not matter. Has is asked before the
            // member is read, so a missing one is a mismatch.
            return std::all_of(expected.members.begin(), expected.members.end(),
                               [&](const ArgMember& member) {
                                   return found.Has(member.name) && Matches(member.value, found[member.name]);
                               });
    }
    return false;
}

std::string ExpectedText(const ArgSpec& value) {
    return ValueLine(AsSnapshot(value));
}

std::vector<Mismatch> Check(const Expectation& expect, const StepRecord& step) {
    std::vector<Mismatch> out;
    std::vector<std::string> logs;
    std::vector<std::string> calls;
    std::vector<std::string> callPaths;
    std::vector<std::string> events;
    // Entries of other types are passed over. A missing field is read as an empty text and does
    // not throw.
    for (const Json& entry : step.entries) {
        const std::string type = entry.value("type", "");
        if (type == "log") {
            logs.push_back(entry.value("line", ""));
        } else if (type == "invoke") {
            // The two lists grow together, so one index means the same call in both.
            calls.push_back(entry.value("text", ""));
            callPaths.push_back(entry.value("path", ""));
        } else if (type == "event") {
            events.push_back(entry.value("text", ""));
        }
    }
    if (expect.result) {
        // The step may have ended without a call being made: that is reported as a mismatch in
        // words, as there is no value to print.
        if (!step.result) {
            out.push_back({"result", ExpectedText(*expect.result), "no result: the call was not made"});
        } else if (!Matches(*expect.result, *step.result)) {
            out.push_back({"result", ExpectedText(*expect.result), ValueLine(*step.result)});
        }
    }
    if (expect.log && !AllLike(*expect.log, logs)) {
        out.push_back({"log", Texts(*expect.log), Texts(logs)});
    }
    if (expect.calls) {
        // A call named by its path alone matches whatever its arguments.
        bool same = expect.calls->size() == calls.size();
        // The sizes are compared first, so the index is valid in all three lists; the loop stops
        // at the first call that differs.
        for (std::size_t i = 0; same && i < calls.size(); ++i) {
            const std::string& wanted = (*expect.calls)[i];
            // The opening parenthesis decides which form is meant: "root.f" is compared with the
            // path, "root.f(1)" with the whole text of the call. A pattern such as "root.*" has
            // none, so its star covers paths only.
            same = Like(wanted, wanted.find('(') == std::string::npos ? callPaths[i] : calls[i]);
        }
        if (!same) {
            out.push_back({"calls", Texts(*expect.calls), Texts(calls)});
        }
    }
    if (expect.events && !AllLike(*expect.events, events)) {
        out.push_back({"events", Texts(*expect.events), Texts(events)});
    }
    CheckIni(expect.user, step.userIni, "ini.user", out);
    CheckIni(expect.defaults, step.defaultIni, "ini.defaults", out);
    return out;
}

}  // namespace sim::play
