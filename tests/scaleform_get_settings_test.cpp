// getSettings against the simulated game and real INI files: one member per
// setting with its typed value, read anew at every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scaleform/get_settings.h"
#include "support/capture_stdout.h"
#include "support/catalogue_table.h"
#include "support/game_folder.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using test::CaptureStdout;
using test::Class;
using test::IniKeys;
using test::kCatalogue;
using test::SettingsIni;
using test::SplitLines;

// Drives the getSettings handler through a simulated HUD movie and checks the snapshot of what it
// answers. A test writes the INI files it needs into the fixture's folder and then calls the
// handler, with CallLogging where the printed lines matter too. The fixture defines the settings
// class before a test body runs, because the handler can build no object without it. Expected
// member names come from SettingsMemberName, which has its own table of cases, so a fault there is
// not hidden by the tests that share it.
class GetSettings : public test::SimTest {
protected:
    GetSettings() : hud_(world().CreateMovie("Interface/HUDMenu.swf")) {
        hud_.DefineClass("qor.vantory.Settings");
    }

    sim::Snapshot Call(const std::vector<sim::Value>& args = {}) {
        return hud_.CallHandler(&handler_, args, "getSettings");
    }
    // The call, and what it wrote to the log.
    std::vector<std::string> CallLogging(sim::Snapshot& result) {
        // Capturing has to begin before the call and end after it. The lines are the return value,
        // so the snapshot goes out through the reference.
        CaptureStdout capture;
        result = Call();
        return SplitLines(capture.Stop());
    }

    test::GameFolder folder_;
    sim::Movie& hud_;
    Scaleform_GetSettings handler_;
};

// The first character goes whatever it is, and only an ASCII capital right after it is lowered:
// "fABC" loses the f, turns A into a and keeps BC. A key of one character or none gives an empty
// name.
TEST(SettingsMemberName, DropsThePrefixAndLowersTheNextCharacterOnly) {
    struct Case {
        const char* key;
        const char* member;
    };
    const std::vector<Case> cases = {
        {"iTicksPerSecond", "ticksPerSecond"},
        {"bCompatibilityHUDPlusPlus", "compatibilityHUDPlusPlus"},
        {"sWidgetsContainerNoEffectsText", "widgetsContainerNoEffectsText"},
        {"fABC", "aBC"},
        {"xalready", "already"},
        {"i9Lives", "9Lives"},
        {"i_Z", "_Z"},
        {"f\xC3\x84rger", "\xC3\x84rger"},  // not ASCII: unchanged
        {"i", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsMemberName(c.key), c.member) << c.key;
    }
}

// Falling back to a default is normal, so it must log nothing. The catalogue's 66 rows give 65
// members, since the list setting is left out of the object.
TEST_F(GetSettings, WithoutIniFilesEverySettingButTheListHasItsDefaultInCatalogueOrder) {
    sim::Snapshot result;
    EXPECT_TRUE(CallLogging(result).empty());
    ASSERT_TRUE(result.Is(GFxValue::kObject)) << result.Describe();
    EXPECT_EQ(result.className, "qor.vantory.Settings");
    EXPECT_TRUE(result.constructorArgs.empty());

    std::vector<std::string> expectedNames;
    for (const test::CatalogueRow& row : kCatalogue) {
        const std::string member = SettingsMemberName(row.key);
        if (row.type == Class::List) {
            EXPECT_FALSE(result.Has(member)) << row.key;
            // Leaving before the push below keeps the list's name out of the expected order.
            continue;
        }
        expectedNames.push_back(member);
        SCOPED_TRACE(row.key);
        const sim::Snapshot& value = result[member];
        switch (row.type) {
            case Class::Int:
                ASSERT_TRUE(value.Is(GFxValue::kInt));
                EXPECT_EQ(value.int32, static_cast<std::int32_t>(row.defaultValue));
                break;
            case Class::Float:
                ASSERT_TRUE(value.Is(GFxValue::kNumber));
                // There is no tolerance here: the number sent must equal the table's default
                // exactly.
                EXPECT_EQ(value.number, row.defaultValue);
                break;
            case Class::Bool:
                ASSERT_TRUE(value.Is(GFxValue::kBool));
                EXPECT_EQ(value.boolean, row.defaultValue != 0);
                break;
            case Class::String:
                ASSERT_TRUE(value.Is(GFxValue::kString));
                // The expected text is written out here because the string rows are not checked
                // against defaultValue.
                EXPECT_EQ(value.text, "");
                break;
            case Class::List:
                break;
        }
    }
    // Both name lists come from the same table, so a lost row would shorten them alike. The fixed
    // count catches that, and the three literal values below do the same for a wrong default in
    // the table.
    EXPECT_EQ(expectedNames.size(), 65u);
    EXPECT_EQ(result.MemberNames(), expectedNames);
    EXPECT_EQ(result["ticksPerSecond"].int32, 10);
    EXPECT_EQ(result["widgetWidth"].number, 80.0);
    EXPECT_TRUE(result["showRemainingTime"].boolean);
}

TEST_F(GetSettings, StoredValuesArriveTyped) {
    struct Case {
        const char* key;
        const char* user;      // nullptr: not in the UserIni
        const char* defaults;  // nullptr: not in the DefaultIni
        sim::Value expected;
    };
    // A row gives the text in each file and the value that must result. With "6" and "7" stored,
    // the UserIni's 6 wins. The text "many" is no number, so the setting's default of 10 comes
    // back.
    const std::vector<Case> cases = {
        {"iTicksPerSecond", "20", nullptr, sim::Int(20)},
        {"iTicksPerSecond", "99", nullptr, sim::Int(30)},  // clamped
        {"iTicksPerSecond", nullptr, "7", sim::Int(7)},    // the DefaultIni when the UserIni lacks it
        {"iTicksPerSecond", "6", "7", sim::Int(6)},
        {"iTicksPerSecond", "many", nullptr, sim::Int(10)},
        // Exactly the single-precision value widened: 0.100000001490116..., not 0.1.
        {"fCrosshairScale", "0.1", nullptr, sim::Number(static_cast<double>(0.1f))},
        {"fWidgetWidth", "100.5", nullptr, sim::Number(100.5)},
        {"bShowRemainingTime", "0", nullptr, sim::Bool(false)},
        {"bEnableCrosshairChanges", "1", nullptr, sim::Bool(true)},
        {"sWidgetsContainerNoEffectsText", "No effects, 100%", nullptr, sim::String("No effects, 100%")},
        {"sWidgetsContainerNoEffectsText", nullptr, "From defaults", sim::String("From defaults")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << (c.user ? c.user : "-") << " / "
                                        << (c.defaults ? c.defaults : "-"));
        // Both files are rewritten for each row. Otherwise the 99 of the second row would still be
        // in the UserIni and hide the 7 that the third expects from the DefaultIni.
        folder_.WriteUserIni(
            SettingsIni({{c.key, c.user ? std::optional<std::string>(c.user) : std::nullopt}}));
        folder_.WriteDefaultIni(
            SettingsIni({{c.key, c.defaults ? std::optional<std::string>(c.defaults) : std::nullopt}}));
        const sim::Snapshot result = Call();
        // This refers into result, which therefore has to be a named object that outlives the
        // checks.
        const sim::Snapshot& value = result[SettingsMemberName(c.key)];
        // The kind decides which field holds the value, so it is settled before the switch reads
        // one.
        ASSERT_EQ(value.kind, c.expected.kind);
        switch (c.expected.kind) {
            case GFxValue::kInt:
                EXPECT_EQ(value.int32, c.expected.int32);
                break;
            case GFxValue::kNumber:
                EXPECT_EQ(value.number, c.expected.number);
                break;
            case GFxValue::kBool:
                EXPECT_EQ(value.boolean, c.expected.boolean);
                break;
            default:
                EXPECT_EQ(value.text, c.expected.text);
                break;
        }
    }
    // If these two were equal, the fCrosshairScale row could not tell a widened float from a text
    // read straight as a double.
    EXPECT_NE(static_cast<double>(0.1f), 0.1);
}

TEST_F(GetSettings, AChangeBetweenTwoCallsIsSeen) {
    folder_.WriteUserIni(SettingsIni({{"iMaxVisibleWidgets", "5"}, {"fWidgetBarHeight", "2"}}));
    sim::Snapshot first = Call();
    EXPECT_EQ(first["maxVisibleWidgets"].int32, 5);
    EXPECT_EQ(first["widgetBarHeight"].number, 2.0);

    // The new UserIni no longer has fWidgetBarHeight, so that value must now come from the
    // DefaultIni: 2 becomes 4.5. A handler that kept values or their source from the first call
    // would fail here.
    folder_.WriteUserIni(SettingsIni({{"iMaxVisibleWidgets", "9"}}));
    folder_.WriteDefaultIni(SettingsIni({{"fWidgetBarHeight", "4.5"}}));
    sim::Snapshot second = Call();
    EXPECT_EQ(second["maxVisibleWidgets"].int32, 9);
    EXPECT_EQ(second["widgetBarHeight"].number, 4.5);
    EXPECT_NE(first.entityId, second.entityId);  // a fresh object each time
}

TEST_F(GetSettings, ARefusedMemberIsLoggedAndTheOthersAreStillSet) {
    hud_.RefuseMember("widgetWidth");
    hud_.RefuseMember("widgetsContainerNoEffectsText");
    sim::Snapshot result;
    const std::vector<std::string> log = CallLogging(result);
    // The errors follow the order in which members are set, not the order of the refusals above.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "ERROR: failed to set Settings::widgetsContainerNoEffectsText property.",
                       "ERROR: failed to set Settings::widgetWidth property.",
                   }));
    // 65 members less the two refused.
    EXPECT_EQ(result.members.size(), 63u);
    EXPECT_FALSE(result.Has("widgetWidth"));
    EXPECT_TRUE(result.Has("widgetMaxNameLen"));
    EXPECT_TRUE(result.Has("compatibilityHUDPlusPlus"));
}

TEST_F(GetSettings, ArgumentsChangeNothing) {
    folder_.WriteUserIni(SettingsIni({{"iTicksPerSecond", "12"}}));
    // Kept as text, so the second call can be compared with it whole.
    const std::string plain = Call().Describe();
    const sim::Snapshot withArgs = Call({sim::Int(1), sim::String("x"), hud_.NewObject()});
    EXPECT_EQ(withArgs["ticksPerSecond"].int32, 12);
    // The same members and values; only the object's identity may differ.
    EXPECT_EQ(withArgs.members.size(), 65u);
    EXPECT_EQ(withArgs.Describe(), plain);
}

TEST_F(GetSettings, ClassNotDefinedInTheMovieStopsQuietly) {
    hud_.UndefineClass("qor.vantory.Settings");
    sim::Snapshot result;
    EXPECT_TRUE(CallLogging(result).empty());
    EXPECT_TRUE(result.Is(GFxValue::kUndefined)) << result.Describe();
    // The movie noted the request for the class, which shows that the handler did try to create
    // the object and did not just return early.
    EXPECT_FALSE(hud_.undefinedClasses().empty());
}

}  // namespace
}  // namespace vantory
