/*
 * Turns a scenario's JSON document into a Scenario and refuses, by field path, what does not hold
 * together. Top hands the root object to ReadFields, which runs a table of field entries in table
 * order, whatever the order in the text; an entry writes to the Scenario or passes an array on to
 * Forms or Steps. Forms, movies, menus and INI keys are noted in the parser as they are read, so a
 * step is checked against what came before it. The rules joining loader, game build and reported
 * version serve both Top and PlayUnderBuild, which changes the build of a scenario from outside
 * the document. The code after a Fail or Expected relies on neither returning.
 */
#include "sim/program/scenario_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "host/builds.h"
#include "sim/game/build_image.h"
#include "sim/program/held_logs.h"
#include "sim/program/ini_text.h"
#include "sim/program/step_kinds.h"

namespace sim::play {

namespace {

// The fields of a scenario's top object, and of its "extender": a new
// scenario field is one entry here (and its member in Scenario).
struct TopField {
    const char* name;
    // A plain function pointer, so an entry's lambda can capture nothing: it reaches the Scenario
    // and the reader through `parser` alone.
    void (*parse)(ScenarioParser& parser, const Json& value, const std::string& path);
};

const std::vector<TopField>& ExtenderFields() {
    static const std::vector<TopField> kFields = {
        {"scaleform", [](ScenarioParser& p, const Json& value,
                         const std::string& path) { p.s.offerScaleform = p.r.Boolean(value, path); }},
        {"papyrus", [](ScenarioParser& p, const Json& value,
                       const std::string& path) { p.s.offerPapyrus = p.r.Boolean(value, path); }},
    };
    return kFields;
}

// Works in two passes: the names of the table are checked against the object first, so an unknown
// field is refused before any entry has changed the scenario.
void ReadFields(ScenarioParser& p, const Json& object, const std::string& path,
                const std::vector<TopField>& fields) {
    std::set<std::string> names;
    for (const TopField& field : fields) {
        names.insert(field.name);
    }
    p.r.OnlyFields(object, path, names);
    for (const TopField& field : fields) {
        // A field left out is skipped without a word and the Scenario keeps its initial value; a
        // field that must be there has to be asked for separately, as Top does for "steps".
        if (const Json* value = p.r.Field(object, field.name)) {
            field.parse(p, *value, FieldReader::Join(path, field.name));
        }
    }
}

// Keeps the text and also notes its keys under `file`, the name by which HasKey is asked about
// them later.
void IniFile(ScenarioParser& p, const Json& value, const std::string& path, const std::string& file,
             std::optional<std::string>& text) {
    text = p.r.IniText(value, path);
    p.KeysWritten(file, *text);
}

// A game version "1.11.221", packed as the script extender reports it
// (major << 24 | minor << 16 | build << 4, store 0: Steam), or the packed
// number itself as hexadecimal text or an integer.
std::uint32_t RuntimeVersion(ScenarioParser& p, const Json& value, const std::string& path) {
    const std::string expected =
        "a game version such as \"1.11.221\", or the packed number as hexadecimal text such as "
        "\"0x010B0DD0\"";
    // A literal beyond 64 bits is held as a double, so it is not an integer here and ends in the
    // refusal below, as does a fraction.
    if (value.is_number_integer()) {
        return static_cast<std::uint32_t>(
            p.r.Integer(value, path, 0, std::numeric_limits<std::uint32_t>::max()));
    }
    if (!value.is_string()) {
        p.r.Expected(path, expected, value);
    }
    const std::string text = value.get<std::string>();
    // At most ten characters means "0x" and up to eight digits, which fit 32 bits; at least one
    // digit must follow the prefix. With the digits checked too, std::stoul has nothing to throw
    // on.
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
        p.r.Expected(path, expected, value);
    }
    // The limits above keep each part inside its own bits: 8, 8 and 12. For "1.11.221" this gives
    // 0x01000000 | 0x000B0000 | 0x0DD0 = 0x010B0DD0.
    return major << 24 | minor << 16 | build << 4;
}

// 1.10.163 in the packing above: 1 << 24, 10 << 16 (0x0A0000) and 163 << 4 (0xA30).
constexpr std::uint32_t kRuntime_1_10_163 = 0x010A0A30;

// The table of the runtime reported, or null (for the build without one, too).
const vantory::BuildTable* TableOfRuntime(std::uint32_t runtime) {
    // The array carries no count: the entry whose runtimeVersion is 0 ends it, so it must stay the
    // last.
    for (const vantory::BuildTable* table = vantory::kBuildTables; table->runtimeVersion != 0; ++table) {
        if (table->runtimeVersion == runtime) {
            return table;
        }
    }
    return nullptr;
}

// The runtime the script extender reports on `build`: the scenario's own,
// else the build's.
std::uint32_t ReportedOn(const Scenario& scenario, const std::string& build) {
    // The argument of value_or is evaluated even when the scenario states a version, so `build`
    // must name a build FindBuildNamed knows in either case.
    return scenario.runtimeVersion.value_or(FindBuildNamed(build)->runtimeVersion);
}

// Why the named loader cannot run where the executable reports `runtime`;
// empty when it can. Only runtimes of the tables are known to belong to one
// loader or the other.
std::string LoaderMismatch(bool newer, std::uint32_t runtime) {
    const vantory::BuildTable* table = TableOfRuntime(runtime);
    // The two agree when both sides are equal. The 0.7 loader on 1.10.163 compares true with
    // false, a mismatch; the 0.6 loader there compares false with false and passes. A runtime in
    // no table passes with either loader.
    if (table == nullptr || newer == (runtime != kRuntime_1_10_163)) {
        return "";
    }
    return newer ? "the script extender 0.7 does not run on game build 1.10.163: its 0.6.23 does"
                 : std::string("the script extender 0.6 runs on game build 1.10.163 only, not on ") +
                       table->name;
}

}  // namespace

// The script extender is the one of the game build the executable reports
// itself as; the older one (the default) where that is none of the tables'.
bool NewerLoaderOf(const Scenario& scenario) {
    // The first source that decides wins: the loader named outright, then a reported version found
    // in the tables, then the build.
    if (scenario.newerLoader) {
        return *scenario.newerLoader;
    }
    if (scenario.runtimeVersion && TableOfRuntime(*scenario.runtimeVersion) != nullptr) {
        return *scenario.runtimeVersion != kRuntime_1_10_163;
    }
    // A reported version in none of the tables also arrives here, leaving the choice to the build;
    // with no build given either, the answer is the older loader.
    return scenario.build && *scenario.build != "1.10.163";
}

// A scenario without a build gets one to match its loader: "0.7" alone gives 1.11.221, and nothing
// stated at all gives 1.10.163. NewerLoaderOf must not call back here, or the two would recurse.
std::string BuildOf(const Scenario& scenario) {
    if (scenario.build) {
        return *scenario.build;
    }
    return NewerLoaderOf(scenario) ? "1.11.221" : "1.10.163";
}

// Tests the new build before storing it, so a refusal leaves the scenario as it was. Without a
// loader named outright there is nothing to contradict, as NewerLoaderOf derives one from the
// build or the reported version.
void PlayUnderBuild(Scenario& scenario, const std::string& build) {
    if (scenario.newerLoader) {
        const std::string mismatch = LoaderMismatch(*scenario.newerLoader, ReportedOn(scenario, build));
        if (!mismatch.empty()) {
            throw ScenarioError(scenario.file + ": --build " + build + ": " + mismatch);
        }
    }
    scenario.build = build;
}

namespace {

// In the order they are read: the steps come last, as they need the forms.
const std::vector<TopField>& TopFields() {
    // An entry that steps depend on has to stand before "steps". Rules that join several fields do
    // not belong in an entry, since a later field is still unread: Top checks them once the table
    // is done.
    static const std::vector<TopField> kFields = {
        {"title", [](ScenarioParser& p, const Json& value,
                     const std::string& path) { p.s.title = p.r.String(value, path); }},
        {"extender",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             if (!value.is_object()) {
                 p.r.Expected(path, "an object", value);
             }
             ReadFields(p, value, path, ExtenderFields());
         }},
        // Which script extender loads the plugin, on which game build, and
        // what its load must do.
        {"loader",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             // get<std::string> throws the library's own type error on anything but text, so the
             // type is asked first. An unquoted 0.7 then meets the same refusal as a wrong word.
             const std::string name = value.is_string() ? value.get<std::string>() : "";
             if (name != "0.6" && name != "0.7") {
                 p.r.Expected(path, "\"0.6\" (Query, then Load) or \"0.7\" (the version data, then Load)",
                              value);
             }
             // Set for "0.6" too: false means the older loader was asked for, while an unset value
             // lets NewerLoaderOf derive one.
             p.s.newerLoader = name == "0.7";
         }},
        {"build",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             const std::string name = value.is_string() ? value.get<std::string>() : "";
             if (FindBuildNamed(name) == nullptr) {
                 p.r.Expected(path, "a game build: one of " + BuildNames(), value);
             }
             p.s.build = name;
         }},
        {"runtimeVersion",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             p.s.runtimeVersion = RuntimeVersion(p, value, path);
         }},
        {"addressLibrary",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             const std::string name = value.is_string() ? value.get<std::string>() : "";
             if (!AddressDatabaseNamed(name, p.s.addressLibrary)) {
                 p.r.Expected(path, "one of " + AddressDatabaseNames(), value);
             }
         }},
        {"playerMade",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             const std::string word = value.is_string() ? value.get<std::string>() : "";
             if (word != "beforeFirstCall" && word != "byStep") {
                 p.r.Expected(path, "\"beforeFirstCall\" or \"byStep\"", value);
             }
             p.s.playerMadeByStep = word == "byStep";
         }},
        {"otherTypeNames", [](ScenarioParser& p, const Json& value,
                              const std::string& path) { p.s.otherTypeNames = p.r.Boolean(value, path); }},
        {"image",
         [](ScenarioParser& p, const Json&, const std::string& path) {
             // Having an entry lets the name through OnlyFields, so a scenario that uses it gets
             // this explanation, whatever the value is.
             p.r.Fail(
                 path,
                 "no longer a field: the game's main program is laid out as a game build, which the plugin "
                 "binds through its own table; state an executable of another build by \"build\" with "
                 "another \"runtimeVersion\", or \"otherTypeNames\"");
         }},
        // Where the plugin's log can go: the documents folder withheld, or
        // names of the log held by another program.
        {"documents",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             p.s.documents = p.r.Boolean(value, path);
#if defined(_WIN32)
             if (!p.s.documents) {
                 p.r.Fail(path,
                          "the Windows build plays in the user's own documents folder: it cannot be "
                          "withheld (the other builds can)");
             }
#endif
         }},
        {"heldLogs",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             p.s.heldLogs = p.r.Strings(value, path);
             for (std::size_t i = 0; i < p.s.heldLogs.size(); ++i) {
                 const std::string& name = p.s.heldLogs[i];
                 const auto& names = LogFileNames();
                 if (std::find(names.begin(), names.end(), name) == names.end()) {
                     p.r.Fail(FieldReader::Index(path, i),
                              "expected one of the log's names \"QorVantory.log\", \"QorVantory.log0\" to "
                              "\"QorVantory.log4\", found \"" +
                                  name + "\"");
                 }
                 // Searches only the names before position i, so the later of two equal names is
                 // the one reported: in a list A, B, A the third entry finds the first and fails
                 // at index 2.
                 if (std::find(p.s.heldLogs.begin(), p.s.heldLogs.begin() + static_cast<std::ptrdiff_t>(i),
                               name) != p.s.heldLogs.begin() + static_cast<std::ptrdiff_t>(i)) {
                     p.r.Fail(FieldReader::Index(path, i), "\"" + name + "\" is held already");
                 }
             }
         }},
        {"expectLoad", [](ScenarioParser& p, const Json& value,
                          const std::string& path) { p.s.expectLoad = p.Expect(value, path, false); }},
        {"gameSinks",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             if (value.is_array()) {
                 p.s.gameSinkNames = p.r.Strings(value, path);
                 // The count follows the names here; when only a count is given, Top makes up the
                 // names.
                 p.s.gameSinks = static_cast<std::uint32_t>(p.s.gameSinkNames.size());
                 return;
             }
             if (!value.is_number_integer()) {
                 p.r.Expected(path, "a count from 0 to 1000 or an array of names", value);
             }
             p.s.gameSinks = static_cast<std::uint32_t>(p.r.Integer(value, path, 0, 1000));
         }},
        {"ini",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             if (!value.is_object()) {
                 p.r.Expected(path, "an object with \"user\" and/or \"defaults\"", value);
             }
             p.r.OnlyFields(value, path, {"user", "defaults"});
             if (const Json* user = p.r.Field(value, "user")) {
                 IniFile(p, *user, path + ".user", "user", p.s.userIni);
             }
             if (const Json* defaults = p.r.Field(value, "defaults")) {
                 IniFile(p, *defaults, path + ".defaults", "defaults", p.s.defaultIni);
             }
         }},
        {"forms",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             if (!value.is_array()) {
                 p.r.Expected(path, "an array of forms", value);
             }
             p.Forms(value, path);
         }},
        {"steps",
         [](ScenarioParser& p, const Json& value, const std::string& path) {
             if (!value.is_array()) {
                 p.r.Expected(path, "an array of steps", value);
             }
             p.Steps(value, path);
         }},
    };
    return kFields;
}

}  // namespace

void ScenarioParser::Top(const Json& root) {
    if (!root.is_object()) {
        r.Expected("", "a JSON object at the top", root);
    }
    ReadFields(*this, root, "", TopFields());
    // Asked for after ReadFields, which passes over absent fields, so an unknown or wrong field is
    // reported ahead of missing steps.
    r.Required(root, "", "steps", "an array of steps");
    // Waits until the whole table is read, because "loader" comes before "build" and
    // "runtimeVersion" in it and the comparison needs all three.
    if (s.newerLoader) {
        const std::string mismatch = LoaderMismatch(*s.newerLoader, ReportedOn(s, BuildOf(s)));
        if (!mismatch.empty()) {
            r.Fail("loader", mismatch);
        }
    }
    // A count of 3 becomes game1, game2, game3. This happens after the steps are parsed, so the
    // parsing of a step can see the count but not these names.
    if (s.gameSinkNames.empty()) {
        for (std::uint32_t i = 1; i <= s.gameSinks; ++i) {
            s.gameSinkNames.push_back("game" + std::to_string(i));
        }
    }
}

void ScenarioParser::Forms(const Json& forms, const std::string& path) {
    s.forms.reserve(forms.size());
    formsById_.reserve(forms.size());
    formsByName_.reserve(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        Form(forms[i], FieldReader::Index(path, i));
    }
}

void ScenarioParser::Steps(const Json& steps, const std::string& path) {
    s.steps.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Steps must be parsed in order, each seeing the movies, menus and keys its forerunners
        // left. With three steps, only index 2 is passed as the last.
        StepAt(steps[i], FieldReader::Index(path, i), i + 1 == steps.size());
    }
}

void ScenarioParser::Form(const Json& form, const std::string& path) {
    if (!form.is_object()) {
        r.Expected(path, "an object {\"id\", \"name\", \"type\"} or {\"id\", \"name\", \"effect\": true}",
                   form);
    }
    r.OnlyFields(form, path, {"id", "name", "type", "effect", "flags"});
    FormSpec desc;
    desc.id = r.FormId(r.Required(form, path, "id", "a form ID"), path + ".id");
    desc.name = r.String(r.Required(form, path, "name", "the form's display name"), path + ".name");
    if (const Json* effect = r.Field(form, "effect")) {
        desc.effect = r.Boolean(*effect, path + ".effect");
    }
    // "effect": false is treated like an item, which must have a type and may not have flags.
    if (desc.effect) {
        if (r.Field(form, "type") != nullptr) {
            r.Fail(path + ".type", "an effect setting has the game's own form type: leave \"type\" out");
        }
        if (const Json* flags = r.Field(form, "flags")) {
            desc.flags = static_cast<std::uint32_t>(
                r.Integer(*flags, path + ".flags", 0, std::numeric_limits<std::uint32_t>::max()));
        }
    } else {
        if (r.Field(form, "flags") != nullptr) {
            r.Fail(path + ".flags", "only effect settings (\"effect\": true) have flags");
        }
        desc.type = static_cast<std::uint8_t>(
            r.Integer(r.Required(form, path, "type", "the form type, 0 to 255 (48 for consumables)"),
                      path + ".type", 0, 255));
    }
    // The position noted is the one push_back gives the form below, so nothing may be added to
    // s.forms in between. For an ID already known emplace changes nothing and returns the earlier
    // entry, whose name goes into the message.
    const auto [known, fresh] = formsById_.emplace(desc.id, s.forms.size());
    if (!fresh) {
        r.Fail(path + ".id", "the form ID is used twice (also by \"" + s.forms[known->second].name + "\")");
    }
    // Names may repeat: emplace keeps the first, so a later form of the same name can be referred
    // to only by its ID.
    formsByName_.emplace(desc.name, s.forms.size());
    s.forms.push_back(desc);
}

std::uint32_t ScenarioParser::FormRef(const Json& value, const std::string& path,
                                      std::optional<bool> effect) const {
    const FormSpec* found = nullptr;
    // Text beginning with "0x" is read as an ID, so a form whose name starts that way cannot be
    // referred to by name.
    if (value.is_string() && value.get<std::string>().rfind("0x", 0) != 0) {
        const auto named = formsByName_.find(value.get<std::string>());
        if (named == formsByName_.end()) {
            r.Fail(path, "no form in \"forms\" is named \"" + value.get<std::string>() + "\"");
        }
        found = &s.forms[named->second];
    } else {
        const auto known = formsById_.find(r.FormId(value, path));
        if (known == formsById_.end()) {
            r.Fail(path, "no form in \"forms\" has this ID");
        }
        found = &s.forms[known->second];
    }
    // Without a value in `effect` either kind is accepted.
    if (effect && found->effect != *effect) {
        r.Fail(path, "expected " + std::string(*effect ? "an effect setting" : "an item") + ", found the " +
                         (found->effect ? "effect setting" : "item") + " \"" + found->name + "\"");
    }
    return found->id;
}

std::string ScenarioParser::MovieFor(const Json& step, const std::string& path, const std::string& url) {
    std::string name;
    if (const Json* movie = r.Field(step, "movie")) {
        name = r.Name(*movie, path + ".movie");
    } else {
        name = DefaultMovieName(url);
        if (name.empty()) {
            r.Fail(path + ".movie",
                   "missing: expected a name for the movie of \"" + url +
                       "\" (only the HUD, Pip-Boy and main-menu movies have one of their own)");
        }
    }
    // Only a living movie holds its name; once the last one made with it is destroyed, the name
    // can be given again.
    if (const auto taken = movies_.find(name);
        taken != movies_.end() && made_[taken->second].goneAt.empty()) {
        r.Fail(path + ".movie", "the name \"" + name + "\" is taken by the movie of " +
                                    made_[taken->second].madeAt + ": give this one another name");
    }
    // The position is taken before push_back adds the record. A reused name now leads to the new
    // movie, while the old record stays, as menuMovies_ may still point to it.
    movies_[name] = made_.size();
    made_.push_back({path, {}});
    return name;
}

// MovieFor must have registered `movie` first, or at() throws. As MovieFor refuses the name of a
// living movie, a menu remade without a close needs a new movie name.
void ScenarioParser::MenuMade(const std::string& menu, const std::string& movie) {
    menusMade_.insert(menu);
    const std::size_t made = movies_.at(movie);
    const auto shown = menuMovies_.find(menu);
    // A movie already gone keeps the place where it was first destroyed, and naming the same movie
    // again does not destroy it.
    if (shown != menuMovies_.end() && shown->second != made && made_[shown->second].goneAt.empty()) {
        made_[shown->second].goneAt = made_[made].madeAt + ", which made " + menu + "'s movie anew";
    }
    menuMovies_[menu] = made;
}

bool ScenarioParser::HasMovie(const std::string& menu) const {
    const auto shown = menuMovies_.find(menu);
    // A close leaves the menu's entry in the map, so finding one is not enough. HasMenu, by
    // contrast, stays true after a close.
    return shown != menuMovies_.end() && made_[shown->second].goneAt.empty();
}

// Does nothing for a menu without a living movie, so a second close does not overwrite the place
// of the first.
void ScenarioParser::MenuClosed(const std::string& menu, const std::string& path) {
    if (HasMovie(menu)) {
        made_[menuMovies_[menu]].goneAt = path + ", " + menu + "'s close";
    }
}

void ScenarioParser::PlayerMade(const std::string& path) {
    if (!playerMadeAt_.empty()) {
        r.Fail(path, "the game makes its player once, at " + playerMadeAt_ + ": leave this step out");
    }
    playerMadeAt_ = path;
}

void ScenarioParser::KnownMovie(const std::string& name, const std::string& path) const {
    if (const auto found = movies_.find(name); found != movies_.end()) {
        const std::string& goneAt = made_[found->second].goneAt;
        if (!goneAt.empty()) {
            r.Fail(path, "the movie \"" + name + "\" was destroyed at " + goneAt +
                             ": a menu opened again shows a new movie");
        }
        return;
    }
    std::string known;
    // Lists destroyed movies' names as well, in the map's sorted order.
    for (const auto& [each, id] : movies_) {
        known += (known.empty() ? "" : ", ") + each;
    }
    r.Fail(path, "no movie named \"" + name + "\" has been made before this step" +
                     (known.empty() ? "" : " (made so far: " + known + ")"));
}

double ScenarioParser::NumberField(const Json& json, const std::string& path, const char* name,
                                   double fallback, bool required, double low) const {
    const Json* field = r.Field(json, name);
    if (field == nullptr) {
        if (required) {
            r.Fail(path + "." + name, "missing: expected a number");
        }
        return fallback;
    }
    const double value = r.Number(*field, path + "." + name);
    // Written as a negation so that NaN, for which each comparison is false, is refused too;
    // infinity passes the comparison and is caught by isfinite. The fallback above is returned
    // without this check.
    if (!(value >= low) || !std::isfinite(value)) {
        char least[32];
        std::snprintf(least, sizeof least, "%g", low);
        r.Expected(path + "." + name, std::string("a number of at least ") + least, *field);
    }
    return value;
}

void ScenarioParser::KeysWritten(const std::string& file, const std::string& text) {
    for (const std::string& key : SettingsKeys(text)) {
        KeyWritten(file, key);
    }
}

void ScenarioParser::KeyWritten(const std::string& file, const std::string& key) {
    // HasKey passes its key through the same KeyOf, so both must go on folding keys alike to meet
    // in the set.
    keysWritten_[file].insert(KeyOf(key));
}

bool ScenarioParser::HasKey(const std::string& file, const std::string& key) const {
    const auto keys = keysWritten_.find(file);
    return keys != keysWritten_.end() && keys->second.count(KeyOf(key)) != 0;
}

void ScenarioParser::StepAt(const Json& json, const std::string& path, bool last) {
    if (!json.is_object()) {
        r.Expected(path, "an object {\"do\": ...}", json);
    }
    // Read before the other fields, since the kind decides which of them are allowed.
    const Json& what = r.Required(json, path, "do", "what the step does");
    const StepKind* kind = FindStepKind(r.String(what, path + ".do"));
    if (kind == nullptr) {
        std::string names;
        for (const StepKind& each : StepKinds()) {
            names += std::string(names.empty() ? "" : ", ") + "\"" + each.name + "\"";
        }
        r.Expected(path + ".do", "one of " + names, what);
    }
    std::set<std::string> allowed{"do", "note", "expect"};
    allowed.insert(kind->fields.begin(), kind->fields.end());
    r.OnlyFields(json, path, allowed);
    Step step;
    step.kind = kind;
    step.where = path;
    if (const Json* note = r.Field(json, "note")) {
        step.note = r.String(*note, path + ".note");
    }
    // Must run before Expect, which is given the step as the kind has filled it in.
    kind->parse(*this, json, step);
    // Binds one way only: a kind marked `last` may have nothing after it, but a scenario may end
    // with a step of another kind.
    if (kind->last && !last) {
        r.Fail(path, "\"" + std::string(kind->name) + "\" unloads the plugin: it must be the last step");
    }
    if (const Json* expect = r.Field(json, "expect")) {
        step.expect = Expect(*expect, path + ".expect", step);
    }
    s.steps.push_back(std::move(step));
}

}  // namespace sim::play
