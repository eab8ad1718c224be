// The few operating-system calls the plugin needs. Everything else in src/ is
// free of OS headers; posix/ and win32/ each implement this file.
//
// Paths may be written the Windows way (".\Data\MCM\..."): backslashes are
// separators on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vantory::platform {

// The size of the Windows path buffers (MAX_PATH), terminator included.
inline constexpr std::size_t kMaxPath = 260;

struct FolderError {
    std::uint32_t result = 0;     // the call's own failure code
    std::uint32_t lastError = 0;  // the calling thread's last error code
    bool tooLong = false;         // the folder exists but its path does not fit kMaxPath
};

// The current user's documents folder, created when missing. On success
// `out` holds the zero-terminated path. On failure returns false and fills
// `error`; `out` is then an empty string.
bool GetDocumentsFolder(char (&out)[kMaxPath], FolderError& error);

// Creates every directory along `path` up to its last separator; the last
// component is not created. Failures are ignored.
void CreateDirectoriesAlong(const char* path);

// Opens a file for writing in text mode with other writers shut out and
// readers admitted, and only then discards its earlier content. Null when
// another writer holds it or it cannot be opened at all.
std::FILE* OpenExclusiveWriter(const char* path);

std::uint32_t CurrentThreadId();
void Sleep(std::uint32_t milliseconds);
// One processor pause inside a spin loop.
void CpuPause();

// Reads a whole regular file. False when it cannot be opened (absent, no
// right) or is not a regular file (a FIFO, a device, a folder), which is
// refused at once rather than read, as reading one may never end; `out` is
// then empty and `reason`, when given, says why on one line.
bool ReadWholeFile(const char* path, std::string& out, std::string* reason = nullptr);

// True only when the system says there is no such file. A file that exists
// but cannot be read is not absent, so a writer will not replace it blindly.
bool FileIsAbsent(const char* path);

// Replaces a file's content atomically: a temporary file beside it is
// written and flushed, then renamed over it. On failure the old file is
// left as it was, the temporary removed, and `reason`, when given, holds the
// system's own words for the failure on one line.
//
// A file the player made read-only is never replaced. A symbolic link is
// written through: the file it names is replaced in its own folder and the
// link stays. Temporaries are named "<file name>.qorvantory-XXXXXX.tmp";
// ones that a crashed writer left beside the file are removed first, and
// nothing else in the folder is touched.
bool ReplaceFileAtomically(const char* path, std::string_view contents, std::string* reason = nullptr);

inline constexpr std::string_view kTemporaryInfix = ".qorvantory-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::size_t kTemporaryUniqueChars = 6;  // letters and digits

// Whether `name` is a temporary that ReplaceFileAtomically makes for a file
// named `fileName` (both without folders).
inline bool IsOurTemporary(std::string_view name, std::string_view fileName) {
    const std::size_t size =
        fileName.size() + kTemporaryInfix.size() + kTemporaryUniqueChars + kTemporarySuffix.size();
    if (fileName.empty() || name.size() != size || name.substr(0, fileName.size()) != fileName ||
        name.substr(fileName.size(), kTemporaryInfix.size()) != kTemporaryInfix ||
        name.substr(size - kTemporarySuffix.size()) != kTemporarySuffix) {
        return false;
    }
    for (const char c : name.substr(fileName.size() + kTemporaryInfix.size(), kTemporaryUniqueChars)) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

// The base address of the main program's image (the game's module: offsets
// of a build's table count from it), or null.
void* MainModule();

// The kinds of the main program's sections, as its own headers give them.
enum class ImageSection {
    kReadable,      // any readable section
    kCode,          // an executable one: where a routine of the game's lies
    kData,          // a readable one that is not executable: a global, type information
    kReadOnlyData,  // data that is not writable either: a virtual table
};

// Whether [address, address + size) lies inside one section of the main
// program's image of that kind, in memory it maps readable: what may be read
// there without a fault.
bool MainModuleContains(const void* address, std::size_t size,
                        ImageSection section = ImageSection::kReadable);

// Whether the whole of [address, address + size) lies in one region of
// committed memory that may be read (no guard page). Never faults.
bool Readable(const void* address, std::size_t size);

// Copies `size` bytes at `address` into `out` only when the whole range lies
// in one region of committed memory that may be read (no guard page):
// false, and nothing read, otherwise. Never faults, whatever `address` is.
bool ReadWithoutFault(const void* address, void* out, std::size_t size);

// The SHA-512 digest of `size` bytes at `data`; false when the system cannot compute it.
bool Sha512(const void* data, std::size_t size, unsigned char digest[64]);

}  // namespace vantory::platform
