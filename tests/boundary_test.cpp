// No exception goes back into the game. Work that throws inside a function
// the game or the script extender calls ends in one ERROR line and that
// function's failure answer, and the game goes on: the simulated one holds
// nothing against the plugin, and the next call is served as usual. The
// throws are real: memory that runs short under the plugin's own reads.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/boundary.h"
#include "plugin/f4se.h"
#include "scaleform/get_settings.h"
#include "scaleform/save_hidden_effects.h"
#include "settings/hidden_effects.h"
#include "settings/ini.h"
#include "settings/setting.h"
#include "support/allocation_ceiling.h"
#include "support/capture_stdout.h"
#include "support/game_folder.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using Ids = std::vector<std::uint32_t>;
using test::AllocationCeiling;
using test::CaptureStdout;
using test::SplitLines;

void WriteLine(Log& log, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    log.Write(format, args);
    va_end(args);
}

// The warning of a call on a foreign thread is written from that thread
// while the UI thread may be logging: both go through the log's one buffer,
// and neither line may come out torn or doubled.
TEST(Log, LinesFromTwoThreadsAtOnceStayWhole) {
    test::GameFolder folder;
    const std::string path = (folder.root() / "two_threads.log").string();
    constexpr int kLines = 400;
    {
        CaptureStdout quiet;
        Log log;
        log.OpenAt(path.c_str());
        ASSERT_TRUE(log.IsOpen());
        const auto writer = [&log](char letter) {
            const std::string text(200, letter);
            for (int i = 0; i < kLines; ++i) {
                WriteLine(log, "%s %d", text.c_str(), i);
            }
        };
        std::thread other(writer, 'b');
        writer('a');
        other.join();
    }
    const std::vector<std::string> lines = SplitLines(test::ReadFile(path));
    ASSERT_EQ(lines.size(), 2u * kLines);
    std::vector<int> next(2, 0);
    for (const std::string& line : lines) {
        const int writer = line[0] == 'a' ? 0 : 1;
        ASSERT_EQ(line, std::string(200, line[0]) + " " + std::to_string(next[writer])) << line;
        ++next[writer];
    }
}

TEST(Guarded, OneLineNamesTheFunctionAndWhatWasThrown) {
    struct Case {
        const char* what;
        void (*work)();
        bool completed;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"nothing thrown", [] {}, true, ""},
        {"a standard exception", [] { throw std::runtime_error("disk on fire"); }, false,
         "ERROR: Work stopped by an exception: disk on fire\n"},
        {"anything else", [] { throw 42; }, false, "ERROR: Work stopped by an exception of unknown type.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStdout output;
        EXPECT_EQ(Guarded("Work", c.work), c.completed);
        EXPECT_EQ(output.Stop(), c.log);
    }
}

// The UserIni is far larger than anything the simulated game allocates at
// once, so a ceiling between the two refuses only the plugin's reads of it.
constexpr std::size_t kIniPadding = 4 << 20;
constexpr std::size_t kCeiling = 1 << 20;

std::string OutOfMemory(const char* function) {
    return std::string("ERROR: ") + function + " stopped by an exception: std::bad_alloc";
}

class Boundary : public test::SimTest {
protected:
    Boundary() : hud_(world().CreateMovie("Interface/HUDMenu.swf")) {
        hud_.DefineClass("qor.vantory.Settings");
        folder_.WriteUserIni("[Settings]\r\nsHiddenEffects=5, 7\r\niTicksPerSecond=4\r\n; " +
                             std::string(kIniPadding, 'x') + "\r\n");
        openFiles_ = OpenFiles();
    }
    void TearDown() override {
        g_hiddenEffects.Replace({});
        ExpectNoFileLeftOpen();
        SimTest::TearDown();
    }

    // A read that fails half-way must still close its file. Elsewhere an open
    // file is one descriptor more; on Windows it keeps its folder from being
    // renamed.
    static std::size_t OpenFiles() {
#if defined(_WIN32)
        return 0;
#else
        const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
#endif
    }
    void ExpectNoFileLeftOpen() {
        EXPECT_EQ(OpenFiles(), openFiles_);
        const std::filesystem::path settings = folder_.UserIniPath().parent_path();
        std::error_code error;
        std::filesystem::rename(settings, settings.string() + ".moved", error);
        EXPECT_FALSE(error) << error.message();
    }

    // A call as the movie makes it, through slot 1; the result and the log.
    sim::Snapshot Call(GFxFunctionHandler& handler, const std::vector<sim::Value>& args, const char* name,
                       std::vector<std::string>& log) {
        CaptureStdout output;
        sim::Snapshot result = hud_.CallHandler(&handler, args, name);
        log = SplitLines(output.Stop());
        return result;
    }

    static std::string StoredList() {
        const ini::IniFile file = ini::IniFile::Load(kUserIni);
        const auto value = file.Find(kSettingsSection, "sHiddenEffects");
        return value ? std::string(*value) : "<absent>";
    }

    test::GameFolder folder_;
    sim::Movie& hud_;
    std::size_t openFiles_ = 0;
};

// The half-built Settings object is given back to the runtime, which then
// holds it no longer: the movie gets Undefined.
TEST_F(Boundary, GetSettingsThatThrowsAnswersUndefined) {
    Scaleform_GetSettings handler;
    std::vector<std::string> log;
    {
        AllocationCeiling ceiling(kCeiling);
        const sim::Snapshot result = Call(handler, {}, "getSettings", log);
        ASSERT_GT(ceiling.refused(), 0u) << "the seam never fired";
        EXPECT_TRUE(result.Is(GFxValue::kUndefined)) << result.Describe();
    }
    EXPECT_EQ(log, std::vector<std::string>{OutOfMemory("Scaleform_GetSettings::Invoke")});

    const sim::Snapshot result = Call(handler, {}, "getSettings", log);
    ASSERT_TRUE(result.Is(GFxValue::kObject)) << result.Describe();
    EXPECT_EQ(result["ticksPerSecond"].int32, 4);
    EXPECT_TRUE(log.empty());
}

// The list in memory is replaced before it is stored, as when the write
// itself fails; the file keeps the old list until a later save succeeds.
TEST_F(Boundary, SaveHiddenEffectsThatThrowsLeavesTheFileAsItWas) {
    Scaleform_SaveHiddenEffects handler;
    std::vector<std::string> log;
    {
        AllocationCeiling ceiling(kCeiling);
        const sim::Snapshot result =
            Call(handler, {hud_.NewArray({sim::UInt(9), sim::UInt(3)})}, "saveHiddenEffects", log);
        ASSERT_GT(ceiling.refused(), 0u) << "the seam never fired";
        EXPECT_TRUE(result.Is(GFxValue::kUndefined)) << result.Describe();
    }
    EXPECT_EQ(log, std::vector<std::string>{OutOfMemory("Scaleform_SaveHiddenEffects::Invoke")});
    EXPECT_EQ(g_hiddenEffects.ids(), (Ids{3, 9}));
    EXPECT_EQ(StoredList(), "5, 7");

    Call(handler, {hud_.NewArray({sim::UInt(8)})}, "saveHiddenEffects", log);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(StoredList(), "8");
}

// The script extender's two interfaces, which take every registration and
// keep none: the start needs both before Load goes on.
bool RegisterNothing(const char* /*name*/, ScaleformCallback /*callback*/) {
    return true;
}
bool RegisterNoPapyrus(PapyrusCallback /*callback*/) {
    return true;
}
F4SEScaleformInterface g_scaleformInterface{1, RegisterNothing};
F4SEPapyrusInterface g_papyrusInterface{1, RegisterNoPapyrus};
void* BothInterfaces(std::uint32_t id) {
    return id == kInterface_Scaleform ? static_cast<void*>(&g_scaleformInterface)
           : id == kInterface_Papyrus ? static_cast<void*>(&g_papyrusInterface)
                                      : nullptr;
}

// Load as either loader calls it: the older after Query, the newer alone, so
// that Load starts the plugin itself. Without the INI files' content it
// answers false; the hidden list is left as it was, and a later Load reads it.
class BoundaryLoad : public Boundary, public ::testing::WithParamInterface<bool> {
protected:
    // The start opened the plugin's log, which no read left open.
    void TearDown() override {
        g_log.Close();
        Boundary::TearDown();
    }
};

TEST_P(BoundaryLoad, LoadThatThrowsAnswersFalse) {
    g_hiddenEffects.Replace({77});
    // The game build the program is laid out as: Load binds through its table.
    F4SEInterface f4se{0, sim::LaidOutBuild()->runtimeVersion, 0, 0, BothInterfaces};
    if (GetParam()) {
        CaptureStdout ignored;
        PluginInfo info{};
        ASSERT_TRUE(F4SEPlugin_Query(&f4se, &info));
    }
    std::vector<std::string> log;
    {
        AllocationCeiling ceiling(kCeiling);
        CaptureStdout output;
        EXPECT_FALSE(F4SEPlugin_Load(&f4se));
        log = SplitLines(output.Stop());
        ASSERT_GT(ceiling.refused(), 0u) << "the seam never fired";
    }
    EXPECT_EQ(log, (std::vector<std::string>{"F4SEPlugin_Load", OutOfMemory("F4SEPlugin_Load")}));
    EXPECT_EQ(g_hiddenEffects.ids(), Ids{77});

    CaptureStdout output;
    EXPECT_TRUE(F4SEPlugin_Load(&f4se));
    log = SplitLines(output.Stop());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "66 registered settings:");
    EXPECT_EQ(g_hiddenEffects.ids(), (Ids{5, 7}));
}

INSTANTIATE_TEST_SUITE_P(, BoundaryLoad, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "AfterQuery" : "Alone"); });

}  // namespace
}  // namespace vantory
