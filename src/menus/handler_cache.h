// One handler instance per handler class for the whole process, shared by
// every movie that receives its function.
#pragma once

#include <functional>
#include <map>
#include <typeinfo>

#include "host/scaleform.h"

namespace vantory {

// Keyed by the address of the class's type record. Entries are only added;
// the cache holds each handler's one reference and never gives it up, so at
// process end only the map's own nodes are freed.
using HandlerCache = std::map<const std::type_info*, GFxFunctionHandler*, std::less<const std::type_info*>>;

// Without a lock, as every movie is made on the game's UI thread
// (NoteCallingThread, log/boundary.h).
extern HandlerCache g_handlerCache;

// Creates a function value for `handler` in `movie` and sets it as member
// `name` of the plugin object.
void AttachFunction(GFxValue& pluginObject, Movie& movie, const char* name, GFxFunctionHandler* handler);

// Gives the plugin object the function `name`, served by the one instance
// of T, which is created at its first use.
template <class T>
void RegisterHandler(GFxValue& pluginObject, Movie& movie, const char* name) {
    GFxFunctionHandler*& handler = g_handlerCache[&typeid(T)];
    if (handler == nullptr) {
        handler = new T();
    }
    AttachFunction(pluginObject, movie, name, handler);
}

}  // namespace vantory
