// A temporary game folder holding the two INI files, made the current
// directory while it lives (the paths the plugin reads are relative).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "settings/setting.h"

namespace vantory {

// Remembers the current directory, enters a randomly numbered folder under the system's temporary
// directory and writes both texts there, then goes back and deletes it on destruction. The current
// directory is process-wide, so lifetimes that overlap must nest.
class BenchGameFolder {
public:
    BenchGameFolder(const std::string& prefix, const std::string& defaultIni, const std::string& userIni)
        : previous_(std::filesystem::current_path()),
          folder_(std::filesystem::temp_directory_path() /
                  (prefix + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(folder_);
        // Comes before the INI writes, whose relative paths would otherwise land in the caller's
        // directory.
        std::filesystem::current_path(folder_);
        platform::CreateDirectoriesAlong(kDefaultIni);
        platform::CreateDirectoriesAlong(kUserIni);
        if (!platform::ReplaceFileAtomically(kDefaultIni, defaultIni) ||
            !platform::ReplaceFileAtomically(kUserIni, userIni)) {
            std::fprintf(stderr, "cannot write the INI files in %s\n", folder_.string().c_str());
            std::exit(1);
        }
    }
    ~BenchGameFolder() {
        std::error_code ignored;
        // Leaves the folder first, since Windows won't remove a current directory; the error_code
        // overloads report failures without throwing from the destructor.
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy's destructor would delete the folder while the original still uses it.
    BenchGameFolder(const BenchGameFolder&) = delete;
    BenchGameFolder& operator=(const BenchGameFolder&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace vantory
