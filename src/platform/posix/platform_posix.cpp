// POSIX side of the platform layer: the Windows calls of the plugin with
// their observable behaviour, on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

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

// The same without a heap block for the usual path, which fits the buffer.
class NativePathBuffer {
public:
    explicit NativePathBuffer(const char* path) {
        const std::size_t size = std::strlen(path);
        if (size >= sizeof buffer_) {
            long_ = NativePath(path);
            return;
        }
        for (std::size_t i = 0; i <= size; ++i) {
            buffer_[i] = path[i] == '\\' ? '/' : path[i];
        }
    }
    const char* c_str() const { return long_.empty() ? buffer_ : long_.c_str(); }

private:
    char buffer_[512];
    std::string long_;
};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The system's text for an error number. Both flavours of strerror_r are
// met: the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char*) {
    return text;
}

void SetReason(std::string* reason, int code) {
    if (reason != nullptr) {
        char buffer[256] = {};
        *reason = ErrorTextOf(::strerror_r(code, buffer, sizeof buffer), buffer);
    }
}

void SetReason(std::string* reason, const char* text) {
    if (reason != nullptr) {
        *reason = text;
    }
}

// A FIFO or a device may never end, or answer differently at each read; a
// folder has nothing to read.
void SetNotRegularReason(std::string* reason, mode_t mode) {
    if (S_ISDIR(mode)) {
        SetReason(reason, EISDIR);
    } else {
        SetReason(reason, "Not a regular file");
    }
}

// The folder part of a path, separator included; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows `path` while it is a symbolic link, so that the file it names is
// replaced and the link stays a link. A dangling link resolves to the file
// it names, which the write then creates.
bool FollowLinks(std::string& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return true;
            }
            error = errno;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0 || static_cast<std::size_t>(size) >= link.size()) {
            error = size < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(size));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    error = ELOOP;
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still leads to the file open as `fd` (not through a link).
bool StillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

// Removes temporaries of ours for `name` in `folder` that no writer holds.
// A live writer holds its temporary locked from the moment the name can be
// seen (see TakeTemporary), and the lock dies with the writer. A temporary
// is removed only while this locks it and the name still leads to what it
// locked, so that another cleaner's removal and a new writer's file of the
// same name in between are not taken for a stale one.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsOurTemporary(entry->d_name, name)) {
            continue;
        }
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

std::string UniqueChars() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread: the plugin is called on more than one. The
    // process id is mixed in at each draw: a forked child inherits the
    // generator's state.
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uint64_t bits = random() ^ (static_cast<std::uint64_t>(::getpid()) * 0x9e3779b97f4a7c15ull);
    std::string chars;
    for (std::size_t i = 0; i < kTemporaryUniqueChars; ++i) {
        chars += kAlphabet[bits % (sizeof kAlphabet - 1)];
        bits /= sizeof kAlphabet - 1;
    }
    return chars;
}

// Makes a new temporary beside the target and locks it. The name exists a
// moment before the lock is taken, so the lock is proven afterwards: taken,
// and on the file the name still leads to. A cleaner that came in between
// has the name (it removes it, or already did); a new name is taken then.
// Returns the descriptor, or -1 with `error` set.
int TakeTemporary(const std::string& prefix, std::string& temporary, int& error) {
    error = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = prefix + UniqueChars() + std::string(kTemporarySuffix);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                error = errno;
                return -1;
            }
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, temporary)) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

bool WriteAll(int fd, std::string_view contents, int& error) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put > 0) {
            data += put;
            left -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            error = put < 0 ? errno : ENOSPC;
            return false;
        }
    }
    return true;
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

namespace {

// Closes a descriptor on every way out, a failed allocation's too.
struct DescriptorCloser {
    int fd;
    ~DescriptorCloser() { ::close(fd); }
};

}  // namespace

bool ReadWholeFile(const char* path, std::string& out, std::string* reason) {
    out.clear();
    // Opened once and asked once what it is: non-blocking, so that a FIFO
    // does not wait for a writer, and without becoming a controlling
    // terminal; nothing but a regular file is read.
    const NativePathBuffer native(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetReason(reason, errno);
        return false;
    }
    const DescriptorCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        SetReason(reason, errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        SetNotRegularReason(reason, info.st_mode);
        return false;
    }
    const auto expected = static_cast<std::size_t>(info.st_size);
    // One byte more than the file holds, so that one read shows the end. A
    // file too large to hold throws here, as any allocation would.
    out.resize(expected + 1);
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetReason(reason, errno);
            out.clear();
            return false;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
        if (have == out.size()) {
            out.resize(out.size() * 2);  // it grew since fstat: read on
        } else if (have == expected) {
            break;  // all that fstat said, and the read stopped short of more
        }
    }
    out.resize(have);
    return true;
}

bool FileIsAbsent(const char* path) {
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool ReplaceFileAtomically(const char* path, std::string_view contents, std::string* reason) {
    std::string target = NativePath(path);
    int error = 0;
    if (!FollowLinks(target, error)) {
        SetReason(reason, error);
        return false;
    }
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    RemoveStaleTemporaries(folder, name);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            SetNotRegularReason(reason, old.st_mode);
            return false;
        }
        // A file without any write permission was made read-only on purpose;
        // root, whom the system lets write anyway, keeps to that too.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            SetReason(reason, EACCES);
            return false;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            SetReason(reason, errno);
            return false;
        }
    }

    // Another writer's work never makes this one fail: should this
    // temporary vanish all the same, the write is made again.
    const std::string prefix = folder + name + std::string(kTemporaryInfix);
    for (int round = 0;; ++round) {
        std::string temporary;
        const int fd = TakeTemporary(prefix, temporary, error);
        if (fd < 0) {
            SetReason(reason, error);
            return false;
        }
        // The lock is held until the file is closed, after the rename.
        if (exists) {
            ::fchmod(fd, old.st_mode & 07777);
            if (::geteuid() == 0) {
                [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
            }
        }
        bool ok = WriteAll(fd, contents, error);
        if (ok && ::fsync(fd) != 0) {
            error = errno;
            ok = false;
        }
        if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
            ok = false;
        }
        if (!ok) {
            // Removed only while it is still this one: held and locked, no
            // one else removes it, so a name that leads elsewhere is not ours.
            if (StillNamed(fd, temporary)) {
                ::unlink(temporary.c_str());
            }
        }
        // After fsync, close has nothing left to report.
        ::close(fd);
        if (ok) {
            break;
        }
        if (error != ENOENT || round == 2) {
            SetReason(reason, error);
            return false;
        }
    }
    // The rename itself reaches the disk only with its folder.
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Where the main program's image starts: the segment that maps its file
// header, as Windows gives a module's base.
void* MainModule() {
    void* base = nullptr;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) -> int {
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && segment.p_offset == 0) {
                    *static_cast<void**>(out) = reinterpret_cast<void*>(info->dlpi_addr + segment.p_vaddr);
                    break;
                }
            }
            return 1;  // the first object listed is the main program
        },
        &base);
    return base;
}

bool MainModuleContains(const void* address, std::size_t size, ImageSection section) {
    struct Query {
        std::uintptr_t at;
        std::size_t size;
        ImageSection section;
        bool inside;
    } query{reinterpret_cast<std::uintptr_t>(address), size, section, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& q = *static_cast<Query*>(data);
            const auto holds = [&q, info](const ElfW(Phdr) & segment) {
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                return q.at >= begin && q.size <= segment.p_memsz && q.at - begin <= segment.p_memsz - q.size;
            };
            // Data made read-only once relocated (a virtual table of a
            // position-independent program) lies in a writable segment,
            // under the range the loader protects.
            bool relocatedReadOnly = false;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO && holds(info->dlpi_phdr[i])) {
                    relocatedReadOnly = true;
                }
            }
            // Inside one readable segment: between segments nothing need be mapped.
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0 || !holds(segment)) {
                    continue;
                }
                const bool code = (segment.p_flags & PF_X) != 0;
                const bool writable = (segment.p_flags & PF_W) != 0 && !relocatedReadOnly;
                switch (q.section) {
                    case ImageSection::kReadable:
                        q.inside = true;
                        break;
                    case ImageSection::kCode:
                        q.inside = code;
                        break;
                    case ImageSection::kData:
                        q.inside = !code;
                        break;
                    case ImageSection::kReadOnlyData:
                        q.inside = !code && !writable;
                        break;
                }
            }
            return 1;  // the main program only
        },
        &query);
    return query.inside;
}

namespace {

// The bytes the kernel says are readable, copied one by one and unseen by
// AddressSanitizer: its check of a copy's source reads that memory's shadow,
// which for an address of no object (the sanitizer's own shadow, say) may
// not be mapped at all.
__attribute__((no_sanitize("address"))) void CopyReadable(const void* from, void* to, std::size_t size) {
    const volatile unsigned char* source = static_cast<const volatile unsigned char*>(from);
    unsigned char* target = static_cast<unsigned char*>(to);
    for (std::size_t i = 0; i < size; ++i) {
        target[i] = source[i];
    }
}

}  // namespace

bool Readable(const void* address, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    if (size == 0 || at > UINTPTR_MAX - size) {
        return false;
    }
    // The kernel's list of the process's mappings, as VirtualQuery answers
    // on Windows: the one holding the range must be readable and hold all
    // of it. A mapping with no access (a guard) is not readable.
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string maps;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        maps.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    bool readable = false;
    std::size_t line = 0;
    while (line < maps.size()) {
        std::size_t next = maps.find('\n', line);
        if (next == std::string::npos) {
            next = maps.size();
        }
        // "begin-end perms ...", in hexadecimal.
        const char* text = maps.c_str() + line;
        char* rest = nullptr;
        const unsigned long long begin = std::strtoull(text, &rest, 16);
        if (rest != nullptr && *rest == '-') {
            const unsigned long long end = std::strtoull(rest + 1, &rest, 16);
            if (rest != nullptr && *rest == ' ' && at >= begin && at < end) {
                readable = rest[1] == 'r' && size <= end - at;
                break;
            }
        }
        line = next + 1;
    }
    return readable;
}

bool ReadWithoutFault(const void* address, void* out, std::size_t size) {
    if (!Readable(address, size)) {
        return false;
    }
    CopyReadable(address, out, size);
    return true;
}

}  // namespace vantory::platform
