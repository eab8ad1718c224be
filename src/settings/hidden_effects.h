// The items whose effects the player chose not to see on the HUD, by form ID,
// and their text form under "sHiddenEffects" in the INI files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/setting.h"

namespace vantory {

class HiddenEffectList {
public:
    // Replaces the whole content, in the given order, duplicates kept.
    void Replace(std::vector<std::uint32_t> ids);

    const std::vector<std::uint32_t>& ids() const { return ids_; }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    std::uint32_t operator[](std::size_t i) const { return ids_[i]; }

    // Whether the list holds `id`: the answer a linear search gives, at a
    // cost logarithmic in the list's length.
    bool Contains(std::uint32_t id) const;

private:
    std::vector<std::uint32_t> ids_;
    std::vector<std::uint32_t> sorted_;  // the same IDs, for Contains
};

// Read and replaced without a lock: only the game's UI thread calls the
// functions that use it (NoteCallingThread, log/boundary.h).
extern HiddenEffectList g_hiddenEffects;

// The stored list: the UserIni's "sHiddenEffects", or the DefaultIni's when
// the UserIni yields nothing; read whole, however long.
std::vector<std::uint32_t> ReadHiddenEffectList(const SettingsSnapshot& snapshot);

// Stores the whole current list under "sHiddenEffects" in the UserIni,
// creating the folder when missing. A write that fails is logged.
void WriteHiddenEffectList();

// The stored text of a list: decimal IDs joined by ", ".
std::string FormatIdList(const std::vector<std::uint32_t>& ids);

}  // namespace vantory
