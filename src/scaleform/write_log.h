// log: one line from a movie into the plugin's log, marked "[SCALEFORM] ".
#pragma once

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_WriteLog final : public FunctionHandler<Scaleform_WriteLog> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

}  // namespace vantory
