// The script extender and the game's menu side, as a player's game runs the
// plugin: the library loaded by its path by either loader (the older: Query,
// then Load; the newer: the version data read from the file, its checks,
// then Load alone), the interface records, the movie callback for every movie the game creates, and the
// menu open/close events delivered to every sink of the menu manager's list,
// in list order, through slot 1 of each sink's table.
//
//   sim::World world;
//   sim::ScriptExtender f4se(world);
//   f4se.AddGameSinks(2);  // the game's own sinks, listed before the plugin's
//   if (!f4se.LoadPlugin("build/default/src/QorVantory.so")) { ... f4se.error() ... }
//   sim::Movie& hud = f4se.CreateMovie("Interface/HUDMenu.swf");  // stand-ins loaded
//   f4se.OpenMenu("HUDMenu");
//   sim::Snapshot effects = f4se.standins().Call(hud, "getVantory", {sim::Int(48)});
//   f4se.UnloadPlugin();
//   f4se.ReleaseGameStorage();  // then world.heap().liveBlocks() == 0
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/game.h"
#include "plugin/f4se.h"
#include "sim/game/address_database.h"
#include "sim/game/build_image.h"
#include "sim/game/menus.h"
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
    // None: that of the loader's last release.
    std::optional<std::uint32_t> extenderVersion;
};

// The build the options lay out; throws std::invalid_argument for a version
// that no table has.
const vantory::BuildTable& BuildOf(const ExtenderOptions& options);
std::uint32_t RuntimeVersionOf(const ExtenderOptions& options);
std::uint32_t ExtenderVersionOf(const ExtenderOptions& options);

// One Register call the plugin made on the Scaleform interface.
struct ScaleformRegistration {
    std::string name;
    ScaleformCallback callback = nullptr;
};

// The game's side of one menu: its Menu record (in the menu table) and the
// movie it shows now.
struct GameMenu {
    std::string name;
    vantory::Menu* record = nullptr;
    Movie* movie = nullptr;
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
    Menus& menus() { return menus_; }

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
    // The game makes a movie: the menus it belongs to learn of it, the mod's
    // stand-ins answer its loaders, and every registered movie callback is
    // called with its view and the plugin object. "Interface/MainMenu.swf"
    // comes with MCM.
    Movie& CreateMovie(const std::string& url);
    // The same in two halves, to change the movie between them.
    Movie& MakeMovie(const std::string& url);
    void AnnounceMovie(Movie& movie);
    // What the movie callbacks answered for the last movie announced.
    const std::vector<bool>& lastCallbackResults() const { return lastResults_; }
    bool lastCallbackResult() const { return !lastResults_.empty() && lastResults_.back(); }

    // --- the game's menus ---
    // The menu of this name, listed in the menu table once the game has
    // made its movie; null before.
    GameMenu* FindMenu(const std::string& name);
    // The game's menu name for a movie URL ("Interface/HUDMenu.swf" is
    // "HUDMenu"); empty when the movie is no menu.
    static std::string MenuNameOf(const std::string& url);
    // Sends the event to every sink listed, in list order. The menu's movie
    // is made first (as the game does) when it has none: not made yet, or
    // gone with an earlier close. A close destroys the menu's movie and its
    // display objects after the event (the menu itself stays in the table);
    // `eventName`: the handle the event carries, when not the interned one.
    void OpenMenu(const std::string& name);
    void CloseMenu(const std::string& name);
    void CloseMenu(const std::string& name, vantory::BSFixedString eventName);
    // The event alone, for any name.
    void SendMenuEvent(const std::string& name, bool opening) { menus_.Send(name, opening); }

    // --- the menu event sink list ---
    vantory::GameArray& sinks() { return menus_.sinks(); }
    // Lists `count` sinks of the game's own after those listed, with storage
    // for `capacity` entries (at least count) when there is none yet.
    std::vector<RecordingSink*> AddGameSinks(std::size_t count, std::uint32_t capacity = 10);
    // The same, one sink per name.
    std::vector<RecordingSink*> AddGameSinks(const std::vector<std::string>& names,
                                             std::uint32_t capacity = 10);
    bool IsGameSink(const void* sink) const;
    // The name of a game sink; empty for any other.
    std::string GameSinkName(const void* sink) const;
    // The listed sinks that are not the game's own (the plugin's).
    std::vector<void*> ForeignSinks();

    // Shader targets of the game's own appended to a menu's array (the menu
    // must exist), with storage for `capacity` entries when there is none yet.
    std::vector<vantory::ShaderTarget*> AddGameShaderTargets(const std::string& menu, std::size_t count,
                                                             std::uint32_t capacity = 10);
    // The same, one target per name.
    std::vector<vantory::ShaderTarget*> AddGameShaderTargets(const std::string& menu,
                                                             const std::vector<std::string>& names,
                                                             std::uint32_t capacity = 10);

    // Takes the game's own targets of these names out of the menu's array,
    // the others closing up behind them; its storage stays as it is. Throws
    // std::invalid_argument for a name the array does not list.
    void RemoveGameShaderTargets(const std::string& menu, const std::vector<std::string>& names);

    // Whether the main menu's movie comes with MCM (it does unless told).
    void SetMcmInstalled(bool installed) { mcmInstalled_ = installed; }

    // Frees the game's own storage (the sink list's and every menu's shader
    // array). After it the heap of a well-behaved plugin holds no block.
    void ReleaseGameStorage();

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
    Menus menus_;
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
    bool mcmInstalled_ = true;
    std::deque<GameMenu> gameMenus_;
    std::deque<RecordingSink> gameSinks_;
    F4SEInterface interface_{};
    F4SEScaleformInterface scaleformInterface_{};
    F4SEPapyrusInterface papyrusInterface_{};
};

}  // namespace sim
