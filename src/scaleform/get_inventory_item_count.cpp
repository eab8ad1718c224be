#include "scaleform/get_inventory_item_count.h"

#include <cstdint>

#include "host/addresses.h"
#include "host/game.h"
#include "host/operations.h"
#include "scaleform/guarded_invoke.h"

namespace vantory {

namespace {

// The sum of the stacks of the first item with this form; 0 when none has it.
std::int32_t CountCarried(InventoryList& inventory, std::uint32_t formID) {
    // The game changes the inventory on its own threads: hold the list's
    // reader-writer lock, in read mode, as the script extender's own walk
    // does. The spin lock at the list's start guards its event sinks, not
    // its items.
    GameReadLock guard(inventory.lock);
    const std::uint32_t count = inventory.count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const InventoryItem& item = inventory.items[i];
        if (item.form == nullptr || item.form->formID != formID) {
            continue;
        }
        std::uint32_t sum = 0;  // wraps as the game's 32-bit sum does
        for (const ItemStack* stack = item.stack; stack != nullptr; stack = stack->next) {
            sum += stack->count;
        }
        return static_cast<std::int32_t>(sum);
    }
    return 0;
}

}  // namespace

void Scaleform_GetInventoryItemCount::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_GetInventoryItemCount::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_GetInventoryItemCount::Handle(FunctionArgs* args) {
    if (args == nullptr || args->result == nullptr) {
        return;
    }
    GFxValue& result = *args->result;
    if (args->numArgs != 1 || args->args == nullptr || args->args[0].kind() != GFxValue::kUInt) {
        SetInt(result, -1);
        return;
    }
    const std::uint32_t formID = args->args[0].payload.uint32;
    PlayerCharacter* player = GetPlayer();
    InventoryList* inventory = player != nullptr ? player->inventoryList : nullptr;
    SetInt(result, inventory != nullptr ? CountCarried(*inventory, formID) : 0);
}

}  // namespace vantory
