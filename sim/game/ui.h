// The game's UI: its menus as the menu table holds them, the movie each
// shows, the menu open/close event source with the game's own sinks, the
// menus' shader-target arrays with the game's own targets, and the making
// of every movie, which the script extender hears of. The world owns it.
//
//   sim::GameUi& ui = world.ui();
//   ui.AddGameSinks(2);                                     // the game's own sinks
//   sim::Movie& hud = ui.CreateMovie("Interface/HUDMenu.swf");
//   ui.OpenMenu("HUDMenu");                                 // the event to every sink listed
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/game.h"
#include "sim/game/menus.h"

namespace sim {

class Movie;
class World;

// The game's side of one menu: its Menu record (in the menu table) and the
// movie it shows now.
struct GameMenu {
    std::string name;
    vantory::Menu* record = nullptr;
    Movie* movie = nullptr;
};

class GameUi {
public:
    explicit GameUi(World& world);
    GameUi(const GameUi&) = delete;
    GameUi& operator=(const GameUi&) = delete;

    Menus& menus() { return menus_; }

    // --- movies ---
    // The game makes a movie: the menus it belongs to learn of it, the mod's
    // stand-ins answer its loaders (onMovieMade), and the script extender
    // hears of it (onMovieAnnounced). "Interface/MainMenu.swf" comes with
    // MCM.
    Movie& CreateMovie(const std::string& url);
    // The same in two halves, to change the movie between them.
    Movie& MakeMovie(const std::string& url);
    void AnnounceMovie(Movie& movie);
    // Who hears of a movie made: set by whoever simulates them.
    std::function<void(Movie&)> onMovieMade;
    std::function<void(Movie&)> onMovieAnnounced;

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

private:
    World& world_;
    Menus menus_;
    bool mcmInstalled_ = true;
    std::deque<GameMenu> gameMenus_;
    std::deque<RecordingSink> gameSinks_;
};

}  // namespace sim
