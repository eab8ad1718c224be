// What a step expects. Nothing in an expectation may pass by accident: an
// empty one expects nothing and is refused, and an INI key that no setting
// has and the scenario never wrote is taken for a misspelling, since "no
// such key" would always hold for it.
#include "sim/program/catalogue_keys.h"
#include "sim/program/scenario_parser.h"
#include "sim/program/step_kinds.h"

namespace sim::play {

namespace {

// Wording for messages: a name other than "user" is taken as the defaults file, so callers have to
// pass one of the two.
const char* FileName(const std::string& file) {
    return file == "user" ? "the UserIni" : "the DefaultIni";
}

Expectation::Ini ExpectedIni(const ScenarioParser& p, const Json& json, const std::string& path,
                             const std::string& file) {
    Expectation::Ini ini;
    // Set before the null check, so that a null, which returns at once with no text and no keys,
    // still differs from a file the expectation did not mention.
    ini.given = true;
    if (json.is_null()) {
        return ini;  // no file
    }
    if (json.is_string()) {
        ini.text = json.get<std::string>();
        return ini;
    }
    if (!json.is_object()) {
        p.r.Expected(path, "the file's text, an object of keys, or null (no file)", json);
    }
    if (json.empty()) {
        p.r.Fail(path,
                 "expected at least one key, found an empty object: an expectation must expect something");
    }
    ini.byKeys = true;
    for (const auto& [key, value] : json.items()) {
        const std::string at = FieldReader::Join(path, key);
        // The catalogue does not depend on the file, while HasKey does: a key the scenario wrote
        // into the user file does not excuse the same name under "defaults". Its answer also
        // depends on what has been written by this step, so expectations have to be read in step
        // order.
        if (!IsCatalogueKey(key) && !p.HasKey(file, key)) {
            p.r.Fail(at,
                     std::string("no setting of the mod has this key, and the scenario has not put it in ") +
                         FileName(file) + " by this step: a misspelling?");
        }
        if (value.is_null()) {
            // nullopt asks for the key to be absent; a value asks for the key to hold it.
            ini.keys.emplace_back(key, std::nullopt);
        } else {
            ini.keys.emplace_back(key, p.r.IniValue(value, at));
        }
    }
    return ini;
}

}  // namespace

Expectation ScenarioParser::Expect(const Json& json, const std::string& path, const Step& step) const {
    // step.kind must already be set, as it decides whether "result" is allowed.
    return Expect(json, path, step.kind->hasResult);
}

Expectation ScenarioParser::Expect(const Json& json, const std::string& path, bool hasResult) const {
    if (!json.is_object()) {
        r.Expected(path, "an object of expectations", json);
    }
    // For a step without a result, "result" is refused like an unknown field. Both arms name
    // std::set because a bare brace list cannot stand in a conditional expression.
    r.OnlyFields(json, path,
                 hasResult ? std::set<std::string>{"result", "log", "calls", "events", "ini"}
                           : std::set<std::string>{"log", "calls", "events", "ini"});
    if (json.empty()) {
        r.Fail(path, "expected at least one of " + std::string(hasResult ? "\"result\", " : "") +
                         "\"log\", \"calls\", \"events\" and \"ini\", found an empty object: an expectation "
                         "must expect something");
    }
    Expectation expect;
    if (const Json* result = r.Field(json, "result")) {
        // Read by the same Arg as other values, so {"result": 3} expects an Int and {"result":
        // 3.0} a Number.
        expect.result = Arg(*result, path + ".result");
    }
    if (const Json* log = r.Field(json, "log")) {
        // An empty array gets past the check for an empty object and is a real expectation: no log
        // lines at all.
        expect.log = r.Strings(*log, path + ".log");
    }
    if (const Json* calls = r.Field(json, "calls")) {
        expect.calls = r.Strings(*calls, path + ".calls");
    }
    if (const Json* events = r.Field(json, "events")) {
        expect.events = r.Strings(*events, path + ".events");
    }
    if (const Json* ini = r.Field(json, "ini")) {
        if (!ini->is_object()) {
            r.Expected(path + ".ini", "an object with \"user\" and/or \"defaults\"", *ini);
        }
        r.OnlyFields(*ini, path + ".ini", {"user", "defaults"});
        if (ini->empty()) {
            r.Fail(path + ".ini",
                   "expected \"user\" and/or \"defaults\", found an empty object: an expectation must expect "
                   "something");
        }
        // The two files are read independently; one left out keeps its default Ini, on which given
        // is not set here.
        if (const Json* user = r.Field(*ini, "user")) {
            expect.user = ExpectedIni(*this, *user, path + ".ini.user", "user");
        }
        if (const Json* defaults = r.Field(*ini, "defaults")) {
            expect.defaults = ExpectedIni(*this, *defaults, path + ".ini.defaults", "defaults");
        }
    }
    return expect;
}

}  // namespace sim::play
