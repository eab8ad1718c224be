// The game builds this plugin knows without help from the game: one table
// per runtime version, as the script extender reports it. Adding a build is
// adding its table here, above the closing entry; see docs/binding.md.
//
// Addresses are offsets from the base of the game's main module; operations
// on an object may name a slot of its virtual table instead. The tables are
// constant expressions, so that data made from them (the list of runtimes
// the plugin declares to the script extender) is fixed at compile time too.
#pragma once

#include "host/table.h"

namespace vantory {

// Ended by an entry with runtime version 0.
inline constexpr BuildTable kBuildTables[] = {
    // No build is bound yet.
    {0, nullptr, {}},
};

}  // namespace vantory
