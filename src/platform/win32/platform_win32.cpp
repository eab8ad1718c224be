// Windows side of the platform layer: the calls the plugin makes inside the
// game process.
#include "platform/platform.h"
#include "platform/win32/save_turn.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <share.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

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

// All that one save may wait, for its turn among our own writers of the
// file and for another program to let go of it: the game's UI thread waits
// for the save.
constexpr ULONGLONG kSaveBudgetMs = 100;
constexpr int kReadAttempts = 6;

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

// The system's own text for an error code, on one line: FormatMessage ends
// its texts with a line break.
std::string ErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD size = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text;
    if (size != 0 && buffer != nullptr) {
        text.assign(buffer, size);
    }
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    if (text.empty()) {
        text = "Error " + std::to_string(code);
    }
    return text;
}

void SetReason(std::string* reason, DWORD code) {
    if (reason != nullptr) {
        *reason = ErrorText(code);
    }
}

void SetReason(std::string* reason, const char* text) {
    if (reason != nullptr) {
        *reason = text;
    }
}

std::size_t NameStart(const std::string& path) {
    const std::size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

// The file a symbolic link names, so that it is replaced and the link
// stays a link: a rename would put the new file in the link's place. The
// system resolves the whole chain. Asked for every file, not only for those
// marked as reparse points: Wine shows a Unix link (as Proton players make
// them) as a plain file, yet resolves it here. A dangling link cannot be
// opened, so it is left as it is, and the write replaces the link.
std::string FollowLinks(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return path;
    }
    char resolvedName[32768];
    const DWORD size = ::GetFinalPathNameByHandleA(file, resolvedName, sizeof resolvedName, VOLUME_NAME_DOS);
    ::CloseHandle(file);
    if (size == 0 || size >= sizeof resolvedName) {
        return path;
    }
    std::string resolved(resolvedName, size);
    if (resolved.rfind("\\\\?\\UNC\\", 0) == 0) {
        resolved = "\\\\" + resolved.substr(8);
    } else if (resolved.rfind("\\\\?\\", 0) == 0 && size - 4 < MAX_PATH) {
        resolved = resolved.substr(4);
    }
    return resolved;
}

// Removes temporaries of ours for the file at `target` that no writer
// holds: a live writer holds its temporary open, shut to deleters, from the
// moment it exists until it is renamed or removed (CreateTemporaryBeside),
// so the delete fails until that writer is gone.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = target.substr(0, NameStart(target));
    const std::string name = target.substr(NameStart(target));
    const std::string pattern = target + std::string(kTemporaryInfix) +
                                std::string(kTemporaryUniqueChars, '?') + std::string(kTemporarySuffix);
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD skipped =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if ((entry.dwFileAttributes & skipped) == 0 && IsOurTemporary(entry.cFileName, name)) {
            ::DeleteFileA((folder + entry.cFileName).c_str());
        }
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
}

std::string UniqueChars() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Atomic: the plugin is called on more than one thread.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64() ^
                         (++counter * 0x9e3779b97f4a7c15ull) ^
                         (static_cast<std::uint64_t>(::GetCurrentThreadId()) * 0xc2b2ae3d27d4eb4full);
    bits ^= bits >> 31;
    bits *= 0xbf58476d1ce4e5b9ull;
    bits ^= bits >> 29;
    std::string chars;
    for (std::size_t i = 0; i < kTemporaryUniqueChars; ++i) {
        chars += kAlphabet[bits % (sizeof kAlphabet - 1)];
        bits /= sizeof kAlphabet - 1;
    }
    return chars;
}

// A new, empty file beside `target` that no one else has. It is made and
// shut to every other writer and deleter in one step, and its handle is
// kept through the rename, so no other writer's clean-up can delete it
// meanwhile. Readers are let in: once renamed it is the settings file, and
// its handle is closed only just after. The rename that follows stays
// within one volume and so is atomic.
HANDLE CreateTemporaryBeside(const std::string& target, std::string& temporary, DWORD& error) {
    error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + std::string(kTemporaryInfix) + UniqueChars() + std::string(kTemporarySuffix);
        HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    temporary.clear();
    return INVALID_HANDLE_VALUE;
}

// The system's own name of `path` ("\??\C:\..."), which a rename through a
// handle takes.
bool SystemPathOf(const std::string& path, std::wstring& out) {
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wide <= 0) {
        return false;
    }
    std::wstring given(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, given.data(), wide);
    const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return false;
    }
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) {
        return false;
    }
    full.resize(written);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
        out = L"\\??\\" + full.substr(4);
    } else if (full.rfind(L"\\\\", 0) == 0) {
        out = L"\\??\\UNC\\" + full.substr(2);
    } else {
        out = L"\\??\\" + full;
    }
    return true;
}

// FileRenameInfoEx, which the headers name only for newer targets.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the open file over `target` through its own handle, which stays
// open and shut to deleters until the rename is done. The POSIX way first
// (Windows 10 and later, on NTFS): it replaces a file that readers have open;
// the classic way where that is not offered.
bool RenameOver(HANDLE file, const std::wstring& target) {
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, target.data(), nameBytes);
    // The first member is the flags of the newer call, a boolean to the older.
    const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    const auto size = static_cast<DWORD>(buffer.size());
    if (::SetFileInformationByHandle(file, kFileRenameInfoEx, info, size)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED) {
        return false;
    }
    const DWORD replace = TRUE;
    std::memcpy(buffer.data(), &replace, sizeof replace);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info, size) != FALSE;
}

// Removes the temporary whose handle is held: marked for deletion, it goes
// when the handle is closed.
void RemoveHeld(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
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

namespace {

// Closes a handle on every way out, a failed allocation's too.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { ::CloseHandle(handle); }
};

}  // namespace

bool ReadWholeFile(const char* path, std::string& out, std::string* reason) {
    out.clear();
    // Admit everyone: MCM or the user may have the file open while we read.
    // A writer that holds it shut (for the moment between its rename and
    // its close, or an editor saving) is waited out a little.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 1;; ++attempt) {
        file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            break;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION || attempt == kReadAttempts) {
            SetReason(reason, error);
            return false;
        }
        ::Sleep(static_cast<DWORD>(attempt));
    }
    const HandleCloser closer{file};
    // A pipe or a device may never end; only files on a disk are read.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        SetReason(reason, "Not a regular file");
        return false;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        SetReason(reason, ::GetLastError());
        return false;
    }
    const auto expected = static_cast<std::size_t>(size.QuadPart);
    // One byte more than the file holds, so that one read shows the end. A
    // file too large to hold throws here, as any allocation would.
    out.resize(expected + 1);
    std::size_t have = 0;
    for (;;) {
        const std::size_t room = out.size() - have;
        DWORD got = 0;
        if (!::ReadFile(file, out.data() + have, room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room),
                        &got, nullptr)) {
            SetReason(reason, ::GetLastError());
            out.clear();
            return false;
        }
        if (got == 0) {
            break;
        }
        have += got;
        if (have == out.size()) {
            out.resize(out.size() * 2);  // it grew since it was measured: read on
        } else if (have == expected) {
            break;  // all it held, and the read stopped short of more
        }
    }
    out.resize(have);
    return true;
}

std::string TurnName(const std::wstring& systemTarget) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the name, without case
    for (const wchar_t c : systemTarget) {
        hash = (hash ^ static_cast<std::uint64_t>(::towlower(c))) * 0x100000001b3ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\QorVantory.save.%016llX", static_cast<unsigned long long>(hash));
    return name;
}

// Our own writers of one file, on any thread of any process, take turns.
// Each holds the file for a moment just after its rename, and many saving
// at once would keep one another waiting past the short wait for the
// rename, which is meant for other programs. A writer that ended while it
// held its turn hands it on (an abandoned mutex is owned all the same). Its
// name can be computed, so any program may hold the turn: it is waited for
// until `giveUp` alone, and then the save fails, the file untouched.
class SaveTurn {
public:
    SaveTurn(const std::wstring& systemTarget, ULONGLONG giveUp) {
        mutex_ = ::CreateMutexA(nullptr, FALSE, TurnName(systemTarget).c_str());
        if (mutex_ == nullptr) {
            return;  // no turns to take: the save goes on alone
        }
        const ULONGLONG now = ::GetTickCount64();
        const DWORD waited =
            ::WaitForSingleObject(mutex_, now < giveUp ? static_cast<DWORD>(giveUp - now) : 0);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!owned_) {
            error_ = waited == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : ::GetLastError();
        }
    }
    // Zero when the save may go on; else why not.
    DWORD error() const { return error_; }
    ~SaveTurn() {
        if (owned_) {
            ::ReleaseMutex(mutex_);
        }
        if (mutex_ != nullptr) {
            ::CloseHandle(mutex_);
        }
    }
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
    DWORD error_ = 0;
};

bool ReplaceFileAtomically(const char* path, std::string_view contents, std::string* reason) {
    const ULONGLONG giveUp = ::GetTickCount64() + kSaveBudgetMs;
    const std::string target = FollowLinks(path);
    RemoveStaleTemporaries(target);
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            SetReason(reason, "Not a regular file");
            return false;
        }
        // The rename would replace a read-only file all the same.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetReason(reason, ERROR_ACCESS_DENIED);
            return false;
        }
    }
    std::wstring systemTarget;
    if (!SystemPathOf(target, systemTarget)) {
        SetReason(reason, ::GetLastError());
        return false;
    }
    const SaveTurn turn(systemTarget, giveUp);
    if (turn.error() != 0) {
        SetReason(reason, turn.error());
        return false;
    }
    std::string temporary;
    DWORD error = 0;
    HANDLE file = CreateTemporaryBeside(target, temporary, error);
    if (file == INVALID_HANDLE_VALUE) {
        SetReason(reason, error);
        return false;
    }
    const HandleCloser closer{file};
    bool ok = WriteAll(file, contents);
    ok = ok && ::FlushFileBuffers(file);
    if (!ok) {
        error = ::GetLastError();
    }
    // Other writers of the file hold it for moments, over and over; a wait
    // of its own length for each would let them win every time. What the
    // turn left of the budget is all there is.
    for (int attempt = 1; ok; ++attempt) {
        if (RenameOver(file, systemTarget)) {
            return true;
        }
        error = ::GetLastError();
        if (!IsTransientRenameError(error) || ::GetTickCount64() >= giveUp) {
            break;
        }
        ::Sleep(1 + static_cast<DWORD>(UniqueChars()[0]) % (attempt < 8 ? 2u * attempt : 16u));
    }
    RemoveHeld(file);
    SetReason(reason, error);
    return false;
}

bool SaveTurnName(const char* path, std::string& name) {
    std::wstring systemTarget;
    if (!SystemPathOf(FollowLinks(path), systemTarget)) {
        return false;
    }
    name = TurnName(systemTarget);
    return true;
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

bool MainModuleContains(const void* address, std::size_t size, ImageSection kind) {
    const auto* base = reinterpret_cast<const unsigned char*>(::GetModuleHandleA(nullptr));
    if (base == nullptr) {
        return false;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return false;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        return false;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    if (at < start || size > nt->OptionalHeader.SizeOfImage ||
        at - start > nt->OptionalHeader.SizeOfImage - size) {
        return false;
    }
    // Inside one readable section: the image's extent may hold pages that
    // are not mapped.
    const std::uintptr_t offset = at - start;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const std::uintptr_t begin = section->VirtualAddress;
        const std::uintptr_t length = section->Misc.VirtualSize;
        const DWORD flags = section->Characteristics;
        if ((flags & IMAGE_SCN_MEM_READ) == 0 || offset < begin || size > length ||
            offset - begin > length - size) {
            continue;
        }
        const bool code = (flags & IMAGE_SCN_MEM_EXECUTE) != 0;
        switch (kind) {
            case ImageSection::kReadable:
                return true;
            case ImageSection::kCode:
                return code;
            case ImageSection::kData:
                return !code;
            case ImageSection::kReadOnlyData:
                return !code && (flags & IMAGE_SCN_MEM_WRITE) == 0;
        }
    }
    return false;
}

bool Readable(const void* address, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    if (size == 0 || at > UINTPTR_MAX - size) {
        return false;
    }
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(address, &info, sizeof info) == 0 || info.State != MEM_COMMIT) {
        return false;
    }
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if ((info.Protect & kReadable) == 0 || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) {
        return false;
    }
    // All of it in the one region the query describes.
    const auto regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    return size <= regionEnd - at;
}

bool ReadWithoutFault(const void* address, void* out, std::size_t size) {
    if (!Readable(address, size)) {
        return false;
    }
    std::memcpy(out, address, size);
    return true;
}

}  // namespace vantory::platform
