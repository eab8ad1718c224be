// The DLL loaded and unloaded changes nothing for the whole game's process:
// no vectored exception or continue handler is added or left behind, the
// thread-naming exception that debuggers and crash loggers use still reaches
// the process's own handlers, and no thread is started.
//
// Built as the DLL is, against the win32 thread model's runtime: a program
// with winpthreads in it has that library's handler in its own chain. That
// runtime has no std::mutex, which GoogleTest needs: a plain program, whose
// status is the test's.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

// Built on the host: under Wine its root is drive Z:.
std::string PluginPath() {
    std::string path = QV_PLUGIN_PATH;
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

// Raised to name a thread; a handler that knows it continues execution.
constexpr DWORD kThreadNameException = 0x406D1388;

int g_seen = 0;

LONG CALLBACK SeeThreadName(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != kThreadNameException) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ++g_seen;
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG CALLBACK PassOn(EXCEPTION_POINTERS* /*info*/) {
    return EXCEPTION_CONTINUE_SEARCH;
}

// Names this thread as a debugger's helper does: true when a handler of this
// test's saw it.
bool NameThisThread() {
    const int before = g_seen;
#pragma pack(push, 8)
    struct {
        DWORD type = 0x1000;
        LPCSTR name = "qv-attach-test";
        DWORD threadId = static_cast<DWORD>(-1);
        DWORD flags = 0;
    } info;
#pragma pack(pop)
    ::RaiseException(kThreadNameException, 0, sizeof info / sizeof(ULONG_PTR),
                     reinterpret_cast<const ULONG_PTR*>(&info));
    return g_seen == before + 1;
}

// The length of the ring a handler's entry is linked in (its list head
// included). On Windows and Wine alike the handle a handler is added under
// is its entry, which begins with its links.
std::size_t RingLength(void* handle) {
    auto* start = static_cast<LIST_ENTRY*>(handle);
    std::size_t length = 1;
    for (const LIST_ENTRY* entry = start->Flink; entry != start && length < 10000; entry = entry->Flink) {
        ++length;
    }
    return length;
}

std::set<DWORD> ThreadsOfThisProcess() {
    std::set<DWORD> threads;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        Check(false, "CreateToolhelp32Snapshot");
        return threads;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) {
            threads.insert(entry.th32ThreadID);
        }
    }
    ::CloseHandle(snapshot);
    return threads;
}

// The probes see what they must: a handler added shows in the ring, and the
// thread-naming exception reaches the last handler when nothing is loaded.
void TheProbesSeeAHandlerAndTheException(void* exceptionHandler, void* continueHandler) {
    const std::size_t exceptions = RingLength(exceptionHandler);
    const std::size_t continues = RingLength(continueHandler);
    void* first = ::AddVectoredExceptionHandler(1, PassOn);
    void* next = ::AddVectoredContinueHandler(1, PassOn);
    Check(RingLength(exceptionHandler) == exceptions + 1, "an exception handler added shows in the ring");
    Check(RingLength(continueHandler) == continues + 1, "a continue handler added shows in the ring");
    ::RemoveVectoredExceptionHandler(first);
    ::RemoveVectoredContinueHandler(next);
    Check(RingLength(exceptionHandler) == exceptions, "an exception handler removed leaves the ring");
    Check(RingLength(continueHandler) == continues, "a continue handler removed leaves the ring");
    Check(NameThisThread(), "the thread-naming exception reaches the last handler");
}

void LoadingAndUnloadingLeavesTheProcessAsItWas(void* exceptionHandler, void* continueHandler) {
    // The game has Windows' own DLLs loaded before any plugin; what they
    // start when loaded (Wine's start threads) is not the plugin's doing.
    for (const char* system : {"kernel32.dll", "msvcrt.dll", "shell32.dll", "bcrypt.dll"}) {
        Check(::LoadLibraryA(system) != nullptr, system);
    }
    const std::size_t exceptions = RingLength(exceptionHandler);
    const std::size_t continues = RingLength(continueHandler);
    const std::set<DWORD> threads = ThreadsOfThisProcess();

    HMODULE plugin = ::LoadLibraryA(PluginPath().c_str());
    if (plugin == nullptr) {
        std::printf("FAILED: LoadLibraryA(%s): %lu\n", PluginPath().c_str(), ::GetLastError());
        ++g_failures;
        return;
    }
    Check(RingLength(exceptionHandler) == exceptions, "loading the DLL adds no vectored exception handler");
    Check(RingLength(continueHandler) == continues, "loading the DLL adds no vectored continue handler");
    Check(NameThisThread(), "no handler ahead of the process's own swallows the thread-naming exception");
    Check(ThreadsOfThisProcess() == threads, "loading the DLL starts no thread");

    Check(::FreeLibrary(plugin) != 0, "FreeLibrary");
    Check(::GetModuleHandleA(PluginPath().c_str()) == nullptr, "the DLL is unloaded");
    Check(RingLength(exceptionHandler) == exceptions, "the DLL leaves no vectored exception handler");
    Check(RingLength(continueHandler) == continues, "the DLL leaves no vectored continue handler");
    Check(NameThisThread(), "the thread-naming exception reaches the process's own handler after the unload");
    Check(ThreadsOfThisProcess() == threads, "the DLL leaves no thread running");
}

}  // namespace

int main() {
    // Last in the chain, so that a handler put first by the DLL runs before
    // it.
    void* exceptionHandler = ::AddVectoredExceptionHandler(0, SeeThreadName);
    void* continueHandler = ::AddVectoredContinueHandler(0, PassOn);
    if (exceptionHandler == nullptr || continueHandler == nullptr) {
        std::printf("FAILED: the probes cannot be added\n");
        return 1;
    }
    TheProbesSeeAHandlerAndTheException(exceptionHandler, continueHandler);
    LoadingAndUnloadingLeavesTheProcessAsItWas(exceptionHandler, continueHandler);
    ::RemoveVectoredContinueHandler(continueHandler);
    ::RemoveVectoredExceptionHandler(exceptionHandler);
    std::printf("%s\n", g_failures == 0 ? "the process is as it was" : "the process changed");
    return g_failures == 0 ? 0 : 1;
}
