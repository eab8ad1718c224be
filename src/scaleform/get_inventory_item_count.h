// getInventoryItemCount: how many of one item, by form ID, the player carries.
#pragma once

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetInventoryItemCount final : public FunctionHandler<Scaleform_GetInventoryItemCount> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

}  // namespace vantory
