// The one table of everything that depends on the game build: the host's
// globals and routines, the movie and value operations, and the virtual slots
// of the game's records. Each entry is a routine's or a global's address, or
// the number of a virtual slot of the object the operation is called on.
//
// This is contract: the builds' tables (host/builds.h) are written in this
// format, the plugin binds through them, and the simulated game lays its
// main program out by them. The plugin's own resolved copy lives in
// host/addresses.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/game.h"
#include "host/scaleform.h"

namespace vantory {

enum HostEntry : std::uint32_t {
    // Globals and data: addresses only.
    kEntryPlayerRef,           // PlayerCharacter**: g_player, the global holding the player
    kEntryMenuManager,         // MenuManager**: g_ui, the global holding the UI object
    kEntryGameHeap,            // g_mainHeap: the heap object itself, passed to the heap routines
    kEntryMenuTableLock,       // ReadWriteLock*: g_menuTableLock, the lock object itself
    kEntryColorUpdateSource,   // ColorUpdateSource**: g_colorUpdateDispatcher, null until the game makes it
    kEntryFormTypeDescriptor,  // the run-time type descriptor of TESForm
    kEntryFullNameTypeDescriptor,  // the run-time type descriptor of TESFullName
    // Routines the plugin calls without an object: addresses only.
    kEntryLookupFormById,      // LookupFormByIdFn: LookupFormByID
    kEntryHeapAllocate,        // HeapAllocateFn: Heap::Allocate
    kEntryHeapFree,            // HeapFreeFn: Heap::Free
    kEntryCreateShaderTarget,  // CreateShaderTargetFn: CreateBaseShaderTarget
    kEntryLockForRead,         // LockFn: BSReadWriteLock::LockForRead
    kEntryUnlockRead,          // LockFn: BSReadWriteLock::UnlockRead
    kEntryDynamicCast,         // DynamicCastFn: the C++ run-time's dynamic cast
    // Operations on an object, given first: an address or a slot of the
    // object's virtual table.
    kEntryMovieCreateObject,        // CreateObjectFn, on the movie root
    kEntryMovieCreateArray,         // CreateArrayFn
    kEntryMovieCreateFunction,      // CreateFunctionFn
    kEntryMovieSetVariable,         // SetVariableFn
    kEntryMovieGetVariable,         // GetVariableFn
    kEntryMovieInvoke,              // InvokeFn
    kEntryMovieInvokeFormatted,     // InvokeFormattedFn
    kEntryValueSetMember,           // SetMemberFn, on the value's ObjectInterface
    kEntryValuePushBack,            // PushBackFn
    kEntryValueGetArraySize,        // GetArraySizeFn
    kEntryValueGetElement,          // GetElementFn
    kEntryValueInvokeMethod,        // InvokeMethodFn
    kEntryValueReleaseManaged,      // ReleaseManagedFn
    kEntryEffectTargetListEffects,  // ListEffectsFn, on the player's EffectTarget
    kEntryShaderTargetDeleting,     // DeletingDestructorFn, on the ShaderTarget
    // Globals that only a build's Address Library database gives: the script
    // extender has no offset for them, so a build's table leaves them out.
    kEntryFormMap,      // FormMap**: the global holding the game's form map
    kEntryFormMapLock,  // ReadWriteLock*: the form map's lock itself
    kHostEntryCount
};

// The entries that are operations on an object; every other entry must be
// an address.
inline constexpr std::uint32_t kFirstObjectEntry = kEntryMovieCreateObject;
inline constexpr std::uint32_t kLastObjectEntry = kEntryShaderTargetDeleting;
inline constexpr bool IsObjectEntry(std::uint32_t entry) {
    return entry >= kFirstObjectEntry && entry <= kLastObjectEntry;
}
// The entries a build's table leaves absent (bits 1 << HostEntry).
inline constexpr std::uint32_t kDatabaseOnlyEntries = (1u << kEntryFormMap) | (1u << kEntryFormMapLock);

// Each entry as the script extender or CommonLibF4 names it, for messages.
inline constexpr const char* kEntryNames[kHostEntryCount] = {
    "g_player",
    "g_ui",
    "g_mainHeap",
    "g_menuTableLock",
    "g_colorUpdateDispatcher",
    "RTTI TESForm",
    "RTTI TESFullName",
    "LookupFormByID",
    "Heap::Allocate",
    "Heap::Free",
    "CreateBaseShaderTarget",
    "BSReadWriteLock::LockForRead",
    "BSReadWriteLock::UnlockRead",
    "the dynamic cast",
    "GFxMovieRoot::CreateObject",
    "GFxMovieRoot::CreateArray",
    "GFxMovieRoot::CreateFunction",
    "GFxMovieRoot::SetVariable",
    "GFxMovieRoot::GetVariable",
    "GFxMovieRoot::Invoke",
    "the variadic Invoke",
    "ObjectInterface::SetMember",
    "ObjectInterface::PushBack",
    "ObjectInterface::GetArraySize",
    "ObjectInterface::GetElement",
    "ObjectInterface::Invoke",
    "ObjectInterface::ReleaseManaged_Internal",
    "MagicTarget::GetActiveEffectList",
    "~BSGFxShaderFXTarget",
    "the form map",
    "the form map's lock",
};

enum class EntryKind : std::uint32_t {
    kAbsent = 0,   // not known for this build: the table is incomplete
    kAddress = 1,  // a routine's or a global's address
    kSlot = 2,     // the slot number in the virtual table of the object called
};

// A build's entry: addresses as offsets from the base of the game's main
// module, since the module may load anywhere.
struct BuildEntry {
    EntryKind kind;        // 00
    std::uint32_t slot;    // 04: kSlot
    std::uint64_t offset;  // 08: kAddress
};
static_assert(sizeof(BuildEntry) == 0x10);

inline constexpr BuildEntry Offset(std::uint64_t offsetFromModuleBase) {
    return {EntryKind::kAddress, 0, offsetFromModuleBase};
}
inline constexpr BuildEntry VirtualSlot(std::uint32_t slot) {
    return {EntryKind::kSlot, slot, 0};
}

// A slot number beyond this is taken for a corrupt table, not a build.
inline constexpr std::uint32_t kMaxVirtualSlot = 1024;

// A game build's table compiled into the plugin, chosen by the runtime
// version the script extender reports.
struct BuildTable {
    std::uint32_t runtimeVersion;         // as in the script extender's interface record; 0 ends a list
    const char* name;                     // the game's version as players know it, e.g. "1.10.163"
    BuildEntry entries[kHostEntryCount];  // in HostEntry order
};

// The signatures behind the entries, as the game declares them. Operations
// on an object take it first, as the game's member functions take their
// object.
using LookupFormByIdFn = Form* (*)(std::uint32_t formID);
// Two zero arguments follow the size: no alignment, not aligned.
using HeapAllocateFn = void* (*)(void* heap, std::size_t size, std::size_t alignment, bool aligned);
using HeapFreeFn = void (*)(void* heap, void* block, bool aligned);
// Makes a target for a display object; its pointer lands in *out.
using CreateShaderTargetFn = void (*)(ShaderTarget** out, const GFxValue* displayObject);
// The game's reader-writer lock routines, members of the lock.
using LockFn = void (*)(ReadWriteLock* lock);
// The object cast from one class to another (their type descriptors), or
// null when it is not one; the delta and the last argument are 0.
using DynamicCastFn = void* (*)(void* object, std::int32_t vtableDelta, const void* sourceType,
                                const void* targetType, std::int32_t isReference);

using CreateObjectFn = void (*)(Movie* movie, GFxValue* out, const char* className, const GFxValue* args,
                                std::uint32_t count);
using CreateArrayFn = void (*)(Movie* movie, GFxValue* out);
using CreateFunctionFn = void (*)(Movie* movie, GFxValue* out, GFxFunctionHandler* handler, void* userData);
using SetVariableFn = bool (*)(Movie* movie, const char* path, const GFxValue* value, std::uint32_t mode);
using GetVariableFn = bool (*)(Movie* movie, GFxValue* out, const char* path);
using InvokeFn = bool (*)(Movie* movie, const char* path, GFxValue* result, const GFxValue* args,
                          std::uint32_t count);
// The arguments follow `format`, one per conversion ("%s", "%d", "%u", "%f", "%hf").
using InvokeFormattedFn = bool (*)(Movie* movie, const char* path, GFxValue* result, const char* format, ...);

using SetMemberFn = bool (*)(ObjectInterface* self, void* data, const char* name, const GFxValue* value,
                             bool isDisplayObject);
using PushBackFn = bool (*)(ObjectInterface* self, void* data, const GFxValue* value);
using GetArraySizeFn = std::uint32_t (*)(ObjectInterface* self, void* data);
using GetElementFn = bool (*)(ObjectInterface* self, void* data, std::uint32_t index, GFxValue* out);
// The count is 64-bit in the game: it is passed on the stack, where a
// narrower one would leave its upper half to chance.
using InvokeMethodFn = bool (*)(ObjectInterface* self, void* data, GFxValue* result, const char* name,
                                const GFxValue* args, std::size_t count, bool isDisplayObject);
// Drops the runtime reference that a Managed value holds.
using ReleaseManagedFn = void (*)(ObjectInterface* self, GFxValue* value, void* data);

using ListEffectsFn = ActiveEffectList* (*)(EffectTarget* target);
using DeletingDestructorFn = void* (*)(void* object, unsigned int flags);

}  // namespace vantory
