// The game's menu table as the game keeps it: entries stored in place in an
// array of a power-of-two capacity, placed by the CRC-32 of the key's entry
// address, chained through free slots, every chain ending at the table's
// sentinel. The plugin only reads it; the game (this) fills it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/game.h"

namespace sim {

// The game's own hash routine, in the game's shape: the result through the
// first argument, the data an 8-byte value (here an entry's address).
void CalculateCrc32_64(std::uint32_t* out, std::uint64_t data, std::uint32_t previous);
// The same over a 4-byte value (a form ID).
void CalculateCrc32_32(std::uint32_t* out, std::uint32_t data, std::uint32_t previous);

class MenuTableStore {
public:
    // Storage for `capacity` slots (a power of two), bound into `table`.
    MenuTableStore(vantory::MenuTable& table, std::uint32_t capacity);
    MenuTableStore(const MenuTableStore&) = delete;
    MenuTableStore& operator=(const MenuTableStore&) = delete;

    // Adds a key; false when the table is full. The slot it lands in moves
    // when a later key needs that slot as its home, as the game's does.
    bool Insert(vantory::BSFixedString name, vantory::Menu* menu);
    // The slot holding the key, or null: the game's own hashed walk.
    vantory::MenuTableEntry* Find(vantory::BSFixedString name);
    // Takes out every key for which `drop` holds.
    template <class Drop>
    void RemoveIf(const Drop& drop) {
        std::vector<vantory::MenuTableEntry> kept;
        for (const vantory::MenuTableEntry& slot : slots_) {
            if (slot.next != nullptr && !drop(slot)) {
                kept.push_back(slot);
            }
        }
        Clear();
        for (const vantory::MenuTableEntry& slot : kept) {
            Insert(slot.name, slot.menu);
        }
    }
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(slots_.size()); }

private:
    std::uint32_t Home(vantory::BSFixedString name) const;
    vantory::MenuTableEntry* FreeSlot();
    void Clear();

    vantory::MenuTable& table_;
    std::vector<vantory::MenuTableEntry> slots_;
    vantory::MenuTableEntry sentinel_{};
};

}  // namespace sim
