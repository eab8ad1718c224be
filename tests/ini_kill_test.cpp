// Writers killed at any moment of a write, over and over: the settings file
// is always the old one or the new one, never torn, no byte outside the
// value changes, and no temporary of a killed writer outlives the next
// write. The test goes on until a fixed number of kills have landed while a
// writer's temporary existed, the case it is about, within a bound on the
// kills; a clock only ends a writer that never saves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ini_child_process.h"
#include "platform/platform.h"
#include "settings/ini.h"

namespace vantory::ini {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Starting a process costs far more there.
constexpr int kLandedKills = 10;
constexpr int kMostKills = 300;
constexpr unsigned kLongestPauseUs = 60000;
#else
constexpr int kLandedKills = 80;
constexpr int kMostKills = 2000;
constexpr unsigned kLongestPauseUs = 4000;
#endif
// How long a writer may take to show its first save before the test fails.
constexpr auto kWriterStart = std::chrono::seconds(30);
constexpr const char* kRole = "killed writer";

// The two lists the writer saves in turn, starting with the second; their
// lengths differ, so that a torn file shows.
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
int WriteForever(const std::string& path) {
    for (std::size_t i = 1;; ++i) {
        WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", kValues[i % kValues.size()]);
    }
}

void Pause(unsigned microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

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
    int landed = 0;
    int kills = 0;
    for (; landed < kLandedKills && kills < kMostKills; ++kills) {
        // The first list: the writer's first save, of the second, shows
        // that it is at work, and the kill comes within its later saves.
        std::string reason;
        ASSERT_TRUE(WriteProfileString(pathText.c_str(), "Settings", "sHiddenEffects", kValues[0], &reason))
            << reason;
        ASSERT_EQ(Slurp(path), whole[0]);
        ASSERT_TRUE(Temporaries().empty()) << "kill " << kills;
        test::ChildProcess writer(kRole, pathText, WriteForever);
        ASSERT_TRUE(writer.started());
        const auto giveUp = std::chrono::steady_clock::now() + kWriterStart;
        bool saved = false;
        while (!(saved = Slurp(path) == whole[1]) && std::chrono::steady_clock::now() < giveUp) {
            Pause(200);
        }
        ASSERT_TRUE(saved) << "kill " << kills << ": the writer showed no save within "
                           << kWriterStart.count() << " s";
        // Every other kill waits until the writer has a temporary, then
        // comes within a short moment of its save; the rest come at any
        // moment.
        unsigned longestPause = kLongestPauseUs;
        if (kills % 2 == 1) {
            while (Temporaries().empty() && std::chrono::steady_clock::now() < giveUp) {
                Pause(50);
            }
            longestPause /= 16;
        }
        Pause(std::uniform_int_distribution<unsigned>(0, longestPause)(random));
        writer.Kill();

        const std::string bytes = Slurp(path);
        ASSERT_TRUE(bytes == whole[0] || bytes == whole[1])
            << "kill " << kills << " left a torn file of " << bytes.size() << " bytes";
        const std::vector<std::string> temporaries = Temporaries();
        ASSERT_LE(temporaries.size(), 1u) << "a temporary outlived the write after it";
        landed += temporaries.empty() ? 0 : 1;
    }
    // The next write takes the last killed writer's temporary away, too.
    ASSERT_TRUE(WriteProfileString(pathText.c_str(), "Settings", "sHiddenEffects", kValues[1]));
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_EQ(Slurp(path), whole[1]);
    EXPECT_EQ(Slurp(notes), "the player's own file");
    std::printf("%d of %d kills landed while a temporary existed\n", landed, kills);
    // A writer that finished before every kill, or made no temporary, would
    // prove nothing.
    EXPECT_EQ(landed, kLandedKills) << "only " << landed << " of " << kills << " kills landed while a "
                                    << "temporary existed";
}

}  // namespace
}  // namespace vantory::ini

#ifdef _WIN32
// The writer child of the Windows test: the same program, started with its
// role in the environment.
int main(int argc, char** argv) {
    vantory::test::ChildMain(vantory::ini::kRole, vantory::ini::WriteForever);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif
