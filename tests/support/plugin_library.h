// Loads the plugin library the way the script extender does, and unloads it
// again so that the next test gets a fresh instance with its own static
// construction.
#pragma once

#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vantory::test {

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary() { Close(); }

    // False, with the loader's reason in error(), when it does not load.
    bool Open(const std::string& path) {
        Close();
        path_ = path;
#if defined(_WIN32)
        handle_ = ::LoadLibraryA(path.c_str());
        if (handle_ == nullptr) {
            error_ = "LoadLibraryA failed: " + std::to_string(::GetLastError());
        }
#else
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* reason = ::dlerror();
            error_ = reason != nullptr ? reason : "dlopen failed";
        }
#endif
        return handle_ != nullptr;
    }

    bool IsOpen() const {
        return handle_ != nullptr;
    }
    const std::string& error() const {
        return error_;
    }

    template <class Function>
    Function Symbol(const char* name) const {
        if (handle_ == nullptr) {
            return nullptr;
        }
#if defined(_WIN32)
        // Through void*: FARPROC's own signature would draw a cast warning.
        return reinterpret_cast<Function>(
            reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<Function>(::dlsym(handle_, name));
#endif
    }

    // Drops our reference; the library's static teardown runs if it was the last.
    void Close() {
        if (handle_ != nullptr) {
#if defined(_WIN32)
            ::FreeLibrary(static_cast<HMODULE>(handle_));
#else
            ::dlclose(handle_);
#endif
            handle_ = nullptr;
        }
    }

    // Whether the library at `path` is mapped in this process, asked without
    // loading it.
    static bool IsLoaded(const std::string& path) {
#if defined(_WIN32)
        return ::GetModuleHandleA(path.c_str()) != nullptr;
#else
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) {
            return false;
        }
        ::dlclose(handle);
        return true;
#endif
    }

private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
};

}  // namespace vantory::test
