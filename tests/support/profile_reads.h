// Reads done the way the Windows profile functions do them: one key at a
// time, each reading its file anew. The plugin reads many keys through one
// snapshot of each file instead; these are what its reads must agree with.
#pragma once

#include <string>
#include <string_view>

#include "settings/ini.h"
#include "settings/setting.h"

namespace vantory::test {

// GetPrivateProfileStringA with an empty default.
inline std::string ProfileString(const char* path, std::string_view section, std::string_view key,
                                 std::size_t bufferSize) {
    return ini::IniFile::Load(path).Get(section, key, bufferSize);
}

// The raw text of one setting: the UserIni's, or the DefaultIni's when the
// UserIni yields nothing, which is then the only time the DefaultIni is read.
inline std::string RawValueKeyByKey(const Setting& setting) {
    std::string text = ProfileString(kUserIni, kSettingsSection, setting.name, kRawValueBuffer);
    if (text.empty()) {
        text = ProfileString(kDefaultIni, kSettingsSection, setting.name, kRawValueBuffer);
    }
    return text;
}

// The typed value of one setting read on its own.
template <class T>
T ValueKeyByKey(const PrimitiveSetting<T, void>& setting) {
    return setting.ValueOf(RawValueKeyByKey(setting));
}

}  // namespace vantory::test
