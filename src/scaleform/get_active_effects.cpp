#include "scaleform/get_active_effects.h"

#include <cstdint>
#include <limits>

#include "host/addresses.h"
#include "host/game.h"
#include "host/values.h"
#include "scaleform/guarded_invoke.h"
#include "scaleform/values.h"
#include "settings/hidden_effects.h"

namespace vantory {

namespace {

constexpr const char* kActiveEffectClass = "qor.vantory.ActiveEffect";
constexpr std::uint8_t kIngestibleFormType = 48;  // only consumed items are shown on the HUD
constexpr std::uint32_t kMaxArgs = 3;

bool IsNumeric(const GFxValue& value) {
    const std::uint32_t kind = value.kind();
    return kind == GFxValue::kInt || kind == GFxValue::kUInt || kind == GFxValue::kNumber;
}

bool ArgumentsValid(const FunctionArgs& args) {
    if (args.numArgs > kMaxArgs || (args.numArgs > 0 && args.args == nullptr)) {
        return false;
    }
    for (std::uint32_t i = 0; i < args.numArgs; ++i) {
        if (!IsNumeric(args.args[i])) {
            return false;
        }
    }
    return true;
}

struct Filter {
    std::uint32_t formType = 0;  // 0: any
    float minDuration = -1.0f;   // at or below 0: no bound
    float maxDuration = -1.0f;

    bool Passes(const ActiveEffect& effect) const {
        if (formType != 0 && effect.item->formType != formType) {
            return false;
        }
        // NaN compares false both ways, so a NaN bound or duration passes.
        if (minDuration > 0.0f && minDuration > effect.duration) {
            return false;
        }
        if (maxDuration > 0.0f && effect.duration > maxDuration) {
            return false;
        }
        return true;
    }
};

// Narrows a bound to single precision as IEEE round-to-nearest does. A cast
// of a value past the largest float is undefined, so that range is done
// here: from half a unit in the last place above it on, the result is
// infinity. A huge maximum is thus no upper limit, and a huge minimum lets
// nothing finite pass. NaN stays NaN.
float NarrowBound(double bound) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    constexpr double kOverflow = kLargest + 0x1p103;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (bound > kLargest) {
        return bound >= kOverflow ? kInfinity : std::numeric_limits<float>::max();
    }
    if (bound < -kLargest) {
        return bound <= -kOverflow ? -kInfinity : std::numeric_limits<float>::lowest();
    }
    return static_cast<float>(bound);
}

Filter ReadFilter(const FunctionArgs& args) {
    Filter filter;
    if (args.numArgs >= 1) {
        filter.formType = GetUInt(args.args[0]);
    }
    if (args.numArgs >= 2) {
        filter.minDuration = NarrowBound(GetNumber(args.args[1]));
    }
    if (args.numArgs >= 3) {
        filter.maxDuration = NarrowBound(GetNumber(args.args[2]));
    }
    return filter;
}

bool ShowOnHud(const Form& item) {
    return item.formType == kIngestibleFormType && !g_hiddenEffects.Contains(item.formID);
}

// The record tests: an entry that lacks any part the object is built from.
bool IsComplete(const ActiveEffect* effect) {
    return effect != nullptr && (effect->flags & ActiveEffect::kIgnored) == 0 && effect->item != nullptr &&
           effect->effectEntry != nullptr && effect->effectEntry->effectSetting != nullptr;
}

void AddEffect(Movie& movie, GFxValue& array, const ActiveEffect& effect) {
    ScopedValue object;
    host::CreateObject(movie, object.ptr(), kActiveEffectClass, nullptr, 0);
    if (!HasObjectInterface(object.get())) {
        return;  // the movie does not define the class
    }
    GFxValue& target = object.get();
    const EffectSetting& setting = *effect.effectEntry->effectSetting;
    const Form& item = *effect.item;
    const bool show = ShowOnHud(item);

    SetMemberThrough(target, "effectName", GFxValue::String(GetDisplayName(setting.form)));
    SetMemberThrough(target, "effectFormID", GFxValue::UInt(setting.form.formID));
    SetMemberThrough(target, "effectFlags", GFxValue::UInt(setting.effectFlags));
    SetMemberThrough(target, "itemName", GFxValue::String(GetDisplayName(item)));
    SetMemberThrough(target, "itemFormID", GFxValue::UInt(item.formID));
    SetMemberThrough(target, "itemFormType", GFxValue::UInt(item.formType));
    if (const Form* source = effect.sourceItem; source != nullptr) {
        SetMemberThrough(target, "sourceItemName", GFxValue::String(GetDisplayName(*source)));
        SetMemberThrough(target, "sourceItemFormID", GFxValue::UInt(source->formID));
        SetMemberThrough(target, "sourceItemFormType", GFxValue::UInt(source->formType));
    }
    SetMemberThrough(target, "duration", GFxValue::Number(effect.duration));
    SetMemberThrough(target, "magnitude", GFxValue::Number(effect.magnitude));
    SetMemberThrough(target, "elapsed", GFxValue::Number(effect.elapsed));
    SetMemberThrough(target, "showOnHUD", GFxValue::Bool(show));

    PushBack(array, target);
}

}  // namespace

void Scaleform_GetActiveEffects::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_GetActiveEffects::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_GetActiveEffects::Handle(FunctionArgs* args) {
    if (args == nullptr || args->result == nullptr) {
        return;
    }
    // The list is taken before the arguments are looked at. A missing
    // player or list reads as no effects.
    PlayerCharacter* player = GetPlayer();
    const ActiveEffectList* list = player != nullptr ? ListEffects(*player) : nullptr;

    GFxValue& result = *args->result;
    if (!ArgumentsValid(*args)) {
        SetBool(result, false);
        return;
    }
    const Filter filter = ReadFilter(*args);

    Movie* movie = MovieOf(*args);
    if (movie == nullptr) {
        return;
    }
    ReleaseValue(result);
    host::CreateArray(*movie, &result);
    if (list == nullptr) {
        return;
    }
    // The count is read again at each step: building an object may run
    // script that changes the list.
    for (std::uint32_t i = 0; i < list->count; ++i) {
        const ActiveEffect* effect = list->items[i];
        if (!IsComplete(effect) || !filter.Passes(*effect)) {
            continue;
        }
        AddEffect(*movie, result, *effect);
    }
}

}  // namespace vantory
