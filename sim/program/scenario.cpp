/*
 * Turns scenario text into a Scenario in two passes: the text becomes a JSON document, then a
 * parser walks that document and fills the result.
 */
#include "sim/program/scenario.h"

#include <utility>

#include "sim/program/field_reader.h"
#include "sim/program/scenario_json.h"
#include "sim/program/scenario_parser.h"

namespace sim::play {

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
    // MovieFor takes the empty name as a sign that the step must name its movie itself.
    return {};
}

Scenario ParseScenario(const std::string& text, const std::string& file) {
    // Checked before the JSON is read, so an oversized text costs no parsing.
    if (text.size() > kMaxScenarioBytes) {
        throw ScenarioError(file + ": expected a scenario of at most 64 MiB, found " +
                            std::to_string(text.size()) + " bytes");
    }
    ScenarioJson json = ReadScenarioJson(text, file);
    Scenario scenario;
    scenario.file = file;
    FieldReader reader(file, std::move(json.bigIntegers));
    ScenarioParser(reader, scenario).Top(json.root);
    return scenario;
}

}  // namespace sim::play
