// A throw-away game folder for one test: a fresh temporary directory that
// becomes the current directory (the INI paths are relative to it), with the
// documents folder pointed inside it. Everything is put back and removed when
// the object goes away.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>
#endif

namespace vantory::test {

namespace fs = std::filesystem;

inline std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Sets or (with nullopt) removes one environment variable.
inline void PutEnv(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// One INI file's "Settings" section. A key mapped to nullopt is left out;
// an empty string writes the key with an empty value.
using IniKeys = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline std::string SettingsIni(const IniKeys& keys) {
    std::string text = "[Settings]\r\n";
    for (const auto& [key, value] : keys) {
        if (value) {
            text += key + "=" + *value + "\r\n";
        }
    }
    return text;
}

class GameFolder {
public:
    GameFolder() : oldCwd_(fs::current_path()) {
        std::random_device seed;
        std::mt19937_64 random(
            seed() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0;; ++attempt) {
            fs::path candidate =
                fs::temp_directory_path() / ("qv-game-" + std::to_string(random() % 1000000000));
            if (fs::create_directory(candidate)) {
                root_ = fs::canonical(candidate);
                break;
            }
            if (attempt == 100) {
                throw std::runtime_error("no temporary game folder");
            }
        }
        fs::current_path(root_);
        SetEnv("XDG_DOCUMENTS_DIR", (root_ / "Documents").string());
    }

    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    ~GameFolder() {
        for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
            PutEnv(it->first.c_str(), it->second);
        }
        std::error_code ignored;
        fs::current_path(oldCwd_, ignored);
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }

    // Changes an environment variable until the folder goes away.
    void SetEnv(const char* name, const std::optional<std::string>& value) {
        bool saved = false;
        for (const auto& entry : savedEnv_) {
            saved = saved || entry.first == name;
        }
        if (!saved) {
            savedEnv_.emplace_back(name, GetEnv(name));
        }
        PutEnv(name, value);
    }

    // The folder the plugin takes as the user's documents.
    fs::path Documents() const {
#if defined(_WIN32)
        char path[MAX_PATH] = {};
        ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
        return fs::path(path);
#else
        return root_ / "Documents";
#endif
    }
    fs::path LogFolder() const {
        return Documents() / "My Games" / "Fallout4" / "F4SE";
    }
    // "" for the log itself, "0" to "4" for its alternative names.
    fs::path LogFile(const std::string& suffix = "") const {
        return LogFolder() / ("QorVantory.log" + suffix);
    }

    fs::path UserIniPath() const {
        return root_ / "Data" / "MCM" / "Settings" / "QorVantory.ini";
    }
    fs::path DefaultIniPath() const {
        return root_ / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini";
    }

    void WriteUserIni(const std::string& bytes) const {
        WriteFile(UserIniPath(), bytes);
    }
    void WriteDefaultIni(const std::string& bytes) const {
        WriteFile(DefaultIniPath(), bytes);
    }

    // Every regular file below the folder whose name starts with `prefix`.
    std::vector<fs::path> FilesNamed(const std::string& prefix) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

private:
    fs::path oldCwd_;
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

}  // namespace vantory::test
