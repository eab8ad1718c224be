// The simulated game host, stricter than the game: the Scaleform runtime
// with reference accounting, the game's data and locks, the game heap, MCM,
// and the main program laid out as a build of the game, through which the
// plugin finds them.
//
// A test makes a World (tests/support/sim_fixture.h does it per test), builds
// movies and game data in it, calls the plugin's functions as the game does
// (Movie::Call) and inspects the snapshots, calls and writes it recorded.
// World::Check() reports leaks and every fault.
//
//   sim::World world;
//   sim::Movie& hud = world.CreateMovie("Interface/HUDMenu.swf");
//   hud.DefineClass("qor.vantory.ActiveEffect");
//   sim::Value plugin = hud.pluginObject();
//   hud.Set(plugin, "getVantory", hud.NewFunction(&handler));
//   sim::Snapshot effects = hud.Call(plugin, "getVantory", {sim::Int(48)});
//   EXPECT_EQ(effects[0]["itemName"].text, "Stimpak");
//   EXPECT_EQ(world.Check(), "");
#pragma once

#include "sim/faults.h"
#include "sim/game/build_image.h"
#include "sim/game/records.h"
#include "sim/mod/mcm.h"
#include "sim/scaleform/runtime.h"
#include "sim/world.h"
