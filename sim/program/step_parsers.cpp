/*
 * Turns the JSON fields of one step into members of its Step, one function per kind of step.
 * Values are read through the parser's field reader along with their full path, step.where plus
 * the field's name, so that a message can point into the scenario. The parser also remembers what
 * earlier steps did to menus, movies and INI keys, so steps have to be parsed in the order they
 * are played. Code after a Fail or Expected call counts on that call not returning.
 */
#include "sim/program/step_parsers.h"

#include <limits>

namespace sim::play::steps {

namespace {

// The menu a URL belongs to, or an empty string if it belongs to none. "Interface/HUDMenu.swf" has
// 21 characters, 10 of them prefix and 4 suffix, so the 7 from position 10 on give "HUDMenu". Case
// counts.
std::string MenuOf(const std::string& url) {
    const std::string prefix = "Interface/";
    const std::string suffix = ".swf";
    // The size must be greater than both parts together: this refuses "Interface/.swf", which has
    // no name, and keeps the unsigned subtractions below from wrapping on a short URL.
    if (url.size() > prefix.size() + suffix.size() && url.compare(0, prefix.size(), prefix) == 0 &&
        url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return url.substr(prefix.size(), url.size() - prefix.size() - suffix.size());
    }
    return {};
}

// Makes sure the field is there, but lets an empty string through; the callers refuse that
// themselves.
std::string MenuName(ScenarioParser& p, const Json& json, const std::string& path) {
    return p.r.String(p.r.Required(json, path, "menu", "a menu name such as \"HUDMenu\""), path + ".menu");
}

// Without the field the step keeps the default of its member. A given value must lie in 1 to 16.
void Forwarded(ScenarioParser& p, const Json& json, Step& step) {
    if (const Json* forwarded = p.r.Field(json, "forwarded")) {
        step.forwarded = static_cast<int>(p.r.Integer(*forwarded, step.where + ".forwarded", 1, 16));
    }
}

std::vector<std::string> Names(ScenarioParser& p, const Json& json, const std::string& path) {
    std::vector<std::string> names =
        p.r.Strings(p.r.Required(json, path, "names", "an array of names"), path + ".names");
    // A step with no names would do nothing, so an empty array is an error and not a silent no-op.
    if (names.empty()) {
        p.r.Fail(path + ".names", "expected at least one name, found an empty array");
    }
    return names;
}

}  // namespace

void ParseCreateMovie(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    step.url = p.r.String(p.r.Required(json, path, "url", "the movie's URL"), path + ".url");
    step.movie = p.MovieFor(json, path, step.url);
    p.MovieFaults(json, path, step);
    // Only a URL of the menu form registers a menu with the parser. Later steps are checked
    // against that record: openMenu for a movie made already, the shader target steps for a known
    // menu.
    const std::string menu = MenuOf(step.url);
    if (!menu.empty()) {
        p.MenuMade(menu, step.movie);
    }
    if (const Json* during = p.r.Field(json, "duringEvent"); during != nullptr) {
        step.duringEvent = p.r.String(*during, path + ".duringEvent");
        // An empty name has to be refused here, since an empty duringEvent would look the same as
        // a step without the field.
        if (step.duringEvent.empty()) {
            p.r.Fail(path + ".duringEvent", "expected a menu name, found the empty string");
        }
    }
}

void ParseOpenMenu(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    step.menu = MenuName(p, json, path);
    if (step.menu.empty()) {
        p.r.Fail(path + ".menu", "expected a menu name, found the empty string");
    }
    // Asked before MenuMade below, so only the first step to need the menu's movie makes it. The
    // URL is the reverse of MenuOf: "HUDMenu" gives "Interface/HUDMenu.swf".
    if (!p.HasMovie(step.menu)) {
        step.url = "Interface/" + step.menu + ".swf";
        step.movie = p.MovieFor(json, path, step.url);
        p.MenuMade(step.menu, step.movie);
        p.MovieFaults(json, path, step);
    } else {
        // These fields describe a movie about to be made. With the movie there already they would
        // have no effect, so they are refused and not ignored.
        for (const char* name : {"movie", "faults"}) {
            if (p.r.Field(json, name) != nullptr) {
                p.r.Fail(path + "." + name,
                         std::string("the menu's movie has been made already: leave \"") + name + "\" out");
            }
        }
    }
    Forwarded(p, json, step);
}

void ParseCloseMenu(ScenarioParser& p, const Json& json, Step& step) {
    step.menu = MenuName(p, json, step.where);
    if (step.menu.empty()) {
        p.r.Fail(step.where + ".menu", "expected a menu name, found the empty string");
    }
    Forwarded(p, json, step);
    // Keeps the parser's record of menus in line with the scenario, as the steps after this one
    // are parsed against it.
    p.MenuClosed(step.menu, step.where);
}

// Which fields are needed depends on the fault, so that is read first. Without a fault, item,
// effect and duration are required; "noItem" drops the item, "noEntry" and "noSetting" drop the
// effect, and "null" drops all three. A field that makes no sense with the fault is an error.
void ParseAddEffect(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    if (const Json* fault = p.r.Field(json, "fault")) {
        step.effectFault = p.r.String(*fault, path + ".fault");
        if (step.effectFault != "noItem" && step.effectFault != "noEntry" &&
            step.effectFault != "noSetting" && step.effectFault != "null") {
            p.r.Expected(path + ".fault", "\"noItem\", \"noEntry\", \"noSetting\" or \"null\"", *fault);
        }
    }
    // An empty effectFault means that no fault was asked for, and makes both flags true. With
    // "noEntry" the item is still needed and the effect is not.
    const bool needsItem = step.effectFault != "noItem" && step.effectFault != "null";
    const bool needsEffect = step.effectFault.empty() || step.effectFault == "noItem";
    const auto unwanted = [&](const char* name, const char* why) {
        if (p.r.Field(json, name) != nullptr) {
            p.r.Fail(path + "." + name, std::string(why) + ": leave \"" + name + "\" out");
        }
    };
    // Runs before the single checks so that a null entry gets its own message whichever field was
    // given. Once past it, the optional reads further down find nothing for such an entry.
    if (step.effectFault == "null") {
        for (const char* name : {"item", "effect", "source", "duration", "elapsed", "magnitude", "flags"}) {
            unwanted(name, "a null entry has no effect");
        }
    }
    if (needsItem) {
        step.item = p.FormRef(p.r.Required(json, path, "item", "the item's form"), path + ".item", false);
    } else {
        unwanted("item", "the effect has no item");
    }
    if (needsEffect) {
        step.effect = p.FormRef(p.r.Required(json, path, "effect", "the effect setting's form"),
                                path + ".effect", true);
    } else if (step.effectFault != "null") {
        unwanted("effect", step.effectFault == "noEntry" ? "the effect has no EffectEntry"
                                                         : "the effect's entry has no EffectSetting");
    }
    if (const Json* source = p.r.Field(json, "source")) {
        step.source = p.FormRef(*source, path + ".source", false);
    }
    // An effect's numbers may be any float the game holds, NaN and
    // infinities included; finite ones keep their bounds.
    const auto effectNumber = [&](const char* name, bool required, double low) {
        const Json* field = p.r.Field(json, name);
        // A string goes to NumberOrSpecial and gets no lower bound from here; anything else, a
        // missing field included, goes to NumberField with its bound and a default of 0.
        if (field != nullptr && field->is_string()) {
            return p.r.NumberOrSpecial(*field, path + "." + name);
        }
        return p.NumberField(json, path, name, 0, required, low);
    };
    // Duration and elapsed may not be negative as plain numbers, while magnitude may go down to
    // -1e30. Only a null entry may leave the duration out.
    step.duration = effectNumber("duration", step.effectFault != "null", 0);
    step.elapsed = effectNumber("elapsed", false, 0);
    step.magnitude = effectNumber("magnitude", false, -1e30);
    if (const Json* flags = p.r.Field(json, "flags")) {
        // The upper bound is the largest 32-bit value, so the cast cannot lose bits.
        step.flags = static_cast<std::uint32_t>(
            p.r.Integer(*flags, path + ".flags", 0, std::numeric_limits<std::uint32_t>::max()));
    }
}

void ParseRemoveEffects(ScenarioParser& p, const Json& json, Step& step) {
    step.item =
        p.FormRef(p.r.Required(json, step.where, "item", "the item's form"), step.where + ".item", false);
}

void ParseAdvance(ScenarioParser& p, const Json& json, Step& step) {
    // Required and not below 0, so time cannot run backwards. Unlike the numbers of an effect, a
    // string is not treated specially here.
    step.seconds = p.NumberField(json, step.where, "seconds", 0, true, 0);
}

void ParseAddItem(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    step.item = p.FormRef(p.r.Required(json, path, "item", "the item's form"), path + ".item", std::nullopt);
    const Json* count = p.r.Field(json, "count");
    const Json* stacks = p.r.Field(json, "stacks");
    // The two tests are equal when both fields are given and when neither is, and both cases are
    // errors. Past this point exactly one pointer is set, which is why stacks can be used without
    // a test once count is ruled out.
    if ((count == nullptr) == (stacks == nullptr)) {
        p.r.Fail(path, "expected exactly one of \"count\" and \"stacks\"");
    }
    if (count != nullptr) {
        // A count is stored as a single stack, so "count": 5 gives the same step as "stacks": [5]
        // and the action has one form to deal with. A count starts at 1, but an entry of stacks
        // may be 0.
        step.stacks.push_back(static_cast<std::uint32_t>(p.r.Integer(*count, path + ".count", 1, 1000000)));
        return;
    }
    if (!stacks->is_array()) {
        p.r.Expected(path + ".stacks", "an array of stack counts", *stacks);
    }
    // Order is kept and an empty array is accepted, leaving the step with no stacks at all.
    for (std::size_t i = 0; i < stacks->size(); ++i) {
        step.stacks.push_back(static_cast<std::uint32_t>(
            p.r.Integer((*stacks)[i], FieldReader::Index(path + ".stacks", i), 0, 1000000)));
    }
}

void ParseCall(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    step.movie =
        p.r.String(p.r.Required(json, path, "movie", "the name of a movie made before"), path + ".movie");
    // Checked while parsing, so a call into a movie that no earlier step has named is reported
    // before the session plays anything.
    p.KnownMovie(step.movie, path + ".movie");
    step.function = p.r.String(p.r.Required(json, path, "function", "a function name"), path + ".function");
    if (const Json* args = p.r.Field(json, "args")) {
        if (!args->is_array()) {
            p.r.Expected(path + ".args", "an array of arguments", *args);
        }
        // The arguments keep their order, and each one's index goes into its path. Without "args"
        // the list stays empty, which is a call with no arguments.
        for (std::size_t i = 0; i < args->size(); ++i) {
            step.args.push_back(p.Arg((*args)[i], FieldReader::Index(path + ".args", i)));
        }
    }
}

void ParseEditIni(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    // Set before the optional field is looked at, so leaving "file" out means the user's file.
    step.file = "user";
    if (const Json* file = p.r.Field(json, "file")) {
        step.file = p.r.String(*file, path + ".file");
        if (step.file != "user" && step.file != "defaults") {
            p.r.Expected(path + ".file", "\"user\" or \"defaults\"", *file);
        }
    }
    step.key = p.r.String(p.r.Required(json, path, "key", "an INI key"), path + ".key");
    if (step.key.empty()) {
        p.r.Fail(path + ".key", "expected an INI key, found the empty string");
    }
    step.value = p.r.IniValue(p.r.Required(json, path, "value", "the new value"), path + ".value");
    // Reported last, once file, key and value have all been read.
    p.KeyWritten(step.file, step.key);
}

void ParseFault(ScenarioParser& p, const Json& json, Step& step) {
    // The step's own JSON is the description of the fault, so the whole object is passed on. The
    // list then holds just this one entry.
    step.faults.push_back(p.Fault(json, step.where, true));
}

void ParseAddGameSinks(ScenarioParser& p, const Json& json, Step& step) {
    step.names = Names(p, json, step.where);
}

// The names of game targets, and the menu made before this step whose array
// holds them.
void ParseShaderTargets(ScenarioParser& p, const Json& json, Step& step) {
    const std::string& path = step.where;
    step.names = Names(p, json, path);
    step.menu = p.r.String(p.r.Required(json, path, "menu", "a menu made before, such as \"HUDMenu\""),
                           path + ".menu");
    // The shader targets live in the menu's array, so the menu has to be made by a step before
    // this one; one made later in the scenario does not count.
    if (!p.HasMenu(step.menu)) {
        p.r.Fail(path + ".menu", "the game has not made the menu \"" + step.menu + "\" before this step");
    }
}

void ParseAddShaderTargets(ScenarioParser& p, const Json& json, Step& step) {
    // Names and menu are read and checked the same way as for removal; only the capacity is added.
    // Without it the member keeps its default.
    ParseShaderTargets(p, json, step);
    if (const Json* capacity = p.r.Field(json, "capacity")) {
        step.capacity = static_cast<std::uint32_t>(p.r.Integer(*capacity, step.where + ".capacity", 1, 1000));
    }
}

void ParseMakePlayer(ScenarioParser& p, const Json&, Step& step) {
    // Leaves the step itself unchanged: what counts is that the parser knows from here on that the
    // player has been made, and where.
    p.PlayerMade(step.where);
}

// For kinds without fields, so that the parse pointer in the table can be called for every kind
// without a test for null.
void ParseNothing(ScenarioParser&, const Json&, Step&) {}

}  // namespace sim::play::steps
