// settingsPreset: writes every setting's Default or Extended preset value
// into MCM, then has MCM refresh, announce the change and tell the player.
#pragma once

#include "host/scaleform.h"

namespace vantory {

class Scaleform_SettingsPreset final : public FunctionHandler<Scaleform_SettingsPreset> {
public:
    void Invoke(FunctionArgs* args) override;
};

}  // namespace vantory
