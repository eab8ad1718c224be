// saveHiddenEffects: replaces the hidden list with the UInt form IDs of the
// one Array argument, sorted and without duplicates, and stores it at once.
#pragma once

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_SaveHiddenEffects final : public FunctionHandler<Scaleform_SaveHiddenEffects> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

}  // namespace vantory
