#include "menus/register_scaleform_callback.h"

#include "plugin/log.h"

namespace vantory {

bool RegisterScaleformCallback(MovieView* /*view*/, GFxValue* /*pluginObject*/) {
    LogMessage("RegisterScaleformCallback");
    return false;
}

}  // namespace vantory
