// The game builds this plugin knows without help from the game: one table
// per runtime version, as the script extender reports it. Adding a build is
// adding its table here, above the closing entry; see docs/binding.md.
//
// Addresses are offsets from the base of the game's main module; operations
// on an object name a slot of its virtual table. The tables are constant
// expressions, so that data made from them (the list of runtimes the plugin
// declares to the script extender) is fixed at compile time too.
//
// Every value is the script extender's (ianpatt/f4se at the release named
// with each table, f4se/*), or CommonLibF4's where the script extender
// leaves a slot unnamed; the comment names the thing as they do, with its
// file. Slots are the same in every build: the declarations did not change.
#pragma once

#include "host/table.h"

namespace vantory {

// Ended by an entry with runtime version 0.
inline constexpr BuildTable kBuildTables[] = {
    // Fallout 4 1.10.163 (Steam), script extender 0.6.23.
    {0x010A0A30,
     "1.10.163",
     {
         Offset(0x05AA4388),  // g_player, GameReferences.cpp
         Offset(0x058D0898),  // g_ui, GameMenus.cpp
         Offset(0x038CC980),  // g_mainHeap, GameAPI.cpp
         Offset(0x065774B8),  // g_menuTableLock, GameMenus.cpp
         Offset(0x036CB140),  // RTTI TESForm, GameRTTI.inl
         Offset(0x036CE220),  // RTTI TESFullName, GameRTTI.inl
         Offset(0x00152C90),  // LookupFormByID, GameForms.cpp
         Offset(0x01B0EFD0),  // Heap::Allocate, GameAPI.h
         Offset(0x01B0F2E0),  // Heap::Free, GameAPI.h
         Offset(0x00B06DA0),  // CreateBaseShaderTarget, ScaleformValue.cpp
         Offset(0x01B10930),  // BSReadWriteLock::LockForRead, GameTypes.h
         Offset(0x01B10BF0),  // BSReadWriteLock::UnlockRead, GameTypes.h
         Offset(0x02936C62),  // Runtime_DynamicCast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject, ScaleformMovie.h
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke, CommonLibF4 GFx_ASMovieRootBase.h
         Offset(0x020D05E0),  // GFxValue::ObjectInterface::SetMember, ScaleformValue.h
         Offset(0x020C2970),  // ObjectInterface::PushBack
         Offset(0x020A1E60),  // ObjectInterface::GetArraySize
         Offset(0x020A5B50),  // ObjectInterface::GetElement
         Offset(0x020B1D20),  // ObjectInterface::Invoke
         Offset(0x020B9C80),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList, GameFormComponents.h (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, the deleting destructor, ScaleformValue.h
     }},
    {0, nullptr, {}},
};

// A table with a gap would make the plugin stay off on its build; say so
// at compile time instead.
constexpr bool EveryEntryGiven(const BuildTable& table) {
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const BuildEntry& entry = table.entries[i];
        const bool address = entry.kind == EntryKind::kAddress && entry.offset != 0;
        const bool slot =
            entry.kind == EntryKind::kSlot && i >= kFirstObjectEntry && entry.slot < kMaxVirtualSlot;
        if (!address && !slot) {
            return false;
        }
    }
    return true;
}
constexpr bool EveryBuildComplete() {
    for (const BuildTable& table : kBuildTables) {
        if (table.runtimeVersion != 0 && !EveryEntryGiven(table)) {
            return false;
        }
    }
    return true;
}
static_assert(EveryBuildComplete(), "every entry of a build's table is given");

}  // namespace vantory
