// getHiddenEffects: the hidden list as "qor.vantory.HiddenEffect" objects,
// one per listed ID that still names a form.
#pragma once

#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetHiddenEffects final : public FunctionHandler<Scaleform_GetHiddenEffects> {
public:
    void Invoke(FunctionArgs* args) override;
};

}  // namespace vantory
