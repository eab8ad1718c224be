#include "settings/setting.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <type_traits>

#include "settings/parse.h"

namespace vantory {

SettingsSnapshot::SettingsSnapshot()
    : SettingsSnapshot(ini::IniFile::Load(kUserIni), ini::IniFile::Load(kDefaultIni)) {}

SettingsSnapshot::SettingsSnapshot(ini::IniFile user, ini::IniFile defaults)
    : user_(std::move(user)),
      defaults_(std::move(defaults)),
      userSection_(user_.FindSection(kSettingsSection)),
      defaultsSection_(defaults_.FindSection(kSettingsSection)) {}

std::optional<std::string_view> SettingsSnapshot::Find(const ini::IniName& key) const {
    // The key is hashed once for both files, and the section found once.
    auto text = user_.Find(userSection_, key);
    if (!text || text->empty()) {
        text = defaults_.Find(defaultsSection_, key);
    }
    return text;
}

std::string_view SettingsSnapshot::RawView(const ini::IniName& key) const {
    const auto text = Find(key);
    return text ? text->substr(0, kRawValueBuffer - 1) : std::string_view();
}

std::string_view SettingsSnapshot::RawView(const std::string& key) const {
    return RawView(ini::IniName(key));
}

std::string SettingsSnapshot::RawValue(const std::string& key) const {
    return std::string(RawView(key));
}

std::string SettingsSnapshot::WholeValue(const std::string& key) const {
    const auto text = Find(ini::IniName(key));
    return text ? std::string(*text) : std::string();
}

Setting::Setting(const char* key) : name(key), key_(name) {
    g_settingsRegistry.Add(this);
}

Setting::~Setting() {
    g_settingsRegistry.Remove(this);
}

namespace {

bool Parse(std::string_view text, int& out) {
    return ParseInt(text, out);
}
bool Parse(std::string_view text, float& out) {
    return ParseFloat(text, out);
}
bool Parse(std::string_view text, bool& out) {
    return ParseBool(text, out);
}

}  // namespace

template <class T, class U>
T PrimitiveSetting<T, U>::Fallback() const noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return (static_cast<int>(defaultValue) + static_cast<int>(presetOffset)) != 0;
    } else if constexpr (std::is_same_v<T, int>) {
        // A 32-bit sum that wraps instead of overflowing.
        return static_cast<int>(static_cast<std::uint32_t>(defaultValue) +
                                static_cast<std::uint32_t>(presetOffset));
    } else {
        return static_cast<T>(defaultValue + presetOffset);
    }
}

template <class T, class U>
T PrimitiveSetting<T, U>::ValueOf(std::string_view raw) const noexcept {
    if (raw.empty()) {
        return Fallback();
    }
    try {
        T value{};
        if (!Parse(raw, value)) {
            return Fallback();
        }
        // The upper limit first, so a setting whose limits crossed gives minValue.
        const T capped = std::min(value, maxValue);
        return std::max(minValue, capped);
    } catch (...) {
        return Fallback();
    }
}

template <class T, class U>
T PrimitiveSetting<T, U>::GetValue(const SettingsSnapshot& snapshot) const {
    try {
        return ValueOf(snapshot.RawView(Key()));
    } catch (...) {
        return Fallback();
    }
}

template class PrimitiveSetting<int, void>;
template class PrimitiveSetting<float, void>;
template class PrimitiveSetting<bool, void>;

void SettingsRegistry::Remove(const Setting* setting) {
    const auto it = std::find(entries_.begin(), entries_.end(), setting);
    if (it != entries_.end()) {
        entries_.erase(it);
    }
}

SettingKind KindOf(const Setting& setting) {
    const std::type_info& type = setting.ValueType();
    // The same object is the same type: settled without comparing names,
    // which the comparisons below may do.
    if (&type == &typeid(bool))
        return SettingKind::Bool;
    if (&type == &typeid(int))
        return SettingKind::Int;
    if (&type == &typeid(float))
        return SettingKind::Float;
    if (&type == &typeid(std::string))
        return SettingKind::String;
    if (type == typeid(bool))
        return SettingKind::Bool;
    if (type == typeid(int))
        return SettingKind::Int;
    if (type == typeid(float))
        return SettingKind::Float;
    if (type == typeid(std::string))
        return SettingKind::String;
    return SettingKind::Other;
}

}  // namespace vantory
