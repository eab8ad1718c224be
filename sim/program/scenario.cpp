#include "sim/program/scenario.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "sim/program/scenario_json.h"

namespace sim::play {

namespace {

std::string Found(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "the integer " + value.dump();
        case Json::value_t::number_float:
            return "the number " + value.dump();
        case Json::value_t::string: {
            std::string text = value.get<std::string>();
            if (text.size() > 40) {
                // Cut between characters, not inside one.
                std::size_t cut = 37;
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                    --cut;
                }
                text = text.substr(0, cut) + "...";
            }
            return "the string \"" + text + "\"";
        }
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a value of another kind";
    }
}

// Reads one scenario, keeping the file name and the path of the field being
// read for every message.
class Reader {
public:
    Reader(std::string file, std::map<std::string, std::string> bigIntegers)
        : file_(std::move(file)), bigIntegers_(std::move(bigIntegers)) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& message) const {
        throw ScenarioError(file_ + ": " + (path.empty() ? std::string() : path + ": ") + message);
    }
    [[noreturn]] void Expected(const std::string& path, const std::string& expected,
                               const Json& found) const {
        const auto big = bigIntegers_.find(path);
        Fail(path, "expected " + expected + ", found " +
                       (big != bigIntegers_.end() ? "the integer " + big->second + ", too big for 64 bits"
                                                  : Found(found)));
    }

    // An integer literal the document holds as a double for its size.
    bool BigInteger(const std::string& path) const { return bigIntegers_.count(path) != 0; }

    // Every member of `object` must be one of `allowed`.
    void OnlyFields(const Json& object, const std::string& path, const std::set<std::string>& allowed) const {
        for (const auto& [name, value] : object.items()) {
            if (allowed.count(name) == 0) {
                std::string list;
                for (const std::string& field : allowed) {
                    list += (list.empty() ? "" : ", ") + field;
                }
                Fail(Join(path, name), "unknown field (the fields here are: " + list + ")");
            }
        }
    }

    static std::string Join(const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "." + name;
    }

    const Json* Field(const Json& object, const std::string& name) const {
        const auto found = object.find(name);
        return found != object.end() ? &*found : nullptr;
    }
    const Json& Required(const Json& object, const std::string& path, const std::string& name,
                         const std::string& expected) const {
        const Json* field = Field(object, name);
        if (field == nullptr) {
            Fail(Join(path, name), "missing: expected " + expected);
        }
        return *field;
    }

    std::string String(const Json& value, const std::string& path) const {
        if (!value.is_string()) {
            Expected(path, "a string", value);
        }
        return value.get<std::string>();
    }
    bool Boolean(const Json& value, const std::string& path) const {
        if (!value.is_boolean()) {
            Expected(path, "true or false", value);
        }
        return value.get<bool>();
    }
    double Number(const Json& value, const std::string& path) const {
        if (!value.is_number()) {
            Expected(path, "a number", value);
        }
        return value.get<double>();
    }
    // A number, or one JSON cannot write: "NaN", "Infinity", "-Infinity".
    double NumberOrSpecial(const Json& value, const std::string& path) const {
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            if (text == "NaN") {
                return std::numeric_limits<double>::quiet_NaN();
            }
            if (text == "Infinity") {
                return std::numeric_limits<double>::infinity();
            }
            if (text == "-Infinity") {
                return -std::numeric_limits<double>::infinity();
            }
        }
        if (!value.is_number()) {
            Expected(path, "a number, \"NaN\", \"Infinity\" or \"-Infinity\"", value);
        }
        return value.get<double>();
    }
    std::vector<std::string> Strings(const Json& value, const std::string& path) const {
        if (!value.is_array()) {
            Expected(path, "an array of strings", value);
        }
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < value.size(); ++i) {
            texts.push_back(String(value[i], path + "[" + std::to_string(i) + "]"));
        }
        return texts;
    }
    std::int64_t Integer(const Json& value, const std::string& path, std::int64_t low,
                         std::int64_t high) const {
        if (!value.is_number_integer()) {
            Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
        }
        const bool negative =
            value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
        if (!negative && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
            Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
        }
        const std::int64_t n =
            negative ? value.get<std::int64_t>() : static_cast<std::int64_t>(value.get<std::uint64_t>());
        if (n < low) {
            Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high), value);
        }
        return n;
    }
    // A form ID: an unsigned 32-bit integer or a hexadecimal string "0x...".
    std::uint32_t FormId(const Json& value, const std::string& path) const {
        const std::string expected = "a form ID (an integer, or hexadecimal text such as \"0x00023736\")";
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            if (text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
                (text[1] == 'x' || text[1] == 'X') &&
                text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
                return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
            }
            Expected(path, expected, value);
        }
        if (!value.is_number_integer()) {
            Expected(path, expected, value);
        }
        return static_cast<std::uint32_t>(Integer(value, path, 0, std::numeric_limits<std::uint32_t>::max()));
    }
    // INI text: a string taken as the file's bytes, or an object of keys
    // written as one "Settings" section.
    std::string IniText(const Json& value, const std::string& path) const {
        if (value.is_string()) {
            return value.get<std::string>();
        }
        if (!value.is_object()) {
            Expected(path, "the file's text or an object of keys and values", value);
        }
        std::vector<std::pair<std::string, std::string>> keys;
        for (const auto& [key, entry] : value.items()) {
            keys.emplace_back(key, IniValue(entry, Join(path, key)));
        }
        return SettingsSection(keys);
    }
    std::string IniValue(const Json& value, const std::string& path) const {
        if (value.is_string()) {
            return value.get<std::string>();
        }
        if (value.is_boolean()) {
            return value.get<bool>() ? "1" : "0";
        }
        if (value.is_number()) {
            const auto big = bigIntegers_.find(path);
            return big != bigIntegers_.end() ? big->second : value.dump();
        }
        Expected(path, "a string, number or boolean", value);
    }

private:
    std::string file_;
    std::map<std::string, std::string> bigIntegers_;
};

class Parser {
public:
    Parser(Reader& reader, Scenario& scenario) : r_(reader), s_(scenario) {}

    void Top(const Json& root) {
        if (!root.is_object()) {
            r_.Expected("", "a JSON object at the top", root);
        }
        r_.OnlyFields(root, "",
                      {"title", "extender", "loader", "runtimeVersion", "expectLoad", "gameSinks", "ini",
                       "forms", "steps"});
        Loading(root);
        if (const Json* title = r_.Field(root, "title")) {
            s_.title = r_.String(*title, "title");
        }
        if (const Json* extender = r_.Field(root, "extender")) {
            if (!extender->is_object()) {
                r_.Expected("extender", "an object", *extender);
            }
            r_.OnlyFields(*extender, "extender", {"scaleform", "papyrus"});
            if (const Json* v = r_.Field(*extender, "scaleform")) {
                s_.offerScaleform = r_.Boolean(*v, "extender.scaleform");
            }
            if (const Json* v = r_.Field(*extender, "papyrus")) {
                s_.offerPapyrus = r_.Boolean(*v, "extender.papyrus");
            }
        }
        if (const Json* sinks = r_.Field(root, "gameSinks")) {
            if (sinks->is_array()) {
                s_.gameSinkNames = r_.Strings(*sinks, "gameSinks");
                s_.gameSinks = static_cast<std::uint32_t>(s_.gameSinkNames.size());
            } else {
                if (!sinks->is_number_integer()) {
                    r_.Expected("gameSinks", "a count from 0 to 1000 or an array of names", *sinks);
                }
                s_.gameSinks = static_cast<std::uint32_t>(r_.Integer(*sinks, "gameSinks", 0, 1000));
            }
        }
        if (s_.gameSinkNames.empty()) {
            for (std::uint32_t i = 1; i <= s_.gameSinks; ++i) {
                s_.gameSinkNames.push_back("game" + std::to_string(i));
            }
        }
        if (const Json* ini = r_.Field(root, "ini")) {
            if (!ini->is_object()) {
                r_.Expected("ini", "an object with \"user\" and/or \"defaults\"", *ini);
            }
            r_.OnlyFields(*ini, "ini", {"user", "defaults"});
            if (const Json* user = r_.Field(*ini, "user")) {
                s_.userIni = r_.IniText(*user, "ini.user");
            }
            if (const Json* defaults = r_.Field(*ini, "defaults")) {
                s_.defaultIni = r_.IniText(*defaults, "ini.defaults");
            }
        }
        if (const Json* forms = r_.Field(root, "forms")) {
            if (!forms->is_array()) {
                r_.Expected("forms", "an array of forms", *forms);
            }
            for (std::size_t i = 0; i < forms->size(); ++i) {
                Form((*forms)[i], "forms[" + std::to_string(i) + "]");
            }
        }
        const Json& steps = r_.Required(root, "", "steps", "an array of steps");
        if (!steps.is_array()) {
            r_.Expected("steps", "an array of steps", steps);
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            StepAt(steps[i], "steps[" + std::to_string(i) + "]", i + 1 == steps.size());
        }
    }

private:
    // Which script extender loads the plugin, on which game build, and what
    // its load must do.
    void Loading(const Json& root) {
        if (const Json* loader = r_.Field(root, "loader")) {
            const std::string name = loader->is_string() ? loader->get<std::string>() : "";
            if (name != "0.6" && name != "0.7") {
                r_.Expected("loader", "\"0.6\" (Query, then Load) or \"0.7\" (the version data, then Load)",
                            *loader);
            }
            s_.newerLoader = name == "0.7";
        }
        if (const Json* runtime = r_.Field(root, "runtimeVersion")) {
            s_.runtimeVersion = RuntimeVersion(*runtime);
        }
        if (const Json* expect = r_.Field(root, "expectLoad")) {
            s_.expectLoad = Expect(*expect, "expectLoad", false);
        }
    }

    // A game version "1.11.221", packed as the script extender reports it
    // (major << 24 | minor << 16 | build << 4, store 0: Steam), or the packed
    // number itself as hexadecimal text or an integer.
    std::uint32_t RuntimeVersion(const Json& value) {
        const std::string expected =
            "a game version such as \"1.11.221\", or the packed number as hexadecimal text such as "
            "\"0x010B0DD0\"";
        if (value.is_number_integer()) {
            return static_cast<std::uint32_t>(
                r_.Integer(value, "runtimeVersion", 0, std::numeric_limits<std::uint32_t>::max()));
        }
        if (!value.is_string()) {
            r_.Expected("runtimeVersion", expected, value);
        }
        const std::string text = value.get<std::string>();
        if (text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
            text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
            return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
        }
        unsigned major = 0;
        unsigned minor = 0;
        unsigned build = 0;
        char end = 0;
        if (text.find_first_not_of("0123456789.") != std::string::npos || text.size() > 14 ||
            std::sscanf(text.c_str(), "%u.%u.%u%c", &major, &minor, &build, &end) != 3 || major > 255 ||
            minor > 255 || build > 4095) {
            r_.Expected("runtimeVersion", expected, value);
        }
        return major << 24 | minor << 16 | build << 4;
    }

    void Form(const Json& form, const std::string& path) {
        if (!form.is_object()) {
            r_.Expected(
                path, "an object {\"id\", \"name\", \"type\"} or {\"id\", \"name\", \"effect\": true}", form);
        }
        r_.OnlyFields(form, path, {"id", "name", "type", "effect", "flags"});
        FormSpec desc;
        desc.id = r_.FormId(r_.Required(form, path, "id", "a form ID"), path + ".id");
        desc.name = r_.String(r_.Required(form, path, "name", "the form's display name"), path + ".name");
        if (const Json* effect = r_.Field(form, "effect")) {
            desc.effect = r_.Boolean(*effect, path + ".effect");
        }
        if (desc.effect) {
            if (r_.Field(form, "type") != nullptr) {
                r_.Fail(path + ".type", "an effect setting has the game's own form type: leave \"type\" out");
            }
            if (const Json* flags = r_.Field(form, "flags")) {
                desc.flags = static_cast<std::uint32_t>(
                    r_.Integer(*flags, path + ".flags", 0, std::numeric_limits<std::uint32_t>::max()));
            }
        } else {
            if (r_.Field(form, "flags") != nullptr) {
                r_.Fail(path + ".flags", "only effect settings (\"effect\": true) have flags");
            }
            desc.type = static_cast<std::uint8_t>(
                r_.Integer(r_.Required(form, path, "type", "the form type, 0 to 255 (48 for consumables)"),
                           path + ".type", 0, 255));
        }
        for (const FormSpec& known : s_.forms) {
            if (known.id == desc.id) {
                r_.Fail(path + ".id", "the form ID is used twice (also by \"" + known.name + "\")");
            }
        }
        s_.forms.push_back(desc);
    }

    // A form given by its ID or its name; `effect` tells which kind it must be.
    std::uint32_t FormRef(const Json& value, const std::string& path, std::optional<bool> effect) {
        const FormSpec* found = nullptr;
        if (value.is_string() && value.get<std::string>().rfind("0x", 0) != 0) {
            for (const FormSpec& form : s_.forms) {
                if (form.name == value.get<std::string>()) {
                    found = &form;
                    break;
                }
            }
            if (found == nullptr) {
                r_.Fail(path, "no form in \"forms\" is named \"" + value.get<std::string>() + "\"");
            }
        } else {
            const std::uint32_t id = r_.FormId(value, path);
            for (const FormSpec& form : s_.forms) {
                if (form.id == id) {
                    found = &form;
                }
            }
            if (found == nullptr) {
                r_.Fail(path, "no form in \"forms\" has this ID");
            }
        }
        if (effect && found->effect != *effect) {
            r_.Fail(path, "expected " + std::string(*effect ? "an effect setting" : "an item") +
                              ", found the " + (found->effect ? "effect setting" : "item") + " \"" +
                              found->name + "\"");
        }
        return found->id;
    }

    ArgSpec Arg(const Json& value, const std::string& path) {
        ArgSpec arg;
        const std::string expected =
            "a value: true/false, an integer (Int), a number, a string, an array, null, or one of "
            "{\"int\"}, {\"uint\"}, {\"number\"}, {\"bool\"}, {\"string\"}, {\"wideString\"}, "
            "{\"array\"}, {\"object\"}, {\"displayObject\"}, {\"form\"}, {\"undefined\": true}";
        switch (value.type()) {
            case Json::value_t::null:
                arg.kind = ArgSpec::kNull;
                return arg;
            case Json::value_t::boolean:
                arg.kind = ArgSpec::kBool;
                arg.boolean = value.get<bool>();
                return arg;
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
                arg.kind = ArgSpec::kInt;
                arg.integer = r_.Integer(value, path, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max());
                return arg;
            case Json::value_t::number_float:
                if (r_.BigInteger(path)) {
                    r_.Expected(path,
                                "an integer from " +
                                    std::to_string(std::numeric_limits<std::int32_t>::min()) + " to " +
                                    std::to_string(std::numeric_limits<std::int32_t>::max()) +
                                    " (an Int; {\"number\": ...} makes a Number)",
                                value);
                }
                arg.kind = ArgSpec::kNumber;
                arg.number = value.get<double>();
                return arg;
            case Json::value_t::string:
                arg.kind = ArgSpec::kString;
                arg.text = value.get<std::string>();
                return arg;
            case Json::value_t::array:
                arg.kind = ArgSpec::kArray;
                for (std::size_t i = 0; i < value.size(); ++i) {
                    arg.elements.push_back(Arg(value[i], path + "[" + std::to_string(i) + "]"));
                }
                return arg;
            case Json::value_t::object:
                break;
            default:
                r_.Expected(path, expected, value);
        }
        if (value.size() != 1) {
            r_.Expected(path, expected, value);
        }
        const std::string kind = value.begin().key();
        const Json& inner = value.begin().value();
        const std::string at = path + "." + kind;
        if (kind == "int") {
            arg.kind = ArgSpec::kInt;
            arg.integer = r_.Integer(inner, at, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
        } else if (kind == "uint") {
            arg.kind = ArgSpec::kUInt;
            arg.integer = r_.Integer(inner, at, 0, std::numeric_limits<std::uint32_t>::max());
        } else if (kind == "form") {
            arg.kind = ArgSpec::kUInt;
            arg.integer = FormRef(inner, at, std::nullopt);
        } else if (kind == "number") {
            arg.kind = ArgSpec::kNumber;
            arg.number = r_.NumberOrSpecial(inner, at);
        } else if (kind == "bool") {
            arg.kind = ArgSpec::kBool;
            arg.boolean = r_.Boolean(inner, at);
        } else if (kind == "string") {
            arg.kind = ArgSpec::kString;
            arg.text = r_.String(inner, at);
        } else if (kind == "wideString") {
            arg.kind = ArgSpec::kWideString;
            arg.text = r_.String(inner, at);
        } else if (kind == "object" || kind == "displayObject") {
            arg.kind = kind == "object" ? ArgSpec::kObject : ArgSpec::kDisplayObject;
            if (!inner.is_object()) {
                r_.Expected(at, "an object {\"class\": ..., \"members\": {...}}", inner);
            }
            r_.OnlyFields(inner, at, {"class", "members", "has"});
            if (const Json* name = r_.Field(inner, "class")) {
                arg.className = r_.String(*name, at + ".class");
                if (arg.className.empty()) {
                    r_.Fail(at + ".class", "expected a class name, found the empty string");
                }
            }
            // "members": exactly these, in this order; "has": at least these.
            const Json* members = r_.Field(inner, "members");
            const Json* has = r_.Field(inner, "has");
            if (members != nullptr && has != nullptr) {
                r_.Fail(at + ".has", "give \"members\" or \"has\", not both");
            }
            arg.partial = members == nullptr;
            if (const Json* given = members != nullptr ? members : has) {
                const std::string field = at + (members != nullptr ? ".members" : ".has");
                if (!given->is_object()) {
                    r_.Expected(field, "an object of members", *given);
                }
                for (const auto& [name, member] : given->items()) {
                    arg.members.push_back(ArgMember{name, Arg(member, field + "." + name)});
                }
            }
        } else if (kind == "array") {
            if (!inner.is_array()) {
                r_.Expected(at, "an array", inner);
            }
            arg = Arg(inner, at);
        } else if (kind == "undefined" || kind == "null") {
            if (!inner.is_boolean() || !inner.get<bool>()) {
                r_.Expected(at, "true", inner);
            }
            arg.kind = kind == "null" ? ArgSpec::kNull : ArgSpec::kUndefined;
        } else {
            r_.Expected(path, expected, value);
        }
        return arg;
    }

    std::string MovieFor(const Json& step, const std::string& path, const std::string& url) {
        std::string name;
        if (const Json* movie = r_.Field(step, "movie")) {
            name = r_.String(*movie, path + ".movie");
            if (name.empty()) {
                r_.Fail(path + ".movie", "expected a name, found the empty string");
            }
        } else {
            name = DefaultMovieName(url);
            if (name.empty()) {
                r_.Fail(path + ".movie",
                        "missing: expected a name for the movie of \"" + url +
                            "\" (only the HUD, Pip-Boy and main-menu movies have one of their own)");
            }
        }
        if (const auto taken = movies_.find(name); taken != movies_.end()) {
            r_.Fail(path + ".movie", "the name \"" + name + "\" is taken by the movie of " + taken->second +
                                         ": give this one another name");
        }
        movies_.emplace(name, path);
        return name;
    }

    static std::string MenuOf(const std::string& url) {
        const std::string prefix = "Interface/";
        const std::string suffix = ".swf";
        if (url.size() > prefix.size() + suffix.size() && url.compare(0, prefix.size(), prefix) == 0 &&
            url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return url.substr(prefix.size(), url.size() - prefix.size() - suffix.size());
        }
        return {};
    }

    void StepAt(const Json& json, const std::string& path, bool last) {
        if (!json.is_object()) {
            r_.Expected(path, "an object {\"do\": ...}", json);
        }
        Step step;
        step.where = path;
        const std::string what = r_.String(r_.Required(json, path, "do", "what the step does"), path + ".do");
        if (const Json* note = r_.Field(json, "note")) {
            step.note = r_.String(*note, path + ".note");
        }
        const auto number = [&](const char* name, double fallback, bool required, double low) {
            const Json* field = r_.Field(json, name);
            if (field == nullptr) {
                if (required) {
                    r_.Fail(path + "." + name, "missing: expected a number");
                }
                return fallback;
            }
            const double value = r_.Number(*field, path + "." + name);
            if (!(value >= low) || !std::isfinite(value)) {
                char least[32];
                std::snprintf(least, sizeof least, "%g", low);
                r_.Expected(path + "." + name, std::string("a number of at least ") + least, *field);
            }
            return value;
        };

        if (what == "createMovie") {
            Only(json, path, {"do", "note", "url", "movie", "faults"});
            step.kind = Step::kCreateMovie;
            step.url = r_.String(r_.Required(json, path, "url", "the movie's URL"), path + ".url");
            step.movie = MovieFor(json, path, step.url);
            MovieFaults(json, path, step);
            const std::string menu = MenuOf(step.url);
            if (!menu.empty()) {
                menusMade_.insert(menu);
            }
        } else if (what == "openMenu" || what == "closeMenu") {
            Only(json, path,
                 what == "openMenu"
                     ? std::set<std::string>{"do", "note", "menu", "movie", "faults", "forwarded"}
                     : std::set<std::string>{"do", "note", "menu", "forwarded"});
            step.kind = what == "openMenu" ? Step::kOpenMenu : Step::kCloseMenu;
            step.menu =
                r_.String(r_.Required(json, path, "menu", "a menu name such as \"HUDMenu\""), path + ".menu");
            if (step.menu.empty()) {
                r_.Fail(path + ".menu", "expected a menu name, found the empty string");
            }
            if (step.kind == Step::kOpenMenu && menusMade_.count(step.menu) == 0) {
                step.url = "Interface/" + step.menu + ".swf";
                step.movie = MovieFor(json, path, step.url);
                menusMade_.insert(step.menu);
                MovieFaults(json, path, step);
            } else {
                for (const char* name : {"movie", "faults"}) {
                    if (r_.Field(json, name) != nullptr) {
                        r_.Fail(path + "." + name,
                                std::string("the menu's movie has been made already: leave \"") + name +
                                    "\" out");
                    }
                }
            }
            if (const Json* forwarded = r_.Field(json, "forwarded")) {
                step.forwarded = static_cast<int>(r_.Integer(*forwarded, path + ".forwarded", 1, 16));
            }
        } else if (what == "addEffect") {
            Only(json, path,
                 {"do", "note", "item", "effect", "source", "duration", "elapsed", "magnitude", "flags",
                  "fault"});
            step.kind = Step::kAddEffect;
            if (const Json* fault = r_.Field(json, "fault")) {
                step.effectFault = r_.String(*fault, path + ".fault");
                if (step.effectFault != "noItem" && step.effectFault != "noEntry" &&
                    step.effectFault != "noSetting" && step.effectFault != "null") {
                    r_.Expected(path + ".fault", "\"noItem\", \"noEntry\", \"noSetting\" or \"null\"",
                                *fault);
                }
            }
            const bool needsItem = step.effectFault != "noItem" && step.effectFault != "null";
            const bool needsEffect = step.effectFault.empty() || step.effectFault == "noItem";
            const auto unwanted = [&](const char* name, const char* why) {
                if (r_.Field(json, name) != nullptr) {
                    r_.Fail(path + "." + name, std::string(why) + ": leave \"" + name + "\" out");
                }
            };
            if (step.effectFault == "null") {
                for (const char* name :
                     {"item", "effect", "source", "duration", "elapsed", "magnitude", "flags"}) {
                    unwanted(name, "a null entry has no effect");
                }
            }
            if (needsItem) {
                step.item =
                    FormRef(r_.Required(json, path, "item", "the item's form"), path + ".item", false);
            } else {
                unwanted("item", "the effect has no item");
            }
            if (needsEffect) {
                step.effect = FormRef(r_.Required(json, path, "effect", "the effect setting's form"),
                                      path + ".effect", true);
            } else if (step.effectFault != "null") {
                unwanted("effect", step.effectFault == "noEntry" ? "the effect has no EffectEntry"
                                                                 : "the effect's entry has no EffectSetting");
            }
            if (const Json* source = r_.Field(json, "source")) {
                step.source = FormRef(*source, path + ".source", false);
            }
            // An effect's numbers may be any float the game holds, NaN and
            // infinities included; finite ones keep their bounds.
            const auto effectNumber = [&](const char* name, bool required, double low) {
                const Json* field = r_.Field(json, name);
                if (field != nullptr && field->is_string()) {
                    return r_.NumberOrSpecial(*field, path + "." + name);
                }
                return number(name, 0, required, low);
            };
            step.duration = effectNumber("duration", step.effectFault != "null", 0);
            step.elapsed = effectNumber("elapsed", false, 0);
            step.magnitude = effectNumber("magnitude", false, -1e30);
            if (const Json* flags = r_.Field(json, "flags")) {
                step.flags = static_cast<std::uint32_t>(
                    r_.Integer(*flags, path + ".flags", 0, std::numeric_limits<std::uint32_t>::max()));
            }
        } else if (what == "removeEffects") {
            Only(json, path, {"do", "note", "item"});
            step.kind = Step::kRemoveEffects;
            step.item = FormRef(r_.Required(json, path, "item", "the item's form"), path + ".item", false);
        } else if (what == "advance") {
            Only(json, path, {"do", "note", "seconds"});
            step.kind = Step::kAdvance;
            step.seconds = number("seconds", 0, true, 0);
        } else if (what == "addItem") {
            Only(json, path, {"do", "note", "item", "count", "stacks"});
            step.kind = Step::kAddItem;
            step.item =
                FormRef(r_.Required(json, path, "item", "the item's form"), path + ".item", std::nullopt);
            const Json* count = r_.Field(json, "count");
            const Json* stacks = r_.Field(json, "stacks");
            if ((count == nullptr) == (stacks == nullptr)) {
                r_.Fail(path, "expected exactly one of \"count\" and \"stacks\"");
            }
            if (count != nullptr) {
                step.stacks.push_back(
                    static_cast<std::uint32_t>(r_.Integer(*count, path + ".count", 1, 1000000)));
            } else {
                if (!stacks->is_array()) {
                    r_.Expected(path + ".stacks", "an array of stack counts", *stacks);
                }
                for (std::size_t i = 0; i < stacks->size(); ++i) {
                    step.stacks.push_back(static_cast<std::uint32_t>(
                        r_.Integer((*stacks)[i], path + ".stacks[" + std::to_string(i) + "]", 0, 1000000)));
                }
            }
        } else if (what == "call") {
            Only(json, path, {"do", "note", "movie", "function", "args"});
            step.kind = Step::kCall;
            step.movie = r_.String(r_.Required(json, path, "movie", "the name of a movie made before"),
                                   path + ".movie");
            KnownMovie(step.movie, path + ".movie");
            step.function =
                r_.String(r_.Required(json, path, "function", "a function name"), path + ".function");
            if (const Json* args = r_.Field(json, "args")) {
                if (!args->is_array()) {
                    r_.Expected(path + ".args", "an array of arguments", *args);
                }
                for (std::size_t i = 0; i < args->size(); ++i) {
                    step.args.push_back(Arg((*args)[i], path + ".args[" + std::to_string(i) + "]"));
                }
            }
        } else if (what == "editIni") {
            Only(json, path, {"do", "note", "file", "key", "value"});
            step.kind = Step::kEditIni;
            step.file = "user";
            if (const Json* file = r_.Field(json, "file")) {
                step.file = r_.String(*file, path + ".file");
                if (step.file != "user" && step.file != "defaults") {
                    r_.Expected(path + ".file", "\"user\" or \"defaults\"", *file);
                }
            }
            step.key = r_.String(r_.Required(json, path, "key", "an INI key"), path + ".key");
            if (step.key.empty()) {
                r_.Fail(path + ".key", "expected an INI key, found the empty string");
            }
            step.value = r_.IniValue(r_.Required(json, path, "value", "the new value"), path + ".value");
        } else if (what == "fault") {
            Only(json, path,
                 {"do", "note", "fault", "movie", "on", "member", "class", "path", "method", "value",
                  "after"});
            step.kind = Step::kFault;
            step.faults.push_back(Fault(json, path, true));
        } else if (what == "addGameSinks" || what == "addShaderTargets") {
            const bool sinks = what == "addGameSinks";
            Only(json, path,
                 sinks ? std::set<std::string>{"do", "note", "names"}
                       : std::set<std::string>{"do", "note", "menu", "names", "capacity"});
            step.kind = sinks ? Step::kAddGameSinks : Step::kAddShaderTargets;
            step.names = r_.Strings(r_.Required(json, path, "names", "an array of names"), path + ".names");
            if (step.names.empty()) {
                r_.Fail(path + ".names", "expected at least one name, found an empty array");
            }
            if (!sinks) {
                step.menu =
                    r_.String(r_.Required(json, path, "menu", "a menu made before, such as \"HUDMenu\""),
                              path + ".menu");
                if (menusMade_.count(step.menu) == 0) {
                    r_.Fail(path + ".menu",
                            "the game has not made the menu \"" + step.menu + "\" before this step");
                }
                if (const Json* capacity = r_.Field(json, "capacity")) {
                    step.capacity =
                        static_cast<std::uint32_t>(r_.Integer(*capacity, path + ".capacity", 1, 1000));
                }
            }
        } else if (what == "quit") {
            Only(json, path, {"do", "note"});
            step.kind = Step::kQuit;
            if (!last) {
                r_.Fail(path, "\"quit\" unloads the plugin: it must be the last step");
            }
        } else {
            r_.Expected(
                path + ".do",
                "one of \"createMovie\", \"openMenu\", \"closeMenu\", \"addEffect\", \"removeEffects\", "
                "\"advance\", \"addItem\", \"call\", \"editIni\", \"fault\", \"addGameSinks\", "
                "\"addShaderTargets\", \"quit\"",
                json.at("do"));
        }
        if (const Json* expect = r_.Field(json, "expect")) {
            step.expect = Expect(*expect, path + ".expect", step.kind == Step::kCall);
        }
        s_.steps.push_back(std::move(step));
    }

    // The fields every step may have beside its own.
    void Only(const Json& json, const std::string& path, std::set<std::string> allowed) const {
        allowed.insert("expect");
        r_.OnlyFields(json, path, allowed);
    }

    // The "faults" of a step that makes a movie: done to it before the game
    // announces it, so that the plugin meets them in its movie callback.
    void MovieFaults(const Json& json, const std::string& path, Step& step) {
        const Json* faults = r_.Field(json, "faults");
        if (faults == nullptr) {
            return;
        }
        if (!faults->is_array()) {
            r_.Expected(path + ".faults", "an array of faults", *faults);
        }
        for (std::size_t i = 0; i < faults->size(); ++i) {
            const std::string at = path + ".faults[" + std::to_string(i) + "]";
            const Json& fault = (*faults)[i];
            if (!fault.is_object()) {
                r_.Expected(at, "a fault {\"fault\": ...}", fault);
            }
            r_.OnlyFields(fault, at, {"fault", "member", "class", "path", "method", "value"});
            FaultSpec injected = Fault(fault, at, false);
            injected.movie = step.movie;
            step.faults.push_back(std::move(injected));
        }
    }

    FaultSpec Fault(const Json& json, const std::string& path, bool inStep) {
        FaultSpec fault;
        const Json& name = r_.Required(json, path, "fault", "the name of what fails");
        fault.name = r_.String(name, path + ".fault");
        // The parameter each fault takes, if any.
        static const std::map<std::string, std::string> kFaults = {
            {"setMemberRefused", "member"}, {"createObjectFails", "class"},
            {"readFails", "path"},          {"writeFails", "path"},
            {"methodFails", "method"},      {"urlUnreadable", ""},
            {"urlNotString", "value"},      {"domainUnreadable", ""},
            {"helperLoaderUnsettable", ""}, {"loadFails", ""},
            {"noShadedContainer", ""},      {"noPlayer", ""},
            {"noEffectList", ""},           {"noInventory", ""},
            {"heapRefuses", "after"},       {"noMcm", ""},
            {"userIniUnreadable", ""},      {"userIniUnwritable", ""}};
        const auto known = kFaults.find(fault.name);
        if (known == kFaults.end()) {
            std::string list;
            for (const auto& [each, param] : kFaults) {
                list += (list.empty() ? "\"" : ", \"") + each + "\"";
            }
            r_.Expected(path + ".fault", "one of " + list, name);
        }
        const std::string& param = known->second;
        for (const char* field : {"member", "class", "path", "method", "value", "after"}) {
            if (field != param && r_.Field(json, field) != nullptr) {
                r_.Fail(path + "." + field,
                        "\"" + fault.name + "\" takes " +
                            (param.empty() ? std::string("no parameter") : "only \"" + param + "\""));
            }
        }
        if (param == "value") {
            fault.value =
                Arg(r_.Required(json, path, "value", "the value root.loaderInfo.url holds"), path + ".value");
            if (fault.value.kind == ArgSpec::kString) {
                r_.Fail(path + ".value", "expected a value of another kind than String");
            }
        } else if (param == "after") {
            if (const Json* after = r_.Field(json, "after")) {
                fault.after = static_cast<std::uint32_t>(r_.Integer(*after, path + ".after", 0, 1000000));
            }
        } else if (!param.empty()) {
            fault.param =
                r_.String(r_.Required(json, path, param, "the " + param + " that fails"), path + "." + param);
            if (fault.param.empty()) {
                r_.Fail(path + "." + param, "expected a name, found the empty string");
            }
        }
        if (!inStep) {
            if (!IsMovieFault(fault.name)) {
                r_.Fail(
                    path + ".fault",
                    "\"" + fault.name + "\" is no fault of one movie: give it a step {\"do\": \"fault\"}");
            }
            return fault;
        }
        if (const Json* on = r_.Field(json, "on")) {
            fault.on = r_.Boolean(*on, path + ".on");
        }
        if (!fault.on && (fault.name == "noPlayer" || fault.name == "noInventory")) {
            r_.Fail(path + ".on",
                    "what the game has lost does not come back: \"" + fault.name + "\" cannot be lifted");
        }
        if (const Json* movie = r_.Field(json, "movie")) {
            if (!IsMovieFault(fault.name)) {
                r_.Fail(path + ".movie",
                        "\"" + fault.name + "\" is no fault of one movie: leave \"movie\" out");
            }
            fault.movie = r_.String(*movie, path + ".movie");
            KnownMovie(fault.movie, path + ".movie");
        } else if (IsMovieFault(fault.name)) {
            r_.Fail(path + ".movie", "missing: expected the name of a movie made before");
        }
        return fault;
    }

    void KnownMovie(const std::string& name, const std::string& path) const {
        if (movies_.count(name) != 0) {
            return;
        }
        std::string known;
        for (const auto& [each, where] : movies_) {
            known += (known.empty() ? "" : ", ") + each;
        }
        r_.Fail(path, "no movie named \"" + name + "\" has been made before this step" +
                          (known.empty() ? "" : " (made so far: " + known + ")"));
    }

    Expectation Expect(const Json& json, const std::string& path, bool call) {
        if (!json.is_object()) {
            r_.Expected(path, "an object of expectations", json);
        }
        r_.OnlyFields(json, path,
                      call ? std::set<std::string>{"result", "log", "calls", "events", "ini"}
                           : std::set<std::string>{"log", "calls", "events", "ini"});
        Expectation expect;
        if (const Json* result = r_.Field(json, "result")) {
            expect.result = Arg(*result, path + ".result");
        }
        if (const Json* log = r_.Field(json, "log")) {
            expect.log = r_.Strings(*log, path + ".log");
        }
        if (const Json* calls = r_.Field(json, "calls")) {
            expect.calls = r_.Strings(*calls, path + ".calls");
        }
        if (const Json* events = r_.Field(json, "events")) {
            expect.events = r_.Strings(*events, path + ".events");
        }
        if (const Json* ini = r_.Field(json, "ini")) {
            if (!ini->is_object()) {
                r_.Expected(path + ".ini", "an object with \"user\" and/or \"defaults\"", *ini);
            }
            r_.OnlyFields(*ini, path + ".ini", {"user", "defaults"});
            if (const Json* user = r_.Field(*ini, "user")) {
                expect.user = ExpectedIni(*user, path + ".ini.user");
            }
            if (const Json* defaults = r_.Field(*ini, "defaults")) {
                expect.defaults = ExpectedIni(*defaults, path + ".ini.defaults");
            }
        }
        return expect;
    }

    Expectation::Ini ExpectedIni(const Json& json, const std::string& path) const {
        Expectation::Ini ini;
        ini.given = true;
        if (json.is_null()) {
            return ini;  // no file
        }
        if (json.is_string()) {
            ini.text = json.get<std::string>();
            return ini;
        }
        if (!json.is_object()) {
            r_.Expected(path, "the file's text, an object of keys, or null (no file)", json);
        }
        ini.byKeys = true;
        for (const auto& [key, value] : json.items()) {
            if (value.is_null()) {
                ini.keys.emplace_back(key, std::nullopt);
            } else {
                ini.keys.emplace_back(key, r_.IniValue(value, r_.Join(path, key)));
            }
        }
        return ini;
    }

    Reader& r_;
    Scenario& s_;
    std::map<std::string, std::string> movies_;  // name -> the step that made it
    std::set<std::string> menusMade_;
};

}  // namespace

bool IsMovieFault(const std::string& name) {
    static const std::set<std::string> kMovieFaults = {
        "setMemberRefused", "createObjectFails", "readFails",
        "writeFails",       "methodFails",       "urlUnreadable",
        "urlNotString",     "domainUnreadable",  "helperLoaderUnsettable",
        "loadFails",        "noShadedContainer"};
    return kMovieFaults.count(name) != 0;
}

std::string DefaultMovieName(const std::string& url) {
    if (url == "Interface/HUDMenu.swf") {
        return "hud";
    }
    if (url == "Interface/PipboyMenu.swf") {
        return "pipboy";
    }
    if (url == "Interface/MainMenu.swf") {
        return "main";
    }
    return {};
}

std::string SettingsSection(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[Settings]\r\n";
    for (const auto& [key, value] : keys) {
        text += key + "=" + value + "\r\n";
    }
    return text;
}

Scenario ParseScenario(const std::string& text, const std::string& file) {
    ScenarioJson json = ReadScenarioJson(text, file);
    Scenario scenario;
    scenario.file = file;
    Reader reader(file, std::move(json.bigIntegers));
    Parser(reader, scenario).Top(json.root);
    return scenario;
}

}  // namespace sim::play
