// The version data the newer loader reads from the library's file: made at
// compile time from the build tables, so the runtimes it declares are
// exactly those the plugin has a table for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/table.h"
#include "plugin/f4se.h"

namespace vantory {

// The runtimes of a table list ended by runtime version 0.
template <std::size_t N>
constexpr std::size_t CountBuildTables(const BuildTable (&tables)[N]) {
    std::size_t count = 0;
    while (count < N && tables[count].runtimeVersion != 0) {
        ++count;
    }
    return count;
}

// The address-library and layout bits of 1.11.137 alone, which 0.7.5 and
// later check: with them set, those loaders require the player's database
// and load the plugin on a build that has no table, where it binds through
// that database. 0.7.0 to 0.7.4 check the bits of 1.10.980 instead; without
// them the plugin is not version independent there, and those loaders take
// it through its list of runtimes with no database at all (0.7.0 would look
// for one where the Address Library never puts it). They never run a game
// newer than 1.11.137, which has a table, so the 1.10.980 bits would serve
// nothing. The list ends with a 0 unless it fills every slot.
template <std::size_t N>
constexpr F4SEPluginVersionData MakeVersionData(const BuildTable (&tables)[N], const char* name,
                                                const char* author, std::uint32_t version) {
    F4SEPluginVersionData data{};
    data.dataVersion = kVersionDataVersion;
    data.pluginVersion = version;
    for (std::size_t i = 0; name[i] != '\0' && i + 1 < sizeof data.name; ++i) {
        data.name[i] = name[i];
    }
    for (std::size_t i = 0; author[i] != '\0' && i + 1 < sizeof data.author; ++i) {
        data.author[i] = author[i];
    }
    const std::size_t count = CountBuildTables(tables);
    for (std::size_t i = 0; i < count && i < kMaxCompatibleVersions; ++i) {
        data.compatibleVersions[i] = tables[i].runtimeVersion;
    }
    data.addressIndependence = kIndependence_1_11_137;
    data.structureIndependence = kIndependence_1_11_137;
    data.seVersionRequired = 0;
    return data;
}

}  // namespace vantory

extern "C" {
QV_EXPORT extern const F4SEPluginVersionData F4SEPlugin_Version;
}
