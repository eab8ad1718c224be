/*
 * Writes and reads the key lines of an INI text's "Settings" section without touching a file.
 * SettingsValue and SettingsKeys share one line walker, ForEachSettingsKey; the first stops it at
 * a match, the second lets it run to the end.
 */
#include "sim/program/ini_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace sim::play {
namespace {

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Without this, a blank text would pass npos to substr, which throws.
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Calls `each(key, value)` for every key line of the "Settings" section until
// it answers false; one pass over the text, whatever its size.
template <typename Each>
void ForEachSettingsKey(const std::string& text, Each each) {
    bool inSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The last line may lack its newline; `start` then becomes text.size() + 1 and ends
            // the loop.
            end = text.size();
        }
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            // "[ SETTINGS ]" counts too. A header without "]" ends the section, and a second
            // "Settings" section is read like the first.
            inSection = close != std::string::npos && KeyOf(Trim(trimmed.substr(1, close - 1))) == "settings";
            continue;
        }
        // The first equals sign splits: "a = b=c" gives the key "a" and the value "b=c".
        const auto equals = trimmed.find('=');
        if (inSection && equals != std::string::npos &&
            !each(Trim(std::string_view(trimmed).substr(0, equals)),
                  Trim(std::string_view(trimmed).substr(equals + 1)))) {
            return;
        }
    }
}

}  // namespace

std::string KeyOf(const std::string& name) {
    std::string key = name;
    // std::tolower needs a value in unsigned char's range, and a plain char may be negative.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

std::string SettingsSection(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[Settings]\r\n";
    for (const auto& [key, value] : keys) {
        text += key + "=" + value + "\r\n";
    }
    return text;
}

std::optional<std::string> SettingsValue(const std::string& text, const std::string& key) {
    const std::string wanted = KeyOf(key);
    // Stays without a value when the key is absent, while "key=" gives an empty string.
    std::optional<std::string> found;
    ForEachSettingsKey(text, [&](const std::string& name, const std::string& value) {
        if (KeyOf(name) == wanted) {
            found = value;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<std::string> SettingsKeys(const std::string& text) {
    std::vector<std::string> keys;
    ForEachSettingsKey(text, [&](const std::string& name, const std::string&) {
        // A repeated key is listed each time, spelled as in the text.
        keys.push_back(name);
        return true;
    });
    return keys;
}

}  // namespace sim::play
