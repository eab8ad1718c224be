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
    f4se().AddGameSinks(2);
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

    sim::Movie& hud = f4se().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_TRUE(f4se().lastCallbackResults().empty());
    EXPECT_TRUE(mod().Functions(hud).empty());
    EXPECT_EQ(SinkList(), sinks);
    f4se().OpenMenu("HUDMenu");
    EXPECT_TRUE(world().shaderTargets().empty());
}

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
