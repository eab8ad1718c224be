// How the plugin finds the game, once, at its start (Query under the older
// script extender, Load under the newer): the build's own table where the
// plugin has one, checked against the player's Address Library database when
// one is installed; else the database, with the IDs of the game version's
// set. Every check that fails is one log line; the plugin stays off without
// calling anything of the game.
#pragma once

#include <cstdint>

namespace vantory {

// Fills g_hostAddresses for the runtime version the script extender
// reports; false when the plugin must stay off.
bool BindToGame(std::uint32_t runtimeVersion);

}  // namespace vantory
