// POSIX side of the platform layer: the Windows calls of the plugin with
// their observable behaviour, on Linux.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace vantory::platform {

namespace {

// Windows paths use backslashes; here every backslash is a separator.
std::string NativePath(const char* path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

bool GetDocumentsFolder(char (&out)[kMaxPath], FolderError& error) {
    out[0] = '\0';
    std::string folder;
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
        documents != nullptr && *documents != '\0') {
        folder = documents;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = std::string(home) + "/Documents";
    } else {
        error.result = ENOENT;
        error.lastError = ENOENT;
        return false;
    }
    while (folder.size() > 1 && IsSeparator(folder.back())) {
        folder.pop_back();
    }
    if (folder.size() >= kMaxPath) {
        error.result = ENAMETOOLONG;
        error.lastError = ENAMETOOLONG;
        error.tooLong = true;
        return false;
    }
    // As CSIDL_FLAG_CREATE: a missing folder is made.
    CreateDirectoriesAlong((folder + "/").c_str());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        const int code = errno != 0 ? errno : ENOTDIR;
        error.result = static_cast<std::uint32_t>(code);
        error.lastError = static_cast<std::uint32_t>(code);
        return false;
    }
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return true;
}

void CreateDirectory(const char* path) {
    ::mkdir(NativePath(path).c_str(), 0777);
}

void CreateDirectoriesAlong(const char* path) {
    const std::string native = NativePath(path);
    for (std::size_t i = 0; i < native.size(); ++i) {
        if (native[i] == '/') {
            ::mkdir(native.substr(0, i).c_str(), 0777);
        }
    }
}

std::FILE* OpenExclusiveWriter(const char* path) {
    // No O_TRUNC: a file that another writer holds must keep its content.
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    // flock locks belong to the open file description, so a second writer
    // is refused in this process as well as in another.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

void Sleep(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

bool ReadWholeFile(const char* path, std::string& out) {
    out.clear();
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        out.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            out.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            out.clear();
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool FileIsAbsent(const char* path) {
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool ReplaceFileAtomically(const char* path, std::string_view contents) {
    const std::string target = NativePath(path);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // Keep the old file's permissions; mkstemp makes the new one private.
    struct stat info {};
    ::fchmod(fd, ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644);
    bool ok = true;
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (ok && left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put > 0) {
            data += put;
            left -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

void* MainModule() {
    return ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
}

const void* MainModuleSymbol(void* module, const char* name) {
    return module != nullptr ? ::dlsym(module, name) : nullptr;
}

}  // namespace vantory::platform
