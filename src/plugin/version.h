// The plugin's name and version, the one source for PluginInfo, the version
// data and the Windows version resource. The resource compiler reads this
// file too, so the numbers are macros; the numbers themselves come from the
// project's version in the build.
#pragma once

#if !defined(QV_VERSION_MAJOR) || !defined(QV_VERSION_MINOR) || !defined(QV_VERSION_PATCH)
#error "the build defines QV_VERSION_MAJOR, QV_VERSION_MINOR and QV_VERSION_PATCH"
#endif

#define QV_PLUGIN_NAME "QorVantory"
#define QV_PLUGIN_AUTHOR "The QorVantory developers"
#define QV_STRINGIFY2(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY2(x)
#define QV_VERSION_TEXT \
    QV_STRINGIFY(QV_VERSION_MAJOR) "." QV_STRINGIFY(QV_VERSION_MINOR) "." QV_STRINGIFY(QV_VERSION_PATCH)

#ifndef RC_INVOKED
#include <cstdint>

namespace vantory {

inline constexpr const char* kPluginName = QV_PLUGIN_NAME;
inline constexpr const char* kPluginAuthor = QV_PLUGIN_AUTHOR;
// Packed as the script extender packs its own versions: major << 24 |
// minor << 16 | build << 4.
inline constexpr std::uint32_t kPluginVersion = std::uint32_t{QV_VERSION_MAJOR} << 24 |
                                                std::uint32_t{QV_VERSION_MINOR} << 16 |
                                                std::uint32_t{QV_VERSION_PATCH} << 4;

}  // namespace vantory
#endif
