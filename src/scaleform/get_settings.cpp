/*
 * Answers a movie's call with one object that carries the current settings as members. Handle
 * creates the object directly in the call's result, takes one snapshot of the files, then walks
 * g_settingsRegistry and sets one member per setting, named by SettingsMemberName. If something
 * throws midway, the guard in Invoke releases the result, so the movie never sees a partly filled
 * object.
 */
#include "scaleform/get_settings.h"

#include <cstddef>

#include "log/log.h"
#include "scaleform/guarded_invoke.h"
#include "scaleform/values.h"
#include "settings/setting.h"

namespace vantory {

namespace {
constexpr const char* kSettingsClass = "qor.vantory.Settings";
}

std::string SettingsMemberName(const std::string& key) {
    if (key.empty()) {
        return {};
    }
    // A key of one character leaves an empty name here, which is why emptiness is tested again
    // before member[0] is read.
    std::string member = key.substr(1);
    if (!member.empty() && member[0] >= 'A' && member[0] <= 'Z') {
        member[0] = static_cast<char>(member[0] - 'A' + 'a');
    }
    return member;
}

void Scaleform_GetSettings::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_GetSettings::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_GetSettings::Handle(FunctionArgs* args) {
    if (args == nullptr || args->result == nullptr) {
        return;
    }
    Movie* movie = MovieOf(*args);
    if (movie == nullptr) {
        return;
    }
    GFxValue& result = *args->result;
    ReleaseValue(result);
    host::CreateObject(*movie, &result, kSettingsClass, nullptr, 0);
    if (!HasObjectInterface(result)) {
        return;  // the movie does not define the class: nothing to set members on
    }

    // Each file is read once for the whole object, and anew at every call,
    // so a change made in MCM shows at the next one.
    const SettingsSnapshot snapshot;
    for (std::size_t i = 0; i < g_settingsRegistry.size(); ++i) {
        const Setting& setting = *g_settingsRegistry[i];
        const std::string member = SettingsMemberName(setting.name);
        bool set = false;
        // The kind decides which class the setting is cast to; static_cast checks nothing at run
        // time, so each case must match what KindOf reports.
        switch (KindOf(setting)) {
            case SettingKind::Bool:
                set = SetMemberThrough(
                    result, member.c_str(),
                    GFxValue::Bool(static_cast<const BoolSetting&>(setting).GetValue(snapshot)));
                break;
            case SettingKind::Int:
                set = SetMemberThrough(
                    result, member.c_str(),
                    GFxValue::Int(static_cast<const IntSetting&>(setting).GetValue(snapshot)));
                break;
            case SettingKind::Float:
                set = SetMemberThrough(
                    result, member.c_str(),
                    GFxValue::Number(static_cast<const FloatSetting&>(setting).GetValue(snapshot)));
                break;
            case SettingKind::String: {
                const std::string text = setting.ReadRawValue(snapshot);  // alive until the member holds it
                set = SetMemberThrough(result, member.c_str(), GFxValue::String(text.c_str()));
                break;
            }
            // This continues the for loop, not the switch, so a kind with no member to set is
            // passed over without the error below.
            case SettingKind::Other:
                continue;
        }
        // A member that could not be set is logged and the walk goes on, so the others still reach
        // the movie.
        if (!set) {
            LogMessage("ERROR: failed to set Settings::%s property.", member.c_str());
        }
    }
}

}  // namespace vantory
