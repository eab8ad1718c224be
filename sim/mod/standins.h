// The mod's three movies as stand-ins. A game movie's flash.display.Loader
// asked to load "QorVantoryHUD.swf", "QorVantoryHLP.swf" or
// "QorVantoryPBM.swf" loads the stand-in at once: it defines the mod's
// classes in the application domain of the LoaderContext it was given, or,
// without one, in a child domain of its own that the game movie cannot see
// (so a load without the context shows as failed CreateObject calls). The
// HUD stand-in also gives the game movie "root.qorVantory.shadedContainerParent".
// Once loaded, a stand-in acts as the mod's movie: it calls the plugin's
// functions on the plugin object of its game movie.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/scaleform/runtime.h"

namespace sim {

class World;

inline constexpr const char* kHudSwf = "QorVantoryHUD.swf";
inline constexpr const char* kHelperSwf = "QorVantoryHLP.swf";
inline constexpr const char* kPipboySwf = "QorVantoryPBM.swf";
inline constexpr const char* kShadedContainerPath = "root.qorVantory.shadedContainerParent";

// The classes each stand-in defines.
const std::vector<std::string>& ModClasses();

// One load a game movie's loader asked for.
struct StandinLoad {
    Movie* game = nullptr;
    std::string url;            // as requested
    bool known = false;         // one of the mod's three movies
    bool sharedDomain = false;  // given the game movie's own application domain
    Value domain;               // where its classes went (Undefined when unknown)
};

class Standins {
public:
    explicit Standins(World& world) : world_(world) {}
    Standins(const Standins&) = delete;
    Standins& operator=(const Standins&) = delete;

    // Answers the loaders of this game movie from now on.
    void Attach(Movie& game);

    const std::deque<StandinLoad>& loads() const { return loads_; }
    std::vector<const StandinLoad*> LoadsIn(const Movie& game) const;
    bool Loaded(const Movie& game, const std::string& url) const;

    // Whether the plugin object of `game` has a function of that name.
    bool HasFunction(Movie& game, const std::string& function);
    // The names of the plugin object's members, in order.
    std::vector<std::string> Functions(Movie& game);
    // The mod's movie in `game` calls a function of the plugin object.
    // Throws std::runtime_error when the plugin is not running or has no
    // such function: the mod's movie would find nothing to call.
    Snapshot Call(Movie& game, const std::string& function, const std::vector<Value>& args = {});

    // The HUD stand-in loaded into `game` from now on gives no
    // "root.qorVantory.shadedContainerParent" (or gives it again).
    void OmitShadedContainer(const Movie& game, bool omit = true);
    // The HUD stand-in loaded into `game` from now on gives this value (of
    // any kind, made in `game`) as the shaded container instead of its
    // display object; none: its display object again.
    void GiveShadedContainer(const Movie& game, std::optional<Value> value);

    // Asked before every call; false stops the calls (the plugin unloaded).
    std::function<bool()> pluginRunning;

private:
    bool Load(Movie& game, const LoadRequest& request);
    World& world_;
    std::deque<StandinLoad> loads_;
    std::vector<const Movie*> withoutShadedContainer_;
    std::map<const Movie*, Value> shadedContainers_;
};

}  // namespace sim
