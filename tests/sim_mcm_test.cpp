// MCM in the simulated main-menu movie: the setters check their value's
// kind as MCM does and write what they accept into the mod's UserIni.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "host/operations.h"
#include "support/game_folder.h"
#include "support/sim_fixture.h"

namespace vantory::test {
namespace {

using sim::FaultKind;

// Calls MCM's movie functions through the host's Invoke operations and then looks at both ends:
// what the simulated MCM recorded and what the ini file on disk holds. One table pairs setter
// calls with the line each should write, or with a refusal that must leave no trace. A second
// table calls the ini update directly, without a movie, to check how it edits existing text. The
// fixture gives each test its own folder and main menu; folder_ is declared before menu_, so the
// folder is in place when the menu is created.
class McmTest : public SimTest {
protected:
    McmTest() : menu_(world().CreateMainMenu()) {}

    std::string UserIni() const { return ReadFile(folder_.UserIniPath()); }
    bool UserIniExists() const { return fs::exists(folder_.UserIniPath()); }

    GameFolder folder_;
    sim::Movie& menu_;
};

// The call is a plain function pointer, so the lambdas in the table cannot capture anything and
// get the movie as their argument. A refused call has a null line.
struct SetterCase {
    const char* name;
    bool (*call)(vantory::Movie&);
    bool accepted;
    const char* line;  // the UserIni's line for an accepted call
};
void PrintTo(const SetterCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes a finished GFxValue, so the row sets the value's kind itself and not through a format
// string. The id is the key and the section joined by a colon.
bool InvokeSetter(vantory::Movie& m, const char* path, const GFxValue& value,
                  const char* id = "bA:Settings") {
    const GFxValue args[] = {GFxValue::String("QorVantory"), GFxValue::String(id), value};
    return host::Invoke(m, path, nullptr, args, 3);
}

const SetterCase kSetterCases[] = {
    {"BoolTrue",
     [](vantory::Movie& m) { return InvokeSetter(m, "root.mcm.SetModSettingBool", GFxValue::Bool(true)); },
     true, "bA=1"},
    {"BoolFalse",
     [](vantory::Movie& m) { return InvokeSetter(m, "root.mcm.SetModSettingBool", GFxValue::Bool(false)); },
     true, "bA=0"},
    {"BoolGivenAnInt",
     [](vantory::Movie& m) { return InvokeSetter(m, "root.mcm.SetModSettingBool", GFxValue::Int(1)); }, false,
     nullptr},
    {"IntFormatted",
     [](vantory::Movie& m) {
         // Each conversion in the format makes one argument, and its letters set the kind of the
         // value. The rows that expect a refusal mostly differ from the accepted ones in just that
         // letter.
         return host::InvokeFormatted(m, "root.mcm.SetModSettingInt", nullptr, "%s%s%d", "QorVantory",
                                      "iTicks:Settings", -5);
     },
     true, "iTicks=-5"},
    {"IntGivenAUInt",
     [](vantory::Movie& m) {
         // The number 5 would fit an int as well, but the setter goes by the kind and not by the
         // value.
         return host::InvokeFormatted(m, "root.mcm.SetModSettingInt", nullptr, "%s%s%u", "QorVantory",
                                      "iTicks:Settings", 5u);
     },
     false, nullptr},
    {"FloatAsMcmWritesIt",
     [](vantory::Movie& m) {
         // The float is written with six decimals, so 130 becomes 130.000000.
         return host::InvokeFormatted(m, "root.mcm.SetModSettingFloat", nullptr, "%s%s%hf", "QorVantory",
                                      "fY:Settings", 130.0f);
     },
     true, "fY=130.000000"},
    {"FloatGivenAnInt",
     [](vantory::Movie& m) {
         return host::InvokeFormatted(m, "root.mcm.SetModSettingFloat", nullptr, "%s%s%d", "QorVantory",
                                      "fY:Settings", 130);
     },
     false, nullptr},
    {"StringEmpty",
     [](vantory::Movie& m) {
         // An empty string is still a value: the key is written with nothing after the equals
         // sign, not left out.
         return host::InvokeFormatted(m, "root.mcm.SetModSettingString", nullptr, "%s%s%s", "QorVantory",
                                      "sText:Settings", "");
     },
     true, "sText="},
    {"StringRaw",
     [](vantory::Movie& m) {
         // The text travels as an argument, so its percent sign is not taken for a conversion, and
         // the comma and spaces reach the file without quotes.
         return host::InvokeFormatted(m, "root.mcm.SetModSettingString", nullptr, "%s%s%s", "QorVantory",
                                      "sText:Settings", "No effects, 100%");
     },
     true, "sText=No effects, 100%"},
    {"StringGivenANumber",
     [](vantory::Movie& m) {
         return host::InvokeFormatted(m, "root.mcm.SetModSettingString", nullptr, "%s%s%f", "QorVantory",
                                      "sText:Settings", 1.0);
     },
     false, nullptr},
    {"TwoArguments",
     [](vantory::Movie& m) {
         // The mod's name is left out. Too few arguments are expected to raise the same fault as a
         // wrong kind, and so is the id without a colon in the next row.
         return host::InvokeFormatted(m, "root.mcm.SetModSettingInt", nullptr, "%s%d", "iTicks:Settings", 5);
     },
     false, nullptr},
    {"IdWithoutSection",
     [](vantory::Movie& m) {
         return InvokeSetter(m, "root.mcm.SetModSettingBool", GFxValue::Bool(true), "bA");
     },
     false, nullptr},
};

class McmSetterTest : public McmTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(McmSetterTest, ChecksTheKindAndWritesWhatItAccepts) {
    const SetterCase& c = GetParam();
    EXPECT_EQ(c.call(*menu_.record()), c.accepted);
    if (!c.accepted) {
        ExpectOneFault(FaultKind::kWrongKind);
        EXPECT_TRUE(world().mcm().writes().empty());
        EXPECT_FALSE(UserIniExists());
        // The checks below must not run for a refused call: its line is null, and building a
        // std::string from null is undefined.
        return;
    }
    ASSERT_EQ(world().mcm().writes().size(), 1u);
    EXPECT_EQ(world().mcm().writes()[0].mod, "QorVantory");
    EXPECT_EQ(world().mcm().writes()[0].section, "Settings");
    // The whole file is compared, so a stray line or another line ending would fail too. Of the
    // id, the part before the colon names the key and the part after it the section.
    EXPECT_EQ(UserIni(), "[Settings]\r\n" + std::string(c.line) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Sim, McmSetterTest, ::testing::ValuesIn(kSetterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(McmTest, LaterWritesReplaceTheKeyAndKeepEverythingElse) {
    // The key iTicks stands in two sections on purpose: only the one under [Settings] may become
    // 10.
    folder_.WriteUserIni(
        "; mine\r\n[Other]\r\niTicks=1\r\n\r\n[Settings]\r\niTicks=3\r\nfY=2.0\r\n\r\n[Tail]\r\nx=1\r\n");
    vantory::Movie& plugin = *menu_.record();
    host::InvokeFormatted(plugin, "root.mcm.SetModSettingInt", nullptr, "%s%s%d", "QorVantory",
                          "iTicks:Settings", 10);
    // A key that is not there yet goes after the section's last line and before the blank line
    // that sets off [Tail].
    host::InvokeFormatted(plugin, "root.mcm.SetModSettingString", nullptr, "%s%s%s", "QorVantory",
                          "sNew:Settings", "n");
    EXPECT_EQ(UserIni(),
              "; "
              "mine\r\n[Other]\r\niTicks=1\r\n\r\n[Settings]\r\niTicks=10\r\nfY=2.0\r\nsNew=n\r\n\r\n[Tail]"
              "\r\nx=1\r\n");
}

struct IniUpdateCase {
    const char* name;
    std::string before;  // nothing: no file
    std::string after;
};
void PrintTo(const IniUpdateCase& c, std::ostream* out) {
    *out << c.name;
}

class IniUpdateTest : public ::testing::TestWithParam<IniUpdateCase> {};

TEST_P(IniUpdateTest, SetsKeyInSettings) {
    GameFolder folder;
    // The update gets this relative path while the test reads and writes under the folder's root,
    // so both have to lead to the same file.
    const std::string path = "Data/MCM/Settings/Mod.ini";
    if (!GetParam().before.empty()) {
        WriteFile(folder.root() / path, GetParam().before);
    }
    ASSERT_TRUE(sim::UpdateIniKey(path, "Settings", "iKey", "7"));
    EXPECT_EQ(ReadFile(folder.root() / path), GetParam().after);
}

// The rows also fix the details. A new file gets CRLF and an existing one keeps its own endings;
// section and key are found regardless of case, and a replaced line takes the given spelling
// without the old spaces. A section that has to be added is set off by a blank line.
INSTANTIATE_TEST_SUITE_P(
    Sim, IniUpdateTest,
    ::testing::Values(
        IniUpdateCase{"NoFile", "", "[Settings]\r\niKey=7\r\n"},
        IniUpdateCase{"OtherSectionOnly", "[A]\nb=1\n", "[A]\nb=1\n\n[Settings]\niKey=7\n"},
        IniUpdateCase{"KeyInAnotherCaseAndSpaced", "[settings]\r\n IKEY = 1\r\n", "[settings]\r\niKey=7\r\n"},
        IniUpdateCase{"AppendedAfterTheLastLineOfTheSection", "[Settings]\r\na=1\r\n\r\n[B]\r\nc=2\r\n",
                      "[Settings]\r\na=1\r\niKey=7\r\n\r\n[B]\r\nc=2\r\n"},
        IniUpdateCase{"SameKeyInAnotherSectionUntouched", "[B]\r\niKey=1\r\n[Settings]\r\n",
                      "[B]\r\niKey=1\r\n[Settings]\r\niKey=7\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// MCM writes only a file: a folder in the file's place is left as it is,
// and so is a FIFO, which a plain read would wait on for ever.
TEST(SimIniUpdate, LeavesWhatIsNotAFileAlone) {
    GameFolder folder;
    const std::string path = "Data/MCM/Settings/Mod.ini";
    // This makes a directory that itself bears the name Mod.ini.
    std::filesystem::create_directories(folder.root() / path);
    EXPECT_FALSE(sim::UpdateIniKey(path, "Settings", "iKey", "7"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.root() / path));
#if !defined(_WIN32)
    const std::string fifo = "Data/MCM/Settings/Fifo.ini";
    ASSERT_EQ(::mkfifo((folder.root() / fifo).c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and there is none here, so an update that did
    // not look at the type first would hang the test instead of failing it.
    EXPECT_FALSE(sim::UpdateIniKey(fifo, "Settings", "iKey", "7"));
    EXPECT_EQ(std::filesystem::status(folder.root() / fifo).type(), std::filesystem::file_type::fifo);
#endif
}

TEST_F(McmTest, RefreshEventAndMessageBoxAreRecorded) {
    vantory::Movie& plugin = *menu_.record();
    EXPECT_TRUE(host::Invoke(plugin, "root.mcm_loader.content.RefreshMCM", nullptr, nullptr, 0));
    EXPECT_TRUE(host::InvokeFormatted(plugin, "root.f4se.SendExternalEvent", nullptr, "%s%s%s",
                                      "OnMCMSettingChange|QorVantory", "QorVantory", ""));
    EXPECT_TRUE(host::InvokeFormatted(plugin, "root.mcm.CallGlobalFunction", nullptr, "%s%s%s", "Debug",
                                      "MessageBox", "Settings reset to Default preset."));
    EXPECT_EQ(world().mcm().refreshes(), 1u);
    // An event is recorded with all its arguments, the empty third one included, while a message
    // box is recorded by its text alone.
    EXPECT_EQ(world().mcm().externalEvents(),
              (std::vector<std::vector<std::string>>{{"OnMCMSettingChange|QorVantory", "QorVantory", ""}}));
    EXPECT_EQ(world().mcm().messageBoxes(), std::vector<std::string>{"Settings reset to Default preset."});
    EXPECT_EQ(menu_.calls().size(), 3u);
}

// Without MCM (any movie but the main menu) the same calls reach nothing.
TEST_F(SimTest, McmIsOnlyInTheMainMenu) {
    // This movie has no MCM objects, so the calls find no target and return false instead of being
    // refused for their arguments.
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    vantory::Movie& plugin = *hud.record();
    EXPECT_FALSE(host::InvokeFormatted(plugin, "root.mcm.SetModSettingInt", nullptr, "%s%s%d", "QorVantory",
                                       "i:Settings", 1));
    EXPECT_FALSE(host::Invoke(plugin, "root.mcm_loader.content.RefreshMCM", nullptr, nullptr, 0));
    EXPECT_TRUE(world().mcm().writes().empty());
}

}  // namespace
}  // namespace vantory::test
