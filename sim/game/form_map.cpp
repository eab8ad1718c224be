/*
 * Keeps a hash table whose chains run through its own slots: a slot with a null next is free, and
 * the last entry of a chain points at sentinel_. Set looks the ID up with Slot, overwrites its
 * form if found, and otherwise calls Place, doubling the table through Rebuild when Place gets no
 * slot. Each chain must start at the home slot of its IDs. Place and Remove move entries to keep
 * it so, which means a pointer to a slot is good only until the next change.
 */
#include "sim/game/form_map.h"

#include <utility>

#include "sim/game/menu_table.h"

namespace sim {

namespace {
constexpr std::uint32_t kFirstCapacity = 64;
}

FormMapStore::FormMapStore() {
    Rebuild(kFirstCapacity);
}

// The mask acts as a modulo only because the capacity starts at 64 and doubles from there. With
// otherHash_ set, the IDs 0x14 and 0x54 both get home 20 in 64 slots.
std::uint32_t FormMapStore::Home(std::uint32_t formID) const {
    std::uint32_t hash = formID;
    if (!otherHash_) {
        CalculateCrc32_32(&hash, formID, 0);
    }
    return hash & (capacity() - 1);
}

// The cursor only goes down between rebuilds. A slot freed above it can serve again as a home but
// not as a chain link, so Place may fail while freeCount is above 0.
vantory::FormMapEntry* FormMapStore::FreeSlot() {
    while (freeCursor_ > 0) {
        vantory::FormMapEntry& slot = slots_[--freeCursor_];
        if (slot.next == nullptr) {
            return &slot;
        }
    }
    return nullptr;
}

bool FormMapStore::Place(std::uint32_t formID, vantory::Form* form) {
    vantory::FormMapEntry& home = slots_[Home(formID)];
    if (home.next == nullptr) {
        home = vantory::FormMapEntry{formID, 0, form, &sentinel_};
        --map_.freeCount;
        return true;
    }
    vantory::FormMapEntry* free = FreeSlot();
    if (free == nullptr) {
        return false;
    }
    vantory::FormMapEntry& owner = slots_[Home(home.formID)];
    if (&owner != &home) {
        // The occupant lives away from its own home: it moves out, so that
        // every chain starts at its home.
        vantory::FormMapEntry* link = &owner;
        while (link->next != &home) {
            link = link->next;
        }
        *free = home;
        link->next = free;
        home = vantory::FormMapEntry{formID, 0, form, &sentinel_};
    } else {
        *free = vantory::FormMapEntry{formID, 0, form, home.next};
        home.next = free;
    }
    --map_.freeCount;
    return true;
}

const vantory::FormMapEntry* FormMapStore::Slot(std::uint32_t formID) const {
    const vantory::FormMapEntry* entry = &slots_[Home(formID)];
    if (entry->next == nullptr) {
        return nullptr;
    }
    for (; entry != &sentinel_; entry = entry->next) {
        if (entry->formID == formID) {
            return entry;
        }
    }
    return nullptr;
}

vantory::Form* FormMapStore::Find(std::uint32_t formID) const {
    const vantory::FormMapEntry* slot = Slot(formID);
    return slot != nullptr ? slot->form : nullptr;
}

void FormMapStore::Set(std::uint32_t formID, vantory::Form* form) {
    if (const vantory::FormMapEntry* slot = Slot(formID)) {
        slots_[static_cast<std::size_t>(slot - slots_.data())].form = form;
        return;
    }
    if (!Place(formID, form)) {
        Rebuild(capacity() * 2);
        Place(formID, form);
    }
}

void FormMapStore::Remove(std::uint32_t formID) {
    vantory::FormMapEntry* head = &slots_[Home(formID)];
    if (head->next == nullptr) {
        return;
    }
    // If the home slot holds an entry of another chain, no held ID has this home; the walk then
    // ends at the sentinel and nothing is changed.
    vantory::FormMapEntry* before = nullptr;
    vantory::FormMapEntry* entry = head;
    while (entry != &sentinel_ && entry->formID != formID) {
        before = entry;
        entry = entry->next;
    }
    if (entry == &sentinel_) {
        return;
    }
    if (before != nullptr) {
        before->next = entry->next;
        *entry = vantory::FormMapEntry{};
    } else if (entry->next != &sentinel_) {
        // The home keeps the chain's start: the next entry moves in.
        vantory::FormMapEntry* next = entry->next;
        *entry = *next;
        *next = vantory::FormMapEntry{};
    } else {
        *entry = vantory::FormMapEntry{};
    }
    ++map_.freeCount;
}

void FormMapStore::HashOtherwise(bool other) {
    otherHash_ = other;
    Rebuild(capacity());
}

void FormMapStore::Rebuild(std::uint32_t capacity) {
    std::vector<std::pair<std::uint32_t, vantory::Form*>> held;
    held.reserve(slots_.size());
    for (const vantory::FormMapEntry& slot : slots_) {
        if (slot.next != nullptr) {
            held.emplace_back(slot.formID, slot.form);
        }
    }
    // The entries had to be copied out before this: assign wipes the slots and may move them, so
    // map_ needs the new address below.
    slots_.assign(capacity, vantory::FormMapEntry{});
    freeCursor_ = capacity;
    map_.capacity = capacity;
    map_.freeCount = capacity;
    map_.sentinel = &sentinel_;
    map_.entries = slots_.data();
    for (const auto& [formID, form] : held) {
        Place(formID, form);
    }
}

}  // namespace sim
