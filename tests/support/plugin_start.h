// The script extender as a test plays it: loads the built library, calls
// Query and Load with interfaces it can offer or withhold, and unloads it.
// Every test gets a fresh instance of the library, so static construction
// and teardown run each time, and a fresh game folder with its own documents
// folder. For one test program per process: its state is the program's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "plugin/f4se.h"
#include "support/game_folder.h"
#include "support/plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vantory::test {

// The runtime version the script extender reports to the plugin, defined by
// each program that uses PluginStart.
extern const std::uint32_t kReportedRuntime;

namespace {

// The script extender's side: which interfaces it can supply, and every call
// the plugin made into it.
struct FakeExtender {
    bool offerScaleform = true;
    bool offerPapyrus = true;
    std::vector<std::uint32_t> lookups;
    std::vector<std::string> scaleformNames;
    std::vector<ScaleformCallback> scaleformCallbacks;
    std::vector<PapyrusCallback> papyrusCallbacks;
};
FakeExtender g_extender;

bool RecordScaleformRegister(const char* name, ScaleformCallback callback) {
    g_extender.scaleformNames.emplace_back(name != nullptr ? name : "<null>");
    g_extender.scaleformCallbacks.push_back(callback);
    return true;
}

bool RecordPapyrusRegister(PapyrusCallback callback) {
    g_extender.papyrusCallbacks.push_back(callback);
    return true;
}

F4SEScaleformInterface g_scaleformInterface{1, RecordScaleformRegister};
F4SEPapyrusInterface g_papyrusInterface{1, RecordPapyrusRegister};

void* LookUpInterface(std::uint32_t id) {
    g_extender.lookups.push_back(id);
    if (id == kInterface_Scaleform && g_extender.offerScaleform) {
        return &g_scaleformInterface;
    }
    if (id == kInterface_Papyrus && g_extender.offerPapyrus) {
        return &g_papyrusInterface;
    }
    return nullptr;
}

std::string PluginPath() {
    std::string path = QV_PLUGIN_PATH;
#if defined(_WIN32)
    // Built on the host: under Wine its root is drive Z:.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
#endif
    return path;
}

const std::vector<std::string> kLogSuffixes = {"", "0", "1", "2", "3", "4"};

// Reports the first line that differs, which a whole-vector comparison of
// seventy lines would bury.
void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "line " << i << ":\n  actual:   \"" << actual[i] << "\"\n  expected: \""
                          << expected[i] << "\"";
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size()) << "lines differ in number";
}

class PluginStart : public ::testing::Test {
protected:
    using QueryFn = bool (*)(const F4SEInterface*, PluginInfo*);
    using LoadFn = bool (*)(const F4SEInterface*);

    void SetUp() override {
        g_extender = {};
#if defined(_WIN32)
        // Every test program of this build shares the one documents folder of
        // the Wine user, so only one start at a time may use it.
        documentsLock_ = ::CreateMutexA(nullptr, FALSE, "Local\\QorVantoryPluginLoadTest");
        ASSERT_NE(documentsLock_, nullptr);
        const DWORD waited = ::WaitForSingleObject(documentsLock_, INFINITE);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        // The documents folder is the Wine user's own: start without old logs.
        for (const auto& suffix : kLogSuffixes) {
            std::error_code ignored;
            fs::remove(folder_.LogFile(suffix), ignored);
        }
#endif
        ASSERT_FALSE(PluginLibrary::IsLoaded(PluginPath())) << "an earlier instance is still loaded";
        ASSERT_NO_FATAL_FAILURE(LoadPlugin());
    }

    void TearDown() override {
        UnloadPlugin();
    }

    void LoadPlugin() {
        ASSERT_TRUE(library_.Open(PluginPath())) << library_.error();
        query_ = library_.Symbol<QueryFn>("F4SEPlugin_Query");
        load_ = library_.Symbol<LoadFn>("F4SEPlugin_Load");
        ASSERT_NE(query_, nullptr);
        ASSERT_NE(load_, nullptr);
    }

    void UnloadPlugin() {
        if (!library_.IsOpen()) {
            return;
        }
        // Both point into the library that is about to go.
        g_extender.scaleformCallbacks.clear();
        g_extender.papyrusCallbacks.clear();
        query_ = nullptr;
        load_ = nullptr;
        library_.Close();
        EXPECT_FALSE(PluginLibrary::IsLoaded(PluginPath()))
            << "the library stayed loaded after its last reference went: its teardown did not run";
    }

    bool Query() {
        return query_(&f4se_, &info_);
    }
    bool Load() {
        return load_(&f4se_);
    }

    std::vector<std::string> LogLines(const std::string& suffix = "") const {
        return SplitLines(ReadFile(folder_.LogFile(suffix)));
    }

    // Every file in the log folder: the plugin may add none but its own.
    std::set<std::string> LogFilesPresent() const {
        std::set<std::string> names;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(folder_.LogFolder(), missing)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    GameFolder folder_;
    PluginLibrary library_;
    // Of the four leading words only the runtime version is the plugin's
    // business, as it chooses the build's table: any script extender's
    // version and even the editor flag must be accepted. Each program says
    // which runtime it reports (kReportedRuntime).
    F4SEInterface f4se_{0xFFFFFFFFu, kReportedRuntime, 0x12345678u, 1u, LookUpInterface};
    PluginInfo info_{0xAAAAAAAAu, nullptr, 0xAAAAAAAAu};
    QueryFn query_ = nullptr;
    LoadFn load_ = nullptr;
#if defined(_WIN32)
    HANDLE documentsLock_ = nullptr;
#endif
};

void ExpectInfoFilled(const PluginInfo& info) {
    EXPECT_EQ(info.infoVersion, 1u);
    ASSERT_NE(info.name, nullptr);
    EXPECT_STREQ(info.name, "QorVantory");
    EXPECT_EQ(info.version, 0x01000000u);
}

}  // namespace
}  // namespace vantory::test
