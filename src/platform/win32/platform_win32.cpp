// Windows side of the platform layer: the calls the plugin makes inside the
// game process.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <share.h>

// <windows.h> maps CreateDirectory to CreateDirectoryA; ours is the
// platform layer's own function of that name.
#undef CreateDirectory

namespace vantory::platform {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A reader that opened the target without FILE_SHARE_DELETE (an editor, a
// virus scanner) makes the rename fail for a moment; those are worth waiting
// out, anything else is not.
bool IsTransientRenameError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

constexpr int kRenameAttempts = 8;
constexpr DWORD kRenameBackoffMs = 10;

bool WriteAll(HANDLE file, std::string_view contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteFile(file, data, chunk, &put, nullptr) || put == 0) {
            return false;
        }
        data += put;
        left -= put;
    }
    return true;
}

// A new, empty file beside `target` that no one else has: the rename that
// follows stays within one volume and so is atomic.
HANDLE CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%lu.%u.tmp",
                      static_cast<unsigned long>(::GetCurrentProcessId()), ++counter);
        temporary = target + suffix;
        HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    temporary.clear();
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool GetDocumentsFolder(char (&out)[kMaxPath], FolderError& error) {
    out[0] = '\0';
    const HRESULT result =
        ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, out);
    if (FAILED(result)) {
        error.lastError = static_cast<std::uint32_t>(::GetLastError());
        error.result = static_cast<std::uint32_t>(result);
        out[0] = '\0';
        return false;
    }
    return true;
}

void CreateDirectory(const char* path) {
    ::CreateDirectoryA(path, nullptr);
}

void CreateDirectoriesAlong(const char* path) {
    std::string prefix;
    for (const char* c = path; *c != '\0'; ++c) {
        if (IsSeparator(*c) && !prefix.empty()) {
            ::CreateDirectoryA(prefix.c_str(), nullptr);
        }
        prefix.push_back(*c);
    }
}

std::FILE* OpenExclusiveWriter(const char* path) {
    // The share check comes before the truncation: a file that another
    // writer holds is refused whole, not emptied.
    return ::_fsopen(path, "w", _SH_DENYWR);
}

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(::GetCurrentThreadId());
}

void Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

void CpuPause() {
    YieldProcessor();
}

bool ReadWholeFile(const char* path, std::string& out) {
    out.clear();
    // Admit everyone: MCM or the user may have the file open while we read.
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        out.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            ::CloseHandle(file);
            out.clear();
            return false;
        }
        if (got == 0) {
            break;
        }
        out.append(chunk, got);
    }
    ::CloseHandle(file);
    return true;
}

bool ReplaceFileAtomically(const char* path, std::string_view contents) {
    const std::string target(path);
    std::string temporary;
    HANDLE file = CreateTemporaryBeside(target, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = WriteAll(file, contents);
    ok = ok && ::FlushFileBuffers(file);
    ok = ::CloseHandle(file) && ok;
    for (int attempt = 1; ok; ++attempt) {
        if (::MoveFileExA(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        if (attempt == kRenameAttempts || !IsTransientRenameError(::GetLastError())) {
            break;
        }
        ::Sleep(kRenameBackoffMs * static_cast<DWORD>(attempt));
    }
    ::DeleteFileA(temporary.c_str());
    return false;
}

bool FileIsAbsent(const char* path) {
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void* MainModule() {
    return ::GetModuleHandleA(nullptr);
}

const void* MainModuleSymbol(void* module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace vantory::platform
