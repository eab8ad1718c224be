// The built library in a process that is no game the plugin knows, laid out
// as no build: either no build table for the runtime version reported, or
// one for a build this process is not, whose type information lies outside
// its image. The plugin says so at Query and stays off, calling nothing of
// the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "plugin/f4se.h"
#include "support/plugin_start.h"

namespace vantory::test {

// A runtime no table has; the cases below report others.
const std::uint32_t kReportedRuntime = 0xDEADBEEFu;

namespace {

struct BareCase {
    const char* name;
    std::uint32_t runtimeVersion;
    const char* line;
};

const BareCase kBareCases[] = {
    {"AnyVersion", 0xDEADBEEFu,
     "ERROR: no game addresses for runtime version 0xDEADBEEF; QorVantory stays off."},
    {"ZeroPadded", 0x010A03u,
     "ERROR: no game addresses for runtime version 0x00010A03; QorVantory stays off."},
    {"Zero", 0u, "ERROR: no game addresses for runtime version 0x00000000; QorVantory stays off."},
    {"ThatBuildFromAnotherStore", 0x010A0A31u,
     "ERROR: no game addresses for runtime version 0x010A0A31; QorVantory stays off."},
    // Listed runtimes, but this program is not the game: its type
    // information is not where those builds have it.
    {"ListedFirstBuild", 0x010A0A30u,
     "ERROR: this executable is not game build 1.10.163 (runtime version 0x010A0A30): its type information "
     "is "
     "not where that build has it; QorVantory stays off."},
    {"ListedNewestBuild", 0x010B0DD0u,
     "ERROR: this executable is not game build 1.11.221 (runtime version 0x010B0DD0): its type information "
     "is "
     "not where that build has it; QorVantory stays off."},
};

class BareProcess : public PluginStart, public ::testing::WithParamInterface<BareCase> {};

TEST_P(BareProcess, QueryDeclinesWithTheVersionItWasGiven) {
    const BareCase& c = GetParam();
    f4se_.runtimeVersion = c.runtimeVersion;
    folder_.WriteUserIni("[Settings]\r\nsHiddenEffects=5\r\n");
    const std::string userIni = ReadFile(folder_.UserIniPath());

    EXPECT_FALSE(Query());
    ExpectInfoFilled(info_);
    ExpectLines(LogLines(), {"F4SEPlugin_Query", c.line});
    EXPECT_EQ(g_extender.lookups, (std::vector<std::uint32_t>{kInterface_Scaleform, kInterface_Papyrus}));
    // Nothing registered, no game file touched, no other file of ours made.
    EXPECT_TRUE(g_extender.scaleformCallbacks.empty());
    EXPECT_TRUE(g_extender.papyrusCallbacks.empty());
    EXPECT_EQ(ReadFile(folder_.UserIniPath()), userIni);
    EXPECT_EQ(LogFilesPresent(), (std::set<std::string>{"QorVantory.log"}));
}

// Load alone, as the newer script extender calls it, declines the same way.
TEST_P(BareProcess, LoadAloneDeclinesWithTheVersionItWasGiven) {
    const BareCase& c = GetParam();
    f4se_.runtimeVersion = c.runtimeVersion;

    EXPECT_FALSE(Load());
    ExpectLines(LogLines(), {"F4SEPlugin_Load", c.line});
    EXPECT_TRUE(g_extender.scaleformCallbacks.empty());
    EXPECT_TRUE(g_extender.papyrusCallbacks.empty());
}

INSTANTIATE_TEST_SUITE_P(, BareProcess, ::testing::ValuesIn(kBareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing interface keeps its own line: the addresses are not looked at.
TEST_F(PluginStart, MissingInterfaceIsReportedBeforeTheAddresses) {
    g_extender.offerPapyrus = false;
    EXPECT_FALSE(Query());
    ExpectLines(LogLines(), {"F4SEPlugin_Query", "ERROR: failed to retrieve all required F4SE interfaces."});
}

}  // namespace
}  // namespace vantory::test
