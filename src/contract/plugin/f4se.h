// The script extender's records as it lays them out on 64-bit Windows. The
// simulated host builds the same records, so these layouts are checked here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantory {
struct GFxValue;
struct MovieView;
}  // namespace vantory

// Handed to F4SEPlugin_Query and F4SEPlugin_Load.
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

extern "C" {
#if defined(_WIN32)
#define QV_EXPORT __declspec(dllexport)
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif
QV_EXPORT bool F4SEPlugin_Query(const F4SEInterface* f4se, PluginInfo* info) noexcept;
QV_EXPORT bool F4SEPlugin_Load(const F4SEInterface* f4se) noexcept;
}
