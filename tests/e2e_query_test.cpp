// Query through the built library when the script extender cannot supply
// one of the two interfaces: the plugin says no, Load is never called, and
// the game runs on without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/catalogue_table.h"
#include "support/e2e_game.h"

namespace vantory::test {
namespace {

struct MissingInterface {
    const char* name;
    bool scaleform;
    bool papyrus;
};

// Names the case in the test's output.
void PrintTo(const MissingInterface& c, std::ostream* out) {
    *out << c.name;
}

class QueryWithout : public E2eTest, public ::testing::WithParamInterface<MissingInterface> {};

TEST_P(QueryWithout, ThePluginDeclinesAndIsNeverCalled) {
    f4se().options().offerScaleform = GetParam().scaleform;
    f4se().options().offerPapyrus = GetParam().papyrus;
    ui().AddGameSinks(2);
    const std::vector<void*> sinks = SinkList();

    EXPECT_FALSE(f4se().LoadPlugin(PluginPath()));
    EXPECT_TRUE(f4se().libraryLoaded());
    EXPECT_FALSE(f4se().queryResult());
    EXPECT_FALSE(f4se().running());
    EXPECT_EQ(f4se().lookups(), (std::vector<std::uint32_t>{2, 3})) << "both looked up, in order";
    EXPECT_EQ(f4se().pluginName(), "QorVantory") << "the record stays filled";
    EXPECT_TRUE(f4se().scaleformRegistrations().empty());
    EXPECT_EQ(f4se().papyrusRegistrations(), 0u);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"F4SEPlugin_Query",
                                        "ERROR: failed to retrieve all required F4SE interfaces."}));

    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_TRUE(f4se().lastCallbackResults().empty());
    EXPECT_TRUE(mod().Functions(hud).empty());
    EXPECT_EQ(SinkList(), sinks);
    ui().OpenMenu("HUDMenu");
    EXPECT_TRUE(world().shaderTargets().empty());
}

// An executable that reports a build the plugin has a table for but is not
// that build: laid out as another, or with other classes' descriptors where
// the build has TESForm's and TESFullName's. Its type information is not
// where the table has it, and under either loader the plugin stays off
// without calling anything of the table.
struct NotThatBuild {
    const char* name;
    sim::Loader loader;
    const char* laidOutAs;
    std::uint32_t runtimeVersion;
    bool otherTypeNames;
    const char* line;
};
void PrintTo(const NotThatBuild& c, std::ostream* out) {
    *out << c.name;
}

class NotTheBuildReported : public E2eTest, public ::testing::WithParamInterface<NotThatBuild> {};

TEST_P(NotTheBuildReported, ThePluginFindsTheTypeInformationElsewhereAndStaysOff) {
    const NotThatBuild& c = GetParam();
    f4se().options().build = c.laidOutAs;
    f4se().options().layout.otherTypeNames = c.otherTypeNames;
    f4se().options().loader = c.loader;
    f4se().options().runtimeVersion = c.runtimeVersion;
    ui().AddGameSinks(2);
    const std::vector<void*> sinks = SinkList();
    const std::size_t gameBlocks = world().heap().allocations();

    EXPECT_FALSE(f4se().LoadPlugin(PluginPath()));
    EXPECT_FALSE(f4se().running());
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    if (c.loader == sim::Loader::kVersionData) {
        EXPECT_TRUE(f4se().errorBox()) << "the newer script extender reports a Load that answers false";
    }
    EXPECT_TRUE(f4se().scaleformRegistrations().empty());
    EXPECT_EQ(f4se().papyrusRegistrations(), 0u);
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_TRUE(mod().Functions(hud).empty());
    EXPECT_EQ(SinkList(), sinks);
    EXPECT_EQ(world().heap().allocations(), gameBlocks) << "nothing of the table was called";
}

INSTANTIATE_TEST_SUITE_P(
    E2e, NotTheBuildReported,
    ::testing::Values(
        // Laid out as another build: nothing of type information is at the
        // offsets of the build reported.
        NotThatBuild{
            "OlderLoaderOnAnotherBuild", sim::Loader::kQueryThenLoad, "1.11.221", 0x010A0A30, false,
            "ERROR: this executable is not game build 1.10.163 (runtime version 0x010A0A30): its type "
            "information is not where that build has it; QorVantory stays off."},
        NotThatBuild{
            "NewerLoaderOnAnotherBuild", sim::Loader::kVersionData, "1.10.984", 0x010B0DD0, false,
            "ERROR: this executable is not game build 1.11.221 (runtime version 0x010B0DD0): its type "
            "information is not where that build has it; QorVantory stays off."},
        // Descriptors at the build's own offsets, of other classes: the
        // plugin reads their names to tell.
        NotThatBuild{
            "OlderLoaderOtherNames", sim::Loader::kQueryThenLoad, "1.10.163", 0x010A0A30, true,
            "ERROR: this executable is not game build 1.10.163 (runtime version 0x010A0A30): its type "
            "information is not where that build has it; QorVantory stays off."},
        NotThatBuild{
            "NewerLoaderOtherNames", sim::Loader::kVersionData, "1.11.221", 0x010B0DD0, true,
            "ERROR: this executable is not game build 1.11.221 (runtime version 0x010B0DD0): its type "
            "information is not where that build has it; QorVantory stays off."}),
    [](const ::testing::TestParamInfo<NotThatBuild>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(E2e, QueryWithout,
                         ::testing::Values(MissingInterface{"Scaleform", false, true},
                                           MissingInterface{"Papyrus", true, false},
                                           MissingInterface{"Either", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(E2eTest, WithBothInterfacesTheCallbacksAreRegisteredAndPapyrusCalledOnce) {
    Start();
    EXPECT_EQ(f4se().lookups(), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_TRUE(f4se().loadResult());
    EXPECT_EQ(f4se().info().infoVersion, 1u);
    EXPECT_EQ(f4se().info().version, 0x01000000u);
    EXPECT_EQ(f4se().papyrusRegistrations(), 1u);
    EXPECT_EQ(f4se().papyrusCalls(), 1u);
    // The whole start-up log of a game that knows its addresses: every
    // setting in catalogue order, and nothing before or between.
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 3u + kCatalogue.size());
    EXPECT_EQ(log[0], "F4SEPlugin_Query");
    EXPECT_EQ(log[1], "F4SEPlugin_Load");
    EXPECT_EQ(log[2], "66 registered settings:");
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        char prefix[128];
        std::snprintf(prefix, sizeof prefix, "setting[%02zu]: name = %s value = ", i, kCatalogue[i].key);
        EXPECT_EQ(log[3 + i].rfind(prefix, 0), 0u) << log[3 + i];
    }
}

}  // namespace
}  // namespace vantory::test
