// MCM's functions in the main-menu movie, and its way of writing the UserIni.
#include "sim/mod/mcm.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/scaleform/registry.h"

namespace sim {

namespace {

// Text of nothing but whitespace gives an empty string: the first loop takes begin up to end, and
// the second has nothing left to do. The casts are needed because isspace is undefined for a
// negative char.
std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Ignores case, so a [settings] header in a file matches the section "Settings".
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Strings pass through as they are, which lets messageBoxes compare them with plain words; other
// kinds take their snapshot's description.
std::string TextOf(const Value& value) {
    switch (value.kind) {
        case GFxValue::kString:
            return value.text;
        default:
            return SnapValue(value).Describe();
    }
}

}  // namespace

// Reads the whole file into lines, changes or adds one, and writes everything back with a single
// kind of line ending. False means that the path was no regular file or that the output stream had
// failed.
bool UpdateIniKey(const std::string& path, const std::string& section, const std::string& key,
                  const std::string& value) {
    // Only a regular file, or none yet: a FIFO or a device would block the
    // game or never end, and MCM could not write one either.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return false;
    }
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream all;
            all << in.rdbuf();
            content = all.str();
        }
    }
    // A new or empty file, or one with a CRLF anywhere in it, is written with CRLF throughout; the
    // others get LF.
    const std::string eol = content.empty() || content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    {
        std::string line;
        std::istringstream in(content);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
    }
    const std::string entry = key + "=" + value;
    bool inSection = false;
    bool done = false;
    std::size_t sectionEnd = std::string::npos;  // after the section's last non-blank line
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string trimmed = Trim(lines[i]);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            // For "[Settings]" close is 9, so the 8 characters after the opening bracket are the
            // name. Without a closing bracket the rest of the line is taken.
            const std::string name =
                Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // The next header ends the search, even one that repeats the name, so only the first
            // section of that name is looked at.
            if (inSection) {
                break;
            }
            inSection = SameName(name, section);
            if (inSection) {
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!trimmed.empty()) {
            sectionEnd = i + 1;
        }
        const auto equals = lines[i].find('=');
        if (equals != std::string::npos && SameName(Trim(lines[i].substr(0, equals)), key)) {
            // The whole line is replaced, and with it the old spacing and spelling of the key:
            // "iticks = 5" becomes "iTicks=10".
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionEnd != std::string::npos) {
            // With the lines [Settings], iA=1, a blank and [Other], sectionEnd becomes 1, then 2,
            // and the blank leaves it there. A new iB goes in at index 2, right after iA=1 and
            // before the blank.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        } else {
            // A blank line parts the new section from the text before it, unless the last line is
            // blank already or the file had no lines.
            if (!lines.empty() && !Trim(lines.back()).empty()) {
                lines.emplace_back();
            }
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    std::string output;
    for (const std::string& line : lines) {
        output += line + eol;
    }
    std::error_code ignored;
    const std::filesystem::path file(path);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << output;
    return static_cast<bool>(out);
}

std::string Mcm::UserIniPath(const std::string& mod) {
    return "Data/MCM/Settings/" + mod + ".ini";
}

// The functions hold this object's address, so it must outlive the movie's calls to them. The
// setters differ only in their name and the value kind they demand; the other functions just note
// what they were asked.
void Mcm::Install(Movie& movie) {
    movie.SetPath("root.mcm", movie.NewObject("MCM"));
    movie.SetPath("root.mcm_loader.content", movie.NewObject("MCMLoader"));
    movie.SetPath("root.f4se", movie.NewObject("F4SE"));
    movie.SetNative("root.mcm.SetModSettingBool",
                    [this](NativeCall& call) { return Setter(call, "SetModSettingBool", GFxValue::kBool); });
    movie.SetNative("root.mcm.SetModSettingInt",
                    [this](NativeCall& call) { return Setter(call, "SetModSettingInt", GFxValue::kInt); });
    movie.SetNative("root.mcm.SetModSettingFloat", [this](NativeCall& call) {
        return Setter(call, "SetModSettingFloat", GFxValue::kNumber);
    });
    movie.SetNative("root.mcm.SetModSettingString", [this](NativeCall& call) {
        return Setter(call, "SetModSettingString", GFxValue::kString);
    });
    movie.SetNative("root.mcm_loader.content.RefreshMCM", [this](NativeCall&) {
        ++refreshes_;
        return true;
    });
    movie.SetNative("root.mcm.CallGlobalFunction", [this](NativeCall& call) {
        McmGlobalCall global;
        for (const Value& arg : call.args) {
            global.args.push_back(TextOf(arg));
        }
        globalCalls_.push_back(std::move(global));
        return true;
    });
    movie.SetNative("root.f4se.SendExternalEvent", [this](NativeCall& call) {
        std::vector<std::string> texts;
        for (const Value& arg : call.args) {
            texts.push_back(TextOf(arg));
        }
        externalEvents_.push_back(std::move(texts));
        return true;
    });
}

// Checks the arguments in turn. Only a call that passes every check reaches the INI file and
// writes_; a refused one records a fault and returns false.
bool Mcm::Setter(NativeCall& call, const char* setter, std::uint32_t kind) {
    World& world = call.movie.world();
    const std::string name = std::string("root.mcm.") + setter;
    const std::vector<Value>& args = call.args;
    if (args.size() != 3 || args[0].kind != GFxValue::kString || args[1].kind != GFxValue::kString) {
        world.faults().Record(FaultKind::kWrongKind,
                              name + " wants (String mod, String \"key:section\", value), given " +
                                  std::to_string(args.size()) + " arguments");
        return false;
    }
    const std::string& id = args[1].text;
    const auto colon = id.find(':');
    // Rejects an id with no colon, with an empty key (":Settings") or with an empty section
    // ("iTicks:").
    if (colon == std::string::npos || colon == 0 || colon + 1 == id.size()) {
        world.faults().Record(FaultKind::kWrongKind,
                              name + ": the setting id \"" + id + "\" is not \"key:section\"");
        return false;
    }
    const Value& value = args[2];
    // The kind must match exactly, with no conversion: an Int given to SetModSettingFloat is
    // refused.
    if (value.kind != kind) {
        world.faults().Record(FaultKind::kWrongKind, name + "(\"" + args[0].text + "\", \"" + id +
                                                         "\"): given " + KindName(value.kind) + " " +
                                                         SnapValue(value).Describe() + ", wants " +
                                                         KindName(kind));
        return false;
    }
    McmWrite write;
    write.setter = setter;
    write.mod = args[0].text;
    // Splits at the first colon: "iTicksPerSecond:Settings" has it at 15, so the key is characters
    // 0 to 14 and the section starts at 16. A further colon would stay in the section.
    write.key = id.substr(0, colon);
    write.section = id.substr(colon + 1);
    write.value = SnapValue(value);
    switch (kind) {
        case GFxValue::kBool:
            write.text = value.boolean ? "1" : "0";
            break;
        case GFxValue::kInt:
            write.text = std::to_string(value.int32);
            break;
        case GFxValue::kNumber: {
            char buffer[512];
            // %f prints 130 as "130.000000". The largest double takes a sign, 309 digits, a point
            // and 6 decimals, 317 characters in all, so the buffer cuts nothing off.
            std::snprintf(buffer, sizeof buffer, "%f", value.number);
            write.text = buffer;
            break;
        }
        default:
            write.text = value.text;
            break;
    }
    UpdateIniKey(UserIniPath(write.mod), write.section, write.key, write.text);
    // The move comes last because UpdateIniKey still reads the fields of this record.
    writes_.push_back(std::move(write));
    return true;
}

std::vector<std::string> Mcm::messageBoxes() const {
    std::vector<std::string> texts;
    for (const McmGlobalCall& call : globalCalls_) {
        // The size test comes first, as it guards the three indexes; calls of other functions are
        // passed over.
        if (call.args.size() >= 3 && call.args[0] == "Debug" && call.args[1] == "MessageBox") {
            texts.push_back(call.args[2]);
        }
    }
    return texts;
}

// Empties the records alone: INI files already written and functions installed in a movie stay as
// they are.
void Mcm::Clear() {
    writes_.clear();
    refreshes_ = 0;
    globalCalls_.clear();
    externalEvents_.clear();
}

}  // namespace sim
