// getHiddenEffects: the hidden list as "qor.vantory.HiddenEffect" objects,
// one per listed ID that still names a form.
#pragma once

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetHiddenEffects final : public FunctionHandler<Scaleform_GetHiddenEffects> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

}  // namespace vantory
