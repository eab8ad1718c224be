// The game's records as the plugin reads them, and the game's lock protocols.
// All belong to the game: the plugin never creates, changes or frees them,
// apart from the two arrays it is allowed to edit (the menu event sinks and
// the HUD menu's shader targets). Virtual tables are plain slot arrays: the
// plugin calls the game by slot number (see host/addresses.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/scaleform.h"

namespace vantory {

// The game's spin lock. Both sides follow one protocol: recursion by count,
// owner set after the count is taken, released by the owner only.
struct SpinLock {
    std::atomic<std::uint32_t> owner{0};  // 00: thread ID, 0 when free
    std::atomic<std::uint32_t> count{0};  // 04
};
static_assert(sizeof(std::atomic<std::uint32_t>) == 4);
static_assert(sizeof(SpinLock) == 0x08);

// How a waiting thread passes time; replaced in tests to count the waits.
struct LockWaiter {
    void (*pause)();
    void (*sleep)(std::uint32_t milliseconds);
};
const LockWaiter& DefaultLockWaiter();

void AcquireSpinLock(SpinLock& lock, const LockWaiter& waiter = DefaultLockWaiter());
void ReleaseSpinLock(SpinLock& lock);

class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { AcquireSpinLock(lock_); }
    ~SpinLockGuard() { ReleaseSpinLock(lock_); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& lock_;
};

struct Form {
    void* const* vtable;    // 00: GetDisplayName, per the table
    std::uint64_t unk08;    // 08
    std::uint32_t flags;    // 10
    std::uint32_t formID;   // 14
    std::uint16_t unk18;    // 18
    std::uint8_t formType;  // 1A
    std::uint8_t pad1B[5];  // 1B
};
static_assert(offsetof(Form, formID) == 0x14);
static_assert(offsetof(Form, formType) == 0x1A);
static_assert(sizeof(Form) == 0x20);

struct EffectSetting {
    Form form;                  // 00
    std::uint32_t effectFlags;  // 20
    std::uint32_t pad24;        // 24
};
static_assert(offsetof(EffectSetting, effectFlags) == 0x20);

struct EffectEntry {
    float magnitude;               // 00
    std::uint32_t area;            // 04
    std::uint32_t duration;        // 08
    std::uint32_t pad0C;           // 0C
    EffectSetting* effectSetting;  // 10
};
static_assert(offsetof(EffectEntry, effectSetting) == 0x10);

struct ActiveEffect {
    void* const* vtable;       // 00
    std::uint32_t refCount;    // 08
    std::uint32_t pad0C;       // 0C
    Form* item;                // 10
    Form* sourceItem;          // 18
    EffectEntry* effectEntry;  // 20
    float elapsed;             // 28
    float duration;            // 2C
    float magnitude;           // 30
    std::uint32_t flags;       // 34: kIgnored makes the plugin skip the effect
    static constexpr std::uint32_t kIgnored = 0x8000;
};
static_assert(offsetof(ActiveEffect, item) == 0x10);
static_assert(offsetof(ActiveEffect, sourceItem) == 0x18);
static_assert(offsetof(ActiveEffect, effectEntry) == 0x20);
static_assert(offsetof(ActiveEffect, elapsed) == 0x28);
static_assert(offsetof(ActiveEffect, duration) == 0x2C);
static_assert(offsetof(ActiveEffect, magnitude) == 0x30);
static_assert(offsetof(ActiveEffect, flags) == 0x34);

struct ActiveEffectList {
    ActiveEffect** items;    // 00: any entry may be null
    std::uint32_t capacity;  // 08
    std::uint32_t count;     // 0C
};
static_assert(offsetof(ActiveEffectList, count) == 0x0C);

struct EffectTarget {
    void* const* vtable;  // 00: ListEffects, per the table
};

struct ItemStack {
    void* const* vtable;  // 00
    ItemStack* next;      // 08
    std::uint32_t count;  // 10
    std::uint32_t pad14;  // 14
};
static_assert(offsetof(ItemStack, next) == 0x08);
static_assert(offsetof(ItemStack, count) == 0x10);

struct InventoryItem {
    Form* form;        // 00
    ItemStack* stack;  // 08: the first stack, or null
};
static_assert(sizeof(InventoryItem) == 0x10);

struct InventoryList {
    SpinLock lock;           // 00
    InventoryItem* items;    // 08
    std::uint32_t capacity;  // 10
    std::uint32_t count;     // 14
};
static_assert(offsetof(InventoryList, items) == 0x08);
static_assert(offsetof(InventoryList, count) == 0x14);

struct PlayerCharacter {
    void* const* vtable;           // 000
    std::uint8_t unk008[0x90];     // 008
    EffectTarget effectTarget;     // 098
    std::uint8_t unk0A0[0x58];     // 0A0
    InventoryList* inventoryList;  // 0F8: may be null
};
static_assert(offsetof(PlayerCharacter, effectTarget) == 0x98);
static_assert(offsetof(PlayerCharacter, inventoryList) == 0xF8);

// The game's growable array of pointers, its storage on the game heap.
struct GameArray {
    void** items;            // 00: null when there is no storage yet
    std::uint32_t capacity;  // 08
    std::uint32_t count;     // 0C
};
static_assert(sizeof(GameArray) == 0x10);

// An interned game string. An entry may stand for another one; the
// characters are those of the last entry in that chain.
struct StringEntry {
    StringEntry* next;     // 00: the string pool's own chain
    std::uint32_t flags;   // 08: kForwarded when `forward` is set
    std::uint32_t length;  // 0C
    StringEntry* forward;  // 10
    char data[8];          // 18: zero-terminated, longer strings run on
    static constexpr std::uint32_t kForwarded = 0x4000;
};
static_assert(offsetof(StringEntry, forward) == 0x10);
static_assert(offsetof(StringEntry, data) == 0x18);

// A game string handle: its identity is the entry it points to.
struct BSFixedString {
    StringEntry* entry;  // 00
};

struct MenuOpenCloseEvent {
    BSFixedString menuName;  // 00
    bool opening;            // 08
};
static_assert(offsetof(MenuOpenCloseEvent, opening) == 0x08);

// The game's reader-writer lock around the menu table.
struct ReadWriteLock {
    std::atomic<std::uint32_t> owner{0};  // 00: thread ID of a writer
    std::atomic<std::uint32_t> state{0};  // 04: 0x80000000 while written, else the number of readers
};

// The game's read unlock of that lock, which the plugin must mirror; the
// read lock itself is a game routine (host/addresses.h).
void UnlockRead(ReadWriteLock& lock);
static_assert(sizeof(ReadWriteLock) == 0x08);

struct ShaderTarget {
    void* const* vtable;  // 00: the deleting destructor, per the table
};

struct Menu {
    void* const* vtable;      // 00
    std::uint64_t unk08;      // 08
    MovieView* movieView;     // 10
    std::uint64_t unk18;      // 18
    GameArray shaderTargets;  // 20: ShaderTarget pointers
};
static_assert(offsetof(Menu, movieView) == 0x10);
static_assert(offsetof(Menu, shaderTargets) == 0x20);

struct MenuTableEntry {
    BSFixedString name;    // 00: compared by handle
    Menu* menu;            // 08: null while the menu does not exist
    void* create;          // 10
    MenuTableEntry* next;  // 18: the bucket's chain, null at its end
};
static_assert(offsetof(MenuTableEntry, menu) == 0x08);
static_assert(offsetof(MenuTableEntry, next) == 0x18);

struct MenuTable {
    std::uint32_t unk00;       // 00
    std::uint32_t capacity;    // 04: a power of two
    MenuTableEntry** buckets;  // 08: capacity bucket heads, null when empty
};
static_assert(offsetof(MenuTable, buckets) == 0x08);

// A sink of the game's menu open/close events; the game calls slot 1.
struct MenuOpenCloseEventSource {
    SpinLock lock;    // 00
    GameArray sinks;  // 08: sink object pointers, called in list order
};
static_assert(offsetof(MenuOpenCloseEventSource, sinks) == 0x08);

struct MenuManager {
    void* const* vtable;                           // 000
    std::uint8_t unk008[0x08];                     // 008
    MenuOpenCloseEventSource menuOpenCloseSource;  // 010
    std::uint8_t unk028[0x18];                     // 028
    ReadWriteLock menuTableLock;                   // 040
    MenuTable menuTable;                           // 048
};
static_assert(offsetof(MenuManager, menuOpenCloseSource) == 0x10);
static_assert(offsetof(MenuManager, menuTableLock) == 0x40);
static_assert(offsetof(MenuManager, menuTable) == 0x48);

}  // namespace vantory
