/*
 * Turns stored INI text into typed setting values. Settings enrol in the registry, which numbers
 * their names; a snapshot loads both files and uses those numbers as slots into the values it
 * found, falling back to a lazily built index for other keys. The primitive settings then take the
 * snapshot's raw text, parse it and clamp it, or use their fallback. Settings must therefore be
 * registered before a snapshot is made for their reads to take the slot path.
 */
#include "settings/setting.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <type_traits>

#include "platform/platform.h"
#include "settings/parse.h"

namespace vantory {

// Any key that is not a registered name is looked up here.
struct SettingsSnapshot::Index {
    ini::IniFile user;
    ini::IniFile defaults;
    ini::IniFile::Section userSection;
    ini::IniFile::Section defaultsSection;

    // Members initialise in declaration order, so both files must stay declared above the sections
    // looked up in them.
    Index(const std::string& userBytes, const std::string& defaultsBytes)
        : user(userBytes),
          defaults(defaultsBytes),
          userSection(user.FindSection(kSettingsSection)),
          defaultsSection(defaults.FindSection(kSettingsSection)) {}
};

// The name count is frozen here and sizes both halves of found_: with 66 names, number 3 has its
// UserIni value in slot 3 and its DefaultIni value in slot 69. A name registered later gets a
// number outside that range and goes through Indexed.
SettingsSnapshot::SettingsSnapshot() : names_(g_settingsRegistry.names().size()) {
    platform::ReadWholeFile(kUserIni, user_);
    platform::ReadWholeFile(kDefaultIni, defaults_);
    found_.reset(new ini::FoundValue[2 * names_]());
    const ini::NameSet& names = g_settingsRegistry.names();
    ini::FindAll(user_, kSettingsSection, names, found_.get());
    ini::FindAll(defaults_, kSettingsSection, names, found_.get() + names_);
}

// Defined here because unique_ptr can only delete Index where the type is complete.
SettingsSnapshot::~SettingsSnapshot() = default;

std::optional<std::string_view> SettingsSnapshot::Indexed(const ini::IniName& key) const {
    if (!index_) {
        index_ = std::make_unique<Index>(user_, defaults_);
    }
    // The key is hashed once for both files, and the section found once.
    auto text = index_->user.Find(index_->userSection, key);
    // An empty UserIni value counts as missing, the same rule Registered applies.
    if (!text || text->empty()) {
        text = index_->defaults.Find(index_->defaultsSection, key);
    }
    return text;
}

std::string_view SettingsSnapshot::RawView(const ini::IniName& key) const {
    return Cut(Find(key, g_settingsRegistry.names().Find(key)));
}

std::string_view SettingsSnapshot::RawView(const std::string& key) const {
    return RawView(ini::IniName(key));
}

std::string SettingsSnapshot::RawValue(const std::string& key) const {
    return std::string(RawView(key));
}

std::string SettingsSnapshot::WholeValue(const std::string& key) const {
    const ini::IniName name(key);
    const auto text = Find(name, g_settingsRegistry.names().Find(name));
    return text ? std::string(*text) : std::string();
}

// Only the base part exists while Add runs, so Add must not call ValueType, which is still pure
// virtual at that point. The registry itself has to be constructed before the first setting.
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
        // Either flag being set gives true: 1 + 1 is 2, still true, so an offset cannot switch off
        // a default of true.
        return (static_cast<int>(defaultValue) + static_cast<int>(presetOffset)) != 0;
    } else if constexpr (std::is_same_v<T, int>) {
        // A 32-bit sum that wraps instead of overflowing.
        return static_cast<int>(static_cast<std::uint32_t>(defaultValue) +
                                static_cast<std::uint32_t>(presetOffset));
    } else {
        return static_cast<T>(defaultValue + presetOffset);
    }
}

namespace {

// ValueOf's body, inline in GetValue too, which getSettings runs for
// every setting.
template <class T>
[[gnu::always_inline]] inline T TypedValueOf(const PrimitiveSetting<T, void>& setting,
                                             std::string_view raw) noexcept {
    if (raw.empty()) {
        return setting.Fallback();
    }
    // The function is noexcept, so an exception leaving it would end the process.
    try {
        T value{};
        // A number too large for the type fails to parse and gives the fallback, not maxValue.
        if (!Parse(raw, value)) {
            return setting.Fallback();
        }
        // The upper limit first, so a setting whose limits crossed gives minValue.
        const T capped = std::min(value, setting.maxValue);
        // With minValue 10, maxValue 3 and a stored 5, capped is 3 and the result 10.
        return std::max(setting.minValue, capped);
    } catch (...) {
        return setting.Fallback();
    }
}

}  // namespace

template <class T, class U>
T PrimitiveSetting<T, U>::ValueOf(std::string_view raw) const noexcept {
    return TypedValueOf(*this, raw);
}

template <class T, class U>
T PrimitiveSetting<T, U>::GetValue(const SettingsSnapshot& snapshot) const {
    // Guards the snapshot lookup, which may allocate when it has to build the index.
    try {
        return TypedValueOf(*this, snapshot.RawView(*this));
    } catch (...) {
        return Fallback();
    }
}

// These match the extern template declarations in the header; another T needs both, and a Parse
// overload.
template class PrimitiveSetting<int, void>;
template class PrimitiveSetting<float, void>;
template class PrimitiveSetting<bool, void>;

void SettingsRegistry::Add(Setting* setting) {
    entries_.push_back(setting);
    setting->number_ = names_.Add(setting->Key());
}

// The name stays in names_, so numbers held by other settings and by existing snapshots remain
// valid. An unknown pointer changes nothing.
void SettingsRegistry::Remove(const Setting* setting) {
    const auto it = std::find(entries_.begin(), entries_.end(), setting);
    if (it != entries_.end()) {
        entries_.erase(it);
    }
}

namespace {

SettingKind KindOfType(const std::type_info& type) {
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
    // One type can have several type_info objects, for instance across shared libraries, so
    // differing addresses don't prove differing types.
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

}  // namespace

SettingKind KindOf(const Setting& setting) {
    // Relaxed order is enough: racing threads compute the same kind, and no other data depends on
    // the store. Enumerators start at 0, leaving -1 free to mean not yet asked.
    int kind = setting.kind_.load(std::memory_order_relaxed);
    if (kind < 0) {
        kind = static_cast<int>(KindOfType(setting.ValueType()));
        setting.kind_.store(kind, std::memory_order_relaxed);
    }
    return static_cast<SettingKind>(kind);
}

}  // namespace vantory
