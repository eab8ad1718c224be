// getVantory: the player's active effects as "qor.vantory.ActiveEffect"
// objects, optionally filtered by item form type and duration range.
#pragma once

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetActiveEffects final : public FunctionHandler<Scaleform_GetActiveEffects> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

}  // namespace vantory
