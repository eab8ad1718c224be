// A game build the plugin has no table for, as the next update of the game
// would be: its version and runtime are the sim's own, and its globals and
// routines lie at offsets of its own (those of 1.11.221 moved by 64 KiB, as
// every update moves every address). Only the player's Address Library
// database, which the sim writes for it, tells the plugin where they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/builds.h"

namespace sim {

// The newest build with a table.
constexpr const vantory::BuildTable& LastBuild() {
    std::size_t i = 0;
    while (vantory::kBuildTables[i + 1].runtimeVersion != 0) {
        ++i;
    }
    return vantory::kBuildTables[i];
}

constexpr vantory::BuildTable MakeUnknownBuild() {
    const vantory::BuildTable& last = LastBuild();
    vantory::BuildTable build{0x010B3840,
                              // the version as the test suite's list of builds reads it:
                              "1.11.900",
                              {}};
    for (std::uint32_t i = 0; i < vantory::kHostEntryCount; ++i) {
        build.entries[i] = last.entries[i];
        if (build.entries[i].kind == vantory::EntryKind::kAddress) {
            build.entries[i].offset += 0x10000;
        }
    }
    return build;
}

inline constexpr vantory::BuildTable kUnknownBuild = MakeUnknownBuild();
constexpr bool HasNoTable(std::uint32_t runtime) {
    for (const vantory::BuildTable& table : vantory::kBuildTables) {
        if (table.runtimeVersion == runtime) {
            return false;
        }
    }
    return true;
}
static_assert(HasNoTable(kUnknownBuild.runtimeVersion),
              "the unknown build is one the plugin has no table for");

}  // namespace sim
