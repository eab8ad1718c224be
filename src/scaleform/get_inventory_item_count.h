// getInventoryItemCount: how many of one item, by form ID, the player carries.
#pragma once

#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetInventoryItemCount final : public FunctionHandler<Scaleform_GetInventoryItemCount> {
public:
    void Invoke(FunctionArgs* args) override;
};

}  // namespace vantory
