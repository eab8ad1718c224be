// A table that disagrees with the executable by one offset: the simulated
// game is laid out as the build reported but for one global, and the
// session is not clean. The plugin cannot see such a difference itself, so
// the sim must.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_game.h"

namespace vantory::test {
namespace {

class OneGlobalMoved : public E2eTest {};

TEST_F(OneGlobalMoved, TheHeapElsewhereIsAFaultOfTheSession) {
    f4se().options().layout.moved = kEntryGameHeap;
    f4se().options().layout.shift = 0x40;
    ui().AddGameSinks(10, 10);
    Start();
    // The sink's insertion grows the game's full list on its heap.
    ui().CreateMovie("Interface/HUDMenu.swf");
    const std::vector<sim::Fault> faults = world().faults().Take();
    ASSERT_FALSE(faults.empty()) << "the plugin called the heap with what the table says is the heap";
    EXPECT_EQ(faults.front().message, "allocation with another heap object than the game's");
}

TEST_F(OneGlobalMoved, TheUiObjectElsewhereLeavesThePluginWithoutMenus) {
    f4se().options().layout.moved = kEntryMenuManager;
    f4se().options().layout.shift = 8;
    Start();
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_EQ(mod().Functions(hud), EffectFunctions());
    EXPECT_TRUE(ui().ForeignSinks().empty()) << "the plugin found no list to put its sink in";
    ui().OpenMenu("HUDMenu");
    EXPECT_TRUE(world().shaderTargets().empty());
}

}  // namespace
}  // namespace vantory::test
