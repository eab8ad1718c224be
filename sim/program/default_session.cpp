// The session qorvantory-sim plays without a scenario file: a short evening
// of play that passes through every function of the plugin.
#include "sim/program/scenario.h"

namespace sim::play {

// Gives the text of a complete scenario, which --print-default prints as it is, so it has to stay
// valid JSON in the scenario format. The pointer is to a string literal: it lasts as long as the
// program and must not be freed. The steps depend on their order: the main menu's movie is made
// before a call names "main", HUDMenu is opened before the calls to "hud", and PipboyMenu before
// those to "pipboy". Item and effect names in the steps are those listed in "forms", so renaming a
// form means renaming its uses.
const char* DefaultSession() {
    // The "json" delimiter lets the text hold a parenthesis followed by a quote. The spelling of
    // numbers matters: in [48, 0.0, 600.0] the first is an Int and the others are Numbers. Against
    // a limit of 600 seconds, Nuka-Cola's 480 is below and Buffout's 3600 above. Advancing 12
    // seconds outlasts the Stimpak's 10 and leaves Jet 18 of its 30. The double brackets of
    // saveHiddenEffects are the argument list around one argument, an Array holding Jet's ID as a
    // UInt.
    return R"json({
  "title": "The default session: main menu, HUD, a few consumables, the Pip-Boy, quit",
  "ini": {
    "defaults": {
      "iTicksPerSecond": 10,
      "iMaxVisibleWidgets": 4,
      "bShowRemainingTime": 1,
      "sHiddenEffects": ""
    },
    "user": { "sHiddenEffects": "" }
  },
  "forms": [
    { "id": "0x00023736", "name": "Stimpak", "type": 48 },
    { "id": "0x00033364", "name": "Jet", "type": 48 },
    { "id": "0x00033353", "name": "Buffout", "type": 48 },
    { "id": "0x0004D5EF", "name": "Nuka-Cola", "type": 48 },
    { "id": "0x001F0001", "name": "Well Rested", "type": 22 },
    { "id": "0x000A0001", "name": "Restore Health", "effect": true, "flags": 1 },
    { "id": "0x000A0002", "name": "Slow Time", "effect": true, "flags": 2 },
    { "id": "0x000A0003", "name": "Fortify Strength", "effect": true, "flags": 4 },
    { "id": "0x000A0004", "name": "Restore Action Points", "effect": true },
    { "id": "0x000A0005", "name": "Experience Bonus", "effect": true }
  ],
  "steps": [
    { "do": "createMovie", "url": "Interface/MainMenu.swf",
      "note": "the main menu: the plugin gives it settingsPreset only" },
    { "do": "call", "movie": "main", "function": "settingsPreset", "args": [1],
      "note": "the player picks the Extended preset in MCM" },
    { "do": "openMenu", "menu": "HUDMenu",
      "note": "the game loads a save: the HUD is made and opens; the shader target appears" },
    { "do": "addEffect", "item": "Stimpak", "effect": "Restore Health", "duration": 10, "magnitude": 5 },
    { "do": "addEffect", "item": "Jet", "effect": "Slow Time", "duration": 30, "magnitude": 0.5 },
    { "do": "addEffect", "item": "Buffout", "effect": "Fortify Strength", "duration": 3600, "magnitude": 2 },
    { "do": "addEffect", "item": "Nuka-Cola", "effect": "Restore Action Points", "duration": 480, "magnitude": 3 },
    { "do": "addEffect", "item": "Well Rested", "effect": "Experience Bonus", "duration": 0, "magnitude": 10 },
    { "do": "call", "movie": "hud", "function": "getSettings",
      "note": "the mod's HUD movie reads its settings" },
    { "do": "call", "movie": "hud", "function": "getVantory", "args": [48, 0.0, 600.0],
      "note": "consumables that last at most ten minutes" },
    { "do": "advance", "seconds": 12, "note": "the Stimpak wears off" },
    { "do": "call", "movie": "hud", "function": "getVantory", "args": [48] },
    { "do": "call", "movie": "hud", "function": "saveHiddenEffects",
      "args": [[{ "form": "Jet" }]], "note": "the player hides Jet from the HUD" },
    { "do": "call", "movie": "hud", "function": "getVantory", "args": [48],
      "note": "Jet is no longer shown on the HUD" },
    { "do": "openMenu", "menu": "PipboyMenu",
      "note": "the Pip-Boy: the helper movie, then the mod's Pip-Boy movie" },
    { "do": "call", "movie": "pipboy", "function": "getHiddenEffects" },
    { "do": "addItem", "item": "Stimpak", "stacks": [3, 2] },
    { "do": "call", "movie": "pipboy", "function": "getInventoryItemCount", "args": [{ "form": "Stimpak" }] },
    { "do": "call", "movie": "pipboy", "function": "log", "args": ["hidden items page shown"] },
    { "do": "closeMenu", "menu": "PipboyMenu" },
    { "do": "closeMenu", "menu": "HUDMenu", "note": "the shader target goes with the HUD" },
    { "do": "quit", "note": "the game quits and unloads the plugin" }
  ]
}
)json";
}

}  // namespace sim::play
