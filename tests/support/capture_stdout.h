// Collects what the process writes to standard output (file descriptor 1)
// while the object lives, including what a loaded library prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantory::test {

// Points descriptor 1 at a temporary file and reads that file back when the capture ends. The
// constructor keeps a duplicate of the old descriptor, Stop puts it back, and the destructor calls
// Stop before it removes the file. Nested captures must end in reverse order, since each one
// restores the descriptor it found.
class CaptureStdout {
public:
    CaptureStdout() {
#if defined(_WIN32)
        const long pid = ::_getpid();
#else
        const long pid = ::getpid();
#endif
        path_ = std::filesystem::temp_directory_path() /
                ("qv-stdout-" + std::to_string(pid) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
        // Text already buffered belongs to the old destination; unflushed, it would land in the
        // capture file.
        std::fflush(stdout);
#if defined(_WIN32)
        const int file = ::_open(path_.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        saved_ = ::_dup(1);
        ::_dup2(file, 1);
        ::_close(file);
#else
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        saved_ = ::dup(1);
        ::dup2(file, 1);
        ::close(file);
#endif
        if (file < 0 || saved_ < 0) {
            throw std::runtime_error("cannot redirect standard output");
        }
    }

    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    ~CaptureStdout() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    // Ends the capture; returns everything written since it began.
    std::string Stop() {
        if (saved_ >= 0) {
            // Must run before descriptor 1 is restored, or buffered text would miss the file.
            std::fflush(stdout);
#if defined(_WIN32)
            ::_dup2(saved_, 1);
            ::_close(saved_);
#else
            ::dup2(saved_, 1);
            ::close(saved_);
#endif
            // Marks the capture as ended, so a later Stop, such as the destructor's, only returns
            // the stored text.
            saved_ = -1;
            std::ifstream in(path_, std::ios::binary);
            std::ostringstream text;
            // An empty file sets failbit on the stream, but str() still gives an empty string.
            text << in.rdbuf();
            text_ = text.str();
        }
        return text_;
    }

private:
    std::filesystem::path path_;
    int saved_ = -1;
    std::string text_;
};

}  // namespace vantory::test
