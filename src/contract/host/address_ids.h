// The Address Library's IDs of the table's entries, for a build that has no
// table of its own (host/builds.h): the player's database maps each ID to
// that build's offset. There are three sets, chosen by the game's version:
// 1.10.163; 1.10.980 and 1.10.984; 1.11.x. The sets differ: the 1.11.137
// update gave most globals and the type descriptors new IDs.
//
// Every ID is CommonLibF4's, at the commit of the fork named with each set,
// with the file and line. Entries without an ID (the shader target's
// creation, the read unlock, the heap object, the slots) have none in any
// source.
//
// The status rule, the same for every entry and every set: an ID is
// `Sourced` when both the ID and its being the entry's own thing are read
// in the sources, whether CommonLibF4 gives the routine or global the script
// extender's name or another one matched to it by signature and role
// (ObjectRelease for ReleaseManaged_Internal, MemoryManager::Allocate and
// Deallocate for Heap::Allocate and Free). It is `Unverified` when either
// rests on an inference no source shows: a routine matched to the script
// extender's by name alone (GetFormByNumericID for LookupFormByID), or a
// value carried over into a set whose update nobody has checked it against.
// It is `Conflict` when two sources give two IDs. Only `Sourced` IDs are
// used on a build without a table; every ID is held against the tables.
//
// The database itself: a 64-bit count, then that many records of a 64-bit
// ID and its 64-bit offset from the module base, in ascending ID order; no
// header.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/table.h"

namespace vantory {

enum class IdStatus : std::uint8_t {
    kNone = 0,    // no ID in any source
    kSourced,     // read in the sources named
    kUnverified,  // given, but not shown to be the entry's routine or global
    kConflict,    // two sources give two IDs: `id` and `otherId`
};

struct AddressId {
    IdStatus status;
    std::uint64_t id;
    std::uint64_t otherId;  // kConflict
};

inline constexpr AddressId Sourced(std::uint64_t id) {
    return {IdStatus::kSourced, id, 0};
}
inline constexpr AddressId Unverified(std::uint64_t id) {
    return {IdStatus::kUnverified, id, 0};
}
inline constexpr AddressId Conflict(std::uint64_t id, std::uint64_t otherId) {
    return {IdStatus::kConflict, id, otherId};
}
inline constexpr AddressId NoId() {
    return {IdStatus::kNone, 0, 0};
}

struct IdSet {
    const char* name;                    // the builds it serves, as players know them
    AddressId entries[kHostEntryCount];  // in HostEntry order
};

// The database's layout.
inline constexpr std::size_t kDatabaseCountSize = 8;
inline constexpr std::size_t kDatabaseRecordSize = 16;

// Where the script extender and CommonLibF4 look for a build's database,
// from the game's folder: the version's three parts, then 0.
inline void DatabasePath(std::uint32_t runtimeVersion, char* out, std::size_t size) {
    std::snprintf(out, size, ".\\Data\\F4SE\\Plugins\\version-%u-%u-%u-0.bin", runtimeVersion >> 24,
                  (runtimeVersion >> 16) & 0xFF, (runtimeVersion >> 4) & 0xFFF);
}

// Sources: R is Ryan-rsm-McKenzie/CommonLibF4 @cdd932ad (CommonLibF4/include/
// RE/Bethesda/ unless a path says otherwise); A is alandtse/CommonLibF4
// @ba22620e; D is Dear-Modding-FO4/commonlibf4 @da35dfa0 (include/RE/IDs.h);
// X984 is libxse/commonlibf4 @eb0968c8 and X984r @5f5a50cf (the last 1.10.984
// sets); X is libxse/commonlibf4 @7362677f (include/RE/IDs.h unless a path says
// otherwise). Slots are not IDs: the movie operations, the effect list and
// the target's destructor are called by the same slots as in every table.
inline constexpr IdSet kIdSets[] = {
    {"1.10.163",
     {
         Conflict(303410, 412034),  // g_player: R PlayerCharacter.h:220 against D:1990 (commit 4c6c9fe6)
         Sourced(548587),           // g_ui: R UI.h:70; D:2640
         NoId(),                    // g_mainHeap: CommonLibF4 has a singleton routine, not the object
         Sourced(578487),           // g_menuTableLock: R UI.h:64; D:2642
         NoId(),                    // g_colorUpdateDispatcher: unasked, only the shaded background needs it
         Sourced(1344421),          // RTTI TESForm: R RE/RTTI_IDs.h:9560
         Sourced(1098715),          // RTTI TESFullName: R RE/RTTI_IDs.h:9562
         Unverified(796114),        // LookupFormByID: GetFormByNumericID, D:2323 only; matched by name
         Sourced(652767),           // Heap::Allocate: MemoryManager::Allocate, R MemoryManager.h:207
         Sourced(1582181),          // Heap::Free: MemoryManager::Deallocate, R MemoryManager.h:214
         NoId(),                    // CreateBaseShaderTarget: none
         Sourced(1573164),          // BSReadWriteLock::LockForRead: R BSLock.h:57
         NoId(),          // BSReadWriteLock::UnlockRead: none (an atomic decrement, R BSLock.h:82-86)
         Sourced(84112),  // the dynamic cast: R RE/RTTI.h:116
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),            // the movie root's slots
         Sourced(1360149),  // ObjectInterface::SetMember: R Scaleform/GFx/GFx_Player.h:341
         Sourced(1330475),  // ObjectInterface::PushBack: R GFx_Player.h:355
         Sourced(254218),   // ObjectInterface::GetArraySize: A GFx_Player.h:568; D:2759
         Sourced(827659),   // ObjectInterface::GetElement: D:2761, the one source that has it
         Sourced(655847),   // ObjectInterface::Invoke: R GFx_Player.h:348
         Sourced(856221),   // ObjectInterface::ReleaseManaged_Internal: R GFx_Player.h:320
         NoId(),
         NoId(),           // slots
         Sourced(422985),  // the form map: R TESForms.h:652; A TESForms.h:728; D:2318
         Sourced(691815),  // the form map's lock: R TESForms.h:653; A TESForms.h:729; D:2319
     }},
    {"1.10.980, 1.10.984",
     {
         Sourced(2690919),     // g_player: A PlayerCharacter.h:268; X984:1517
         Sourced(2689028),     // g_ui: A UI.h:77; X984:2013
         NoId(),               // g_mainHeap
         Sourced(2707105),     // g_menuTableLock: A UI.h:71; X984:2015
         NoId(),               // g_colorUpdateDispatcher: unasked, only the shaded background needs it
         Sourced(2764237),     // RTTI TESForm: X984r include/RE/IDs_RTTI.h:9570
         Sourced(2764489),     // RTTI TESFullName: X984r include/RE/IDs_RTTI.h:9572
         Unverified(2193092),  // LookupFormByID: GetFormByNumericID, X984:1803; matched by name
         Sourced(2267872),     // Heap::Allocate: MemoryManager::Allocate, X984:1225
         Sourced(2267874),     // Heap::Free: MemoryManager::Deallocate, X984:1226
         NoId(),               // CreateBaseShaderTarget
         Sourced(2267897),     // BSReadWriteLock::LockForRead: X984:713
         NoId(),               // BSReadWriteLock::UnlockRead
         Sourced(2725673),     // the dynamic cast: X984:2101
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         Sourced(2286589),  // ObjectInterface::SetMember: X984:2131
         Sourced(2286424),  // ObjectInterface::PushBack: X984:2133
         Sourced(2285791),  // ObjectInterface::GetArraySize: X984:2127
         Sourced(2285881),  // ObjectInterface::GetElement: X984:2129
         Sourced(2286101),  // ObjectInterface::Invoke: X984:2132
         Sourced(2286229),  // ObjectInterface::ReleaseManaged_Internal: X984:2125
         NoId(),
         NoId(),
         Sourced(2689178),  // the form map: A TESForms.h; X984:1798
         Sourced(2689189),  // the form map's lock: A TESForms.h; X984:1799
     }},
    {"1.11.x",
     {
         Sourced(4798212),  // g_player: X:1824
         Sourced(4796314),  // g_ui: X:2380
         NoId(),            // g_mainHeap
         // g_menuTableLock: X:2382, its 1.10.984 ID kept. The 1.11.137 update
         // of the IDs moved the block of globals below 2697789 and kept the
         // IDs from there up (the player-handle global 2698072 among them),
         // so the value may well hold; no one has checked it against the
         // game's offsets yet.
         Unverified(2707105),
         NoId(),               // g_colorUpdateDispatcher: unasked, only the shaded background needs it
         Sourced(4839494),     // RTTI TESForm: X include/RE/IDs_RTTI.h:9659
         Sourced(4839792),     // RTTI TESFullName: X include/RE/IDs_RTTI.h:9661
         Unverified(2193092),  // LookupFormByID: GetFormByNumericID, X:2142; matched by name
         Sourced(2267872),     // Heap::Allocate: MemoryManager::Allocate, X:1492
         Sourced(2267874),     // Heap::Free: MemoryManager::Deallocate, X:1493
         NoId(),               // CreateBaseShaderTarget
         Sourced(2267897),     // BSReadWriteLock::LockForRead: X:804
         NoId(),               // BSReadWriteLock::UnlockRead
         Sourced(4818455),     // the dynamic cast: X:2468
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         NoId(),
         Sourced(2286589),  // ObjectInterface::SetMember: X:2498
         Sourced(2286424),  // ObjectInterface::PushBack: X:2500
         Sourced(2285791),  // ObjectInterface::GetArraySize: X:2494
         Sourced(2285881),  // ObjectInterface::GetElement: X:2496
         Sourced(2286101),  // ObjectInterface::Invoke: X:2499
         Sourced(2286229),  // ObjectInterface::ReleaseManaged_Internal: X:2492
         NoId(),
         NoId(),
         Sourced(4796465),  // the form map: X:2137
         Sourced(4796476),  // the form map's lock: X:2138
     }},
};

// The set for a runtime version, by the game's version alone (the store
// in the low bits does not choose it); null for a version of none.
inline constexpr const IdSet* IdSetFor(std::uint32_t runtimeVersion) {
    const std::uint32_t version = runtimeVersion >> 4;  // major, minor, build
    if (version == 0x010A0A3) {
        return &kIdSets[0];
    }
    if (version == 0x010A3D4 || version == 0x010A3D8) {
        return &kIdSets[1];
    }
    if ((runtimeVersion >> 16) == 0x010B) {
        return &kIdSets[2];
    }
    return nullptr;
}

// Only slots and entries that no source names go without an ID.
constexpr bool EverySetMatchesTheTable() {
    for (const IdSet& set : kIdSets) {
        for (std::uint32_t i = kEntryMovieCreateObject; i <= kEntryMovieInvokeFormatted; ++i) {
            if (set.entries[i].status != IdStatus::kNone) {
                return false;
            }
        }
        if (set.entries[kEntryEffectTargetListEffects].status != IdStatus::kNone ||
            set.entries[kEntryShaderTargetDeleting].status != IdStatus::kNone) {
            return false;
        }
    }
    return true;
}
static_assert(EverySetMatchesTheTable(), "a slot of the table has no ID");

}  // namespace vantory
