#include "menus/handler_cache.h"

#include "host/operations.h"
#include "scaleform/values.h"

namespace vantory {

void AttachFunction(GFxValue& pluginObject, Movie& movie, const char* name, GFxFunctionHandler* handler) {
    ScopedValue function;
    host::CreateFunction(movie, function.ptr(), handler, nullptr);
    // A plugin object without an object interface takes no member; the
    // result of the call is not needed either way.
    SetMember(pluginObject, name, function.get());
}

}  // namespace vantory
