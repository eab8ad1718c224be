#include "scaleform/write_log.h"

#include "host/operations.h"
#include "log/log.h"
#include "scaleform/guarded_invoke.h"

namespace vantory {

void Scaleform_WriteLog::Invoke(FunctionArgs* args) noexcept {
    GuardedInvoke("Scaleform_WriteLog::Invoke", args, [this, args] { Handle(args); });
}

void Scaleform_WriteLog::Handle(FunctionArgs* args) {
    if (args == nullptr || args->result == nullptr) {
        return;
    }
    // A String without text is refused like any other kind rather than read.
    const char* text = nullptr;
    if (args->numArgs == 1 && args->args != nullptr) {
        text = args->args[0].StringText();
    }
    if (text == nullptr) {
        SetBool(*args->result, false);
        return;
    }
    // The text is an argument, never the format: its "%" signs stay as they are.
    LogMessage("[SCALEFORM] %s", text);
    SetBool(*args->result, true);
}

}  // namespace vantory
