#include "menus/handler_cache.h"
#include "host/operations.h"

namespace vantory {

void AttachFunction(GFxValue& pluginObject, Movie& movie, const char* name, GFxFunctionHandler* handler) {
    ScopedValue function;
    host::CreateFunction(movie, function.ptr(), handler, nullptr);
    // A plugin object without an object interface cannot take members; the
    // result of the call is not needed either way.
    if (pluginObject.objectInterface != nullptr) {
        host::SetMember(pluginObject.objectInterface, pluginObject.payload.data, name, function.get(),
                        pluginObject.IsDisplayObject());
    }
}

}  // namespace vantory
