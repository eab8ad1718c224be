// The settings files every settings benchmark reads, and the pass over the
// typed settings that getSettings makes: a full DefaultIni, and a UserIni as
// MCM writes it, holding about a third of the keys, the hidden list among
// them. Shared by the native benchmarks, the instruction count and the
// Windows timing harness, so that all of them time the same work.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "settings/hidden_effects.h"
#include "settings/setting.h"
#include "support/profile_reads.h"

namespace vantory::bench {

inline std::string FormatFloat(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// The value a file holds for a setting; `user` picks MCM's way of writing.
inline std::string ValueText(const Setting& setting, bool user) {
    switch (KindOf(setting)) {
        case SettingKind::Bool: {
            const auto& s = static_cast<const BoolSetting&>(setting);
            return (user ? !s.defaultValue : s.defaultValue) ? "1" : "0";
        }
        case SettingKind::Int: {
            const auto& s = static_cast<const IntSetting&>(setting);
            return std::to_string(user && s.defaultValue < s.maxValue ? s.defaultValue + 1 : s.defaultValue);
        }
        case SettingKind::Float: {
            const auto& s = static_cast<const FloatSetting&>(setting);
            return user ? FormatFloat("%f", s.defaultValue * 1.25f) : FormatFloat("%.1f", s.defaultValue);
        }
        case SettingKind::String:
            return user ? "Nothing active right now" : "No active effects";
        case SettingKind::Other: {
            std::mt19937 rng(66);
            std::vector<std::uint32_t> ids(user ? 24 : 0);
            for (auto& id : ids) {
                id = rng();
            }
            return FormatIdList(ids);
        }
    }
    return {};
}

struct IniTexts {
    std::string defaults = "; QorVantory: the shipped defaults\r\n[Settings]\r\n";
    std::string user = "[Settings]\r\n";
    std::size_t userKeys = 0;
};

inline IniTexts RealisticIniTexts() {
    IniTexts texts;
    std::size_t index = 0;
    for (const Setting* setting : g_settingsRegistry) {
        texts.defaults += setting->name + "=" + ValueText(*setting, false) + "\r\n";
        if (index++ % 3 == 0 || KindOf(*setting) == SettingKind::Other) {
            texts.user += setting->name + "=" + ValueText(*setting, true) + "\r\n";
            ++texts.userKeys;
        }
    }
    return texts;
}

// One typed value: through the snapshot, or key by key without one.
template <class T>
T TypedValue(const PrimitiveSetting<T, void>& setting, const SettingsSnapshot* snapshot) {
    return snapshot != nullptr ? setting.GetValue(*snapshot) : test::ValueKeyByKey(setting);
}

// Every typed value and string, read through `snapshot`, or key by key when
// there is none. Returns a checksum so nothing is optimised away.
inline double ReadAll(const SettingsSnapshot* snapshot = nullptr) {
    double sum = 0;
    for (const Setting* setting : g_settingsRegistry) {
        switch (KindOf(*setting)) {
            case SettingKind::Bool:
                sum += TypedValue(*static_cast<const BoolSetting*>(setting), snapshot);
                break;
            case SettingKind::Int:
                sum += TypedValue(*static_cast<const IntSetting*>(setting), snapshot);
                break;
            case SettingKind::Float:
                sum += TypedValue(*static_cast<const FloatSetting*>(setting), snapshot);
                break;
            case SettingKind::String:
                sum += static_cast<double>((snapshot != nullptr ? setting->ReadRawValue(*snapshot)
                                                                : test::RawValueKeyByKey(*setting))
                                               .size());
                break;
            case SettingKind::Other:
                break;
        }
    }
    return sum;
}

// A benchmark of readers that read nothing would measure nothing: the
// snapshot must see the UserIni's values and agree with the per-key reads.
inline bool ReadsBothFiles() {
    const SettingsSnapshot snapshot;
    std::size_t fromUser = 0;
    for (const Setting* setting : g_settingsRegistry) {
        const std::string raw = setting->ReadRawValue(snapshot);
        const std::string alone = test::RawValueKeyByKey(*setting);
        if (raw != alone) {
            std::fprintf(stderr, "%s: the snapshot reads \"%s\", the key alone \"%s\"\n",
                         setting->name.c_str(), raw.c_str(), alone.c_str());
            return false;
        }
        fromUser += raw == ValueText(*setting, true) && raw != ValueText(*setting, false);
    }
    if (fromUser == 0) {
        std::fprintf(stderr, "no value read comes from the UserIni\n");
        return false;
    }
    return ReadAll() == ReadAll(&snapshot);
}

}  // namespace vantory::bench
