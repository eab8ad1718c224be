// The end of a session through the built library: unloading takes the
// plugin's sink out of the game's list and no call reaches the plugin after
// it. (The HUD's typical request from start to finish is played by
// examples/typical_request.json.)
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/e2e_game.h"

namespace vantory::test {
namespace {

TEST_F(E2eTest, UnloadingTakesThePluginsSinkOutAndStopsTheCalls) {
    f4se().AddGameSinks(2);
    Start();
    ASSERT_EQ(f4se().scaleformRegistrations().size(), 1u);
    EXPECT_EQ(f4se().scaleformRegistrations()[0].name, "QorVantory");
    sim::Movie& hud = f4se().CreateMovie("Interface/HUDMenu.swf");
    const std::vector<void*> listed = SinkList();
    const std::vector<void*> gameSinks(listed.begin() + 1, listed.end());
    f4se().UnloadPlugin();
    EXPECT_EQ(SinkList(), gameSinks);
    EXPECT_THROW(mod().Call(hud, "getSettings"), std::runtime_error);
    // The game's own sinks still hear the menus.
    f4se().OpenMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

}  // namespace
}  // namespace vantory::test
