/*
 * Opens the given log files and keeps them open, under a write-denying share mode on Windows and
 * an exclusive flock elsewhere, until the object is destroyed. The constructor collects the
 * handles in held_; Release closes them, from the destructor or from a constructor that fails
 * midway. FirstFree works from names alone and touches no file.
 */
#include "sim/program/held_logs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <share.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace sim::play {

namespace fs = std::filesystem;

const std::vector<std::string>& LogFileNames() {
    static const std::vector<std::string> kNames = {"QorVantory.log",  "QorVantory.log0", "QorVantory.log1",
                                                    "QorVantory.log2", "QorVantory.log3", "QorVantory.log4"};
    return kNames;
}

HeldLogs::HeldLogs(const fs::path& folder, const std::vector<std::string>& names) : names_(names) {
    if (names.empty()) {
        return;
    }
    std::error_code ignored;
    // A failure here shows up below, when a file in the missing folder cannot be opened.
    fs::create_directories(folder, ignored);
    const char kContent[] = "held by another program\n";
    for (const std::string& name : names) {
        const fs::path path = folder / name;
#if defined(_WIN32)
        // Denied to writers, as the plugin's own writer denies them.
        std::FILE* file = ::_fsopen(path.string().c_str(), "wb", _SH_DENYWR);
        const bool held = file != nullptr && std::fputs(kContent, file) >= 0 && std::fflush(file) == 0;
        if (file != nullptr) {
            // Stored before `held` is tested, so a file that opened but could not be written is
            // closed too.
            held_.push_back(file);
        }
#else
        // A lock of its own open file: the plugin's open of the same file is
        // another one, and its lock is refused.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
        const bool held =
            fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::write(fd, kContent, std::strlen(kContent)) == static_cast<ssize_t>(std::strlen(kContent));
        if (fd >= 0) {
            // The number itself is stored as a pointer and must not be dereferenced; descriptor 0
            // becomes null.
            held_.push_back(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
        }
#endif
        if (!held) {
            // The destructor does not run when the constructor throws.
            Release();
            throw std::runtime_error("cannot hold the log file " + path.string() +
                                     " open for another program");
        }
    }
}

HeldLogs::~HeldLogs() {
    Release();
}

void HeldLogs::Release() {
    for (void* held : held_) {
#if defined(_WIN32)
        std::fclose(static_cast<std::FILE*>(held));
#else
        ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(held)));
#endif
    }
    held_.clear();
}

std::string HeldLogs::FirstFree() const {
    for (const std::string& name : LogFileNames()) {
        // With the first two names of LogFileNames held, the third is returned.
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
            return name;
        }
    }
    return "";
}

}  // namespace sim::play
