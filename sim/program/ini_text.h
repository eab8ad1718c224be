// The "Settings" section of an INI file's text, read and written as MCM and
// the system's profile functions do: names compared without case, the first
// line of a key winning.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim::play {

// The text of an INI file's "Settings" section holding these keys, in order.
std::string SettingsSection(const std::vector<std::pair<std::string, std::string>>& keys);

// The value of `key` in the file's "Settings" section; none when it has none.
std::optional<std::string> SettingsValue(const std::string& text, const std::string& key);

// Every key of the file's "Settings" section, in file order.
std::vector<std::string> SettingsKeys(const std::string& text);

// A key without case, for comparing key names.
std::string KeyOf(const std::string& name);

}  // namespace sim::play
