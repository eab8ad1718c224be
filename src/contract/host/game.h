// The game's records as the plugin reads them, laid out as the game lays
// them out. All belong to the game: the plugin never creates, changes or
// frees them, apart from the two arrays it is allowed to edit (the menu
// event sinks and the HUD menu's shader targets). Virtual tables are plain
// slot arrays: the plugin calls the game by slot number (host/table.h).
//
// Each offset is the script extender's (F4SE, f4se/*.h) and CommonLibF4's
// (RE/*.h); the names in the comments are theirs, so a reader can find the
// field there. The same layouts hold for every build the plugin knows: none
// of these fields moved between 1.10.163 and 1.11.221. Only fields the plugin
// reads, or a host must fill, are named; the rest is padding.
//
// Contract only: layouts, no behaviour. The protocols the plugin follows on
// these records live on its side (host/spin_lock.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/scaleform.h"

namespace vantory {

// BSSpinLock: the owner thread, then a count taken 0 -> 1 by compare and
// swap; re-entrant for its owner.
struct SpinLock {
    std::atomic<std::uint32_t> owner{0};  // 00: thread ID, 0 when free
    std::atomic<std::uint32_t> count{0};  // 04
};
static_assert(sizeof(std::atomic<std::uint32_t>) == 4);
static_assert(sizeof(SpinLock) == 0x08);

// BSReadWriteLock. Taken and released only through the game's own
// routines (LockForRead / UnlockRead in the table), never mirrored.
struct ReadWriteLock {
    std::atomic<std::uint32_t> owner{0};  // 00: thread ID of a writer
    std::atomic<std::uint32_t> state{0};  // 04: writer bit 0x80000000, readers in the low bits
};
static_assert(sizeof(ReadWriteLock) == 0x08);

// BSTArray / tArray: the allocator's block pointer and capacity, padded to
// 16 bytes, then the count. Storage comes from the game heap.
struct GameArray {
    void** items;            // 00: null when there is no storage yet
    std::uint32_t capacity;  // 08
    std::uint32_t pad0C;     // 0C
    std::uint32_t count;     // 10
    std::uint32_t pad14;     // 14
};
static_assert(offsetof(GameArray, capacity) == 0x08);
static_assert(offsetof(GameArray, count) == 0x10);
static_assert(sizeof(GameArray) == 0x18);

// BSStringPool::Entry, the target of a BSFixedString. An entry may stand
// for another one; the characters follow the header of the last entry in
// that chain.
struct StringEntry {
    StringEntry* next;                                   // 00: the string pool's own chain
    std::uint32_t flags;                                 // 08: state
    std::uint32_t length;                                // 0C
    StringEntry* forward;                                // 10: externData, when kForwarded
    static constexpr std::uint32_t kForwarded = 0x4000;  // kState_External / kShallow
    static constexpr std::uint32_t kWide = 0x8000;       // UTF-16 characters
    // The characters follow the 0x18-byte header.
    const char* Characters() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(offsetof(StringEntry, flags) == 0x08);
static_assert(offsetof(StringEntry, forward) == 0x10);
static_assert(sizeof(StringEntry) == 0x18);

// A game string handle: its identity is the pool entry it points to.
struct BSFixedString {
    StringEntry* entry;  // 00
};
static_assert(sizeof(BSFixedString) == 0x08);

// TESForm.
struct Form {
    void* const* vtable;       // 00
    std::uint8_t unk08[0x0C];  // 08
    std::uint32_t formID;      // 14
    std::uint16_t unk18;       // 18
    std::uint8_t formType;     // 1A
    std::uint8_t pad1B[5];     // 1B
};
static_assert(offsetof(Form, formID) == 0x14);
static_assert(offsetof(Form, formType) == 0x1A);
static_assert(sizeof(Form) == 0x20);

// TESFullName, the form component that holds a display name. The plugin
// reaches it by the game's run-time cast of a form (host/table.h), wherever
// the form's class keeps it.
struct FullName {
    void* const* vtable;  // 00
    BSFixedString name;   // 08: null when the form has no name
};
static_assert(offsetof(FullName, name) == 0x08);
static_assert(sizeof(FullName) == 0x10);

// EffectSetting: a form whose flags are the first member of its data block.
struct EffectSetting {
    Form form;                  // 00
    FullName fullName;          // 20: TESFullName
    std::uint8_t unk30[0x40];   // 30
    std::uint32_t effectFlags;  // 70: data.flags
    std::uint32_t pad74;        // 74
};
static_assert(offsetof(EffectSetting, fullName) == 0x20);
static_assert(offsetof(EffectSetting, effectFlags) == 0x70);

// EffectItem.
struct EffectEntry {
    std::uint8_t unk00[0x10];      // 00: magnitude, area, duration
    EffectSetting* effectSetting;  // 10
};
static_assert(offsetof(EffectEntry, effectSetting) == 0x10);

// ActiveEffect.
struct ActiveEffect {
    void* const* vtable;                               // 00
    std::uint8_t unk08[0x40];                          // 08
    Form* item;                                        // 48: spell (a MagicItem)
    EffectEntry* effectEntry;                          // 50: effect
    std::uint8_t unk58[0x08];                          // 58
    Form* sourceItem;                                  // 60: source
    std::uint8_t unk68[0x10];                          // 68
    float elapsed;                                     // 78: elapsedSeconds
    float duration;                                    // 7C
    float magnitude;                                   // 80
    std::uint32_t flags;                               // 84: kIgnored makes the plugin skip the effect
    std::uint8_t unk88[0x10];                          // 88
    static constexpr std::uint32_t kIgnored = 0x8000;  // kInactive
};
static_assert(offsetof(ActiveEffect, item) == 0x48);
static_assert(offsetof(ActiveEffect, effectEntry) == 0x50);
static_assert(offsetof(ActiveEffect, sourceItem) == 0x60);
static_assert(offsetof(ActiveEffect, elapsed) == 0x78);
static_assert(offsetof(ActiveEffect, duration) == 0x7C);
static_assert(offsetof(ActiveEffect, magnitude) == 0x80);
static_assert(offsetof(ActiveEffect, flags) == 0x84);
static_assert(sizeof(ActiveEffect) == 0x98);

// ActiveEffectList: an array of one-pointer smart pointers to the effects,
// then a flag while the game iterates it.
struct ActiveEffectList {
    ActiveEffect** items;    // 00: any entry may be null
    std::uint32_t capacity;  // 08
    std::uint32_t pad0C;     // 0C
    std::uint32_t count;     // 10
    std::uint32_t pad14;     // 14
    std::uint8_t iterating;  // 18
    std::uint8_t pad19[7];   // 19
};
static_assert(offsetof(ActiveEffectList, count) == 0x10);
static_assert(sizeof(ActiveEffectList) == 0x20);

// MagicTarget, the sub-object of the player that lists its effects.
struct EffectTarget {
    void* const* vtable;  // 00: GetActiveEffectList in slot 7, per the table
};

// BGSInventoryItem::Stack.
struct ItemStack {
    void* const* vtable;     // 00
    std::uint32_t refCount;  // 08
    std::uint32_t pad0C;     // 0C
    ItemStack* next;         // 10: null at the end of the chain
    void* extraData;         // 18
    std::uint32_t count;     // 20
    std::uint16_t flags;     // 24
    std::uint16_t pad26;     // 26
};
static_assert(offsetof(ItemStack, next) == 0x10);
static_assert(offsetof(ItemStack, count) == 0x20);
static_assert(sizeof(ItemStack) == 0x28);

// BGSInventoryItem, stored in place in the list's array.
struct InventoryItem {
    Form* form;        // 00
    ItemStack* stack;  // 08: the first stack, or null
};
static_assert(sizeof(InventoryItem) == 0x10);

// BGSInventoryList. It derives from an event source whose spin lock at 0x00
// guards that source's sinks; the items are guarded by the reader-writer
// lock at 0x78.
struct InventoryList {
    std::uint8_t eventSource[0x58];  // 00
    InventoryItem* items;            // 58: data
    std::uint32_t capacity;          // 60
    std::uint32_t pad64;             // 64
    std::uint32_t count;             // 68
    std::uint32_t pad6C;             // 6C
    float weight;                    // 70
    std::uint32_t ownerHandle;       // 74
    ReadWriteLock lock;              // 78
};
static_assert(offsetof(InventoryList, items) == 0x58);
static_assert(offsetof(InventoryList, count) == 0x68);
static_assert(offsetof(InventoryList, lock) == 0x78);
static_assert(sizeof(InventoryList) == 0x80);

// PlayerCharacter, as far as TESObjectREFR and Actor lay it out.
struct PlayerCharacter {
    void* const* vtable;           // 000
    std::uint8_t unk008[0xF0];     // 008
    InventoryList* inventoryList;  // 0F8: may be null
    std::uint8_t unk100[0x10];     // 100
    EffectTarget effectTarget;     // 110: Actor's MagicTarget base
};
static_assert(offsetof(PlayerCharacter, inventoryList) == 0xF8);
static_assert(offsetof(PlayerCharacter, effectTarget) == 0x110);

// MenuOpenCloseEvent.
struct MenuOpenCloseEvent {
    BSFixedString menuName;  // 00
    bool opening;            // 08
};
static_assert(offsetof(MenuOpenCloseEvent, opening) == 0x08);

// BSGFxShaderFXTarget (FACTS Q2, the layout of the whole object). The plugin
// deletes it through slot 0, or, when it lets go of one, takes its colour
// sink out of the colour-update source's list itself.
struct ShaderTarget {
    void* const* vtable;          // 00: the deleting destructor, per the table
    std::uint8_t unk08[0x48];     // 08: the flash object (value, handlers), parent 0x40, sizes 0x48
    void* const* colorSinkTable;  // 50: its BSTEventSink of colour updates, which the source lists
    std::uint8_t unk58[0x58];     // 58: colours, its own target array, colour types
};
static_assert(offsetof(ShaderTarget, colorSinkTable) == 0x50);
static_assert(sizeof(ShaderTarget) == 0xB0);

// IMenu, as GameMenuBase continues it (the HUD menu is one).
struct Menu {
    void* const* vtable;       // 00
    std::uint8_t unk08[0x38];  // 08
    MovieView* movieView;      // 40: uiMovie
    std::uint8_t unk48[0x28];  // 48
    GameArray shaderTargets;   // 70: shaderFXObjects, ShaderTarget pointers it does not own
};
static_assert(offsetof(Menu, movieView) == 0x40);
static_assert(offsetof(Menu, shaderTargets) == 0x70);
static_assert(sizeof(Menu) == 0x88);

// One slot of the menu table, stored in place: the key, the menu entry
// (menu, constructor, one more pointer), and the chain. A slot whose chain
// pointer is null is empty; a chain ends at the table's sentinel.
struct MenuTableEntry {
    BSFixedString name;    // 00: the key
    Menu* menu;            // 08: null while the menu does not exist
    void* create;          // 10
    void* unk18;           // 18
    MenuTableEntry* next;  // 20
};
static_assert(offsetof(MenuTableEntry, menu) == 0x08);
static_assert(offsetof(MenuTableEntry, next) == 0x20);
static_assert(sizeof(MenuTableEntry) == 0x28);

// The game's scatter table (BSTHashMap): its slots stored in place, a key's
// home slot = hash & (capacity - 1), chains ending at the sentinel.
template <class Entry>
struct ScatterTable {
    std::uint64_t unk00;      // 00
    std::uint32_t unk08;      // 08
    std::uint32_t capacity;   // 0C: a power of two
    std::uint32_t freeCount;  // 10
    std::uint32_t unk14;      // 14
    Entry* sentinel;          // 18: where every chain ends
    std::uint64_t unk20;      // 20
    Entry* entries;           // 28: capacity slots, or null
};

// BSTHashMap<BSFixedString, UIMenuEntry>. Guarded by a global lock of the
// game (g_menuTableLock), not by a member of the UI object.
using MenuTable = ScatterTable<MenuTableEntry>;
static_assert(offsetof(MenuTable, capacity) == 0x0C);
static_assert(offsetof(MenuTable, sentinel) == 0x18);
static_assert(offsetof(MenuTable, entries) == 0x28);
static_assert(sizeof(MenuTable) == 0x30);

// One slot of the game's form map: the form ID, the form, the chain; empty
// when its chain pointer is null.
struct FormMapEntry {
    std::uint32_t formID;  // 00: the key
    std::uint32_t pad04;   // 04
    Form* form;            // 08
    FormMapEntry* next;    // 10
};
static_assert(offsetof(FormMapEntry, form) == 0x08);
static_assert(offsetof(FormMapEntry, next) == 0x10);
static_assert(sizeof(FormMapEntry) == 0x18);

// BSTHashMap<TESFormID, TESForm*>, every form of the game by ID, its home
// slot by the CRC-32 of the ID's four bytes; guarded by a global lock of its
// own. A global of the game holds its address.
using FormMap = ScatterTable<FormMapEntry>;
static_assert(offsetof(FormMap, sentinel) == 0x18);
static_assert(sizeof(FormMap) == 0x30);

// BSTEventSource<MenuOpenCloseEvent>: sinks called in list order through
// slot 1 of their tables; the pending lists and the flag are the game's own
// bookkeeping while it dispatches.
struct MenuOpenCloseEventSource {
    SpinLock lock;              // 00
    GameArray sinks;            // 08
    GameArray pendingAdds;      // 20
    GameArray pendingRemovals;  // 38
    std::uint8_t notifying;     // 50
    std::uint8_t pad51[7];      // 51
};
static_assert(offsetof(MenuOpenCloseEventSource, sinks) == 0x08);
static_assert(offsetof(MenuOpenCloseEventSource, notifying) == 0x50);
static_assert(sizeof(MenuOpenCloseEventSource) == 0x58);

// The colour-update event source (ApplyColorUpdateEvent's), which the global
// g_colorUpdateDispatcher points to once the game has made it (FACTS Q2):
// a table pointer and one word, then the same event source as the menu's,
// its lock at 0x10 and its sink array at 0x18. Every shader target's colour
// sink may be listed there.
struct ColorUpdateSource {
    void* const* vtable;                  // 00
    std::uint64_t unk08;                  // 08
    MenuOpenCloseEventSource dispatcher;  // 10: the same layout for every event
};
static_assert(offsetof(ColorUpdateSource, dispatcher) == 0x10);
static_assert(offsetof(ColorUpdateSource, dispatcher.sinks) == 0x18);
static_assert(offsetof(ColorUpdateSource, dispatcher.notifying) == 0x60);

// UI, the game's menu manager.
struct MenuManager {
    void* const* vtable;                           // 000
    std::uint64_t unk008;                          // 008
    std::uint64_t unk010;                          // 010
    MenuOpenCloseEventSource menuOpenCloseSource;  // 018
    std::uint8_t unk070[0x138];                    // 070
    MenuTable menuTable;                           // 1A8: menuMap
};
static_assert(offsetof(MenuManager, menuOpenCloseSource) == 0x18);
static_assert(offsetof(MenuManager, menuTable) == 0x1A8);

}  // namespace vantory
