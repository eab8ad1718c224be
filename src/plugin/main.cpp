// The two entry points. They only wire things up; each step calls into the
// folder that owns it.
#include "host/binding.h"
#include "log/boundary.h"
#include "log/log.h"
#include "menus/register_scaleform_callback.h"
#include "plugin/f4se.h"
#include "plugin/version.h"
#include "settings/catalogue.h"
#include "settings/hidden_effects.h"

namespace vantory {
namespace {

// Set by TakeHost, used by Load.
const F4SEScaleformInterface* g_scaleform = nullptr;
const F4SEPapyrusInterface* g_papyrus = nullptr;
// The older loader calls Query and then Load; the newer one reads the
// version data instead and calls Load alone, which must then start first.
bool g_queried = false;

// Nothing in it can throw, so it needs no catch-all.
bool RegisterPapyrusFunctions(void* /*virtualMachine*/) noexcept {
    return true;
}

}  // namespace
}  // namespace vantory

using namespace vantory;

namespace {

bool RunQuery(const F4SEInterface* f4se, PluginInfo* info);
bool RunLoad(const F4SEInterface* f4se);
bool OpenLog(const char* entryPoint);
bool TakeHost(const F4SEInterface* f4se);

}  // namespace

// The script extender is not built for exceptions: work that throws makes
// either entry point answer false, as a plugin that cannot run.
bool F4SEPlugin_Query(const F4SEInterface* f4se, PluginInfo* info) noexcept {
    bool canRun = false;
    Guarded("F4SEPlugin_Query", [&] { canRun = RunQuery(f4se, info); });
    return canRun;
}

bool F4SEPlugin_Load(const F4SEInterface* f4se) noexcept {
    bool loaded = false;
    Guarded("F4SEPlugin_Load", [&] { loaded = RunLoad(f4se); });
    return loaded;
}

namespace {

bool RunQuery(const F4SEInterface* f4se, PluginInfo* info) {
    g_queried = true;
    if (!OpenLog("F4SEPlugin_Query")) {
        return false;
    }
    if (info != nullptr) {
        info->infoVersion = 1;
        info->name = kPluginName;
        info->version = kPluginVersion;
    }
    return TakeHost(f4se);
}

// Opens the log and names the entry point that starts the plugin.
bool OpenLog(const char* entryPoint) {
    if (!g_log.OpenInDocuments(kPluginName)) {
        return false;
    }
    LogMessage("%s", entryPoint);
    return true;
}

// Both interfaces and the game's addresses: without any of them the plugin
// cannot run at all.
bool TakeHost(const F4SEInterface* f4se) {
    const bool canLookUp = f4se != nullptr && f4se->QueryInterface != nullptr;
    g_scaleform = canLookUp
                      ? static_cast<const F4SEScaleformInterface*>(f4se->QueryInterface(kInterface_Scaleform))
                      : nullptr;
    g_papyrus = canLookUp ? static_cast<const F4SEPapyrusInterface*>(f4se->QueryInterface(kInterface_Papyrus))
                          : nullptr;
    if (g_scaleform == nullptr || g_papyrus == nullptr) {
        LogMessage("ERROR: failed to retrieve all required F4SE interfaces.");
        return false;
    }

    // Without the game's addresses the plugin could only pretend to run;
    // with another executable's it would call into the wrong code.
    return BindToGame(f4se->runtimeVersion);
}

bool RunLoad(const F4SEInterface* f4se) {
    if (!g_queried) {
        // The newer loader shows an error box that offers to quit the game
        // when Load answers false: only a start that truly failed does.
        if (!OpenLog("F4SEPlugin_Load") || !TakeHost(f4se)) {
            return false;
        }
    } else {
        LogMessage("F4SEPlugin_Load");
    }

    // After Query the older loader calls Load only when Query answered true;
    // one that calls it regardless must not crash the game.
    if (g_papyrus != nullptr && g_papyrus->Register != nullptr) {
        g_papyrus->Register(RegisterPapyrusFunctions);
    }
    if (g_scaleform != nullptr && g_scaleform->Register != nullptr) {
        g_scaleform->Register(kPluginName, RegisterScaleformCallback);
    }
    g_atEachFunctionCall = CatchUpWithGame;

    // Each INI file is read once for all that Load needs of it.
    const SettingsSnapshot snapshot;
    LogRegisteredSettings(snapshot);
    g_hiddenEffects.Replace(ReadHiddenEffectList(snapshot));
    return true;
}

}  // namespace
