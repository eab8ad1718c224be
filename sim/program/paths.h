// Files and folders of a session: the program's own place, the plugin beside
// it, the game folder and where the plugin's log ends up on each system.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim::play {

// The whole file; `ok` (when given) says whether it could be opened.
std::string ReadText(const std::filesystem::path& path, bool* ok = nullptr);
// Makes the parent folders first.
bool WriteText(const std::filesystem::path& path, const std::string& text);

// The plugin built beside this program: in the same folder (an unpacked
// release) or where the build puts it.
std::vector<std::filesystem::path> DefaultPluginPaths(const char* argv0);

// A new folder "qorvantory-sim-*" in the temporary directory.
std::filesystem::path NewGameFolder();

// Where the plugin writes its log when this is the game folder.
std::filesystem::path LogPath(const std::filesystem::path& gameFolder);

// Points the plugin's documents folder at `folder` where the system lets it.
void SetDocumentsFolder(const std::filesystem::path& folder);
// Points it under a regular file of the game folder instead, so that it
// cannot be resolved; false where the system keeps the user's own.
bool WithholdDocumentsFolder(const std::filesystem::path& gameFolder);

}  // namespace sim::play
