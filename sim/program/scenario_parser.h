// The state of reading one scenario, and what the readers of its parts
// share: the forms and movies named so far, the menus the game has made and
// the INI keys the scenario has put in each file. One pass over the file,
// each lookup by name or ID a table's, so a scenario of many forms and steps
// is read in time linear in them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/program/field_reader.h"
#include "sim/program/scenario.h"
#include "sim/program/scenario_json.h"

namespace sim::play {

class ScenarioParser {
public:
    ScenarioParser(FieldReader& reader, Scenario& scenario) : r(reader), s(scenario) {}

    // The whole document, and its "forms" and "steps" arrays.
    void Top(const Json& root);
    void Forms(const Json& forms, const std::string& path);
    void Steps(const Json& steps, const std::string& path);

    FieldReader& r;
    Scenario& s;

    // A form given by its ID or its name; `effect` tells which kind it must be.
    std::uint32_t FormRef(const Json& value, const std::string& path, std::optional<bool> effect) const;
    // An argument, or the result a step expects (arg_parser.cpp).
    ArgSpec Arg(const Json& value, const std::string& path) const;

    // The name of the movie a step makes (its "movie", or the URL's own),
    // which no movie made before may have.
    std::string MovieFor(const Json& step, const std::string& path, const std::string& url);
    // Refuses a name no movie made so far has.
    void KnownMovie(const std::string& name, const std::string& path) const;
    // The menu shows `movie` from this step on; a movie it showed before goes.
    void MenuMade(const std::string& menu, const std::string& movie);
    bool HasMenu(const std::string& menu) const { return menusMade_.count(menu) != 0; }
    // The menu has a movie that no close has destroyed.
    bool HasMovie(const std::string& menu) const;
    // A close at `path` destroys the menu's movie: its name is free again.
    void MenuClosed(const std::string& menu, const std::string& path);
    // A "makePlayer" step at `path`: the game makes its player once.
    void PlayerMade(const std::string& path);

    // A fault of a "fault" step (`inStep`) or of the "faults" of a step that
    // makes a movie (fault_parser.cpp).
    FaultSpec Fault(const Json& json, const std::string& path, bool inStep);
    void MovieFaults(const Json& json, const std::string& path, Step& step);

    // What a step expects (expect_parser.cpp).
    Expectation Expect(const Json& json, const std::string& path, const Step& step) const;
    // The same where no result can be expected (the load of the plugin).
    Expectation Expect(const Json& json, const std::string& path, bool hasResult) const;

    // A number field of a step: at least `low`, finite; `fallback` when the
    // field is left out and not `required`.
    double NumberField(const Json& json, const std::string& path, const char* name, double fallback,
                       bool required, double low) const;

    // The keys of the "Settings" section the scenario put in a file so far
    // ("user" or "defaults"), without case.
    void KeysWritten(const std::string& file, const std::string& text);
    void KeyWritten(const std::string& file, const std::string& key);
    bool HasKey(const std::string& file, const std::string& key) const;

private:
    void Form(const Json& form, const std::string& path);
    void StepAt(const Json& json, const std::string& path, bool last);

    // Each movie made, by the order of its making: a name is given again
    // once its movie is destroyed, so menus and their movies are kept apart
    // by the making, not the name.
    struct MadeMovie {
        std::string madeAt;  // the step that made it
        std::string goneAt;  // where it was destroyed; empty while it lives
    };
    std::vector<MadeMovie> made_;
    std::map<std::string, std::size_t> movies_;  // name -> the last movie made with it
    std::set<std::string> menusMade_;
    std::string playerMadeAt_;                                  // the "makePlayer" step, once given
    std::map<std::string, std::size_t> menuMovies_;             // menu -> the movie it shows
    std::unordered_map<std::uint32_t, std::size_t> formsById_;  // into s.forms
    std::unordered_map<std::string, std::size_t> formsByName_;  // the first form of each name
    std::map<std::string, std::set<std::string>> keysWritten_;  // file -> keys without case
};

}  // namespace sim::play
