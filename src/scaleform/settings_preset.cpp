/*
 * Resets the mod's settings to one of two presets by calling MCM's own setters inside the movie.
 * Handle picks the preset from its Int argument and passes each registered setting to
 * WritePresetValue, which sends the setting's fallback through the setter for its kind. Only after
 * all values are sent does it refresh MCM, send the change event and show a message box, so these
 * follow the complete preset.
 */
#include "scaleform/settings_preset.h"

#include <cstddef>
#include <optional>
#include <string>

#include "log/log.h"
#include "scaleform/guarded_invoke.h"
#include "scaleform/values.h"
#include "settings/catalogue.h"
#include "settings/setting.h"

namespace vantory {

namespace {

constexpr const char* kModName = "QorVantory";

// One MCM setter call carrying the preset value of `setting`.
void WritePresetValue(Movie& movie, const Setting& setting) {
    // MCM is given the key and its section joined by a colon. The string is a local because the
    // calls below take only its c_str(), which must stay valid until they return.
    const std::string id = setting.name + ":" + kSettingsSection;
    switch (KindOf(setting)) {
        case SettingKind::Bool: {
            // MCM's bool setter wants a real Bool, which the format string cannot carry.
            const GFxValue values[3] = {
                GFxValue::String(kModName),
                GFxValue::String(id.c_str()),
                GFxValue::Bool(static_cast<const BoolSetting&>(setting).Fallback()),
            };
            host::Invoke(movie, "root.mcm.SetModSettingBool", nullptr, values, 3);
            break;
        }
        case SettingKind::Int:
            host::InvokeFormatted(movie, "root.mcm.SetModSettingInt", nullptr, "%s%s%d", kModName, id.c_str(),
                                  static_cast<const IntSetting&>(setting).Fallback());
            break;
        case SettingKind::Float:
            host::InvokeFormatted(movie, "root.mcm.SetModSettingFloat", nullptr, "%s%s%hf", kModName,
                                  id.c_str(),
                                  static_cast<double>(static_cast<const FloatSetting&>(setting).Fallback()));
            break;
        case SettingKind::String:
            host::InvokeFormatted(movie, "root.mcm.SetModSettingString", nullptr, "%s%s%s", kModName,
                                  id.c_str(),
                                  static_cast<const StringSetting&>(setting).defaultValue.c_str());
            break;
        // Nothing is sent for this kind, so a reset leaves such a setting as it is.
        case SettingKind::Other:
            break;
    }
}

}  // namespace

void Scaleform_SettingsPreset::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_SettingsPreset::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_SettingsPreset::Handle(FunctionArgs* args) {
    if (args == nullptr || args->numArgs != 1 || args->args == nullptr ||
        args->args[0].kind() != GFxValue::kInt) {
        LogMessage("SettingsPreset called with invalid arguments");
        return;
    }
    Movie* movie = MovieOf(*args);
    if (movie == nullptr) {
        return;
    }
    // 1 and above choose Extended; 0 and negative numbers choose Default.
    const bool extended = args->args[0].payload.int32 >= 1;

    {
        // The offsets hold only while the values are written.
        std::optional<ExtendedPreset> preset;
        if (extended) {
            // Must be in place before the loop, as WritePresetValue reads each fallback at the
            // moment it sends it. For Default the optional stays empty and the plain fallbacks go
            // out. Leaving the block destroys the preset, also when a write throws.
            preset.emplace(g_settings);
        }
        for (std::size_t i = 0; i < g_settingsRegistry.size(); ++i) {
            WritePresetValue(*movie, *g_settingsRegistry[i]);
        }
    }

    host::Invoke(*movie, "root.mcm_loader.content.RefreshMCM", nullptr, nullptr, 0);
    host::InvokeFormatted(*movie, "root.f4se.SendExternalEvent", nullptr, "%s%s%s",
                          "OnMCMSettingChange|QorVantory", kModName, "");
    const std::string message =
        std::string("Settings reset to ") + (extended ? "Extended" : "Default") + " preset.";
    host::InvokeFormatted(*movie, "root.mcm.CallGlobalFunction", nullptr, "%s%s%s", "Debug", "MessageBox",
                          message.c_str());
    LogMessage("%s", message.c_str());
}

}  // namespace vantory
