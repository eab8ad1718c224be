// The hidden list: its stored text under "sHiddenEffects", read and written
// through real INI files, and the membership test getVantory relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "settings/catalogue.h"
#include "settings/hidden_effects.h"
#include "settings/ini.h"
#include "settings/setting.h"
#include "support/capture_stdout.h"
#include "support/game_folder.h"

namespace vantory {
namespace {

using test::GameFolder;
using test::IniKeys;
using test::SettingsIni;
using Ids = std::vector<std::uint32_t>;

// The fixture for tests that go through files or the global list. googletest builds a new fixture
// object per test, so folder_ is new each time, while g_hiddenEffects is shared by the whole
// program and has to be reset by hand.
class HiddenList : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the ids one test puts into the global list do not reach
    // the next test.
    void TearDown() override { g_hiddenEffects.Replace({}); }

    // The key as the UserIni stores it after a write.
    std::optional<std::string> StoredUserValue() const {
        // Loads the file again on each call, so the answer comes from what is on disk and not from
        // the list in memory.
        const ini::IniFile file = ini::IniFile::Load(kUserIni);
        const auto value = file.Find(kSettingsSection, "sHiddenEffects");
        // Copied into a string while file is still alive, so the result does not depend on it. A
        // missing key gives nullopt and a key without text gives "", a difference
        // EmptyListKeepsTheKeyWithAnEmptyValue relies on.
        return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    }

    GameFolder folder_;
};

TEST_F(HiddenList, ReadsTheStoredTextUpToTheFirstPieceThatIsNoNumber) {
    struct Case {
        const char* user;      // nullptr: no such key
        const char* defaults;  // nullptr: no such key
        Ids expected;
    };
    // Blanks and commas both separate, alone or in runs, so "2  3" is two ids. Reading stops for
    // good at the first piece that is no number or does not fit 32 bits: "12abc, 13" gives 12 and
    // loses 13, "0x10" gives the 0 before the x, and "1, 4294967296, 2" keeps just the 1. The
    // defaults step in when the user's text is absent or empty; "x" is neither, so it gives an
    // empty list even with "2, 3" behind it.
    const std::vector<Case> cases = {
        {"1,2,3", nullptr, {1, 2, 3}},
        {"7, 7, 3", nullptr, {7, 7, 3}},  // order and duplicates as stored
        {"5, 6,", nullptr, {5, 6}},
        {"1,20 ,300", nullptr, {1, 20, 300}},
        {",,1,, 2  3", nullptr, {1, 2, 3}},
        {"5, x, 6", nullptr, {5}},
        {"12abc, 13", nullptr, {12}},
        {"0x10", nullptr, {0}},
        {"4294967295", nullptr, {4294967295u}},
        {"4294967296", nullptr, {}},
        {"1, 4294967296, 2", nullptr, {1}},
        {"x, 1", nullptr, {}},
        {nullptr, nullptr, {}},
        {"", nullptr, {}},
        // The UserIni wins unless it yields nothing.
        {"1", "2, 3", {1}},
        {"", "2, 3", {2, 3}},
        {nullptr, "2, 3", {2, 3}},
        {"x", "2, 3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "user " << (c.user ? c.user : "<absent>") << ", defaults "
                                        << (c.defaults ? c.defaults : "<absent>"));
        // Both files hold an unrelated key in every case, so "no such key" is tested in a file
        // that exists and has content.
        IniKeys user = {{"iTicksPerSecond", "5"}};
        IniKeys defaults = {{"iTicksPerSecond", "6"}};
        if (c.user != nullptr) {
            user.emplace_back("sHiddenEffects", c.user);
        }
        if (c.defaults != nullptr) {
            defaults.emplace_back("sHiddenEffects", c.defaults);
        }
        // Both files are written in each round because folder_ is shared by all cases; the
        // snapshot below is made after that.
        folder_.WriteUserIni(SettingsIni(user));
        folder_.WriteDefaultIni(SettingsIni(defaults));
        EXPECT_EQ(ReadHiddenEffectList(SettingsSnapshot()), c.expected);
    }
}

TEST(FormatIdList, JoinsPlainDecimalsWithCommaAndBlank) {
    struct Case {
        Ids ids;
        std::string text;
    };
    // The empty list gives an empty text, with no separator, and 4294967295 is the largest id that
    // fits.
    const std::vector<Case> cases = {
        {{}, ""},
        {{0}, "0"},
        {{1, 20, 300}, "1, 20, 300"},
        {{300, 20, 20, 1}, "300, 20, 20, 1"},  // neither sorted nor deduplicated
        {{4294967295u, 0}, "4294967295, 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatIdList(c.ids), c.text);
    }
}

// Checks the stored text itself before reading it back: a mistake that writer and reader shared
// would pass the round trip but not the first comparison.
TEST_F(HiddenList, WriteStoresTheListAndItReadsBack) {
    g_hiddenEffects.Replace({1, 20, 300});
    WriteHiddenEffectList();
    EXPECT_EQ(StoredUserValue(), "1, 20, 300");
    EXPECT_EQ(ReadHiddenEffectList(SettingsSnapshot()), (Ids{1, 20, 300}));
    // The DefaultIni is never written.
    EXPECT_FALSE(std::filesystem::exists(folder_.DefaultIniPath()));
}

TEST_F(HiddenList, WriteCreatesTheMissingSettingsFolder) {
    // Makes sure of the starting point; with the folder already there, the test would prove
    // nothing about creating it.
    ASSERT_FALSE(std::filesystem::exists(folder_.root() / "Data"));
    g_hiddenEffects.Replace({42});
    WriteHiddenEffectList();
    ASSERT_TRUE(std::filesystem::is_regular_file(folder_.UserIniPath()));
    EXPECT_EQ(StoredUserValue(), "42");
}

TEST_F(HiddenList, EmptyListKeepsTheKeyWithAnEmptyValue) {
    folder_.WriteUserIni(SettingsIni({{"sHiddenEffects", "1, 2"}}));
    folder_.WriteDefaultIni(SettingsIni({{"sHiddenEffects", "9, 8"}}));
    g_hiddenEffects.Replace({});
    WriteHiddenEffectList();
    EXPECT_EQ(StoredUserValue(), "");
    // An empty value reads as nothing, so the shipped list comes back.
    EXPECT_EQ(ReadHiddenEffectList(SettingsSnapshot()), (Ids{9, 8}));
}

TEST_F(HiddenList, WriteKeepsEveryOtherByteOfTheUserIni) {
    // Each oddity here is something a rewrite could lose: the same key in another section, blanks
    // around an equals sign, an indented key, CRLF line ends, and a last line without a line end.
    const std::string before =
        "; written by MCM\r\n"
        "[General]\r\n"
        "sHiddenEffects=111\r\n"
        "\r\n"
        "[Settings]\r\n"
        "iTicksPerSecond = 12\r\n"
        "sHiddenEffects=5\r\n"
        "  fCrosshairScale=0.5\r\n"
        "\r\n"
        "[Other]\r\n"
        "key=value";
    std::string expected = before;
    const std::string old = "sHiddenEffects=5\r\n";
    // The search cannot hit the key under [General], whose value is 111, so just the line under
    // [Settings] changes in the expected text.
    expected.replace(expected.find(old), old.size(), "sHiddenEffects=1, 20, 300\r\n");

    folder_.WriteUserIni(before);
    g_hiddenEffects.Replace({1, 20, 300});
    WriteHiddenEffectList();
    EXPECT_EQ(test::ReadFile(folder_.UserIniPath()), expected);
}

TEST_F(HiddenList, FailedWriteLogsOneErrorNamingTheFile) {
    // A regular file where the settings folder should be.
    test::WriteFile(folder_.root() / "Data" / "MCM" / "Settings", "not a folder");
    g_hiddenEffects.Replace({1, 2});

    // Capturing starts after the setup, so the line count below covers the write alone.
    test::CaptureStdout output;
    WriteHiddenEffectList();
    const std::vector<std::string> lines = test::SplitLines(output.Stop());

    ASSERT_EQ(lines.size(), 1u);
    // The line ends with the system's reason.
    const std::string prefix =
        "ERROR: failed to write sHiddenEffects to .\\Data\\MCM\\Settings\\QorVantory.ini: ";
    // Searching backwards from position 0 can match at the very start or not at all, so this asks
    // whether the line begins with the prefix.
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
#ifdef _WIN32
    EXPECT_GT(lines[0].size(), prefix.size()) << lines[0];
#else
    // A parent in the path is a regular file, which POSIX systems report as ENOTDIR.
    EXPECT_EQ(lines[0].substr(prefix.size()), std::strerror(ENOTDIR));
#endif
    // The plugin goes on with the new list.
    EXPECT_EQ(g_hiddenEffects.ids(), (Ids{1, 2}));
    EXPECT_EQ(test::ReadFile(folder_.root() / "Data" / "MCM" / "Settings"), "not a folder");
}

// Ten-digit IDs: 341 of them are the longest list a single raw read of 4095
// characters still holds; far more must survive whole as well.
TEST_F(HiddenList, LongListsRoundTripWhole) {
    // A fixed seed gives the same ids on each run, so a failure can be repeated.
    std::mt19937 random(20240607);
    for (const std::size_t count : {std::size_t{341}, std::size_t{342}, std::size_t{10000}}) {
        SCOPED_TRACE(count);
        Ids ids(count);
        for (auto& id : ids) {
            // The remainder is at most 3294967295, so ids run from 1000000000 to 4294967295:
            // always ten digits, and no overflow.
            id = 1000000000u + random() % 3294967296u;
        }
        // 341 ids take 341 * 10 digits plus 340 separators of two characters, 4090 in all; one
        // more id makes 4102 and passes 4095.
        if (count == 341) {
            ASSERT_EQ(FormatIdList(ids).size(), 4090u);
        } else {
            ASSERT_GT(FormatIdList(ids).size(), 4095u);
        }
        g_hiddenEffects.Replace(ids);
        WriteHiddenEffectList();
        EXPECT_EQ(ReadHiddenEffectList(SettingsSnapshot()), ids);
    }
}

TEST(HiddenEffectListContains, AgreesWithALinearSearch) {
    std::mt19937 random(7);
    Ids many(1000);
    for (auto& id : many) {
        id = random() % 2000;  // dense enough for duplicates and gaps
    }
    // Covers the empty list, a single id, unsorted lists with duplicates, and both ends of the
    // 32-bit range, where an ordered lookup would most easily go wrong.
    const std::vector<Ids> lists = {
        {}, {5}, {7, 7, 3}, {3, 1, 2, 1, 3}, {0, 4294967295u}, {4294967295u, 4294967294u, 0, 1}, many,
    };
    for (const Ids& ids : lists) {
        HiddenEffectList list;
        list.Replace(ids);
        EXPECT_EQ(list.ids(), ids) << "the content keeps its order and duplicates";
        Ids probes = {0, 1, 2, 4294967294u, 4294967295u};
        for (std::uint32_t id : ids) {
            // The neighbours of each id probe just beside a hit. Unsigned arithmetic wraps, so 0
            // also probes 4294967295 and 4294967295 also probes 0.
            probes.insert(probes.end(), {id - 1, id, id + 1});
        }
        for (std::uint32_t probe : probes) {
            // The plain search through the unsorted ids is the reference that Contains has to
            // match for each probe.
            const bool linear = std::find(ids.begin(), ids.end(), probe) != ids.end();
            ASSERT_EQ(list.Contains(probe), linear) << "probe " << probe << " in a list of " << ids.size();
        }
    }

    // A replaced list answers for its new content only.
    HiddenEffectList list;
    // The second Replace has to drop 1, 2 and 3 from whatever Contains looks at, not just add 4.
    list.Replace({1, 2, 3});
    list.Replace({4});
    EXPECT_FALSE(list.Contains(1));
    EXPECT_TRUE(list.Contains(4));
}

}  // namespace
}  // namespace vantory
