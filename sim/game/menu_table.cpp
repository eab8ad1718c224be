/*
 * Computes the CRC-32 that both the menu table and the form map hash with, and keeps menu entries
 * in a table record owned by the caller. The constructor points that record at slots_ and
 * sentinel_, so the store must live as long as the record is read. Insert hashes a key to its home
 * slot and links collisions behind it, and Find follows the same chain. Nothing resizes slots_,
 * but an insertion may move an entry to another slot.
 */
#include "sim/game/menu_table.h"

#include <array>
#include <cstring>

namespace sim {

namespace {

// The reflected table of the polynomial 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    // Each entry is its index after eight shift steps. Index 128 reaches the low bit after seven
    // of them, so its entry is the polynomial 0xEDB88320 itself.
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

}  // namespace

namespace {

// The value's bytes in memory order, no final inversion.
std::uint32_t Crc32(std::uint64_t data, int bytes, std::uint32_t previous) {
    // From a start of 0, zero bytes leave the hash at 0. The 4-byte value 0x80000000 therefore
    // changes it only with its last byte, 0x80, and gives kCrcTable[128], 0xEDB88320.
    std::uint32_t hash = previous;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(data >> (8 * i));
        hash = (hash >> 8) ^ kCrcTable[(hash ^ byte) & 0xFF];
    }
    return hash;
}

}  // namespace

void CalculateCrc32_64(std::uint32_t* out, std::uint64_t data, std::uint32_t previous) {
    *out = Crc32(data, 8, previous);
}

void CalculateCrc32_32(std::uint32_t* out, std::uint32_t data, std::uint32_t previous) {
    *out = Crc32(data, 4, previous);
}

MenuTableStore::MenuTableStore(vantory::MenuTable& table, std::uint32_t capacity)
    : table_(table), slots_(capacity) {
    table_.capacity = capacity;
    table_.sentinel = &sentinel_;
    table_.entries = slots_.data();
    Clear();
}

// The address is hashed and not the text, so a forwarding handle and an interned one are different
// keys even when both read the same.
std::uint32_t MenuTableStore::Home(vantory::BSFixedString name) const {
    std::uint32_t hash = 0;
    CalculateCrc32_64(&hash, reinterpret_cast<std::uintptr_t>(name.entry), 0);
    return hash & (capacity() - 1);
}

vantory::MenuTableEntry* MenuTableStore::FreeSlot() {
    // The search starts at the top each time, so null means that no slot at all is free.
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        if (it->next == nullptr) {
            return &*it;
        }
    }
    return nullptr;
}

void MenuTableStore::Clear() {
    for (vantory::MenuTableEntry& slot : slots_) {
        slot = vantory::MenuTableEntry{};
    }
    table_.freeCount = capacity();
}

// The key is not looked up first: inserting one twice takes two slots.
bool MenuTableStore::Insert(vantory::BSFixedString name, vantory::Menu* menu) {
    vantory::MenuTableEntry& home = slots_[Home(name)];
    if (home.next == nullptr) {
        home = vantory::MenuTableEntry{name, menu, nullptr, nullptr, &sentinel_};
        --table_.freeCount;
        return true;
    }
    vantory::MenuTableEntry* free = FreeSlot();
    if (free == nullptr) {
        return false;
    }
    vantory::MenuTableEntry& owner = slots_[Home(home.name)];
    if (&owner != &home) {
        // The occupant lives away from its own home: move it out, so that
        // this key gets its home and every chain starts at its home.
        vantory::MenuTableEntry* link = &owner;
        while (link->next != &home) {
            link = link->next;
        }
        *free = home;
        link->next = free;
        home = vantory::MenuTableEntry{name, menu, nullptr, nullptr, &sentinel_};
    } else {
        *free = vantory::MenuTableEntry{name, menu, nullptr, nullptr, home.next};
        home.next = free;
    }
    --table_.freeCount;
    return true;
}

vantory::MenuTableEntry* MenuTableStore::Find(vantory::BSFixedString name) {
    vantory::MenuTableEntry* entry = &slots_[Home(name)];
    if (entry->next == nullptr) {
        return nullptr;
    }
    for (; entry != &sentinel_; entry = entry->next) {
        if (entry->name.entry == name.entry) {
            return entry;
        }
    }
    return nullptr;
}

}  // namespace sim
