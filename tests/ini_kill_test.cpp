// Writers killed at any moment of a write, over and over: the settings file
// is always the old one or the new one, never torn, no byte outside the
// value changes, and no temporary of a killed writer outlives the next
// write. The number of kills bounds the test, not a clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/ini.h"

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

namespace vantory::ini {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Starting a process costs far more there, and the writer needs that long
// before its first write.
constexpr int kKills = 30;
constexpr unsigned kLongestPauseUs = 150000;
#else
constexpr int kKills = 150;
constexpr unsigned kLongestPauseUs = 4000;
#endif
const char* const kWriterEnv = "QV_KILLED_WRITER_FILE";

// The two lists the writer saves in turn; their lengths differ, so that a
// torn file shows.
const std::vector<std::string> kValues = {"1, 20, 300", "4000000000, 5, 60, 700, 8000, 90000"};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Settings around the key, enough of them that a write takes a while.
std::string SettingsFile(const std::string& hidden) {
    std::string text = "; MCM settings\r\n[Settings]\r\n";
    for (int i = 0; i < 1500; ++i) {
        text += "iSetting" + std::to_string(i) + " = " + std::to_string(i * 7) + "\r\n";
    }
    text += "sHiddenEffects =  " + hidden + "   \r\n[Other]\r\nx=1\r\n";
    return text;
}

// The writer: saves the two lists in turn until it is killed.
[[noreturn]] void WriteForever(const std::string& path) {
    for (std::size_t i = 0;; ++i) {
        WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", kValues[i % kValues.size()]);
    }
}

#ifdef _WIN32
// A child of this very program runs the writer; see main below the tests.
class Writer {
public:
    explicit Writer(const std::string& path) {
        char self[MAX_PATH];
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        ::SetEnvironmentVariableA(kWriterEnv, path.c_str());
        std::string command = std::string("\"") + self + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &process_);
        ::SetEnvironmentVariableA(kWriterEnv, nullptr);
    }
    bool started() const { return started_ != FALSE; }
    void Kill() {
        ::TerminateProcess(process_.hProcess, 9);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }

private:
    PROCESS_INFORMATION process_{};
    BOOL started_ = FALSE;
};

void Pause(unsigned microseconds) {
    ::Sleep(microseconds / 1000);
}
#else
class Writer {
public:
    explicit Writer(const std::string& path) : pid_(::fork()) {
        if (pid_ == 0) {
            WriteForever(path);
        }
    }
    bool started() const { return pid_ > 0; }
    void Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_;
};

void Pause(unsigned microseconds) {
    ::usleep(microseconds);
}
#endif

class KilledWriters : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qv_kill_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (platform::IsOurTemporary(name, "QorVantory.ini")) {
                names.push_back(name);
            }
        }
        return names;
    }

    fs::path folder_;
};

TEST_F(KilledWriters, LeaveTheOldFileOrTheNewAndNoTemporaryOutlivesTheNextWrite) {
    const fs::path path = folder_ / "QorVantory.ini";
    const std::string pathText = path.string();
    const fs::path notes = folder_ / "notes.txt";
    {
        std::ofstream(path, std::ios::binary) << SettingsFile(kValues[0]);
        std::ofstream(notes, std::ios::binary) << "the player's own file";
    }
    const std::vector<std::string> whole = {SettingsFile(kValues[0]), SettingsFile(kValues[1])};

    std::mt19937 random(std::random_device{}());
    int leftBehind = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        Writer writer(pathText);
        ASSERT_TRUE(writer.started());
        Pause(std::uniform_int_distribution<unsigned>(0, kLongestPauseUs)(random));
        writer.Kill();

        const std::string bytes = Slurp(path);
        ASSERT_TRUE(bytes == whole[0] || bytes == whole[1])
            << "kill " << kill << " left a torn file of " << bytes.size() << " bytes";
        const std::vector<std::string> temporaries = Temporaries();
        ASSERT_LE(temporaries.size(), 1u) << "a temporary outlived the write after it";
        leftBehind += temporaries.empty() ? 0 : 1;

        // The next write takes the killed writer's temporary away.
        const std::string& value = kValues[static_cast<std::size_t>(kill) % kValues.size()];
        std::string reason;
        ASSERT_TRUE(WriteProfileString(pathText.c_str(), "Settings", "sHiddenEffects", value, &reason))
            << reason;
        ASSERT_EQ(Slurp(path), SettingsFile(value));
        ASSERT_TRUE(Temporaries().empty()) << "kill " << kill;
    }
    EXPECT_EQ(Slurp(notes), "the player's own file");
    std::printf("%d of %d kills left a temporary for the next write to remove\n", leftBehind, kKills);
}

}  // namespace
}  // namespace vantory::ini

#ifdef _WIN32
// The writer child of the Windows test: the same program, started with the
// file's path in the environment.
int main(int argc, char** argv) {
    if (const char* path = std::getenv(vantory::ini::kWriterEnv); path != nullptr && *path != '\0') {
        vantory::ini::WriteForever(path);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif
