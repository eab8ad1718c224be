// The seam of the test programs that link the plugin's code with the
// simulated game in one process: the program is laid out as a game build,
// and the plugin's table for that build is taken at the module base, as
// Query or Load takes it in the game (the same table, the same check of the
// type information). The shipped library has no such entry: there only the
// script extender's runtime version chooses the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/addresses.h"
#include "host/builds.h"
#include "sim/game/build_image.h"

namespace vantory::test {

// The build the test programs play unless a test lays out another.
inline constexpr std::string_view kTestBuild = "1.11.221";

// False when the build is unknown or the plugin would not take its table.
inline bool BindPluginToSim(std::string_view version = kTestBuild) {
    const BuildTable* build = sim::FindBuildNamed(version);
    if (build == nullptr) {
        return false;
    }
    sim::LayOutBuild(*build);
    return TypeInformationMatches(*build, g_moduleBase) &&
           g_hostAddresses.ResolveFromBuilds(build->runtimeVersion, g_moduleBase, kBuildTables);
}

// An entry of a made-up table for code or data of the test program itself:
// its offset from the module base, whichever side of it it lies on.
inline BuildEntry EntryAt(const void* address) {
    return Offset(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(g_moduleBase));
}

}  // namespace vantory::test
