// getVantory: the player's active effects as "qor.vantory.ActiveEffect"
// objects, optionally filtered by item form type and duration range.
#pragma once

#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetActiveEffects final : public FunctionHandler<Scaleform_GetActiveEffects> {
public:
    void Invoke(FunctionArgs* args) override;
};

}  // namespace vantory
