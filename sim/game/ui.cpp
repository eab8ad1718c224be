/*
 * Plays the game's part in the life of menus: it makes movies, opens and closes menus around them,
 * and fills the sink list and shader-target arrays that the plugin also works on. A movie whose
 * URL names a menu is tied to that menu's record, which outlives the movie and is given the next
 * one. The arrays come from the game heap and grow through GameResize, while the sinks they point
 * to belong to gameSinks_. A menu must have been made before shader targets can be added to it.
 */
#include "sim/game/ui.h"

#include <algorithm>
#include <stdexcept>

#include "sim/world.h"

namespace sim {
namespace {

void FreeGameArray(World& world, vantory::GameArray& array) {
    if (array.items != nullptr) {
        world.heap().Free(array.items, world.faults());
    }
    // With all three fields cleared, a later add sees a null array and starts again from its
    // caller's capacity, and ForeignSinks finds nothing to walk.
    array.items = nullptr;
    array.capacity = 0;
    array.count = 0;
}

}  // namespace

GameUi::GameUi(World& world) : world_(world), menus_(world) {}

// ---------------------------------------------------------------- movies

std::string GameUi::MenuNameOf(const std::string& url) {
    static const std::string prefix = "Interface/";
    static const std::string suffix = ".swf";
    // The URL must be longer than prefix and suffix together (10 + 4 characters), so
    // "Interface/.swf" names no menu. "Interface/HUDMenu.swf" has 21 and gives the 7 characters
    // from position 10, "HUDMenu". An empty result tells MakeMovie to leave the menus alone.
    if (url.size() <= prefix.size() + suffix.size() || url.compare(0, prefix.size(), prefix) != 0 ||
        url.compare(url.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    return url.substr(prefix.size(), url.size() - prefix.size() - suffix.size());
}

Movie& GameUi::MakeMovie(const std::string& url) {
    Movie& movie =
        url == "Interface/MainMenu.swf" && mcmInstalled_ ? world_.CreateMainMenu() : world_.CreateMovie(url);
    // Runs before the movie is tied to a menu: here a menu made again still shows its old movie.
    if (onMovieMade) {
        onMovieMade(movie);
    }
    const std::string name = MenuNameOf(url);
    if (!name.empty()) {
        // A menu made again shows its new movie; its shader targets stay.
        // The movie it showed goes, out of the plugin's reach: no event
        // tells of it.
        GameMenu* menu = FindMenu(name);
        if (menu == nullptr) {
            menu = &gameMenus_.emplace_back();
            menu->name = name;
            menu->record = menus_.AddMenu(name, &movie);
        } else if (menu->movie != nullptr) {
            world_.DestroyMovie(*menu->movie, false);
        }
        // These two change together, because CloseMenu compares them to decide whether the movie
        // can still be reached.
        menu->movie = &movie;
        menu->record->movieView = movie.view();
    }
    return movie;
}

void GameUi::AnnounceMovie(Movie& movie) {
    if (onMovieAnnounced) {
        onMovieAnnounced(movie);
    }
}

Movie& GameUi::CreateMovie(const std::string& url) {
    Movie& movie = MakeMovie(url);
    AnnounceMovie(movie);
    return movie;
}

// ---------------------------------------------------------------- menus

GameMenu* GameUi::FindMenu(const std::string& name) {
    for (GameMenu& menu : gameMenus_) {
        if (menu.name == name) {
            return &menu;
        }
    }
    return nullptr;
}

void GameUi::OpenMenu(const std::string& name) {
    const GameMenu* menu = FindMenu(name);
    // A closed menu keeps its entry but has no movie, so it gets a new one here; a menu that still
    // has its movie only gets the event.
    if (menu == nullptr || menu->movie == nullptr) {
        CreateMovie("Interface/" + name + ".swf");
    }
    SendMenuEvent(name, true);
}

void GameUi::CloseMenu(const std::string& name) {
    // The other overload takes the event's string separately, so the event can carry a different
    // one from the name that finds the menu.
    CloseMenu(name, menus_.Name(name));
}

void GameUi::CloseMenu(const std::string& name, vantory::BSFixedString eventName) {
    GameMenu* menu = FindMenu(name);
    // Whether the plugin can reach the menu and its movie through the table
    // as the event comes: then what it made for that movie is its to delete.
    const vantory::MenuTableEntry* entry = world_.menuTable().Find(menus_.Name(name));
    // Worked out before Send, since whatever handles the event may change the table or the record.
    // A missing entry, another menu under the name or a replaced movieView each makes it false.
    const bool reachable = menu != nullptr && menu->movie != nullptr && entry != nullptr &&
                           entry->menu == menu->record && menu->record->movieView == menu->movie->view();
    menus_.Send(eventName, false);
    if (menu != nullptr && menu->movie != nullptr) {
        // After the event, as the game does: the menu's movie and its
        // display objects go.
        world_.DestroyMovie(*menu->movie, reachable);
        // The menu's record and its shader targets stay; only the movie is forgotten, which makes
        // the next OpenMenu create another.
        menu->movie = nullptr;
        menu->record->movieView = nullptr;
    }
}

// ---------------------------------------------------------------- sinks and arrays

std::vector<RecordingSink*> GameUi::AddGameSinks(std::size_t count, std::uint32_t capacity) {
    vantory::MenuOpenCloseEventSource& source = world_.menuManager().menuOpenCloseSource;
    AcquireGameLock(source.lock);
    vantory::GameArray& list = source.sinks;
    const auto needed = static_cast<std::uint32_t>(list.count + count);
    if (list.items == nullptr || needed > list.capacity) {
        // A null list starts at the caller's capacity and an existing one grows by ten, unless
        // more is needed. With capacity 4, adding 3 sinks allocates 4 places; 3 more need 6, so
        // the list grows to 14.
        const std::uint32_t grown = list.items == nullptr ? capacity : list.capacity + 10;
        if (!GameResize(world_, list, std::max(needed, grown))) {
            // The lock is released by hand on this path too, or the next thread to want the sink
            // list would wait forever. No sink has been added yet.
            ReleaseGameLock(source.lock);
            throw std::runtime_error("the game heap refused the sink list");
        }
    }
    std::vector<RecordingSink*> added;
    for (std::size_t i = 0; i < count; ++i) {
        // The list holds only the address, so a sink must stay where it is in gameSinks_ for as
        // long as it is listed.
        RecordingSink* sink = &gameSinks_.emplace_back();
        list.items[list.count++] = sink;
        added.push_back(sink);
    }
    ReleaseGameLock(source.lock);
    return added;
}

std::vector<RecordingSink*> GameUi::AddGameSinks(const std::vector<std::string>& names,
                                                 std::uint32_t capacity) {
    std::vector<RecordingSink*> added = AddGameSinks(names.size(), capacity);
    for (std::size_t i = 0; i < added.size(); ++i) {
        added[i]->name = names[i];
    }
    return added;
}

// An empty answer means either a sink that is not the game's or one added without a name;
// IsGameSink tells the two apart. Only addresses are compared, so the pointer is never followed.
std::string GameUi::GameSinkName(const void* sink) const {
    for (const RecordingSink& own : gameSinks_) {
        if (&own == sink) {
            return own.name;
        }
    }
    return {};
}

bool GameUi::IsGameSink(const void* sink) const {
    return std::any_of(gameSinks_.begin(), gameSinks_.end(),
                       [sink](const RecordingSink& own) { return &own == sink; });
}

std::vector<void*> GameUi::ForeignSinks() {
    std::vector<void*> foreign;
    const vantory::GameArray& list = sinks();
    for (std::uint32_t i = 0; list.items != nullptr && i < list.count; ++i) {
        // Foreign means not found in gameSinks_. The result keeps the list's order, and a sink
        // listed twice appears twice.
        if (!IsGameSink(list.items[i])) {
            foreign.push_back(list.items[i]);
        }
    }
    return foreign;
}

std::vector<vantory::ShaderTarget*> GameUi::AddGameShaderTargets(const std::string& name, std::size_t count,
                                                                 std::uint32_t capacity) {
    GameMenu* menu = FindMenu(name);
    if (menu == nullptr) {
        throw std::invalid_argument("no menu \"" + name + "\" has been made");
    }
    vantory::GameArray& array = menu->record->shaderTargets;
    const auto needed = static_cast<std::uint32_t>(array.count + count);
    if (array.items == nullptr || needed > array.capacity) {
        if (!GameResize(world_, array,
                        std::max(needed, array.items == nullptr ? capacity : array.capacity + 10))) {
            throw std::runtime_error("the game heap refused a shader-target array");
        }
    }
    std::vector<vantory::ShaderTarget*> added;
    for (std::size_t i = 0; i < count; ++i) {
        // Display object 0 marks the target as the game's own, which RemoveGameShaderTargets
        // checks before it takes one out.
        vantory::ShaderTarget* target = &world_.MakeShaderTarget(0)->target;
        array.items[array.count++] = target;
        added.push_back(target);
    }
    return added;
}

std::vector<vantory::ShaderTarget*> GameUi::AddGameShaderTargets(const std::string& name,
                                                                 const std::vector<std::string>& names,
                                                                 std::uint32_t capacity) {
    std::vector<vantory::ShaderTarget*> added = AddGameShaderTargets(name, names.size(), capacity);
    for (std::size_t i = 0; i < added.size(); ++i) {
        // The record holds its target first: the one address serves both.
        reinterpret_cast<ShaderTargetRecord*>(added[i])->name = names[i];
    }
    return added;
}

void GameUi::RemoveGameShaderTargets(const std::string& name, const std::vector<std::string>& names) {
    GameMenu* menu = FindMenu(name);
    if (menu == nullptr) {
        throw std::invalid_argument("no menu \"" + name + "\" has been made");
    }
    vantory::GameArray& array = menu->record->shaderTargets;
    // Only the world's own records are looked into: the array may hold
    // whatever the plugin put there.
    const auto isGameTarget = [this](const void* item, const std::string& wanted) {
        for (const ShaderTargetRecord& record : world_.shaderTargets()) {
            if (&record.target == item) {
                return record.displayObjectEntity == 0 && record.name == wanted;
            }
        }
        return false;
    };
    // Each name takes out the first match, so a name given twice removes two targets. If a name is
    // not found, those before it are already gone when the exception is thrown.
    for (const std::string& wanted : names) {
        std::uint32_t at = 0;
        while (at < array.count && !isGameTarget(array.items[at], wanted)) {
            ++at;
        }
        if (at == array.count) {
            throw std::invalid_argument(name + "'s shader targets list no target of the game's named \"" +
                                        wanted + "\"");
        }
        // Closes the gap and keeps the order: removing index 1 from A, B, C, D leaves A, C, D with
        // a count of 3. Capacity is unchanged, and the target's record stays in the world.
        std::copy(array.items + at + 1, array.items + array.count, array.items + at);
        --array.count;
    }
}

void GameUi::ReleaseGameStorage() {
    vantory::MenuOpenCloseEventSource& source = world_.menuManager().menuOpenCloseSource;
    AcquireGameLock(source.lock);
    // Only the array of pointers is freed; the sinks remain in gameSinks_, so IsGameSink and
    // GameSinkName still know them.
    FreeGameArray(world_, source.sinks);
    ReleaseGameLock(source.lock);
    for (GameMenu& menu : gameMenus_) {
        FreeGameArray(world_, menu.record->shaderTargets);
    }
    world_.ReleaseColorUpdateStorage();
}

}  // namespace sim
