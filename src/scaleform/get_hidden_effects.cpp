#include "scaleform/get_hidden_effects.h"

#include "host/addresses.h"
#include "scaleform/guarded_invoke.h"
#include "scaleform/values.h"
#include "settings/hidden_effects.h"

namespace vantory {

namespace {
constexpr const char* kHiddenEffectClass = "qor.vantory.HiddenEffect";
}

void Scaleform_GetHiddenEffects::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_GetHiddenEffects::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_GetHiddenEffects::Handle(FunctionArgs* args) {
    if (args == nullptr || args->result == nullptr) {
        return;
    }
    Movie* movie = MovieOf(*args);
    if (movie == nullptr) {
        return;
    }
    GFxValue& result = *args->result;
    ReleaseValue(result);
    host::CreateArray(*movie, &result);

    // All at once: on a build served by its database, a form the hash does
    // not find costs a look at every form of the game, made once for all.
    for (const Form* form : LookupForms(g_hiddenEffects.ids())) {
        // An ID whose form is gone stays listed; it is only left out here.
        if (form == nullptr) {
            continue;
        }
        ScopedValue object;
        host::CreateObject(*movie, object.ptr(), kHiddenEffectClass, nullptr, 0);
        if (!HasObjectInterface(object.get())) {
            continue;  // the movie does not define the class
        }
        SetMemberThrough(object.get(), "itemName", GFxValue::String(GetDisplayName(*form)));
        SetMemberThrough(object.get(), "itemFormID", GFxValue::UInt(form->formID));
        PushBack(result, object.get());
    }
}

}  // namespace vantory
