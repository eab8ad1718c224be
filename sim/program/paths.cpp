/*
 * Works out where a session's files lie and does the plain whole-file reads and writes. The plugin
 * is looked for relative to the running program, and the game folder is made fresh under a random
 * name. The log's place hangs on the documents folder: outside Windows that is steered through
 * XDG_DOCUMENTS_DIR, which the last two functions set for the whole process, while on Windows the
 * system's answer stands.
 */
#include "sim/program/paths.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace sim::play {

namespace fs = std::filesystem;

namespace {

// The system is asked first because argv0 may be a bare name found through PATH; made absolute,
// that would point into the current directory.
fs::path ProgramPath(const char* argv0) {
#if defined(_WIN32)
    char buffer[MAX_PATH] = {};
    if (::GetModuleFileNameA(nullptr, buffer, MAX_PATH) != 0) {
        return fs::path(buffer);
    }
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        return self;
    }
#endif
    return fs::absolute(argv0);
}

}  // namespace

std::string ReadText(const fs::path& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    if (ok != nullptr) {
        *ok = static_cast<bool>(in);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ignored;
    // A failure here needs no handling of its own: without the folder the open below fails and the
    // result is false.
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::vector<fs::path> DefaultPluginPaths(const char* argv0) {
    const fs::path dir = ProgramPath(argv0).parent_path();
    const std::string file = std::string("QorVantory") + QV_PLUGIN_SUFFIX;
    // Order matters, as the caller takes the first candidate that is a regular file.
    return {dir / file, (dir / QV_PLUGIN_RELATIVE_DIR / file).lexically_normal()};
}

fs::path NewGameFolder() {
    std::random_device seed;
    std::mt19937_64 random(
        seed() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("qorvantory-sim-" + std::to_string(random() % 1000000000));
        // False means the folder already exists, perhaps from another session, so another name is
        // drawn; a missing temporary directory throws instead.
        if (fs::create_directory(candidate)) {
            return fs::canonical(candidate);
        }
    }
    throw std::runtime_error("cannot make a game folder in " + fs::temp_directory_path().string());
}

fs::path LogPath(const fs::path& gameFolder) {
#if defined(_WIN32)
    char documents[MAX_PATH] = {};
    // 5 is the user's documents folder; the plugin asks for the same one.
    using GetFolderFn = long(__stdcall*)(HWND, int, HANDLE, DWORD, char*);
    if (HMODULE shell = ::LoadLibraryA("shell32.dll")) {
        if (auto get = reinterpret_cast<GetFolderFn>(
                reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetFolderPathA")))) {
            get(nullptr, 5, nullptr, 0, documents);
        }
    }
    (void)gameFolder;
    return fs::path(documents) / "My Games" / "Fallout4" / "F4SE" / "QorVantory.log";
#else
    // Holds only while XDG_DOCUMENTS_DIR names the "Documents" folder inside this game folder.
    return gameFolder / "Documents" / "My Games" / "Fallout4" / "F4SE" / "QorVantory.log";
#endif
}

void SetDocumentsFolder(const fs::path& folder) {
#if defined(_WIN32)
    // The documents folder is the user's; the log goes where the system says.
    (void)folder;
#else
    ::setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
#endif
}

bool WithholdDocumentsFolder(const fs::path& gameFolder) {
#if defined(_WIN32)
    (void)gameFolder;
    return false;
#else
    const fs::path file = gameFolder / "documents-withheld";
    // With a regular file as its parent, "Documents" can be neither found nor created, whereas a
    // merely missing folder could still be made. If this write fails, the environment stays as it
    // was.
    if (!WriteText(file, "not a folder: the documents folder cannot be made under it\n")) {
        return false;
    }
    ::setenv("XDG_DOCUMENTS_DIR", (file / "Documents").c_str(), 1);
    return true;
#endif
}

}  // namespace sim::play
