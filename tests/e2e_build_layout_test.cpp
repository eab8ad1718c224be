// A table that disagrees with the executable by one offset: the simulated
// game is laid out as the build reported but for one global, and the
// session is not clean. The plugin cannot see such a difference itself, so
// the sim must.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Where the table names g_ui the moved layout holds null: the plugin runs
// its movie callback in full, yet finds no list for its sink, so it hears no
// menu event and makes no target. The same session with g_ui in place puts
// the sink in the list and makes the target: only the moved global, not a
// plugin doing nothing, gives the first verdict and not the second.
TEST_F(OneGlobalMoved, TheUiObjectElsewhereLeavesThePluginWithoutMenus) {
    const std::vector<std::string> hudCallback = {
        "RegisterScaleformCallback", "root.loaderInfo.url: Interface/HUDMenu.swf",
        "Successfully created the loader for QorVantoryHUD.swf menu."};
    ui().AddGameSinks(2);
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "g_ui moved" : "g_ui in place");
        if (moved) {
            f4se().options().layout.moved = kEntryMenuManager;
            f4se().options().layout.shift = 8;
        }
        Start();
        NewLogLines();
        sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
        EXPECT_EQ(NewLogLines(), hudCallback) << "the movie callback runs in full either way";
        EXPECT_EQ(mod().Functions(hud), EffectFunctions());
        EXPECT_EQ(ui().ForeignSinks().size(), moved ? 0u : 1u) << "the plugin's sink in the game's list";
        ui().OpenMenu("HUDMenu");
        EXPECT_EQ(world().liveShaderTargets(), moved ? 0u : 1u) << "the HUD's shaded background";
        ui().CloseMenu("HUDMenu");
        EXPECT_EQ(world().liveShaderTargets(), 0u);
        f4se().UnloadPlugin();
    }
}

}  // namespace
}  // namespace vantory::test
