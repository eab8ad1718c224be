#include "menus/register_scaleform_callback.h"

#include <cstring>

#include "host/addresses.h"
#include "host/operations.h"
#include "host/spin_lock.h"
#include "log/boundary.h"
#include "log/log.h"
#include "menus/game_array.h"
#include "menus/handler_cache.h"
#include "menus/loader.h"
#include "menus/menu_sink.h"
#include "scaleform/get_active_effects.h"
#include "scaleform/get_hidden_effects.h"
#include "scaleform/get_inventory_item_count.h"
#include "scaleform/get_settings.h"
#include "scaleform/save_hidden_effects.h"
#include "scaleform/settings_preset.h"
#include "scaleform/write_log.h"

namespace vantory {

namespace {

constexpr const char* kHudMovie = "Interface/HUDMenu.swf";
constexpr const char* kPipboyMovie = "Interface/PipboyMenu.swf";
constexpr const char* kMainMenuMovie = "Interface/MainMenu.swf";

bool RegisterMovie(MovieView* view, GFxValue* pluginObject);

// The same six, in this order, for the HUD and the Pip-Boy.
void RegisterEffectFunctions(GFxValue& pluginObject, Movie& movie) {
    RegisterHandler<Scaleform_WriteLog>(pluginObject, movie, "log");
    RegisterHandler<Scaleform_GetInventoryItemCount>(pluginObject, movie, "getInventoryItemCount");
    RegisterHandler<Scaleform_GetSettings>(pluginObject, movie, "getSettings");
    RegisterHandler<Scaleform_GetActiveEffects>(pluginObject, movie, "getVantory");
    RegisterHandler<Scaleform_GetHiddenEffects>(pluginObject, movie, "getHiddenEffects");
    RegisterHandler<Scaleform_SaveHiddenEffects>(pluginObject, movie, "saveHiddenEffects");
}

}  // namespace

namespace {

// Whether the last try to register the menu sink left it unlisted.
bool g_sinkUnlisted = false;

void TryToRegisterMenuSink() {
    MenuManager* manager = GetMenuManager();
    g_sinkUnlisted = manager == nullptr || !RegisterMenuSink(*manager);
}

}  // namespace

bool RegisterMenuSink(MenuManager& manager) {
    MenuOpenCloseEventSource& source = manager.menuOpenCloseSource;
    void* const sink = static_cast<BSTEventSink<MenuOpenCloseEvent>*>(&g_menuSink);

    SpinLockGuard guard(source.lock);
    // The game is walking the list: a movie made from inside a sink's
    // callback, on the dispatching thread, which the re-entrant lock lets
    // through. An edit now would move the array under the walk; the next
    // chance tries again.
    if (source.notifying != 0) {
        return false;
    }
    GameArray& sinks = source.sinks;
    if (sinks.items == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < sinks.count; ++i) {
        if (sinks.items[i] == sink) {
            return true;
        }
    }
    if (sinks.count + 1 > sinks.capacity && !Grow(sinks)) {
        return false;
    }
    // Ahead of every sink already listed: it hears each event first.
    std::memmove(&sinks.items[1], &sinks.items[0], std::size_t{sinks.count} * sizeof(void*));
    sinks.items[0] = sink;
    ++sinks.count;
    return true;
}

void CatchUpWithGame() noexcept {
    // The sink serves the HUD's shaded background alone: where that is off,
    // the game's lists are left as they are.
    if (!g_hostAddresses.shadedBackground()) {
        return;
    }
    Guarded("CatchUpWithGame", [] {
        if (g_sinkUnlisted) {
            TryToRegisterMenuSink();
        }
        g_menuSink.TakeDroppedTargetsOut();
    });
}

bool RegisterScaleformCallback(MovieView* view, GFxValue* pluginObject) noexcept {
    // It fills the handler cache, which has no lock.
    NoteCallingThread("RegisterScaleformCallback");
    bool result = false;  // also the answer when the work threw: as for a movie not ours
    Guarded("RegisterScaleformCallback", [&] { result = RegisterMovie(view, pluginObject); });
    return result;
}

namespace {

bool RegisterMovie(MovieView* view, GFxValue* pluginObject) {
    LogMessage("RegisterScaleformCallback");
    if (!g_hostAddresses.resolved()) {
        LogMessage("ERROR: the game's addresses are not known; nothing registered.");
        return false;
    }
    // Every movie looks at the list anew, whatever the last try found.
    g_sinkUnlisted = true;
    CatchUpWithGame();
    if (view == nullptr || view->movieRoot == nullptr || pluginObject == nullptr) {
        return false;
    }
    Movie& movie = *view->movieRoot;

    ScopedValue url;
    if (!host::GetVariable(movie, url.ptr(), "root.loaderInfo.url")) {
        return false;
    }
    const char* text = url.get().StringText();
    LogMessage("root.loaderInfo.url: %s", text != nullptr ? text : "NULL");
    if (text == nullptr || *text == '\0') {
        return false;
    }

    if (std::strcmp(text, kHudMovie) == 0) {
        RegisterEffectFunctions(*pluginObject, movie);
        return CreateLoader(movie, "QorVantoryHUD.swf", nullptr, true);
    }
    if (std::strcmp(text, kPipboyMovie) == 0) {
        RegisterEffectFunctions(*pluginObject, movie);
        // The Pip-Boy movie finds the helper under "root.helperLoader"; its
        // own movie is pointless without it.
        if (!CreateLoader(movie, "QorVantoryHLP.swf", "root.helperLoader", false)) {
            return false;
        }
        return CreateLoader(movie, "QorVantoryPBM.swf", nullptr, true);
    }
    if (std::strcmp(text, kMainMenuMovie) == 0) {
        RegisterHandler<Scaleform_SettingsPreset>(*pluginObject, movie, "settingsPreset");
        return true;
    }
    return false;
}

}  // namespace
}  // namespace vantory
