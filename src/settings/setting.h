// The setting family: every option of the mod is one object of static
// lifetime that enrols itself in the SettingsRegistry when it is constructed
// and leaves it when it is destroyed. Values are never cached: every read goes
// to the INI files again, so a change made in MCM shows at the next read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// costs one read of each file instead of one or two per setting: the values
// of every registered setting's key are found in one walk over each file,
// and any other key is looked up in an index of each file, made the first
// time one is asked for. A snapshot serves one thread at a time.
class SettingsSnapshot {
public:
    SettingsSnapshot();  // reads both files now
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

    // The raw text of `key`: the UserIni's value, or the DefaultIni's when
    // the UserIni yields nothing; at most kRawValueBuffer - 1 characters.
    std::string RawValue(const std::string& key) const;
    // The same without the cut, for values that may be longer (the hidden list).
    std::string WholeValue(const std::string& key) const;
    // RawValue without a copy: it lives as long as the snapshot.
    std::string_view RawView(const std::string& key) const;
    std::string_view RawView(const ini::IniName& key) const;
    // The setting's key, found by its number among the registry's names.
    std::string_view RawView(const Setting& setting) const;

private:
    struct Index;

    // The key's value as found: the UserIni's, else the DefaultIni's.
    // `number` is the key's among the registry's names, if it has one.
    std::optional<std::string_view> Find(const ini::IniName& key, std::uint32_t number) const {
        return number < names_ ? Registered(number) : Indexed(key);
    }
    // The same for a number below names_, and for any other key.
    std::optional<std::string_view> Registered(std::uint32_t number) const {
        // The UserIni's value, unless it yields nothing.
        const ini::FoundValue& user = found_[number];
        if (user.hasValue && !user.text().empty()) {
            return user.text();
        }
        const ini::FoundValue& defaults = found_[names_ + number];
        return defaults.hasValue ? std::optional<std::string_view>(defaults.text()) : std::nullopt;
    }
    std::optional<std::string_view> Indexed(const ini::IniName& key) const;
    static std::string_view Cut(std::optional<std::string_view> text) {
        return text ? text->substr(0, kRawValueBuffer - 1) : std::string_view();
    }

    std::string user_;
    std::string defaults_;
    // For the registered names known when the snapshot was made: the
    // UserIni's values, then the DefaultIni's.
    std::unique_ptr<ini::FoundValue[]> found_;
    std::size_t names_ = 0;
    mutable std::unique_ptr<Index> index_;
};

// The class a registry entry is read as, decided by its ValueType: bool, int,
// float and string in that order; anything else (the list) is skipped.
enum class SettingKind { Bool, Int, Float, String, Other };
SettingKind KindOf(const Setting& setting);

class Setting {
public:
    explicit Setting(const char* key);
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;
    virtual ~Setting();

    virtual const std::type_info& ValueType() const = 0;

    // The raw text stored for the key, possibly empty.
    std::string ReadRawValue(const SettingsSnapshot& snapshot) const {
        return std::string(snapshot.RawView(*this));
    }

    std::string name;

    // The key as the INI reader looks it up, hashed once at construction;
    // hashed anew should `name` have been given another text since.
    ini::IniName Key() const { return KeyIsCurrent() ? key_ : ini::IniName(name); }
    // The key's number among the registry's names, or NameSet::kAbsent
    // should `name` have been given another text since.
    std::uint32_t NameNumber() const { return KeyIsCurrent() ? number_ : ini::NameSet::kAbsent; }

private:
    friend class SettingsRegistry;
    friend SettingKind KindOf(const Setting& setting);

    bool KeyIsCurrent() const {
        return key_.text().data() == name.data() && key_.text().size() == name.size();
    }

    ini::IniName key_;
    std::uint32_t number_ = ini::NameSet::kAbsent;
    // KindOf's answer once it has been given: an object's ValueType never
    // changes. Any thread may be the first to ask.
    mutable std::atomic<int> kind_{-1};
};

// Inline: getSettings reads every setting through it.
inline std::string_view SettingsSnapshot::RawView(const Setting& setting) const {
    const std::uint32_t number = setting.NameNumber();
    return number < names_ ? Cut(Registered(number)) : RawView(setting.Key());
}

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
    T presetOffset{};  // set by settingsPreset on the game's UI thread, read there, without a lock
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

    void Add(Setting* setting);
    // Removes the first entry equal to `setting`, keeping the others' order.
    void Remove(const Setting* setting);

    // Every name a setting was registered under, in the order first seen.
    // Names are only ever added, so that a name's number never changes.
    const ini::NameSet& names() const { return names_; }

    std::size_t size() const { return entries_.size(); }
    Setting* operator[](std::size_t i) const { return entries_[i]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Setting*> entries_;
    ini::NameSet names_;
};

extern SettingsRegistry g_settingsRegistry;

}  // namespace vantory
