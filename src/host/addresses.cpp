#include "host/addresses.h"

#include "platform/platform.h"

namespace vantory {

HostAddresses::HostAddresses(void* module) {
    const auto* image = static_cast<const HostImage*>(platform::MainModuleSymbol(module, kHostImageSymbol));
    if (image == nullptr || image->magic != kHostImageMagic || image->slotCount != kHostSlotCount) {
        return;
    }
    const auto slot = [image](HostSlot index) { return const_cast<void*>(image->slots[index]); };
    playerRef = static_cast<PlayerCharacter**>(slot(kSlotPlayerRef));
    lookupFormById = reinterpret_cast<LookupFormByIdFn>(slot(kSlotLookupFormById));
    menuManager = static_cast<MenuManager**>(slot(kSlotMenuManager));
    gameHeap = slot(kSlotGameHeap);
    heapAllocate = reinterpret_cast<HeapAllocateFn>(slot(kSlotHeapAllocate));
    heapFree = reinterpret_cast<HeapFreeFn>(slot(kSlotHeapFree));
    createShaderTarget = reinterpret_cast<CreateShaderTargetFn>(slot(kSlotCreateShaderTarget));
    shaderTargetTeardown = reinterpret_cast<ShaderTargetTeardownFn>(slot(kSlotShaderTargetTeardown));
    lockForRead = reinterpret_cast<LockForReadFn>(slot(kSlotLockForRead));
    hashStringHandle = reinterpret_cast<HashStringHandleFn>(slot(kSlotHashStringHandle));
    resolved_ = playerRef && lookupFormById && menuManager && heapAllocate && heapFree &&
                createShaderTarget && shaderTargetTeardown && lockForRead && hashStringHandle;
}

PlayerCharacter* GetPlayer() {
    return g_hostAddresses.playerRef != nullptr ? *g_hostAddresses.playerRef : nullptr;
}

Form* LookupFormById(std::uint32_t formID) {
    return g_hostAddresses.lookupFormById != nullptr ? g_hostAddresses.lookupFormById(formID) : nullptr;
}

const char* GetDisplayName(const Form& form) {
    const auto call = reinterpret_cast<GetDisplayNameFn>(form.vtable[kFormGetDisplayNameSlot]);
    const char* name = call(&form);
    return name != nullptr ? name : "";
}

ActiveEffectList* ListEffects(PlayerCharacter& player) {
    EffectTarget* target = &player.effectTarget;
    const auto call = reinterpret_cast<ListEffectsFn>(target->vtable[kEffectTargetListEffectsSlot]);
    return call(target);
}

}  // namespace vantory
