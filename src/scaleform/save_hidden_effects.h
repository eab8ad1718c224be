// saveHiddenEffects: replaces the hidden list with the UInt form IDs of the
// one Array argument, sorted and without duplicates, and stores it at once.
#pragma once

#include "host/scaleform.h"

namespace vantory {

class Scaleform_SaveHiddenEffects final : public FunctionHandler<Scaleform_SaveHiddenEffects> {
public:
    void Invoke(FunctionArgs* args) override;
};

}  // namespace vantory
