// settingsPreset: writes every setting's Default or Extended preset value
// into MCM, then has MCM refresh, announce the change and tell the player.
#pragma once

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_SettingsPreset final : public FunctionHandler<Scaleform_SettingsPreset> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

}  // namespace vantory
