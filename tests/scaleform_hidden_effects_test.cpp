// getHiddenEffects and saveHiddenEffects against the simulated game: the
// list they show and replace, its stored form in the UserIni, and the calls
// they ignore.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scaleform/get_active_effects.h"
#include "scaleform/get_hidden_effects.h"
#include "scaleform/save_hidden_effects.h"
#include "settings/hidden_effects.h"
#include "settings/ini.h"
#include "settings/setting.h"
#include "support/capture_stdout.h"
#include "support/game_folder.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using Ids = std::vector<std::uint32_t>;
using test::CaptureStdout;
using test::SplitLines;

// Drives the two handlers through a simulated movie and compares three views of one list: the
// global g_hiddenEffects, the text under sHiddenEffects in the UserIni, and the array the movie
// gets back. Save() passes arguments to the save handler and returns its log lines, Get() returns
// the other handler's answer, and StoredList() reads the file. Tests set the list either through
// Save(), which also writes the file, or directly with Replace(), which lets them use orders and
// duplicates that a save would have removed.
class HiddenEffects : public test::SimTest {
protected:
    HiddenEffects() : hud_(world().CreateMovie("Interface/PipboyMenu.swf")) {
        // The objects that getHiddenEffects answers with carry this class name, so the movie has
        // to know it before the first call.
        hud_.DefineClass("qor.vantory.HiddenEffect");
        hud_.DefineClass("qor.vantory.ActiveEffect");
    }
    void TearDown() override {
        // The list is a global and outlives the fixture. Without this, IDs of one test would show
        // in the next, for instance in GetWithAnEmptyListAnswersAnEmptyArray, which sets no list
        // of its own.
        g_hiddenEffects.Replace({});
        SimTest::TearDown();
    }

    // What the call wrote to the log, one entry per line.
    std::vector<std::string> Save(const std::vector<sim::Value>& args) {
        CaptureStdout capture;
        const sim::Snapshot result = hud_.CallHandler(&save_, args, "saveHiddenEffects");
        EXPECT_TRUE(result.Is(GFxValue::kUndefined)) << "saveHiddenEffects sets no result";
        return SplitLines(capture.Stop());
    }
    sim::Snapshot Get(const std::vector<sim::Value>& args = {}) {
        return hud_.CallHandler(&get_, args, "getHiddenEffects");
    }
    // Loads the file anew on each call, so it proves what was written and not what is in memory. A
    // missing key gives nullopt, while a key with nothing after it gives an empty string; the
    // tests need that difference to tell an ignored call from a saved empty list.
    static std::optional<std::string> StoredList() {
        const ini::IniFile file = ini::IniFile::Load(kUserIni);
        const auto value = file.Find(kSettingsSection, "sHiddenEffects");
        // Copied into a string of its own so that the result does not depend on the local file
        // object.
        return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    }

    test::GameFolder folder_;
    sim::Movie& hud_;
    Scaleform_GetHiddenEffects get_;
    Scaleform_SaveHiddenEffects save_;
};

TEST_F(HiddenEffects, SaveKeepsTheUIntElementsSortedOnceAndWarnsOfEveryOther) {
    struct Case {
        const char* what;
        std::vector<sim::Value> elements;
        Ids list;
        std::string stored;
        std::vector<std::string> log;
    };
    // The number is the kind of the refused element, so it tells which one was skipped. A String
    // and a Managed String both report 6: the managed flag is not part of the number.
    const auto warning = [](int kind) {
        return "WARNING: invalid element type inside SaveHiddenEffects argument: " + std::to_string(kind);
    };
    // The first case traces as 5, 3, 5, then 3, 5 after sorting and dropping the repeat, then the
    // text "3, 5". The full range case also fixes the comparison as unsigned: as a signed value
    // 4294967295 would be -1 and sort before 0. A refused element costs only itself, the elements
    // after it are still taken.
    const std::vector<Case> cases = {
        {"sorted, each once", {sim::UInt(5), sim::UInt(3), sim::UInt(5)}, {3, 5}, "3, 5", {}},
        {"empty array empties the list", {}, {}, "", {}},
        {"the full range", {sim::UInt(4294967295u), sim::UInt(0)}, {0, 4294967295u}, "0, 4294967295", {}},
        {"an Int is refused even as a valid ID",
         {sim::UInt(9), sim::Int(8), sim::UInt(7)},
         {7, 9},
         "7, 9",
         {warning(3)}},
        {"every other kind, in array order",
         {sim::Number(1.0), sim::String("2"), sim::ManagedString("3"), sim::Undefined(), sim::Null(),
          sim::Bool(true), hud_.NewObject(), hud_.NewArray({sim::UInt(4)}), sim::UInt(10)},
         {10},
         "10",
         {warning(5), warning(6), warning(6), warning(0), warning(1), warning(2), warning(8), warning(9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from IDs that appear in none of the arrays, so a save that merged
        // instead of replacing would leave 98 or 99 behind.
        g_hiddenEffects.Replace({99, 98});
        EXPECT_EQ(Save({hud_.NewArray(c.elements)}), c.log);
        EXPECT_EQ(g_hiddenEffects.ids(), c.list);
        // Written on every accepted call, the empty list too.
        EXPECT_EQ(StoredList(), c.stored);
    }
}

TEST_F(HiddenEffects, SaveIgnoresEveryOtherCallWithoutALogLine) {
    struct Case {
        const char* what;
        std::vector<sim::Value> args;
    };
    // An array is accepted only as the single argument. Two valid arrays are ignored as a whole,
    // the first one is not used, and text that looks like a stored list is not parsed.
    const std::vector<Case> cases = {
        {"no argument", {}},
        {"two arrays", {hud_.NewArray({sim::UInt(1)}), hud_.NewArray({sim::UInt(2)})}},
        {"a String", {sim::String("1, 2")}},
        {"a Managed String", {sim::ManagedString("1, 2")}},
        {"an Object", {hud_.NewObject()}},
        {"a UInt", {sim::UInt(1)}},
        {"Undefined", {sim::Undefined()}},
    };
    // Unsorted and with a repeat on purpose: a call that merely tidied the list would turn it into
    // 2, 4 and be noticed. Set once for all cases, since none of them may change it.
    g_hiddenEffects.Replace({4, 2, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Save(c.args).empty());
        EXPECT_EQ(g_hiddenEffects.ids(), (Ids{4, 2, 4}));
        // Not even an empty entry is written, which would read back as an empty string.
        EXPECT_EQ(StoredList(), std::nullopt);
    }
}

TEST_F(HiddenEffects, SaveReplacesTheStoredListKeepingTheFilesOtherKeys) {
    // The file starts with a list of its own, so the test shows that 1 and 2 are gone afterwards
    // and not joined with the new IDs.
    folder_.WriteUserIni("[Settings]\r\niTicksPerSecond=20\r\nsHiddenEffects=1, 2\r\n");
    Save({hud_.NewArray({sim::UInt(30), sim::UInt(20)})});
    EXPECT_EQ(StoredList(), "20, 30");
    EXPECT_EQ(ini::IniFile::Load(kUserIni).Find(kSettingsSection, "iTicksPerSecond"),
              std::optional<std::string_view>("20"));
    // Closes the circle: the text the save wrote parses back into the same IDs through the reader
    // that the settings use.
    EXPECT_EQ(ReadHiddenEffectList(SettingsSnapshot()), (Ids{20, 30}));
}

TEST_F(HiddenEffects, GetShowsEachListedFormInListOrder) {
    forms().Add(30, 48, "Rad-X");
    forms().Add(10, 48, "RadAway");
    // Descending, and set without Save(), which would have sorted it. The answer must keep 30
    // before 10, so the getter does no sorting itself.
    g_hiddenEffects.Replace({30, 10});
    // Unlike the save, the getter takes any arguments given here and answers the same with none as
    // with two.
    for (const std::vector<sim::Value>& args :
         {std::vector<sim::Value>{}, std::vector<sim::Value>{sim::Int(1), sim::String("ignored")}}) {
        SCOPED_TRACE(args.size());
        const sim::Snapshot result = Get(args);
        ASSERT_TRUE(result.Is(GFxValue::kArray)) << result.Describe();
        ASSERT_EQ(result.size(), 2u);
        for (const sim::Snapshot& object : result.elements) {
            EXPECT_EQ(object.className, "qor.vantory.HiddenEffect");
            EXPECT_EQ(object.MemberNames(), (std::vector<std::string>{"itemName", "itemFormID"}));
            EXPECT_TRUE(object["itemName"].Is(GFxValue::kString));
            EXPECT_TRUE(object["itemFormID"].Is(GFxValue::kUInt));
        }
        EXPECT_EQ(result[0]["itemName"].text, "Rad-X");
        EXPECT_EQ(result[0]["itemFormID"].uint32, 30u);
        EXPECT_EQ(result[1]["itemName"].text, "RadAway");
        EXPECT_EQ(result[1]["itemFormID"].uint32, 10u);
    }
}

TEST_F(HiddenEffects, GetSkipsAnIdWithoutFormWhileTheListKeepsIt) {
    forms().Add(1, 48, "One");
    forms().Add(2, 48, "Two");
    forms().Add(3, 48, "Three");
    // The form is added and then forgotten, so ID 2 is a gap between two IDs that still resolve.
    forms().Forget(2);
    Save({hud_.NewArray({sim::UInt(3), sim::UInt(2), sim::UInt(1)})});

    const sim::Snapshot result = Get();
    // The unresolved ID leaves no empty element: the list 1, 2, 3 gives two objects, with 3 moving
    // up to index 1.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]["itemFormID"].uint32, 1u);
    EXPECT_EQ(result[1]["itemFormID"].uint32, 3u);
    EXPECT_EQ(g_hiddenEffects.ids(), (Ids{1, 2, 3}));
    EXPECT_EQ(StoredList(), "1, 2, 3");
}

TEST_F(HiddenEffects, GetWithAnEmptyListAnswersAnEmptyArray) {
    const sim::Snapshot result = Get();
    ASSERT_TRUE(result.Is(GFxValue::kArray));
    EXPECT_EQ(result.size(), 0u);
}

TEST_F(HiddenEffects, ASavedListShowsInTheNextGetVantory) {
    EffectSetting* setting = forms().AddEffectSetting(0x900, "Effect", 0);
    // Two effects that differ only in their item, so the item's ID alone decides which one is
    // hidden.
    for (std::uint32_t id : {0x10u, 0x11u}) {
        sim::EffectSpec desc;
        desc.item = forms().Add(id, 48, "Item");
        desc.setting = setting;
        player().AddEffect(desc);
    }
    Scaleform_GetActiveEffects getVantory;
    // showOnHUD is the reverse of being listed: 0x11 is in the list, so the second effect turns
    // false and the first stays true.
    Save({hud_.NewArray({sim::UInt(0x11)})});
    sim::Snapshot effects = hud_.CallHandler(&getVantory, {}, "getVantory");
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_TRUE(effects[0]["showOnHUD"].boolean);
    EXPECT_FALSE(effects[1]["showOnHUD"].boolean);

    // An empty array is a valid save and the way to show everything again; a call without
    // arguments would be ignored and leave 0x11 hidden.
    Save({hud_.NewArray()});
    effects = hud_.CallHandler(&getVantory, {}, "getVantory");
    EXPECT_TRUE(effects[1]["showOnHUD"].boolean);
}

}  // namespace
}  // namespace vantory
