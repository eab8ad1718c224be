/*
 * Answers a game movie's load requests in place of the mod's own movies, and calls the functions
 * of the plugin object in that movie. Attach routes the requests to Load, which records each one
 * and, for a known URL, defines the mod's classes in the chosen domain. The shaded container
 * settings are kept per movie and must be made before the HUD load that is to use them.
 */
#include "sim/mod/standins.h"

#include <algorithm>
#include <stdexcept>

#include "sim/scaleform/registry.h"

namespace sim {

const std::vector<std::string>& ModClasses() {
    static const std::vector<std::string> classes = {"qor.vantory.ActiveEffect", "qor.vantory.HiddenEffect",
                                                     "qor.vantory.Settings"};
    return classes;
}

// The handler holds this object's address, so it must outlive the movie's loads.
void Standins::Attach(Movie& game) {
    game.onLoad = [this](Movie& movie, const LoadRequest& request) { return Load(movie, request); };
}

bool Standins::Load(Movie& game, const LoadRequest& request) {
    StandinLoad& load = loads_.emplace_back();
    load.game = &game;
    load.url = request.url;
    load.known = request.url == kHudSwf || request.url == kHelperSwf || request.url == kPipboySwf;
    // A missing file fails later, asynchronously, in the game: the request
    // itself succeeds.
    if (!load.known) {
        return true;
    }
    const Value& given = request.applicationDomain;
    // The request's domain counts only if its entity is marked as a domain; anything else is
    // treated as no context.
    if (given.entity != nullptr && given.entity->isDomain) {
        load.domain = given;
    } else {
        // Without a context the loaded movie gets a domain of its own, a
        // child of the system's, which the game movie does not search.
        Entity* child = game.impl().NewEntity(GFxValue::kObject, "flash.system.ApplicationDomain",
                                              "the child domain of " + request.url);
        child->isDomain = true;
        load.domain.kind = GFxValue::kObject;
        load.domain.entity = child;
    }
    // Compares entities by identity: true only when the load uses the game movie's very own
    // domain.
    load.sharedDomain = load.domain.entity == game.applicationDomain().entity;
    for (const std::string& name : ModClasses()) {
        game.DefineClass(load.domain, name);
    }
    // Omission wins: a container set with GiveShadedContainer is not placed while the movie is on
    // this list.
    const bool omitted = std::find(withoutShadedContainer_.begin(), withoutShadedContainer_.end(), &game) !=
                         withoutShadedContainer_.end();
    if (request.url == kHudSwf && !omitted) {
        const auto given = shadedContainers_.find(&game);
        game.SetPath(kShadedContainerPath, given != shadedContainers_.end()
                                               ? given->second
                                               : game.NewDisplayObject("flash.display.Sprite"));
    }
    return true;
}

// Repeating a call changes nothing, since a movie is listed at most once and removed only if
// found.
void Standins::OmitShadedContainer(const Movie& game, bool omit) {
    const auto found = std::find(withoutShadedContainer_.begin(), withoutShadedContainer_.end(), &game);
    if (omit && found == withoutShadedContainer_.end()) {
        withoutShadedContainer_.push_back(&game);
    } else if (!omit && found != withoutShadedContainer_.end()) {
        withoutShadedContainer_.erase(found);
    }
}

// An empty value drops the movie's own choice, so that the next HUD load makes a plain Sprite
// again.
void Standins::GiveShadedContainer(const Movie& game, std::optional<Value> value) {
    if (value) {
        shadedContainers_[&game] = std::move(*value);
    } else {
        shadedContainers_.erase(&game);
    }
}

std::vector<const StandinLoad*> Standins::LoadsIn(const Movie& game) const {
    std::vector<const StandinLoad*> found;
    for (const StandinLoad& load : loads_) {
        if (load.game == &game) {
            found.push_back(&load);
        }
    }
    return found;
}

// Requests for unknown URLs are recorded too, but do not count here.
bool Standins::Loaded(const Movie& game, const std::string& url) const {
    for (const StandinLoad& load : loads_) {
        if (load.game == &game && load.url == url && load.known) {
            return true;
        }
    }
    return false;
}

// Looks at a fresh snapshot, and tests that the member exists before indexing it.
bool Standins::HasFunction(Movie& game, const std::string& function) {
    const Snapshot plugin = game.Snap(game.pluginObject());
    return plugin.Has(function) && plugin[function].IsFunction();
}

std::vector<std::string> Standins::Functions(Movie& game) {
    return game.Snap(game.pluginObject()).MemberNames();
}

Snapshot Standins::Call(Movie& game, const std::string& function, const std::vector<Value>& args) {
    // With no pluginRunning callback set, the plugin is taken to be running.
    if (pluginRunning && !pluginRunning()) {
        throw std::runtime_error("the plugin is not running: " + function + " cannot be called");
    }
    if (!HasFunction(game, function)) {
        throw std::runtime_error("the plugin object of " + game.url() + " has no function \"" + function +
                                 "\"");
    }
    // Comes after both checks, so a refused call throws before the world is touched.
    world_.MakePlayerBeforeCall();
    return game.Call(game.pluginObject(), function, args);
}

}  // namespace sim
