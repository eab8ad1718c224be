// Every global object of the plugin, defined in one translation unit: C++
// constructs globals in definition order only within one unit, and destroys
// them in reverse. The settings enrol in the registry as they are built, so
// the registry must come first; the log must outlive everything that logs.
#include "host/addresses.h"
#include "log/boundary.h"
#include "log/log.h"
#include "menus/handler_cache.h"
#include "menus/menu_sink.h"
#include "platform/platform.h"
#include "settings/catalogue.h"
#include "settings/hidden_effects.h"
#include "settings/setting.h"

namespace vantory {

void* const g_moduleBase = platform::MainModule();  // 1. the game module's base
Log g_log;                                          // 2. no file open yet
HiddenEffectList g_hiddenEffects;                   // 3. empty
MenuOpenCloseEventSink g_menuSink;                  // 4. no target yet
SettingsRegistry g_settingsRegistry;                // 5. empty
SettingsCatalogue g_settings;                       // 6. the 66 settings, in catalogue order
HandlerCache g_handlerCache;                        // 7. empty
HostAddresses g_hostAddresses;                      // 8. resolved by Query or Load, from a build's table
void (*g_atEachFunctionCall)() noexcept = nullptr;  // 9. set by Load

}  // namespace vantory
