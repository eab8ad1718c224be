// log: one line from a movie into the plugin's log, marked "[SCALEFORM] ".
#pragma once

#include "host/scaleform.h"

namespace vantory {

class Scaleform_WriteLog final : public FunctionHandler<Scaleform_WriteLog> {
public:
    void Invoke(FunctionArgs* args) override;
};

}  // namespace vantory
