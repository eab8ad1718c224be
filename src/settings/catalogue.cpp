/*
 * Turns the Extended preset on and off by writing five offsets into the catalogue for as long as
 * one object lives, and logs the registry in index order with each setting's text as a snapshot
 * gives it.
 */
#include "settings/catalogue.h"

#include "log/log.h"

namespace vantory {

ExtendedPreset::ExtendedPreset(SettingsCatalogue& settings) : settings_(settings) {
    // clang-format off
    settings_.fWidgetsContainerMarginY.presetOffset   = -85.0f;   // 130.0
    settings_.iMaxVisibleWidgets.presetOffset         = +3;       // 7
    settings_.fMinimizedContainerMarginY.presetOffset = -85.0f;   // 130.0
    settings_.fConditionBoyScale.presetOffset         = -0.5f;    // 0.5
    settings_.fFlashlightOffsetY.presetOffset         = +50.0f;   // 50.0
    // clang-format on
}

ExtendedPreset::~ExtendedPreset() {
    // Zeros are written outright, not earlier values restored, so a setting given an offset in the
    // constructor needs its line here too.
    settings_.fWidgetsContainerMarginY.presetOffset = 0.0f;
    settings_.iMaxVisibleWidgets.presetOffset = 0;
    settings_.fMinimizedContainerMarginY.presetOffset = 0.0f;
    settings_.fConditionBoyScale.presetOffset = 0.0f;
    settings_.fFlashlightOffsetY.presetOffset = 0.0f;
}

void LogRegisteredSettings(const SettingsSnapshot& snapshot) {
    LogMessage("%d registered settings:", static_cast<int>(g_settingsRegistry.size()));
    for (std::size_t i = 0; i < g_settingsRegistry.size(); ++i) {
        const Setting& setting = *g_settingsRegistry[i];
        // Numbering starts at zero and pads to two digits: the first entry is setting[00].
        LogMessage("setting[%02d]: name = %s value = %s", static_cast<int>(i), setting.name.c_str(),
                   setting.ReadRawValue(snapshot).c_str());
    }
}

}  // namespace vantory
