// What each kind of step does in the session: one function per entry of
// the table of step kinds.
#pragma once

#include "sim/program/session.h"

namespace sim::play::steps {

void PlayCreateMovie(Session& s, const Step& step);
void PlayOpenMenu(Session& s, const Step& step);
void PlayCloseMenu(Session& s, const Step& step);
void PlayAddEffect(Session& s, const Step& step);
void PlayRemoveEffects(Session& s, const Step& step);
void PlayAdvance(Session& s, const Step& step);
void PlayAddItem(Session& s, const Step& step);
void PlayCall(Session& s, const Step& step);
void PlayEditIni(Session& s, const Step& step);
void PlayFault(Session& s, const Step& step);
void PlayAddGameSinks(Session& s, const Step& step);
void PlayAddShaderTargets(Session& s, const Step& step);
void PlayRemoveShaderTargets(Session& s, const Step& step);
void PlayMakePlayer(Session& s, const Step& step);
void PlayColorUpdate(Session& s, const Step& step);
void PlayQuit(Session& s, const Step& step);

}  // namespace sim::play::steps
