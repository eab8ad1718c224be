// The game builds this plugin knows: one table per runtime version, as the
// script extender reports it. The plugin binds through them; the simulated
// game lays its main program out by the same tables, so both read them from
// here. Adding a build is adding its table here, above the closing entry;
// see docs/binding.md.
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

// Ended by an entry with runtime version 0. Where each value is in the
// script extender (f4se/, at the release named with each build): g_player
// GameReferences.cpp; g_ui and g_menuTableLock GameMenus.cpp;
// g_colorUpdateDispatcher GameEvents.cpp; g_mainHeap
// GameAPI.cpp; the RTTI descriptors GameRTTI.inl and the dynamic cast
// GameRTTI.cpp; LookupFormByID GameForms.cpp; Heap GameAPI.h;
// CreateBaseShaderTarget, ObjectInterface and BSGFxShaderFXTarget
// ScaleformValue.cpp/.h; BSReadWriteLock GameTypes.h; GFxMovieRoot
// ScaleformMovie.h; MagicTarget GameFormComponents.h. The variadic Invoke,
// which the script extender leaves unnamed (Unk_38), is CommonLibF4's
// (GFx_ASMovieRootBase.h). The addresses are for the Steam executables.
inline constexpr BuildTable kBuildTables[] = {
    // Fallout 4 1.10.163 (Steam), script extender 0.6.23.
    {0x010A0A30,
     "1.10.163",
     {
         Offset(0x05AA4388),  // g_player
         Offset(0x058D0898),  // g_ui
         Offset(0x038CC980),  // g_mainHeap
         Offset(0x065774B8),  // g_menuTableLock
         Offset(0x06577DF0),  // g_colorUpdateDispatcher
         Offset(0x036CB140),  // RTTI TESForm
         Offset(0x036CE220),  // RTTI TESFullName
         Offset(0x00152C90),  // LookupFormByID
         Offset(0x01B0EFD0),  // Heap::Allocate
         Offset(0x01B0F2E0),  // Heap::Free
         Offset(0x00B06DA0),  // CreateBaseShaderTarget
         Offset(0x01B10930),  // BSReadWriteLock::LockForRead
         Offset(0x01B10BF0),  // BSReadWriteLock::UnlockRead
         Offset(0x02936C62),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x020D05E0),  // ObjectInterface::SetMember
         Offset(0x020C2970),  // ObjectInterface::PushBack
         Offset(0x020A1E60),  // ObjectInterface::GetArraySize
         Offset(0x020A5B50),  // ObjectInterface::GetElement
         Offset(0x020B1D20),  // ObjectInterface::Invoke
         Offset(0x020B9C80),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.10.980 (Steam), script extender 0.7.0 and 0.7.1.
    {0x010A3D40,
     "1.10.980",
     {
         Offset(0x03039CA0),  // g_player
         Offset(0x02E65400),  // g_ui
         Offset(0x02E61980),  // g_mainHeap
         Offset(0x03AFFC70),  // g_menuTableLock
         Offset(0x03B005A0),  // g_colorUpdateDispatcher
         Offset(0x02D27678),  // RTTI TESForm
         Offset(0x02D29EB0),  // RTTI TESFullName
         Offset(0x002BD410),  // LookupFormByID
         Offset(0x0153D400),  // Heap::Allocate
         Offset(0x0153D860),  // Heap::Free
         Offset(0x00FBE0C0),  // CreateBaseShaderTarget
         Offset(0x0153EA20),  // BSReadWriteLock::LockForRead
         Offset(0x0153ECF0),  // BSReadWriteLock::UnlockRead
         Offset(0x0216648E),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x019CB820),  // ObjectInterface::SetMember
         Offset(0x019C2100),  // ObjectInterface::PushBack
         Offset(0x019A9300),  // ObjectInterface::GetArraySize
         Offset(0x019ABDC0),  // ObjectInterface::GetElement
         Offset(0x019B4B40),  // ObjectInterface::Invoke
         Offset(0x019BB450),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.10.984 (Steam), script extender 0.7.2 and 0.7.3.
    {0x010A3D80,
     "1.10.984",
     {
         Offset(0x0303ACA0),  // g_player
         Offset(0x02E66400),  // g_ui
         Offset(0x02E62980),  // g_mainHeap
         Offset(0x03B00C70),  // g_menuTableLock
         Offset(0x03B015A0),  // g_colorUpdateDispatcher
         Offset(0x02D28678),  // RTTI TESForm
         Offset(0x02D2AEB0),  // RTTI TESFullName
         Offset(0x002BD440),  // LookupFormByID
         Offset(0x0153D7D0),  // Heap::Allocate
         Offset(0x0153DC30),  // Heap::Free
         Offset(0x00FBE450),  // CreateBaseShaderTarget
         Offset(0x0153EDF0),  // BSReadWriteLock::LockForRead
         Offset(0x0153F0C0),  // BSReadWriteLock::UnlockRead
         Offset(0x02166BAE),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x019CBBF0),  // ObjectInterface::SetMember
         Offset(0x019C24D0),  // ObjectInterface::PushBack
         Offset(0x019A96D0),  // ObjectInterface::GetArraySize
         Offset(0x019AC190),  // ObjectInterface::GetElement
         Offset(0x019B4F10),  // ObjectInterface::Invoke
         Offset(0x019BB820),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.11.137 (Steam), script extender 0.7.4.
    {0x010B0890,
     "1.11.137",
     {
         Offset(0x032BC250),  // g_player
         Offset(0x030CC5B0),  // g_ui
         Offset(0x03E48060),  // g_mainHeap
         Offset(0x03D909F0),  // g_menuTableLock
         Offset(0x03D91340),  // g_colorUpdateDispatcher
         Offset(0x02F7F478),  // RTTI TESForm
         Offset(0x02F82710),  // RTTI TESFullName
         Offset(0x0030E8F0),  // LookupFormByID
         Offset(0x01652450),  // Heap::Allocate
         Offset(0x016528B0),  // Heap::Free
         Offset(0x0103EFD0),  // CreateBaseShaderTarget
         Offset(0x01653A70),  // BSReadWriteLock::LockForRead
         Offset(0x01653D40),  // BSReadWriteLock::UnlockRead
         Offset(0x022B6D4E),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x01AE1170),  // ObjectInterface::SetMember
         Offset(0x01AD7AD0),  // ObjectInterface::PushBack
         Offset(0x01ABECD0),  // ObjectInterface::GetArraySize
         Offset(0x01AC1790),  // ObjectInterface::GetElement
         Offset(0x01ACA510),  // ObjectInterface::Invoke
         Offset(0x01AD0E20),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.11.159 (Steam), script extender 0.7.5.
    {0x010B09F0,
     "1.11.159",
     {
         Offset(0x032BD1F0),  // g_player
         Offset(0x030CD530),  // g_ui
         Offset(0x03E48FE0),  // g_mainHeap
         Offset(0x03D91970),  // g_menuTableLock
         Offset(0x03D922C0),  // g_colorUpdateDispatcher
         Offset(0x02F80448),  // RTTI TESForm
         Offset(0x02F836E0),  // RTTI TESFullName
         Offset(0x0030EA30),  // LookupFormByID
         Offset(0x01652B20),  // Heap::Allocate
         Offset(0x01652F80),  // Heap::Free
         Offset(0x0103F590),  // CreateBaseShaderTarget
         Offset(0x01654140),  // BSReadWriteLock::LockForRead
         Offset(0x01654410),  // BSReadWriteLock::UnlockRead
         Offset(0x022B745E),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x01AE1860),  // ObjectInterface::SetMember
         Offset(0x01AD81C0),  // ObjectInterface::PushBack
         Offset(0x01ABF3C0),  // ObjectInterface::GetArraySize
         Offset(0x01AC1E80),  // ObjectInterface::GetElement
         Offset(0x01ACAC00),  // ObjectInterface::Invoke
         Offset(0x01AD1510),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.11.169 (Steam), script extender 0.7.6.
    {0x010B0A90,
     "1.11.169",
     {
         Offset(0x032C23F0),  // g_player
         Offset(0x030D2730),  // g_ui
         Offset(0x03E4E260),  // g_mainHeap
         Offset(0x03D96BF0),  // g_menuTableLock
         Offset(0x03D97540),  // g_colorUpdateDispatcher
         Offset(0x02F85448),  // RTTI TESForm
         Offset(0x02F886E0),  // RTTI TESFullName
         Offset(0x0030EE20),  // LookupFormByID
         Offset(0x016534A0),  // Heap::Allocate
         Offset(0x01653900),  // Heap::Free
         Offset(0x0103FA40),  // CreateBaseShaderTarget
         Offset(0x01654AC0),  // BSReadWriteLock::LockForRead
         Offset(0x01654D90),  // BSReadWriteLock::UnlockRead
         Offset(0x022B80AE),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x01AE21E0),  // ObjectInterface::SetMember
         Offset(0x01AD8B40),  // ObjectInterface::PushBack
         Offset(0x01ABFD40),  // ObjectInterface::GetArraySize
         Offset(0x01AC2800),  // ObjectInterface::GetElement
         Offset(0x01ACB580),  // ObjectInterface::Invoke
         Offset(0x01AD1E90),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.11.191 (Steam), script extender 0.7.7.
    {0x010B0BF0,
     "1.11.191",
     {
         Offset(0x032D2260),  // g_player
         Offset(0x030DD830),  // g_ui
         Offset(0x03E5E0F0),  // g_mainHeap
         Offset(0x03DA6A70),  // g_menuTableLock
         Offset(0x03DA73C0),  // g_colorUpdateDispatcher
         Offset(0x02F90498),  // RTTI TESForm
         Offset(0x02F93730),  // RTTI TESFullName
         Offset(0x00311850),  // LookupFormByID
         Offset(0x016579C0),  // Heap::Allocate
         Offset(0x01657E20),  // Heap::Free
         Offset(0x01043FD0),  // CreateBaseShaderTarget
         Offset(0x01658FE0),  // BSReadWriteLock::LockForRead
         Offset(0x016592B0),  // BSReadWriteLock::UnlockRead
         Offset(0x022BCB9E),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x01AE6920),  // ObjectInterface::SetMember
         Offset(0x01ADD280),  // ObjectInterface::PushBack
         Offset(0x01AC4480),  // ObjectInterface::GetArraySize
         Offset(0x01AC6F40),  // ObjectInterface::GetElement
         Offset(0x01ACFCC0),  // ObjectInterface::Invoke
         Offset(0x01AD65D0),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},
    // Fallout 4 1.11.221 (Steam), script extender 0.7.8.
    {0x010B0DD0,
     "1.11.221",
     {
         Offset(0x032D22E0),  // g_player
         Offset(0x030DD8B0),  // g_ui
         Offset(0x03E5E170),  // g_mainHeap
         Offset(0x03DA6AF0),  // g_menuTableLock
         Offset(0x03DA7440),  // g_colorUpdateDispatcher
         Offset(0x02F904D8),  // RTTI TESForm
         Offset(0x02F93770),  // RTTI TESFullName
         Offset(0x00311860),  // LookupFormByID
         Offset(0x01657AC0),  // Heap::Allocate
         Offset(0x01657F20),  // Heap::Free
         Offset(0x01044170),  // CreateBaseShaderTarget
         Offset(0x016590E0),  // BSReadWriteLock::LockForRead
         Offset(0x016593B0),  // BSReadWriteLock::UnlockRead
         Offset(0x022BCC7E),  // the dynamic cast, GameRTTI.cpp
         VirtualSlot(0x2E),   // GFxMovieRoot::CreateObject
         VirtualSlot(0x2F),   // GFxMovieRoot::CreateArray
         VirtualSlot(0x30),   // GFxMovieRoot::CreateFunction
         VirtualSlot(0x31),   // GFxMovieRoot::SetVariable
         VirtualSlot(0x32),   // GFxMovieRoot::GetVariable
         VirtualSlot(0x39),   // GFxMovieRoot::Invoke (arguments as an array)
         VirtualSlot(0x38),   // the variadic Invoke (CommonLibF4)
         Offset(0x01AE6A40),  // ObjectInterface::SetMember
         Offset(0x01ADD3A0),  // ObjectInterface::PushBack
         Offset(0x01AC45A0),  // ObjectInterface::GetArraySize
         Offset(0x01AC7060),  // ObjectInterface::GetElement
         Offset(0x01ACFDE0),  // ObjectInterface::Invoke
         Offset(0x01AD66F0),  // ObjectInterface::ReleaseManaged_Internal
         VirtualSlot(0x07),   // MagicTarget::GetActiveEffectList (Unk_07)
         VirtualSlot(0x00),   // ~BSGFxShaderFXTarget, deleting
     }},

    {0, nullptr, {}},
};

// A table with a gap would make the plugin stay off on its build; say so
// at compile time instead. The entries only a database gives are left out,
// after the last slot.
constexpr bool EveryEntryGiven(const BuildTable& table) {
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const BuildEntry& entry = table.entries[i];
        const bool address = entry.kind == EntryKind::kAddress && entry.offset != 0;
        const bool slot = entry.kind == EntryKind::kSlot && IsObjectEntry(i) && entry.slot < kMaxVirtualSlot;
        const bool left = entry.kind == EntryKind::kAbsent && (kDatabaseOnlyEntries >> i & 1u) != 0;
        if (!address && !slot && !left) {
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
