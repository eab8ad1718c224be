// The setting family: every option of the mod is one object of static
// lifetime that enrols itself in the SettingsRegistry when it is constructed
// and leaves it when it is destroyed. Values are never cached: every read goes
// to the INI files again, so a change made in MCM shows at the next read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "settings/ini.h"

namespace vantory {

// The INI files that MCM keeps for the mod; the UserIni is read first.
inline constexpr const char* kUserIni = ".\\Data\\MCM\\Settings\\QorVantory.ini";
inline constexpr const char* kDefaultIni = ".\\Data\\MCM\\Config\\QorVantory\\settings.ini";
inline constexpr const char* kSettingsSection = "Settings";
// GetPrivateProfileStringA's buffer: at most 4095 characters of a value.
inline constexpr std::size_t kRawValueBuffer = 4096;

class Setting;

// Both INI files, each read once. Reading many settings through one snapshot
// costs one read of each file instead of one or two per setting.
class SettingsSnapshot {
public:
    SettingsSnapshot();  // reads both files now
    SettingsSnapshot(ini::IniFile user, ini::IniFile defaults);

    // The raw text of `key`: the UserIni's value, or the DefaultIni's when
    // the UserIni yields nothing; at most kRawValueBuffer - 1 characters.
    std::string RawValue(const std::string& key) const;
    // The same without the cut, for values that may be longer (the hidden list).
    std::string WholeValue(const std::string& key) const;
    // RawValue without a copy: it lives as long as the snapshot.
    std::string_view RawView(const std::string& key) const;
    std::string_view RawView(const ini::IniName& key) const;

private:
    // The key's value as found: the UserIni's, else the DefaultIni's.
    std::optional<std::string_view> Find(const ini::IniName& key) const;

    ini::IniFile user_;
    ini::IniFile defaults_;
    ini::IniFile::Section userSection_;
    ini::IniFile::Section defaultsSection_;
};

class Setting {
public:
    explicit Setting(const char* key);
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;
    virtual ~Setting();

    virtual const std::type_info& ValueType() const = 0;

    // The raw text stored for the key, possibly empty.
    std::string ReadRawValue(const SettingsSnapshot& snapshot) const {
        return std::string(snapshot.RawView(Key()));
    }

    std::string name;

protected:
    // The key as the INI reader looks it up, hashed once at construction;
    // hashed anew should `name` have been given another text since.
    ini::IniName Key() const {
        return key_.text().data() == name.data() && key_.text().size() == name.size() ? key_
                                                                                      : ini::IniName(name);
    }

private:
    ini::IniName key_;
};

// An int, float or bool setting: parsed, clamped to its limits, or its
// fallback (default plus preset offset) when nothing usable is stored.
template <class T, class = void>
class PrimitiveSetting final : public Setting {
public:
    PrimitiveSetting(const char* key, T minValue, T maxValue, T defaultValue)
        : Setting(key), minValue(minValue), maxValue(maxValue), defaultValue(defaultValue) {}

    const std::type_info& ValueType() const override { return typeid(T); }

    T GetValue(const SettingsSnapshot& snapshot) const;
    // The typed value of a raw text, as GetValue reads it.
    T ValueOf(std::string_view raw) const noexcept;
    // defaultValue + presetOffset in the setting's own type, unclamped.
    T Fallback() const noexcept;

    T minValue;
    T maxValue;
    T defaultValue;
    T presetOffset{};
};

class StringSetting final : public Setting {
public:
    StringSetting(const char* key, std::string defaultValue)
        : Setting(key), defaultValue(std::move(defaultValue)) {}
    const std::type_info& ValueType() const override { return typeid(std::string); }

    std::string defaultValue;
};

// The list setting: its elements are 32-bit form IDs whatever the width of
// unsigned long, as they are in the game.
template <class T>
class ListSetting final : public Setting {
public:
    using Element = std::uint32_t;
    ListSetting(const char* key, Element minValue, Element maxValue)
        : Setting(key), minValue(minValue), maxValue(maxValue) {}
    const std::type_info& ValueType() const override { return typeid(std::vector<T>); }

    Element minValue;
    Element maxValue;
};

using IntSetting = PrimitiveSetting<int, void>;
using FloatSetting = PrimitiveSetting<float, void>;
using BoolSetting = PrimitiveSetting<bool, void>;
using HiddenListSetting = ListSetting<unsigned long>;

extern template class PrimitiveSetting<int, void>;
extern template class PrimitiveSetting<float, void>;
extern template class PrimitiveSetting<bool, void>;

// Every live setting, in construction order. It owns none of them.
class SettingsRegistry {
public:
    SettingsRegistry() = default;
    SettingsRegistry(const SettingsRegistry&) = delete;
    SettingsRegistry& operator=(const SettingsRegistry&) = delete;

    void Add(Setting* setting) { entries_.push_back(setting); }
    // Removes the first entry equal to `setting`, keeping the others' order.
    void Remove(const Setting* setting);

    std::size_t size() const { return entries_.size(); }
    Setting* operator[](std::size_t i) const { return entries_[i]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Setting*> entries_;
};

extern SettingsRegistry g_settingsRegistry;

// The class a registry entry is read as, decided by its ValueType: bool, int,
// float and string in that order; anything else (the list) is skipped.
enum class SettingKind { Bool, Int, Float, String, Other };
SettingKind KindOf(const Setting& setting);

}  // namespace vantory
