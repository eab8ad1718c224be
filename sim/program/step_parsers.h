// How each kind of step reads its fields: one function per entry of the
// table of step kinds. The fields are known to be the kind's own already.
#pragma once

#include "sim/program/scenario_parser.h"

namespace sim::play::steps {

void ParseCreateMovie(ScenarioParser& p, const Json& json, Step& step);
void ParseOpenMenu(ScenarioParser& p, const Json& json, Step& step);
void ParseCloseMenu(ScenarioParser& p, const Json& json, Step& step);
void ParseAddEffect(ScenarioParser& p, const Json& json, Step& step);
void ParseRemoveEffects(ScenarioParser& p, const Json& json, Step& step);
void ParseAdvance(ScenarioParser& p, const Json& json, Step& step);
void ParseAddItem(ScenarioParser& p, const Json& json, Step& step);
void ParseCall(ScenarioParser& p, const Json& json, Step& step);
void ParseEditIni(ScenarioParser& p, const Json& json, Step& step);
void ParseFault(ScenarioParser& p, const Json& json, Step& step);
void ParseAddGameSinks(ScenarioParser& p, const Json& json, Step& step);
void ParseAddShaderTargets(ScenarioParser& p, const Json& json, Step& step);
// Also removeShaderTargets: the names and the menu, nothing more.
void ParseShaderTargets(ScenarioParser& p, const Json& json, Step& step);
void ParseMakePlayer(ScenarioParser& p, const Json& json, Step& step);
void ParseNothing(ScenarioParser& p, const Json& json, Step& step);

}  // namespace sim::play::steps
