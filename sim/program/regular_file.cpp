/*
 * Reads a file whole, but only after the opened descriptor proves to be a regular file within the
 * limit. A thin layer of helpers hides the differences between the Windows runtime and POSIX, so
 * the reading function is written once. Each way out closes the descriptor and reports a state,
 * and text is handed back only with kRead.
 */
#include "sim/program/regular_file.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace sim::play {

namespace {

#if defined(_WIN32)
using Stat = struct _stat64;
int Open(const std::filesystem::path& path) {
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
}
int StatOf(int fd, Stat& info) {
    return ::_fstat64(fd, &info);
}
long long ReadSome(int fd, char* buffer, unsigned size) {
    return ::_read(fd, buffer, size);
}
void Close(int fd) {
    ::_close(fd);
}
bool IsRegular(const Stat& info) {
    return (info.st_mode & _S_IFMT) == _S_IFREG;
}
std::string What(const Stat& info) {
    return (info.st_mode & _S_IFMT) == _S_IFDIR ? "a folder" : "a device";
}
#else
using Stat = struct stat;
// O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling terminal.
int Open(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int StatOf(int fd, Stat& info) {
    return ::fstat(fd, &info);
}
long long ReadSome(int fd, char* buffer, unsigned size) {
    return ::read(fd, buffer, size);
}
void Close(int fd) {
    ::close(fd);
}
bool IsRegular(const Stat& info) {
    return S_ISREG(info.st_mode);
}
std::string What(const Stat& info) {
    if (S_ISDIR(info.st_mode)) {
        // The scenario reader in main.cpp compares against this exact text to say "a directory",
        // so both must change together.
        return "a folder";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "a device";
    }
    if (S_ISSOCK(info.st_mode)) {
        return "a socket";
    }
    return "something other than a file";
}
#endif

}  // namespace

FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t limit) {
    FileRead read;
#if defined(_WIN32)
    // The C runtime opens a folder only to fail; say what it is instead.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        read.state = FileRead::kNotAFile;
        read.what = "a folder";
        return read;
    }
#endif
    const int fd = Open(path);
    if (fd < 0) {
        // ENOTDIR means a parent in the path is itself a file, so nothing can exist at the path:
        // missing, not failed. errno has to be read before any other call can change it.
        read.state = errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kFailed;
        return read;
    }
    Stat info{};
    // Asking the descriptor rather than the path ties the answer to the very file that is read,
    // even if the path is replaced meanwhile.
    if (StatOf(fd, info) != 0) {
        Close(fd);
        read.state = FileRead::kFailed;
        return read;
    }
    if (!IsRegular(info)) {
        Close(fd);
        read.state = FileRead::kNotAFile;
        read.what = What(info);
        return read;
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        Close(fd);
        read.state = FileRead::kTooBig;
        return read;
    }
    // The file may grow while it is read: the limit holds all the same.
    std::vector<char> buffer(1 << 16);
    read.state = FileRead::kRead;
    for (;;) {
        const long long got = ReadSome(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) {
                // A signal interrupted the read before any data arrived; nothing is lost by trying
                // again.
                continue;
            }
            read.state = FileRead::kFailed;
            break;
        }
        if (got == 0) {
            break;
        }
        // Checked before appending, so the text never exceeds the limit. With a limit of 100000, a
        // first read of 65536 bytes is kept, and a second of 40000 would make 105536 and ends as
        // kTooBig.
        if (read.text.size() + static_cast<std::uint64_t>(got) > limit) {
            read.state = FileRead::kTooBig;
            break;
        }
        read.text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    Close(fd);
    if (read.state != FileRead::kRead) {
        // A part of a file must not pass for the whole, so what was gathered before a failure is
        // dropped.
        read.text.clear();
    }
    return read;
}

}  // namespace sim::play
