// The script extender, as a player's game runs the plugin: the library
// loaded by its path by either loader (the older: Query, then Load; the
// newer: the version data read from the file, its checks, then Load alone),
// the interface records, and the movie callback for every movie the game's
// UI (sim/game/ui.h) makes. The menus, their events and the game's own sinks
// and shader targets are the UI's.
//
//   sim::World world;
//   sim::ScriptExtender f4se(world);
//   world.ui().AddGameSinks(2);  // the game's own sinks, listed before the plugin's
//   if (!f4se.LoadPlugin("build/default/src/QorVantory.so")) { ... f4se.error() ... }
//   sim::Movie& hud = world.ui().CreateMovie("Interface/HUDMenu.swf");  // stand-ins loaded
//   world.ui().OpenMenu("HUDMenu");
//   sim::Snapshot effects = f4se.standins().Call(hud, "getVantory", {sim::Int(48)});
//   f4se.UnloadPlugin();
//   world.ui().ReleaseGameStorage();  // then world.heap().liveBlocks() == 0
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/game.h"
#include "plugin/f4se.h"
#include "sim/game/address_database.h"
#include "sim/game/build_image.h"
#include "sim/game/ui.h"
#include "sim/mod/standins.h"
#include "sim/world.h"

namespace sim {

// The two ways the script extender loads a plugin.
enum class Loader {
    kQueryThenLoad,  // 0.6.x (game build 1.10.163): Query, then Load at once
    kVersionData,    // 0.7.x (1.10.980 and later): the version data, then Load alone
};

// Runtime versions as the script extender reports them, and its own
// versions (major << 24 | minor << 16 | beta << 4).
inline constexpr std::uint32_t kRuntime_1_10_163 = 0x010A0A30;
inline constexpr std::uint32_t kRuntime_1_11_221 = 0x010B0DD0;
inline constexpr std::uint32_t kExtender_0_6_23 = 0x00060170;
inline constexpr std::uint32_t kExtender_0_7_0 = 0x00070000;
inline constexpr std::uint32_t kExtender_0_7_1 = 0x00070010;
inline constexpr std::uint32_t kExtender_0_7_4 = 0x00070040;
inline constexpr std::uint32_t kExtender_0_7_5 = 0x00070050;
inline constexpr std::uint32_t kExtender_0_7_8 = 0x00070080;

struct ExtenderOptions {
    bool offerScaleform = true;  // interface 2
    bool offerPapyrus = true;    // interface 3
    Loader loader = Loader::kQueryThenLoad;
    // The game build the main program is laid out as, by its version
    // ("1.11.221"). Empty: that of the loader's last release, 1.10.163 with
    // 0.6.23, or 1.11.221 with 0.7.8.
    std::string build;
    // What makes the executable another than the build's own.
    LayoutChanges layout;
    // The player's Address Library database for the runtime reported, in the
    // game folder (the current directory).
    AddressDatabase addressLibrary = AddressDatabase::kInstalled;
    // None: the build's own.
    std::optional<std::uint32_t> runtimeVersion;
    // None: the newer loader's last release for the runtime reported (0.7.1
    // on 1.10.980, 0.7.3 on 1.10.984, 0.7.4 on 1.11.137, ... 0.7.8 on
    // 1.11.221 and on a runtime of none), or 0.6.23 for the older loader.
    std::optional<std::uint32_t> extenderVersion;
};

// The build the options lay out; throws std::invalid_argument for a version
// that no table has.
const vantory::BuildTable& BuildOf(const ExtenderOptions& options);
std::uint32_t RuntimeVersionOf(const ExtenderOptions& options);
std::uint32_t ExtenderVersionOf(const ExtenderOptions& options);
// Where the newer loader of this release looks for the player's Address
// Library database of the runtime under the game folder.
std::filesystem::path ExtenderDatabasePath(const std::filesystem::path& gameFolder, std::uint32_t extender,
                                           std::uint32_t runtimeVersion);

// One Register call the plugin made on the Scaleform interface.
struct ScaleformRegistration {
    std::string name;
    ScaleformCallback callback = nullptr;
};

class ScriptExtender {
public:
    explicit ScriptExtender(World& world, ExtenderOptions options = {});
    // Unloads the plugin if it is still loaded. The game's storage stays
    // for ReleaseGameStorage.
    ~ScriptExtender();
    ScriptExtender(const ScriptExtender&) = delete;
    ScriptExtender& operator=(const ScriptExtender&) = delete;

    World& world() { return world_; }
    ExtenderOptions& options() { return options_; }
    Standins& standins() { return standins_; }

    // --- the plugin ---
    // The main program is laid out as the options' build, and the script
    // extender loads the plugin. The older loader loads the library and calls Query, then Load when
    // Query said yes. The newer one reads the version data from the file
    // and checks it, then loads the library and calls Load alone; a Load
    // that answers false gets the library unloaded. Then the Papyrus callback
    // (once, with a made-up VM). False, with error(), when the library or an
    // entry point is missing, or the plugin was turned down or declined.
    bool LoadPlugin(const std::string& path);
    const std::string& error() const { return error_; }
    bool libraryLoaded() const { return library_ != nullptr; }
    // The newer loader read the file and turned the plugin down before
    // loading it (whatever its reason, "no version data" too).
    bool turnedDown() const { return turnedDown_; }
    bool queryCalled() const { return queryCalled_; }
    bool loadCalled() const { return loadCalled_; }
    // The lines the script extender wrote to its own log about the plugin
    // (the newer loader's: "plugin QorVantory.dll (...) <reason>").
    const std::vector<std::string>& extenderLog() const { return extenderLog_; }
    // Whether the error box came up after loading: the newer loader gathers
    // every plugin it disabled into one box that offers to quit the game.
    bool errorBox() const { return errorBox_; }
    // An export of the plugin library while it is loaded; null otherwise.
    void* PluginSymbol(const char* name) const;
    // The newer loader: what it read from the file.
    const std::optional<F4SEPluginVersionData>& versionData() const { return versionData_; }
    // Query and Load both answered true: the game calls the plugin from now on.
    bool running() const { return running_; }
    bool queryResult() const { return queryResult_; }
    bool loadResult() const { return loadResult_; }
    const PluginInfo& info() const { return info_; }
    std::string pluginName() const;
    const std::vector<std::uint32_t>& lookups() const { return lookups_; }
    const std::vector<ScaleformRegistration>& scaleformRegistrations() const { return scaleform_; }
    std::size_t papyrusRegistrations() const { return papyrus_.size(); }
    std::size_t papyrusCalls() const { return papyrusCalls_; }
    // Runs the plugin's static teardown. The plugin's sink is taken out of
    // the menu event list first (the game never unloads a plugin, so it
    // would dangle there), and nothing calls into the plugin afterwards.
    void UnloadPlugin();

    // --- movies ---
    // The movie callback: every one registered is called with the movie's
    // view and the plugin object, as the game's UI makes each movie.
    void AnnounceMovie(Movie& movie);
    // What the movie callbacks answered for the last movie announced.
    const std::vector<bool>& lastCallbackResults() const { return lastResults_; }
    bool lastCallbackResult() const { return !lastResults_.empty() && lastResults_.back(); }

    // --- internal ---
    void* QueryInterface(std::uint32_t id);
    bool RegisterScaleform(const char* name, ScaleformCallback callback);
    bool RegisterPapyrus(PapyrusCallback callback);

private:
    bool QueryThenLoad(const std::string& path);
    bool VersionDataThenLoad(const std::string& path);
    bool OpenLibrary(const std::string& path);
    // The newer loader's line for a plugin it disables; `box`: an error
    // that the box lists.
    void Reject(const std::string& reason, bool box);
    void CallPapyrusCallbacks();

    World& world_;
    ExtenderOptions options_;
    Standins standins_;
    void* library_ = nullptr;
    std::string path_;
    std::string error_;
    bool running_ = false;
    bool turnedDown_ = false;
    bool queryCalled_ = false;
    bool loadCalled_ = false;
    bool errorBox_ = false;
    std::vector<std::string> extenderLog_;
    std::optional<F4SEPluginVersionData> versionData_;
    bool queryResult_ = false;
    bool loadResult_ = false;
    PluginInfo info_{};
    std::vector<std::uint32_t> lookups_;
    std::vector<ScaleformRegistration> scaleform_;
    std::vector<PapyrusCallback> papyrus_;
    std::size_t papyrusCalls_ = 0;
    std::vector<bool> lastResults_;
    F4SEInterface interface_{};
    F4SEScaleformInterface scaleformInterface_{};
    F4SEPapyrusInterface papyrusInterface_{};
};

}  // namespace sim
