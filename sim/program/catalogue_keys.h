// The names of the mod's 66 settings, as the mod's documentation lists them:
// the keys an INI expectation may name without the file holding them.
#pragma once

#include <array>
#include <string>

namespace sim::play {

extern const std::array<const char*, 66> kCatalogueKeys;

// Whether `key` names one of them, compared without case as INI keys are.
bool IsCatalogueKey(const std::string& key);

}  // namespace sim::play
