// One simulated game: its movies, its data, its heap and MCM, and the
// faults recorded against the plugin. One world is current at a time; the
// game's globals (sim/game/build_image.h), which the plugin reads at the
// build's offsets, lead to it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/table.h"
#include "sim/faults.h"
#include "sim/game/menu_table.h"
#include "sim/game/records.h"
#include "sim/game/strings.h"
#include "sim/mod/mcm.h"
#include "sim/scaleform/runtime.h"

namespace sim {

class Menus;
class GameUi;

class World {
public:
    // Becomes the current world. Only one may exist at a time.
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();

    FaultLog& faults() { return faults_; }

    // --- Scaleform ---
    Movie& CreateMovie(std::string url);
    // "Interface/MainMenu.swf" with MCM installed.
    Movie& CreateMainMenu();
    Mcm& mcm() { return mcm_; }
    // Turns on a readable trace of every runtime operation.
    void SetTracing(bool on) { tracing_ = on; }
    bool tracing() const { return tracing_; }
    const std::vector<std::string>& trace() const { return trace_; }
    void Trace(std::string line);

    // --- game data ---
    Forms& forms() { return forms_; }
    // The player's record, made with the world; null after RemovePlayer.
    // g_player leads to it only once the game has made the player.
    Player* player() { return player_.get(); }
    // PlayerRef holds null from now on.
    void RemovePlayer();
    // PlayerRef holds a fresh player again.
    Player& ResetPlayer();

    // The game makes its singletons in WinMain, after the script extender
    // has loaded its plugins: until then g_ui and g_player hold null. The UI
    // object comes before the first movie (CreateMovie makes it), the player
    // before the mod's first call (MakePlayerBeforeCall, unless the scenario
    // makes it later). Each is made once; a player removed stays removed.
    void MakeUiObject();
    void MakePlayerObject();
    // What a call of the mod's movies does first: the player is made then,
    // unless `SetPlayerMadeLater` left it to a step of its own.
    void MakePlayerBeforeCall() {
        if (!playerMadeLater_) {
            MakePlayerObject();
        }
    }
    void SetPlayerMadeLater(bool later) { playerMadeLater_ = later; }
    // g_ui holds null while `on`, made or not (a fault of the game's).
    void HoldUiNull(bool on);
    GameHeap& heap() { return heap_; }
    vantory::MenuManager& menuManager() { return *menuManager_; }
    // The game's string pool and menu table.
    StringPool& strings() { return strings_; }
    MenuTableStore& menuTable() { return *menuTable_; }
    // The game's UI: its menus, their movies, the game's own sinks and
    // shader targets. Made at its first use; a test that builds menus of its
    // own (sim::Menus) does not use it.
    GameUi& ui();
    // The game's menus, once made (the UI, or a test, makes them).
    Menus* menus() const { return menus_; }
    void SetMenus(Menus* menus) { menus_ = menus; }
    // The name of a menu whose shader-target array lists `target`, or "".
    std::string MenuListing(const vantory::ShaderTarget* target) const;
    // Counts the read locks taken through the game's routines; false for an
    // unlock that nothing taken matches.
    bool NoteReadLock(const vantory::ReadWriteLock* lock, bool taken);
    // Records a fault for each lock read-locked through the game's routines
    // and still held at the end of a call into the plugin (`what`).
    void CheckLocksFree(const std::string& what);
    const std::deque<ShaderTargetRecord>& shaderTargets() const { return shaderTargets_; }
    ShaderTargetRecord* MakeShaderTarget(std::uint64_t entity);
    // The movie goes, and its display objects with it. The plugin's targets
    // made for them and not deleted are orphaned unless `pluginCouldDelete`
    // (it heard the menu close, its menu and movie in reach).
    void DestroyMovie(Movie& movie, bool pluginCouldDelete);
    std::size_t liveShaderTargets() const;

    // --- the colour-update source (g_colorUpdateDispatcher) ---
    // Null until the game makes its first shader target for a display
    // object, as the game makes the source at its first use.
    vantory::ColorUpdateSource* colorUpdateSource() { return colorSource_.get(); }
    // The game's CreateBaseShaderTarget lists each target's colour sink
    // (taken as it may: whether the game's does is not known), its deleting
    // destructor takes it out again; both under the source's lock.
    void ListForColorUpdates(ShaderTargetRecord& record);
    void UnlistForColorUpdates(ShaderTargetRecord& record);
    // The targets whose colour sinks the source lists, in list order.
    std::vector<ShaderTargetRecord*> ColorUpdateTargets();
    // The player changes the HUD's colour: the event goes to every colour
    // sink listed, through slot 1 of its table, as the game dispatches (the
    // source's lock held, its "notifying" flag raised). The number of
    // targets it reached. Faults: a target whose display object was
    // destroyed with its movie, and an edit of the list meanwhile.
    std::size_t SendColorUpdate();
    // Frees the source's storage (the end of a session, with the UI's).
    void ReleaseColorUpdateStorage();

    // --- accounting ---
    // References the plugin holds now, one line each with its origin.
    std::vector<std::string> HeldReferences() const;
    // Reports every reference still held as a leak, then the whole fault
    // log; empty when the plugin holds nothing and nothing went wrong.
    std::string Check();

    // --- internal, for the runtime's own code ---
    struct Registry;
    Registry& registry() { return *registry_; }
    int callDepth = 0;

private:
    FaultLog faults_;
    std::unique_ptr<Registry> registry_;
    std::deque<std::unique_ptr<Movie>> movies_;
    Mcm mcm_;
    Forms forms_;
    std::unique_ptr<Player> player_;
    bool uiMade_ = false;
    bool playerMade_ = false;
    bool playerMadeLater_ = false;
    bool uiHeldNull_ = false;
    GameHeap heap_;
    std::unique_ptr<vantory::MenuManager> menuManager_;
    StringPool strings_;
    std::unique_ptr<MenuTableStore> menuTable_;
    Menus* menus_ = nullptr;
    std::mutex readLocksMutex_;
    std::map<const vantory::ReadWriteLock*, int> readLocks_;
    std::deque<ShaderTargetRecord> shaderTargets_;
    std::unique_ptr<vantory::ColorUpdateSource> colorSource_;
    std::unique_ptr<GameUi> ui_;
    bool tracing_ = false;
    std::vector<std::string> trace_;
};

// Storage for `capacity` pointers on the world's game heap, the old entries
// moved over, as the game grows and shrinks its arrays; false, the array
// as it was, when the heap refuses.
bool GameResize(World& world, vantory::GameArray& array, std::uint32_t capacity);

}  // namespace sim
