// The movie callback handed to the script extender at load.
#pragma once

#include "host/game.h"
#include "host/scaleform.h"

namespace vantory {

// Called by the script extender for every Scaleform movie the game creates,
// with the movie and the plugin's own object in it. Registers the menu sink
// (once), recognises the movie by its URL, attaches the functions and loads
// the mod's movies into the HUD and Pip-Boy movies. False when the movie is
// none of ours, a load could not be requested or the work failed.
bool RegisterScaleformCallback(MovieView* view, GFxValue* pluginObject) noexcept;

// Puts the menu sink first in the game's menu open/close sink list unless it
// is listed already; true when it is listed then. Silent when the list has
// no storage or cannot grow, or while the game walks it.
bool RegisterMenuSink(MenuManager& manager);

// What the plugin had to leave undone because the game was busy or short:
// registering its menu sink, taking a target it let go of out of the
// colour-update source. Tried again at every movie and at every call of one
// of the plugin's functions, silently, and never while the game dispatches
// through the list concerned.
void CatchUpWithGame() noexcept;

}  // namespace vantory
