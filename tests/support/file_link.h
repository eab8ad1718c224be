// A symbolic link to a file, for tests of links to the settings file. On
// Windows it is made the Windows way when the system can; under Wine, whose
// CreateSymbolicLink makes nothing, it is a Unix link, the way a Proton
// player makes one, and Wine resolves it as Windows would.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace vantory::test {

#if defined(_WIN32)
// Under Wine, the Unix path of a Windows one whose folder exists; empty
// elsewhere.
inline std::string UnixPath(const std::string& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    const std::size_t slash = path.find_last_of("\\/");
    if (convert == nullptr || slash == std::string::npos) {
        return "";
    }
    const std::string folder = path.substr(0, slash);
    const std::wstring wide(folder.begin(), folder.end());
    char* unixFolder = convert(wide.c_str());
    if (unixFolder == nullptr) {
        return "";
    }
    std::string result = std::string(unixFolder) + "/" + path.substr(slash + 1);
    ::HeapFree(::GetProcessHeap(), 0, unixFolder);
    return result;
}
#endif

// `target` is relative to the link's folder (with "/" between names) or a
// whole path. False when links cannot be made here.
inline bool MakeFileLink(const std::string& link, const std::string& target) {
#if defined(_WIN32)
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (::CreateSymbolicLinkA(link.c_str(), target.c_str(), kUnprivileged) &&
        ::GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const std::string unixLink = UnixPath(link);
    const bool whole = target.size() > 1 && target[1] == ':';
    const std::string unixTarget = whole ? UnixPath(target) : target;
    if (unixLink.empty() || unixTarget.empty() ||
        ::GetFileAttributesA("Z:\\bin\\ln") == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    std::string command = "/bin/ln -s \"" + unixTarget + "\" \"" + unixLink + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA("Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    for (int wait = 0; wait < 100 && ::GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++wait) {
        ::Sleep(10);
    }
    return ::GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
#endif
}

// Removes a link when it goes out of scope, before the file it names: Wine
// cannot remove a Unix link whose file is gone, and a recursive removal of
// the test's folder would then never end.
class LinkRemover {
public:
    explicit LinkRemover(std::string link) : link_(std::move(link)) {}
    LinkRemover(const LinkRemover&) = delete;
    LinkRemover& operator=(const LinkRemover&) = delete;
    ~LinkRemover() {
        std::error_code ignored;
        std::filesystem::remove(link_, ignored);
    }

private:
    std::string link_;
};

}  // namespace vantory::test
