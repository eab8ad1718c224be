#include "menus/handler_cache.h"

namespace vantory {

void AttachFunction(GFxValue& pluginObject, Movie& movie, const char* name, GFxFunctionHandler* handler) {
    ScopedValue function;
    movie.CreateFunction(function.ptr(), handler, nullptr);
    // A plugin object without an object interface cannot take members; the
    // result of the call is not needed either way.
    if (pluginObject.objectInterface != nullptr) {
        pluginObject.objectInterface->SetMember(pluginObject.payload.data, name, function.get(),
                                                pluginObject.IsDisplayObject());
    }
}

}  // namespace vantory
