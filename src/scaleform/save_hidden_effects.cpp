/*
 * Turns the movie's array of form IDs into the plugin's new hidden list. Handle gathers the IDs,
 * replaces g_hiddenEffects and then calls WriteHiddenEffectList, which is handed no list, so the
 * replacement has to come first. A call with the wrong arguments returns before either step and
 * leaves the list as it was.
 */
#include "scaleform/save_hidden_effects.h"

#include <cstdint>
#include <set>
#include <vector>

#include "log/log.h"
#include "scaleform/guarded_invoke.h"
#include "scaleform/values.h"
#include "settings/hidden_effects.h"

namespace vantory {

void Scaleform_SaveHiddenEffects::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_SaveHiddenEffects::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_SaveHiddenEffects::Handle(FunctionArgs* args) {
    if (args == nullptr || args->numArgs != 1 || args->args == nullptr ||
        args->args[0].kind() != GFxValue::kArray) {
        return;
    }
    GFxValue& ids = args->args[0];

    // The set sorts and drops repeats: 7, 3, 7 is saved as 3, 7. An empty array empties the list.
    std::set<std::uint32_t> saved;
    // The size is asked again per element, as the array is the movie's.
    for (std::uint32_t i = 0; i < GetArraySize(ids); ++i) {
        ScopedValue element;
        GetElement(ids, i, element.ptr());
        if (element.get().kind() == GFxValue::kUInt) {
            saved.insert(element.get().payload.uint32);
        } else {
            LogMessage("WARNING: invalid element type inside SaveHiddenEffects argument: %d",
                       static_cast<int>(element.get().kind()));
        }
    }

    g_hiddenEffects.Replace(std::vector<std::uint32_t>(saved.begin(), saved.end()));
    WriteHiddenEffectList();
}

}  // namespace vantory
