#include "settings/hidden_effects.h"

#include <algorithm>
#include <charconv>

#include "log/log.h"
#include "platform/platform.h"
#include "settings/catalogue.h"
#include "settings/ini.h"
#include "settings/parse.h"

namespace vantory {

void HiddenEffectList::Replace(std::vector<std::uint32_t> ids) {
    ids_ = std::move(ids);
    sorted_ = ids_;
    std::sort(sorted_.begin(), sorted_.end());
}

bool HiddenEffectList::Contains(std::uint32_t id) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), id);
}

std::vector<std::uint32_t> ReadHiddenEffectList(const SettingsSnapshot& snapshot) {
    // The raw read of one setting stops at 4095 characters, which would cut a
    // long list; the list is read whole instead.
    const HiddenListSetting& setting = g_settings.sHiddenEffects;
    std::vector<std::uint32_t> ids = ParseIdList(snapshot.WholeValue(setting.name));
    for (std::uint32_t& id : ids) {
        id = std::max(setting.minValue, std::min(id, setting.maxValue));
    }
    return ids;
}

std::string FormatIdList(const std::vector<std::uint32_t>& ids) {
    std::string text;
    text.reserve(ids.size() * 12);
    char digits[16];
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) {
            text += ", ";
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, ids[i]).ptr;
        text.append(digits, end);
    }
    return text;
}

void WriteHiddenEffectList() {
    // MCM makes the settings folder only when the user first changes a
    // setting; without it the list would be lost at the next start.
    platform::CreateDirectoriesAlong(kUserIni);
    std::string reason;
    if (!ini::WriteProfileString(kUserIni, kSettingsSection, g_settings.sHiddenEffects.name,
                                 FormatIdList(g_hiddenEffects.ids()), &reason)) {
        LogMessage("ERROR: failed to write sHiddenEffects to %s: %s", kUserIni, reason.c_str());
    }
}

}  // namespace vantory
