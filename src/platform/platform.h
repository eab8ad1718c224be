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

// Creates one directory. Failures (it exists, a drive name, no right) are
// the caller's to ignore.
void CreateDirectory(const char* path);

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

// Reads a whole file. False when it cannot be opened (absent, no right);
// `out` is then empty.
bool ReadWholeFile(const char* path, std::string& out);

// True only when the system says there is no such file. A file that exists
// but cannot be read is not absent, so a writer will not replace it blindly.
bool FileIsAbsent(const char* path);

// Replaces a file's content atomically: a temporary file beside it is
// written and flushed, then renamed over it. On failure the old file is
// left as it was and the temporary removed.
bool ReplaceFileAtomically(const char* path, std::string_view contents);

// The main program of the process (the game's module), or null.
void* MainModule();

// An exported symbol of the main program, or null.
const void* MainModuleSymbol(void* module, const char* name);

}  // namespace vantory::platform
