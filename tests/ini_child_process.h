// A child process of the test program itself, for the tests in which
// writers in several processes work on one file: forked on POSIX, started
// anew on Windows, where the program's main (ChildMain) sees the role it was
// given in the environment and plays it instead of running the tests.
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Ours, not the system's macro of that name.
#undef WriteProfileString
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantory::test {

inline constexpr const char* kChildRoleEnv = "QV_TEST_CHILD_ROLE";
inline constexpr const char* kChildArgumentEnv = "QV_TEST_CHILD_ARGUMENT";

// What a child does: its role's work on the argument; the result is the
// child's exit status.
using ChildWork = int (*)(const std::string& argument);

class ChildProcess {
public:
    ChildProcess(const char* role, const std::string& argument, ChildWork work) {
#ifdef _WIN32
        (void)work;
        char self[MAX_PATH];
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        ::SetEnvironmentVariableA(kChildRoleEnv, role);
        ::SetEnvironmentVariableA(kChildArgumentEnv, argument.c_str());
        std::string command = std::string("\"") + self + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &process_) != FALSE;
        ::SetEnvironmentVariableA(kChildRoleEnv, nullptr);
        ::SetEnvironmentVariableA(kChildArgumentEnv, nullptr);
#else
        (void)role;
        pid_ = ::fork();
        if (pid_ == 0) {
            std::_Exit(work(argument));
        }
        started_ = pid_ > 0;
#endif
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (started_ && !ended_) {
            Kill();
        }
    }

    bool started() const {
        return started_;
    }

    // The child's exit status, once it has ended; -1 when it did not exit.
    int Wait() {
        ended_ = true;
#ifdef _WIN32
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        const bool got = ::GetExitCodeProcess(process_.hProcess, &code) != FALSE;
        Close();
        return got ? static_cast<int>(code) : -1;
#else
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    }

    void Kill() {
        ended_ = true;
#ifdef _WIN32
        ::TerminateProcess(process_.hProcess, 9);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        Close();
#else
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
#endif
    }

private:
#ifdef _WIN32
    void Close() {
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }
    PROCESS_INFORMATION process_{};
#else
    pid_t pid_ = -1;
#endif
    bool started_ = false;
    bool ended_ = false;
};

// On Windows, the start of the program's main: plays the role of a child
// started by ChildProcess and ends the process, or returns when the program
// was started to run its tests.
inline void ChildMain(const char* role, ChildWork work) {
#ifdef _WIN32
    const char* given = std::getenv(kChildRoleEnv);
    const char* argument = std::getenv(kChildArgumentEnv);
    if (given != nullptr && std::string(given) == role) {
        std::exit(work(argument != nullptr ? argument : ""));
    }
#else
    (void)role;
    (void)work;
#endif
}

}  // namespace vantory::test
