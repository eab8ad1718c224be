// Forms by ID as the game's own inline lookups find them: in its form map,
// under the map's read lock, from the home slot of the ID's hash. The hash is
// CommonLibF4's, not checked against the game's routine, so what it does not
// find is looked for once more in every slot, in one pass for all of them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/addresses.h"

namespace vantory {
namespace {

// The reflected CRC-32 of the polynomial 0xEDB88320, from 0 and with no final
// inversion: the menu table's hash, here over the ID's four bytes.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

std::uint32_t FormIdHash(std::uint32_t formID) {
    std::uint32_t hash = 0;
    for (int i = 0; i < 4; ++i) {  // in memory order
        const auto byte = static_cast<std::uint8_t>(formID >> (8 * i));
        hash = (hash >> 8) ^ kCrcTable[(hash ^ byte) & 0xFF];
    }
    return hash;
}

bool IsSlotOf(const FormMap& map, const FormMapEntry* entry) {
    const auto at = reinterpret_cast<std::uintptr_t>(entry);
    const auto first = reinterpret_cast<std::uintptr_t>(map.entries);
    return at >= first && (at - first) / sizeof(FormMapEntry) < map.capacity &&
           (at - first) % sizeof(FormMapEntry) == 0;
}

// The slot of `formID` on the chain from its home, or null.
const FormMapEntry* FindByHash(const FormMap& map, std::uint32_t formID) {
    const FormMapEntry* entry = &map.entries[FormIdHash(formID) & (map.capacity - 1)];
    // No chain is longer than the map: a longer one has gone round.
    for (std::uint32_t steps = 0; steps < map.capacity; ++steps) {
        if (entry == nullptr || entry == map.sentinel) {
            return nullptr;  // the chain's end
        }
        // A chain leads from slot to slot of the map's own: anything else is
        // not the map the slots were checked for, and is not followed.
        if (!IsSlotOf(map, entry) || entry->next == nullptr) {
            return nullptr;  // an empty home
        }
        if (entry->formID == formID) {
            return entry;
        }
        entry = entry->next;
    }
    return nullptr;
}

// Fills forms[i] for each ids[i] the hashed walk missed, by one look at
// every slot, which ends once each of them is found.
void FindInEverySlot(const FormMap& map, const std::vector<std::uint32_t>& ids, std::vector<Form*>& forms,
                     std::vector<std::uint32_t>& missed) {
    std::sort(missed.begin(), missed.end());
    missed.erase(std::unique(missed.begin(), missed.end()), missed.end());
    std::vector<const FormMapEntry*> found(missed.size(), nullptr);
    std::size_t left = missed.size();
    for (std::uint32_t i = 0; i < map.capacity && left != 0; ++i) {
        const FormMapEntry& slot = map.entries[i];
        if (slot.next == nullptr) {
            continue;  // an empty slot
        }
        const auto at = std::lower_bound(missed.begin(), missed.end(), slot.formID);
        if (at != missed.end() && *at == slot.formID) {
            const FormMapEntry*& mark = found[static_cast<std::size_t>(at - missed.begin())];
            if (mark == nullptr) {
                mark = &slot;
                --left;
            }
        }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (forms[i] != nullptr) {
            continue;
        }
        const auto at = std::lower_bound(missed.begin(), missed.end(), ids[i]);
        if (at != missed.end() && *at == ids[i]) {
            const FormMapEntry* slot = found[static_cast<std::size_t>(at - missed.begin())];
            forms[i] = slot != nullptr ? slot->form : nullptr;
        }
    }
}

}  // namespace

std::vector<Form*> LookupForms(const std::vector<std::uint32_t>& ids) {
    std::vector<Form*> forms(ids.size(), nullptr);
    if (g_hostAddresses.lookupFormById != nullptr) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            forms[i] = g_hostAddresses.lookupFormById(ids[i]);
        }
        return forms;
    }
    if (g_hostAddresses.formMap == nullptr || g_hostAddresses.formMapLock == nullptr || ids.empty()) {
        return forms;
    }
    std::vector<std::uint32_t> missed;
    missed.reserve(ids.size());
    GameReadLock lock(*g_hostAddresses.formMapLock);
    // Read at each use: the game makes its map after the plugin's start.
    const FormMap* map = GetFormMap();
    if (map == nullptr || map->entries == nullptr || map->capacity == 0) {
        return forms;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const FormMapEntry* slot = FindByHash(*map, ids[i]);
        if (slot != nullptr) {
            forms[i] = slot->form;
        } else {
            missed.push_back(ids[i]);
        }
    }
    if (!missed.empty()) {
        FindInEverySlot(*map, ids, forms, missed);
    }
    return forms;
}

}  // namespace vantory
