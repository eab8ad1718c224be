// The name of the turn that the plugin's saves of one file take on Windows:
// a named mutex of the session, which any program there can hold. Windows
// builds only; for the tests and the benchmark that hold it.
#pragma once

#include <string>

namespace vantory::platform {

// The turn's name for saves of `path` (links followed, as a save follows
// them); false when the path has no full form.
bool SaveTurnName(const char* path, std::string& name);

}  // namespace vantory::platform
