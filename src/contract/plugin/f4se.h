// The script extender's records as it lays them out on 64-bit Windows. The
// simulated host builds the same records, so these layouts are checked here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantory {
struct GFxValue;
struct MovieView;
}  // namespace vantory

// Handed to F4SEPlugin_Query and F4SEPlugin_Load. The runtime version is
// packed as major << 24 | minor << 16 | build << 4 | store (0 Steam).
struct F4SEInterface {
    std::uint32_t f4seVersion;                  // 00
    std::uint32_t runtimeVersion;               // 04
    std::uint32_t editorVersion;                // 08
    std::uint32_t isEditor;                     // 0C
    void* (*QueryInterface)(std::uint32_t id);  // 10: null when it cannot be supplied
};
static_assert(offsetof(F4SEInterface, QueryInterface) == 0x10);

// Filled by F4SEPlugin_Query.
struct PluginInfo {
    std::uint32_t infoVersion;  // 00
    const char* name;           // 08
    std::uint32_t version;      // 10
};
static_assert(offsetof(PluginInfo, name) == 0x08);
static_assert(offsetof(PluginInfo, version) == 0x10);
static_assert(sizeof(PluginInfo) == 0x18);

enum : std::uint32_t {
    kInterface_Scaleform = 2,
    kInterface_Papyrus = 3,
};

using ScaleformCallback = bool (*)(vantory::MovieView* view, vantory::GFxValue* pluginObject);

struct F4SEScaleformInterface {
    std::uint32_t interfaceVersion;                                  // 00
    bool (*Register)(const char* name, ScaleformCallback callback);  // 08
};
static_assert(offsetof(F4SEScaleformInterface, Register) == 0x08);

using PapyrusCallback = bool (*)(void* virtualMachine);

struct F4SEPapyrusInterface {
    std::uint32_t interfaceVersion;              // 00
    bool (*Register)(PapyrusCallback callback);  // 08
};
static_assert(offsetof(F4SEPapyrusInterface, Register) == 0x08);

// The record the newer loader (0.7.x) reads from the file of the library,
// exported as F4SEPlugin_Version, without running any of its code; the
// older loader (0.6.x) never looks at it. Field names are the script
// extender's (F4SEPluginVersionData).
struct F4SEPluginVersionData {
    std::uint32_t dataVersion;             // 000: kVersionDataVersion; 0 is rejected
    std::uint32_t pluginVersion;           // 004
    char name[256];                        // 008: must not be empty
    char author[256];                      // 108
    std::uint32_t addressIndependence;     // 208: bits, see below
    std::uint32_t structureIndependence;   // 20C
    std::uint32_t compatibleVersions[16];  // 210: runtime versions, ended by 0 or the last slot
    std::uint32_t seVersionRequired;       // 250: packed script extender version; 0 = any
    std::uint32_t reservedNonBreaking;     // 254
    std::uint32_t reservedBreaking;        // 258: non-zero cancels every independence bit
    std::uint8_t reserved[512];            // 25C
};
static_assert(offsetof(F4SEPluginVersionData, dataVersion) == 0x000);
static_assert(offsetof(F4SEPluginVersionData, pluginVersion) == 0x004);
static_assert(offsetof(F4SEPluginVersionData, name) == 0x008);
static_assert(offsetof(F4SEPluginVersionData, author) == 0x108);
static_assert(offsetof(F4SEPluginVersionData, addressIndependence) == 0x208);
static_assert(offsetof(F4SEPluginVersionData, structureIndependence) == 0x20C);
static_assert(offsetof(F4SEPluginVersionData, compatibleVersions) == 0x210);
static_assert(offsetof(F4SEPluginVersionData, seVersionRequired) == 0x250);
static_assert(offsetof(F4SEPluginVersionData, reservedNonBreaking) == 0x254);
static_assert(offsetof(F4SEPluginVersionData, reservedBreaking) == 0x258);
static_assert(offsetof(F4SEPluginVersionData, reserved) == 0x25C);
static_assert(sizeof(F4SEPluginVersionData) == 0x45C);

inline constexpr std::uint32_t kVersionDataVersion = 1;
inline constexpr std::size_t kMaxCompatibleVersions = 16;
inline constexpr const char* kVersionDataSymbol = "F4SEPlugin_Version";

// Independence bits, the same in both fields: no hard-coded addresses (by
// signature scanning) or no game structures; the 1.10.980+ Address Library
// or structure layout; the 1.11.137+ ones (0.7.5 and later).
enum : std::uint32_t {
    kIndependenceScanOrNoStructures = 1u << 0,
    kIndependence_1_10_980 = 1u << 1,
    kIndependence_1_11_137 = 1u << 2,
};

extern "C" {
#if defined(_WIN32)
#define QV_EXPORT __declspec(dllexport)
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif
QV_EXPORT bool F4SEPlugin_Query(const F4SEInterface* f4se, PluginInfo* info) noexcept;
QV_EXPORT bool F4SEPlugin_Load(const F4SEInterface* f4se) noexcept;
}
