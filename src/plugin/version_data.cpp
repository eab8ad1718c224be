// The exported version data. It is constant-initialised, so it sits in the
// file as the loader reads it: a record filled at run time would read as
// zeros there, and a data version of 0 is refused.
#include "plugin/version_data.h"

#include "host/builds.h"
#include "plugin/version.h"

namespace vantory {
static_assert(CountBuildTables(kBuildTables) <= kMaxCompatibleVersions,
              "the version data lists at most 16 runtimes: the newer loader reads no more");
}  // namespace vantory

extern "C" constinit const F4SEPluginVersionData F4SEPlugin_Version = vantory::MakeVersionData(
    vantory::kBuildTables, vantory::kPluginName, vantory::kPluginAuthor, vantory::kPluginVersion);
