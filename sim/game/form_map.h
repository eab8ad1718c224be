// The game's form map as the game keeps it: every form by ID in a scatter
// table (host/game.h) whose slots are stored in place, each ID placed at the
// home slot of its CRC-32, chained through free slots, every chain ending at
// the sentinel; when no slot is free the table doubles. The plugin only
// reads it, under its lock; the game (this) fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/game.h"

namespace sim {

class FormMapStore {
public:
    FormMapStore();
    FormMapStore(const FormMapStore&) = delete;
    FormMapStore& operator=(const FormMapStore&) = delete;

    // Adds the ID, or gives it another form.
    void Set(std::uint32_t formID, vantory::Form* form);
    // Takes the ID out, if held.
    void Remove(std::uint32_t formID);
    // The form the game's own hashed walk finds, or null.
    vantory::Form* Find(std::uint32_t formID) const;
    // Places every ID, now and from now on, by a hash other than the CRC-32
    // (or by it again): a game whose hash the plugin does not compute, where
    // each of its hashed lookups misses.
    void HashOtherwise(bool other);

    // The record the game's global leads to.
    vantory::FormMap& map() { return map_; }
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::size_t size() const { return slots_.size() - map_.freeCount; }

private:
    std::uint32_t Home(std::uint32_t formID) const;
    vantory::FormMapEntry* FreeSlot();
    bool Place(std::uint32_t formID, vantory::Form* form);
    const vantory::FormMapEntry* Slot(std::uint32_t formID) const;
    // Lays every ID out anew in `capacity` slots.
    void Rebuild(std::uint32_t capacity);

    vantory::FormMap map_{};
    std::vector<vantory::FormMapEntry> slots_;
    vantory::FormMapEntry sentinel_{};
    std::uint32_t freeCursor_ = 0;  // free slots are handed out from the top down
    bool otherHash_ = false;
};

}  // namespace sim
