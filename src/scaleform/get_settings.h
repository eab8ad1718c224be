// getSettings: every setting but the hidden list as one fresh
// "qor.vantory.Settings" object, read from the INI files at each call.
#pragma once

#include <string>

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory {

class Scaleform_GetSettings final : public FunctionHandler<Scaleform_GetSettings> {
public:
    // Called by the runtime; never lets an exception out (GuardedInvoke).
    void Invoke(FunctionArgs* args) noexcept override;  // 01

private:
    void Handle(FunctionArgs* args);
};

// The member a key becomes: without its type prefix, the next character
// lowered (ASCII): "iTicksPerSecond" gives "ticksPerSecond".
std::string SettingsMemberName(const std::string& key);

}  // namespace vantory
