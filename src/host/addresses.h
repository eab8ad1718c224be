// Every place where the plugin reaches into the game: the host routines and
// globals, and the virtual-table slots it calls. A new game build is a change
// to this file alone.
//
// The game's main program carries one table of addresses, its image, under
// an exported name. The plugin takes the image at static construction, as it
// would take the module base in the game, and reads each address from its
// fixed slot. A process without an image (a bare loader, a test program)
// leaves every address null, and the plugin then never calls through one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/game.h"

namespace vantory {

inline constexpr const char* kHostImageSymbol = "GameImage";
inline constexpr std::uint32_t kHostImageMagic = 0x474D4946;  // "FIMG"

enum HostSlot : std::uint32_t {
    kSlotPlayerRef,             // PlayerCharacter**: the global holding the player
    kSlotLookupFormById,        // LookupFormByIdFn
    kSlotMenuManager,           // MenuManager**: the global holding the UI object
    kSlotGameHeap,              // the heap object passed to the heap routines
    kSlotHeapAllocate,          // HeapAllocateFn
    kSlotHeapFree,              // HeapFreeFn
    kSlotCreateShaderTarget,    // CreateShaderTargetFn
    kSlotShaderTargetTeardown,  // ShaderTargetTeardownFn
    kSlotLockForRead,           // LockForReadFn
    kSlotHashStringHandle,      // HashStringHandleFn
    kHostSlotCount
};

struct HostImage {
    std::uint32_t magic;                // 00: kHostImageMagic
    std::uint32_t slotCount;            // 04: kHostSlotCount of the build that made it
    const void* slots[kHostSlotCount];  // 08
};
static_assert(offsetof(HostImage, slots) == 0x08);

using LookupFormByIdFn = Form* (*)(std::uint32_t formID);
// Two zero arguments follow the size: no alignment, not aligned.
using HeapAllocateFn = void* (*)(void* heap, std::size_t size, std::uint32_t alignment, bool aligned);
using HeapFreeFn = void (*)(void* heap, void* block, bool aligned);
// Makes a target for a display object; its pointer lands in *out.
using CreateShaderTargetFn = void (*)(ShaderTarget** out, const GFxValue* displayObject);
using ShaderTargetTeardownFn = void (*)(ShaderTarget* target);
using LockForReadFn = void (*)(ReadWriteLock* lock);
using HashStringHandleFn = std::uint32_t (*)(const StringEntry* handle);

// Virtual-table slots called by the plugin.
inline constexpr std::size_t kFormGetDisplayNameSlot = 6;
inline constexpr std::size_t kEffectTargetListEffectsSlot = 2;
inline constexpr std::size_t kShaderTargetDeletingDestructorSlot = 0;
using GetDisplayNameFn = const char* (*)(const Form* form);
using ListEffectsFn = ActiveEffectList* (*)(EffectTarget* target);
using DeletingDestructorFn = void* (*)(void* object, unsigned int flags);

class HostAddresses {
public:
    // Reads the image of `module`, the game's main program. All null when it
    // has none, or one of another layout.
    explicit HostAddresses(void* module);

    bool resolved() const { return resolved_; }

    PlayerCharacter** playerRef = nullptr;
    LookupFormByIdFn lookupFormById = nullptr;
    MenuManager** menuManager = nullptr;
    void* gameHeap = nullptr;
    HeapAllocateFn heapAllocate = nullptr;
    HeapFreeFn heapFree = nullptr;
    CreateShaderTargetFn createShaderTarget = nullptr;
    ShaderTargetTeardownFn shaderTargetTeardown = nullptr;
    LockForReadFn lockForRead = nullptr;
    HashStringHandleFn hashStringHandle = nullptr;

private:
    bool resolved_ = false;
};

extern void* const g_moduleBase;
extern HostAddresses g_hostAddresses;

// The player, read anew from its global at each use; null without one.
PlayerCharacter* GetPlayer();
// The form with this ID, or null (also without a host).
Form* LookupFormById(std::uint32_t formID);
// The form's display name through its virtual table; never null.
const char* GetDisplayName(const Form& form);
// The player's active effects through its EffectTarget's virtual table.
ActiveEffectList* ListEffects(PlayerCharacter& player);

}  // namespace vantory
