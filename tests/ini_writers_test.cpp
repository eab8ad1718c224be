// Writers of one settings file at once, as MCM and the plugin are in the
// game and as the plugin's own functions are on more than one thread: four
// processes, and four threads of one process, each saving a few thousand
// times. No save fails for meeting another (on Windows they take turns, and
// only a save that waited out its whole budget, for its turn or for the
// file, gives up, as four saving at once on a loaded machine may), the file
// is whole whenever
// anyone reads it, and it ends as one of the lists written. The number of
// saves bounds the test, not a clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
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

constexpr int kWriters = 4;
constexpr int kProcessSaves = 2000;
constexpr int kThreadSaves = 1000;
constexpr const char* kRole = "writer";

// Settings around the key, enough of them that saves overlap.
const std::string kBefore = [] {
    std::string text = "; MCM settings\r\n[Settings]\r\n";
    for (int i = 0; i < 500; ++i) {
        text += "iSetting" + std::to_string(i) + " = " + std::to_string(i * 7) + "\r\n";
    }
    return text + "sHiddenEffects = ";
}();
const std::string kAfter = "\r\n[Other]\r\nx=1\r\n";

// The list writer `writer` saves at its save `save`; lists differ in length,
// so that a torn file shows.
std::string ListOf(int writer, int save) {
    std::string text = std::to_string(writer);
    for (int i = 0; i <= save % 5; ++i) {
        text += ", " + std::to_string(save);
    }
    return text;
}

// The list the file holds when it is whole; empty when it is not.
std::string WholeList(const std::string& bytes) {
    if (bytes.size() < kBefore.size() + kAfter.size() || bytes.compare(0, kBefore.size(), kBefore) != 0 ||
        bytes.compare(bytes.size() - kAfter.size(), kAfter.size(), kAfter) != 0) {
        return {};
    }
    const std::string list = bytes.substr(kBefore.size(), bytes.size() - kBefore.size() - kAfter.size());
    // One of the lists written: a writer's number, then one save's number
    // repeated as often as ListOf repeats it.
    const std::size_t comma = list.find(", ");
    if (comma == std::string::npos) {
        return {};
    }
    const int writer = std::stoi(list.substr(0, comma));
    const int save = std::stoi(list.substr(comma + 2));
    return writer >= 0 && writer < kWriters && save >= 0 && ListOf(writer, save) == list ? list
                                                                                         : std::string();
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    platform::ReadWholeFile(path.c_str(), bytes);
    return bytes;
}

// A save on Windows may wait about 100 ms in all, for its turn and for the
// moment another writer holds the file; on a loaded machine four writers at
// once may spend that. A save that failed sooner was made to fail by the
// others: that is the fault this test is for. The bound is the budget less
// a timer tick, so that a save that gave up is never taken for one that
// failed.
constexpr auto kGivenUpAfter = std::chrono::milliseconds(80);

bool GaveUpWithinItsBudget(std::chrono::steady_clock::duration took) {
#if defined(_WIN32)
    return took >= kGivenUpAfter;
#else
    static_cast<void>(took);
    return false;
#endif
}

struct Outcome {
    int failed = 0;  // before its budget was spent
    int gaveUp = 0;
    int torn = 0;
    std::string firstReason;
};

// One writer's saves; after each, the file is read back and must be whole.
Outcome Save(const std::string& path, int writer, int saves) {
    Outcome outcome;
    for (int save = 0; save < saves; ++save) {
        std::string reason;
        const auto began = std::chrono::steady_clock::now();
        if (!WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", ListOf(writer, save), &reason)) {
            if (GaveUpWithinItsBudget(std::chrono::steady_clock::now() - began)) {
                ++outcome.gaveUp;
            } else if (outcome.failed++ == 0) {
                outcome.firstReason = reason;
            }
        }
        outcome.torn += WholeList(ReadBytes(path)).empty() ? 1 : 0;
    }
    return outcome;
}

// A writer process: "path|writer|saves"; its status says how it went.
int WriterProcess(const std::string& argument) {
    const std::size_t first = argument.find('|');
    const std::size_t second = argument.find('|', first + 1);
    const std::string path = argument.substr(0, first);
    const int writer = std::stoi(argument.substr(first + 1, second - first - 1));
    const int saves = std::stoi(argument.substr(second + 1));
    const Outcome outcome = Save(path, writer, saves);
    if (outcome.failed != 0) {
        std::fprintf(stderr, "writer %d: %d saves failed, the first: %s\n", writer, outcome.failed,
                     outcome.firstReason.c_str());
        return 1;
    }
    if (outcome.torn != 0) {
        std::fprintf(stderr, "writer %d read a torn file %d times\n", writer, outcome.torn);
        return 2;
    }
    return 0;
}

class Writers : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qv_writers_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        path_ = (folder_ / "QorVantory.ini").string();
        ASSERT_TRUE(platform::ReplaceFileAtomically(path_.c_str(), kBefore + ListOf(0, 0) + kAfter));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Whole, one of the lists written, and nothing else left in the folder.
    void ExpectTheFileEndsWhole() const {
        EXPECT_FALSE(WholeList(ReadBytes(path_)).empty()) << ReadBytes(path_).substr(kBefore.size());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"QorVantory.ini"});
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(Writers, InFourProcessesNeverFailEachOther) {
    std::vector<std::unique_ptr<test::ChildProcess>> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const std::string argument =
            path_ + "|" + std::to_string(writer) + "|" + std::to_string(kProcessSaves);
        writers.push_back(std::make_unique<test::ChildProcess>(kRole, argument, WriterProcess));
        ASSERT_TRUE(writers.back()->started());
    }
    for (int writer = 0; writer < kWriters; ++writer) {
        EXPECT_EQ(writers[static_cast<std::size_t>(writer)]->Wait(), 0) << "writer " << writer;
    }
    ExpectTheFileEndsWhole();
}

TEST_F(Writers, OnFourThreadsNeverFailEachOther) {
    std::vector<Outcome> outcomes(kWriters);
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([this, writer, &outcomes] {
            outcomes[static_cast<std::size_t>(writer)] = Save(path_, writer, kThreadSaves);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int gaveUp = 0;
    for (int writer = 0; writer < kWriters; ++writer) {
        const Outcome& outcome = outcomes[static_cast<std::size_t>(writer)];
        EXPECT_EQ(outcome.failed, 0) << "writer " << writer << ", the first: " << outcome.firstReason;
        EXPECT_EQ(outcome.torn, 0) << "writer " << writer;
        gaveUp += outcome.gaveUp;
    }
    // The last writer left saves alone, and never gives up.
    EXPECT_LT(gaveUp, kWriters * kThreadSaves);
    ExpectTheFileEndsWhole();
}

}  // namespace
}  // namespace vantory::ini

#ifdef _WIN32
int main(int argc, char** argv) {
    vantory::test::ChildMain(vantory::ini::kRole, vantory::ini::WriterProcess);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif
