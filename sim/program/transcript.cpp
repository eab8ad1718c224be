/*
 * Writes a session's entries to a C stream, one at a time. Each entry is a JSON object that goes
 * through Emit: the observer sees it first, then it is printed as one line of JSON or as readable
 * text, which Text builds from the entry's type unless the caller brings its own. Snapshot values
 * are trees, and ValueJson, ValueText and ValueLine walk them recursively, with functions as
 * leaves. The type and field names used in Text must match those of whoever emits the entry.
 */
#include "sim/program/transcript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string_view>

namespace sim::play {

namespace {

// These words appear in both forms of the transcript, so changing one changes the JSON as well as
// the text. A number outside the list gives "?" instead of failing.
const char* KindText(std::uint32_t kind) {
    switch (kind) {
        case GFxValue::kUndefined:
            return "Undefined";
        case GFxValue::kNull:
            return "Null";
        case GFxValue::kBool:
            return "Bool";
        case GFxValue::kInt:
            return "Int";
        case GFxValue::kUInt:
            return "UInt";
        case GFxValue::kNumber:
            return "Number";
        case GFxValue::kString:
            return "String";
        case GFxValue::kWideString:
            return "WideString";
        case GFxValue::kObject:
            return "Object";
        case GFxValue::kArray:
            return "Array";
        case GFxValue::kDisplayObject:
            return "DisplayObject";
        default:
            return "?";
    }
}

// True for values that can hold others. A function is a leaf whatever its kind says, and an empty
// array or object still counts as composite.
bool IsComposite(const Snapshot& value) {
    return !value.IsFunction() &&
           (value.Is(GFxValue::kObject) || value.Is(GFxValue::kArray) || value.Is(GFxValue::kDisplayObject));
}

// The plugin's bytes need not be UTF-8; the transcript shows what it can
// of them instead of failing on them.
std::string Dump(const Json& value) {
    // The indent of -1 keeps the JSON on one line, which the form with one entry per line needs.
    // Bytes that are not valid UTF-8 become the replacement character, where the default handler
    // would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Going through JSON escapes quotes, backslashes and control characters, so a line break in the
// text shows as \n and does not split the line.
std::string Quote(const std::string& text) {
    return Dump(Json(text));
}

}  // namespace

std::string NumberText(double number) {
    char buffer[64];
    // Without a format or precision, to_chars writes the shortest text that round-trips, at most
    // 24 characters for a double, so 64 are enough and the error code needs no test. It adds no
    // terminating zero, hence the length from end.ptr. 0.5 gives "0.5", and a NaN gives "nan".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, end.ptr);
}

Json ValueJson(const Snapshot& value) {
    // Starts as null and becomes an object at the first assignment. The ordered type keeps "kind"
    // in front.
    Json json;
    if (value.IsFunction()) {
        json["kind"] = "Function";
        return json;
    }
    json["kind"] = KindText(value.kind);
    switch (value.kind) {
        case GFxValue::kBool:
            json["value"] = value.boolean;
            break;
        case GFxValue::kInt:
            json["value"] = value.int32;
            break;
        case GFxValue::kUInt:
            json["value"] = value.uint32;
            break;
        case GFxValue::kNumber:
            // JSON has no NaN or infinity: they are spelled as scenarios spell them.
            if (std::isnan(value.number)) {
                json["value"] = "NaN";
            } else if (std::isinf(value.number)) {
                json["value"] = value.number > 0 ? "Infinity" : "-Infinity";
            } else {
                json["value"] = value.number;
            }
            break;
        case GFxValue::kString:
        case GFxValue::kWideString:
            json["value"] = value.text;
            break;
        case GFxValue::kArray: {
            Json elements = Json::array();
            for (const Snapshot& element : value.elements) {
                elements.push_back(ValueJson(element));
            }
            json["elements"] = elements;
            break;
        }
        case GFxValue::kObject:
        case GFxValue::kDisplayObject: {
            json["class"] = value.className;
            Json members = Json::array();
            // Members go out as [name, value] pairs in an array, which keeps their order and would
            // keep a repeated name, where an object's keys would merge.
            for (const auto& [name, member] : value.members) {
                members.push_back(Json::array({name, ValueJson(member)}));
            }
            json["members"] = members;
            break;
        }
        // Undefined and Null have nothing to add to their kind, and an unknown kind ends here too,
        // with "?" as its kind.
        default:
            break;
    }
    return json;
}

// The first line carries no indent, because the caller has already written what stands before it.
// Nested values get four more spaces, and the closing bracket returns to the caller's indent.
std::string ValueText(const Snapshot& value, const std::string& indent) {
    if (value.IsFunction()) {
        return "Function";
    }
    const std::string inner = indent + "    ";
    switch (value.kind) {
        case GFxValue::kUndefined:
            return "Undefined";
        case GFxValue::kNull:
            return "Null";
        case GFxValue::kBool:
            return std::string("Bool ") + (value.boolean ? "true" : "false");
        case GFxValue::kInt:
            return "Int " + std::to_string(value.int32);
        case GFxValue::kUInt:
            return "UInt " + std::to_string(value.uint32);
        case GFxValue::kNumber:
            return "Number " + NumberText(value.number);
        case GFxValue::kString:
        case GFxValue::kWideString:
            return std::string(KindText(value.kind)) + " " + Quote(value.text);
        case GFxValue::kArray: {
            if (value.elements.empty()) {
                return "Array []";
            }
            // An array of leaves stays on one line, as in "Array [Int 1, Int 2]". A single
            // composite element, even an empty array, puts every element on its own line, without
            // commas.
            bool flat = true;
            for (const Snapshot& element : value.elements) {
                flat = flat && !IsComposite(element);
            }
            std::string text = "Array [";
            for (std::size_t i = 0; i < value.elements.size(); ++i) {
                if (flat) {
                    text += (i != 0 ? ", " : "") + ValueText(value.elements[i], inner);
                } else {
                    text += "\n" + inner + ValueText(value.elements[i], inner);
                }
            }
            return text + (flat ? "]" : "\n" + indent + "]");
        }
        // Takes objects, display objects and unknown kinds. An Object of class Item with a member
        // count of 3 gives "Object Item {", then "count: Int 3" four spaces further in, then "}".
        default: {
            std::string text = std::string(KindText(value.kind)) + " " + value.className + " {";
            if (value.members.empty()) {
                return text + "}";
            }
            for (const auto& [name, member] : value.members) {
                text += "\n" + inner + name + ": " + ValueText(member, inner);
            }
            return text + "\n" + indent + "}";
        }
    }
}

// Leaves can go to ValueText, but composites are walked here, since ValueText would break them
// over lines: the same Item gives "Object Item {count: Int 3}".
std::string ValueLine(const Snapshot& value) {
    if (!IsComposite(value)) {
        return ValueText(value);
    }
    std::string text;
    if (value.Is(GFxValue::kArray)) {
        text = "Array [";
        for (std::size_t i = 0; i < value.elements.size(); ++i) {
            text += (i != 0 ? ", " : "") + ValueLine(value.elements[i]);
        }
        return text + "]";
    }
    text = std::string(KindText(value.kind)) + " " + value.className + " {";
    for (std::size_t i = 0; i < value.members.size(); ++i) {
        text += (i != 0 ? ", " : "") + value.members[i].first + ": " + ValueLine(value.members[i].second);
    }
    return text + "}";
}

void Transcript::Emit(const Json& entry) {
    // In JSON mode the readable text is not used, so it is not built; Text could also throw on an
    // entry that lacks a field it needs.
    Emit(entry, json_ ? std::string() : Text(entry));
}

void Transcript::Emit(const Json& entry, const std::string& readable) {
    // Called in both modes with the entry itself, not the printed text. An observer that emits in
    // turn has its entry written before this one.
    if (observer) {
        observer(entry);
    }
    const std::string text = json_ ? Dump(entry) : readable;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    // Flushing after each entry hands it to the system at once, so the entries so far are kept if
    // the process dies in a later step.
    std::fflush(out_);
}

std::string Transcript::Text(const Json& e) const {
    const std::string type = e.value("type", "");
    // A missing field reads as an empty string, so optional ones need no test. A field that is
    // there but is not a string throws, and so does at() below for a missing "index", "diff",
    // "expected", "found" or "lines".
    const auto str = [&e](const char* name) { return e.contains(name) ? e.at(name).get<std::string>() : ""; };
    if (type == "session") {
        return "== " + str("title") + " ==\nscenario:    " + str("scenario") +
               "\nplugin:      " + str("plugin") + "\ngame folder: " + str("gameFolder");
    }
    if (type == "step") {
        // The leading line break sets each step apart from the entries before it.
        std::string text = "\n[" + std::to_string(e.at("index").get<int>()) + "] " + str("text");
        if (!str("note").empty()) {
            text += "\n    # " + str("note");
        }
        return text;
    }
    if (type == "log") {
        return "    log | " + str("line");
    }
    if (type == "ini") {
        std::string text = "    ini | " + str("file") + (e.value("created", false) ? " (created)" : "");
        for (const auto& line : e.at("diff")) {
            text += "\n    ini |   " + line.get<std::string>();
        }
        return text;
    }
    if (type == "invoke") {
        return "    " + str("movie") + " > " + str("text");
    }
    if (type == "messageBox") {
        return "    message box | " + str("text");
    }
    if (type == "event") {
        return "    - " + str("text");
    }
    if (type == "fault") {
        return "    FAULT " + str("kind") + ": " + str("message");
    }
    if (type == "error") {
        return "    ERROR " + str("text");
    }
    if (type == "expectation") {
        const auto shown = [&e](const char* name) {
            const Json& value = e.at(name);
            // A text of several lines (an INI file) shows quoted, its line ends visible.
            const bool plain =
                value.is_string() && value.get<std::string>().find_first_of("\r\n") == std::string::npos;
            return plain ? value.get<std::string>() : value.dump();
        };
        return "    EXPECTATION NOT MET at " + str("step") + ", " + str("what") +
               "\n      expected: " + shown("expected") + "\n      found:    " + shown("found");
    }
    if (type == "summary") {
        std::string text = "\n== end of the session ==";
        for (const auto& line : e.at("lines")) {
            text += "\n" + line.get<std::string>();
        }
        return text;
    }
    // A type without a branch above, such as "call", shows as its JSON unless the caller gave its
    // own text.
    return Dump(e);
}

}  // namespace sim::play
