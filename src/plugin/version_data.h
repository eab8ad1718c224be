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

// Both address-library bits and both layout bits: every 0.7.x loader checks
// one of each (0.7.0 to 0.7.4 those of 1.10.980, 0.7.5 on those of
// 1.11.137), and with its own set it loads the plugin on a build that has
// no table, where the plugin binds through the player's Address Library
// database. The price is the loader's: it then requires the database on
// every build, those with a table too. The runtimes of the tables are listed
// all the same, for a loader that checks neither bit; the list ends with a
// 0 unless it fills every slot.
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
    data.addressIndependence = kIndependence_1_10_980 | kIndependence_1_11_137;
    data.structureIndependence = kIndependence_1_10_980 | kIndependence_1_11_137;
    data.seVersionRequired = 0;
    return data;
}

}  // namespace vantory

extern "C" {
QV_EXPORT extern const F4SEPluginVersionData F4SEPlugin_Version;
}
