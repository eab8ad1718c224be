// The entry points through the built library, driven the way the script
// extender drives them: load the library, Query, Load, unload. The program
// is the game's main program, laid out as the game build it reports, so the
// plugin binds through that build's table as it would in the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "plugin/f4se.h"
#include "sim/game/build_image.h"
#include "support/capture_stdout.h"
#include "support/catalogue_table.h"
#include "support/game_folder.h"
#include "support/plugin_library.h"
#include "support/plugin_start.h"

#if defined(_WIN32)
#include <share.h>
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantory::test {

const std::uint32_t kReportedRuntime = sim::FindBuildNamed("1.11.221")->runtimeVersion;

namespace {

// Before any test, as the game's executable is laid out before it loads a plugin.
class LaidOutAsTheBuildReported : public ::testing::Environment {
public:
    void SetUp() override { sim::LayOutBuild(*sim::FindBuildNamed("1.11.221")); }
};
[[maybe_unused]] ::testing::Environment* const g_laidOut =
    ::testing::AddGlobalTestEnvironment(new LaidOutAsTheBuildReported);

std::string TwoDigits(std::size_t i) {
    return (i < 10 ? "0" : "") + std::to_string(i);
}

// The INI content of the clean start. The values are logged as stored, so
// texts a typed read would reject or clamp are here on purpose.
const IniKeys kStartUserIni = {
    {"iTicksPerSecond", "45"},
    {"iVisibilityDefault", ""},  // empty: the DefaultIni's value shows
    {"fWidgetsContainerMarginX", "64.5"},
    {"bWidgetsContainerUseShadedBackground", "0"},
    {"sWidgetsContainerNoEffectsText", "Nothing is active"},
    {"iMinEffectDuration", "-5"},
    {"iMaxEffectDuration", "abc"},
    {"fCrosshairScale", "0.05"},
    {"fFlashlightOffsetX", ""},  // empty in both: nothing after "value = "
    {"bCompatibilityHUDPlusPlus", "1"},
    {"sHiddenEffects", "1, 20, 300"},
};
const IniKeys kStartDefaultIni = {
    {"iTicksPerSecond", "10"},     {"iVisibilityDefault", "2"}, {"iWidgetsContainerAnchor", "3"},
    {"iWidgetMaxNameLen", "7xyz"}, {"fWidgetWidth", "80.0"},    {"bShowRemainingTime", "1"},
    {"fAmmoCountScale", "0.75"},   {"sHiddenEffects", "999"},
};

std::optional<std::string> Lookup(const IniKeys& keys, const std::string& key) {
    for (const auto& [name, value] : keys) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ExpectedStartLog() {
    std::vector<std::string> lines = {"F4SEPlugin_Query", "F4SEPlugin_Load", "66 registered settings:"};
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        const std::string key = kCatalogue[i].key;
        std::string raw = Lookup(kStartUserIni, key).value_or("");
        if (raw.empty()) {
            raw = Lookup(kStartDefaultIni, key).value_or("");
        }
        lines.push_back("setting[" + TwoDigits(i) + "]: name = " + key + " value = " + raw);
    }
    return lines;
}

TEST_F(PluginStart, CleanStartLogsEverySettingWithItsStoredText) {
    folder_.WriteUserIni(SettingsIni(kStartUserIni));
    folder_.WriteDefaultIni(SettingsIni(kStartDefaultIni));

    CaptureStdout output;
    ASSERT_TRUE(Query());
    ASSERT_TRUE(Load());
    const std::string printed = output.Stop();

    const std::vector<std::string> expected = ExpectedStartLog();
    ASSERT_TRUE(fs::exists(folder_.LogFile())) << folder_.LogFile();
    ExpectLines(LogLines(), expected);
    // Every line also reaches standard output, the same and in the same order.
    ExpectLines(SplitLines(printed), expected);
    EXPECT_EQ(LogFilesPresent(), std::set<std::string>{"QorVantory.log"});

    ExpectInfoFilled(info_);
    EXPECT_EQ(g_extender.lookups, (std::vector<std::uint32_t>{kInterface_Scaleform, kInterface_Papyrus}));

    ASSERT_EQ(g_extender.scaleformNames, std::vector<std::string>{"QorVantory"});
    ASSERT_EQ(g_extender.scaleformCallbacks.size(), 1u);
    EXPECT_NE(g_extender.scaleformCallbacks[0], nullptr);

    ASSERT_EQ(g_extender.papyrusCallbacks.size(), 1u);
    ASSERT_NE(g_extender.papyrusCallbacks[0], nullptr);
    // It registers nothing, so it must not touch the machine it is handed.
    alignas(16) unsigned char virtualMachine[256] = {};
    EXPECT_TRUE(g_extender.papyrusCallbacks[0](virtualMachine));
    for (unsigned char byte : virtualMachine) {
        ASSERT_EQ(byte, 0);
    }
}

// The newer script extender never calls Query: Load starts the plugin
// itself, with the same lines but Query's, and the record stays untouched.
TEST_F(PluginStart, LoadAloneStartsThePluginWithoutQuerysLine) {
    folder_.WriteUserIni(SettingsIni(kStartUserIni));
    folder_.WriteDefaultIni(SettingsIni(kStartDefaultIni));

    ASSERT_TRUE(Load());
    std::vector<std::string> expected = ExpectedStartLog();
    expected.erase(expected.begin());
    ExpectLines(LogLines(), expected);
    EXPECT_EQ(g_extender.lookups, (std::vector<std::uint32_t>{kInterface_Scaleform, kInterface_Papyrus}));
    EXPECT_EQ(g_extender.scaleformNames, std::vector<std::string>{"QorVantory"});
    EXPECT_EQ(g_extender.papyrusCallbacks.size(), 1u);
    EXPECT_EQ(info_.name, nullptr) << "no Query, no record";
}

TEST_F(PluginStart, WithoutAnyIniFileEveryValueIsEmpty) {
    ASSERT_TRUE(Query());
    ASSERT_TRUE(Load());
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u + kCatalogue.size());
    EXPECT_EQ(lines[3], "setting[00]: name = iTicksPerSecond value = ");
    EXPECT_EQ(lines[3 + 65], "setting[65]: name = sHiddenEffects value = ");
}

TEST_F(PluginStart, SecondStartReplacesTheEarlierLog) {
    folder_.WriteUserIni(SettingsIni(kStartUserIni));
    ASSERT_TRUE(Query());
    ASSERT_TRUE(Load());
    UnloadPlugin();
    const std::string firstLog = ReadFile(folder_.LogFile());
    ASSERT_FALSE(firstLog.empty());

    // Make the old file much longer than a start writes, so that a write
    // over it without discarding it first would leave a tail behind.
    std::string stale = firstLog;
    for (int i = 0; i < 500; ++i) {
        stale += "stale line from an earlier session\n";
    }
    WriteFile(folder_.LogFile(), stale);

    ASSERT_NO_FATAL_FAILURE(LoadPlugin());
    ASSERT_TRUE(Query());
    ASSERT_TRUE(Load());
    EXPECT_EQ(ReadFile(folder_.LogFile()), firstLog);
}

// Query fails when either interface is missing, yet it has described the
// plugin, and a Load that follows regardless must not crash.
struct MissingInterfaceCase {
    const char* name;
    bool offerScaleform;
    bool offerPapyrus;
    friend void PrintTo(const MissingInterfaceCase& c, std::ostream* os) { *os << c.name; }
};

class PluginStartMissingInterface : public PluginStart,
                                    public ::testing::WithParamInterface<MissingInterfaceCase> {};

TEST_P(PluginStartMissingInterface, QueryFailsWithTheErrorLine) {
    g_extender.offerScaleform = GetParam().offerScaleform;
    g_extender.offerPapyrus = GetParam().offerPapyrus;

    EXPECT_FALSE(Query());
    ExpectInfoFilled(info_);
    EXPECT_EQ(g_extender.lookups, (std::vector<std::uint32_t>{kInterface_Scaleform, kInterface_Papyrus}));
    ExpectLines(LogLines(), {"F4SEPlugin_Query", "ERROR: failed to retrieve all required F4SE interfaces."});

    EXPECT_TRUE(Load());
}

// Under the newer loader a Load that answers false brings up the script
// extender's error box; without an interface the plugin truly cannot run.
TEST_P(PluginStartMissingInterface, LoadAloneFailsWithTheErrorLine) {
    g_extender.offerScaleform = GetParam().offerScaleform;
    g_extender.offerPapyrus = GetParam().offerPapyrus;

    EXPECT_FALSE(Load());
    EXPECT_EQ(g_extender.lookups, (std::vector<std::uint32_t>{kInterface_Scaleform, kInterface_Papyrus}));
    ExpectLines(LogLines(), {"F4SEPlugin_Load", "ERROR: failed to retrieve all required F4SE interfaces."});
    EXPECT_TRUE(g_extender.scaleformCallbacks.empty());
    EXPECT_TRUE(g_extender.papyrusCallbacks.empty());
}

INSTANTIATE_TEST_SUITE_P(, PluginStartMissingInterface,
                         ::testing::Values(MissingInterfaceCase{"NoPapyrus", true, false},
                                           MissingInterfaceCase{"NoScaleform", false, true},
                                           MissingInterfaceCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds a file open for writing with the platform's exclusive lock, as
// another running game would hold its log. With `inChild` the holder is a
// separate process.
class HeldFile {
public:
    HeldFile(const fs::path& path, const std::string& content, bool inChild) {
        fs::create_directories(path.parent_path());
#if defined(_WIN32)
        (void)inChild;
        file_ = ::_fsopen(path.string().c_str(), "wb", _SH_DENYWR);
        held_ = file_ != nullptr && std::fputs(content.c_str(), file_) >= 0 && std::fflush(file_) == 0;
#else
        if (!inChild) {
            fd_ = Hold(path, content);
            held_ = fd_ >= 0;
            return;
        }
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char state = Hold(path, content) >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);  // returns when the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char state = 'n';
        held_ = child_ > 0 && ::read(ready[0], &state, 1) == 1 && state == 'y';
        ::close(ready[0]);
#endif
    }

    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    ~HeldFile() {
#if defined(_WIN32)
        if (file_ != nullptr) {
            std::fclose(file_);
        }
#else
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (release_ >= 0) {
            // A byte, not just the close: later children hold copies of this
            // pipe, so its end would never be seen.
            const char go = 'x';
            (void)!::write(release_, &go, 1);
            ::close(release_);
        }
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
        }
#endif
    }

    bool held() const {
        return held_;
    }

private:
#if defined(_WIN32)
    std::FILE* file_ = nullptr;
#else
    static int Hold(const fs::path& path, const std::string& content) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    int fd_ = -1;
    int release_ = -1;
    pid_t child_ = -1;
#endif
    bool held_ = false;
};

struct HeldLogCase {
    const char* name;
    std::vector<std::string> held;  // suffixes of the names held by another writer
    bool inChild;
    std::optional<std::string> expected;  // the suffix the plugin writes, none for standard output only
    friend void PrintTo(const HeldLogCase& c, std::ostream* os) { *os << c.name; }
};

class PluginStartHeldLog : public PluginStart, public ::testing::WithParamInterface<HeldLogCase> {};

TEST_P(PluginStartHeldLog, WritesTheFirstNameThatOpens) {
    const HeldLogCase& c = GetParam();
#if defined(_WIN32)
    if (c.inChild) {
        GTEST_SKIP() << "share modes are per handle; a second process shows nothing new";
    }
#endif
    const std::string heldContent = "held by another writer\nsecond line\n";
    std::vector<std::unique_ptr<HeldFile>> holders;
    for (const auto& suffix : c.held) {
        holders.push_back(std::make_unique<HeldFile>(folder_.LogFile(suffix), heldContent, c.inChild));
        ASSERT_TRUE(holders.back()->held()) << "cannot hold " << folder_.LogFile(suffix);
    }

    CaptureStdout output;
    ASSERT_TRUE(Query());
    ASSERT_TRUE(Load());
    const std::vector<std::string> printed = SplitLines(output.Stop());
    ASSERT_EQ(printed.size(), 3u + kCatalogue.size());
    EXPECT_EQ(printed[0], "F4SEPlugin_Query");

    for (const auto& suffix : c.held) {
        EXPECT_EQ(ReadFile(folder_.LogFile(suffix)), heldContent) << "a held file was changed: " << suffix;
    }
    std::set<std::string> expectedFiles;
    for (const auto& suffix : c.held) {
        expectedFiles.insert("QorVantory.log" + suffix);
    }
    if (c.expected) {
        expectedFiles.insert("QorVantory.log" + *c.expected);
        ExpectLines(LogLines(*c.expected), printed);
    }
    // No name past the one used is even created.
    EXPECT_EQ(LogFilesPresent(), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(
    , PluginStartHeldLog,
    ::testing::Values(HeldLogCase{"LogHeld", {""}, false, "0"},
                      HeldLogCase{"LogHeldByAnotherProcess", {""}, true, "0"},
                      HeldLogCase{"LogAndLog0Held", {"", "0"}, false, "1"},
                      HeldLogCase{"AllButLog4Held", {"", "0", "1", "2", "3"}, false, "4"},
                      HeldLogCase{"AllButLog4HeldByAnotherProcess", {"", "0", "1", "2", "3"}, true, "4"},
                      HeldLogCase{"AllHeld", {"", "0", "1", "2", "3", "4"}, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)

// The documents folder cannot be had: start-up stops before the log and
// before any interface, with the reason on standard output.
struct NoDocumentsCase {
    const char* name;
    void (*arrange)(GameFolder& folder);
    friend void PrintTo(const NoDocumentsCase& c, std::ostream* os) { *os << c.name; }
};

class PluginStartNoDocuments : public PluginStart, public ::testing::WithParamInterface<NoDocumentsCase> {};

TEST_P(PluginStartNoDocuments, QueryFailsBeforeAnythingElse) {
    GetParam().arrange(folder_);

    CaptureStdout output;
    const bool queried = Query();
    const std::string printed = output.Stop();

    EXPECT_FALSE(queried);
    EXPECT_TRUE(std::regex_match(
        printed,
        std::regex("SHGetFolderPath 00000005 failed \\(result = [0-9A-F]{8} lasterr = [0-9A-F]{8}\\)\r?\n")))
        << printed;
    EXPECT_TRUE(g_extender.lookups.empty());
    EXPECT_TRUE(folder_.FilesNamed("QorVantory.log").empty());

    // A script extender that loads it regardless gets no crash.
    CaptureStdout ignored;
    EXPECT_TRUE(Load());
    EXPECT_TRUE(g_extender.scaleformCallbacks.empty());
    EXPECT_TRUE(g_extender.papyrusCallbacks.empty());
}

// Load alone stops at the same place, and answers false: without its log
// folder the plugin reports no success to the script extender.
TEST_P(PluginStartNoDocuments, LoadAloneFailsBeforeAnythingElse) {
    GetParam().arrange(folder_);

    CaptureStdout output;
    EXPECT_FALSE(Load());
    EXPECT_EQ(output.Stop().rfind("SHGetFolderPath 00000005 failed", 0), 0u);
    EXPECT_TRUE(g_extender.lookups.empty());
    EXPECT_TRUE(g_extender.scaleformCallbacks.empty());
    EXPECT_TRUE(folder_.FilesNamed("QorVantory.log").empty());
}

INSTANTIATE_TEST_SUITE_P(
    , PluginStartNoDocuments,
    ::testing::Values(NoDocumentsCase{"UnderARegularFile",
                                      [](GameFolder& folder) {
                                          WriteFile(folder.root() / "plain", "not a folder\n");
                                          folder.SetEnv("XDG_DOCUMENTS_DIR",
                                                        (folder.root() / "plain" / "Documents").string());
                                      }},
                      NoDocumentsCase{"NoHomeAndNoDocumentsVariable",
                                      [](GameFolder& folder) {
                                          folder.SetEnv("XDG_DOCUMENTS_DIR", std::nullopt);
                                          folder.SetEnv("HOME", std::nullopt);
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// The log path must fit 260 characters with its terminator; one more and
// start-up refuses instead of writing past its buffer.
struct LongPathCase {
    const char* name;
    std::size_t logPathLength;
    bool fits;
    friend void PrintTo(const LongPathCase& c, std::ostream* os) { *os << c.name; }
};

class PluginStartLongDocuments : public PluginStart, public ::testing::WithParamInterface<LongPathCase> {};

TEST_P(PluginStartLongDocuments, LogPathMustFitTheBuffer) {
    const std::string relative = "/My Games/Fallout4/F4SE/QorVantory.log";
    const std::size_t documentsLength = GetParam().logPathLength - relative.size();
    std::string documents = folder_.root().string();
    if (documents.size() + 2 > documentsLength) {
        GTEST_SKIP() << "the temporary folder is too long for this case: " << documents;
    }
    // Components of at most 100 characters, so that every one is a legal name.
    while (documents.size() < documentsLength) {
        const std::size_t room = documentsLength - documents.size() - 1;
        documents += "/" + std::string(std::min<std::size_t>(room, 100), 'd');
        if (documentsLength - documents.size() == 1) {
            documents += "e";  // never leave a lone separator at the end
        }
    }
    ASSERT_EQ(documents.size(), documentsLength);
    folder_.SetEnv("XDG_DOCUMENTS_DIR", documents);

    CaptureStdout output;
    const bool queried = Query();
    const std::string printed = output.Stop();

    const fs::path logPath = fs::path(documents + relative);
    ASSERT_EQ(logPath.string().size(), GetParam().logPathLength);
    if (GetParam().fits) {
        EXPECT_TRUE(queried);
        EXPECT_TRUE(fs::exists(logPath));
        ExpectLines(SplitLines(ReadFile(logPath)), {"F4SEPlugin_Query"});
        return;
    }
    EXPECT_FALSE(queried);
    const std::vector<std::string> lines = SplitLines(printed);
    ASSERT_EQ(lines.size(), 1u) << printed;
    EXPECT_EQ(lines[0].rfind("ERROR: ", 0), 0u) << lines[0];
    EXPECT_TRUE(folder_.FilesNamed("QorVantory.log").empty());
    EXPECT_FALSE(fs::exists(documents + "/My Games"));
    EXPECT_TRUE(g_extender.lookups.empty());
}

INSTANTIATE_TEST_SUITE_P(, PluginStartLongDocuments,
                         ::testing::Values(LongPathCase{"Exactly259", 259, true},
                                           LongPathCase{"Exactly260", 260, false},
                                           LongPathCase{"Far", 297, false},
                                           // the documents folder alone is past the buffer
                                           LongPathCase{"FolderItself", 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif  // !_WIN32

}  // namespace
}  // namespace vantory::test
