// Without a game build's table every address is null: the movie callback
// and the menu sink must not call through one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/addresses.h"
#include "menus/menu_sink.h"
#include "menus/register_scaleform_callback.h"
#include "sim/game/strings.h"
#include "support/capture_stdout.h"

namespace vantory {
namespace {

TEST(MenusWithoutHost, NothingBindsThePluginInAProgramThatIsNoGame) {
    ASSERT_FALSE(g_hostAddresses.resolved());
}

TEST(MenusWithoutHost, CallbackLogsTheErrorAndRegistersNothing) {
    // Nothing is resolved, so any movie operation would call through null
    // and end the test.
    Movie movie{nullptr};
    MovieView view{nullptr, 0, nullptr, &movie};
    GFxValue pluginObject;

    test::CaptureStdout output;
    EXPECT_FALSE(RegisterScaleformCallback(&view, &pluginObject));
    EXPECT_EQ(output.Stop(),
              "RegisterScaleformCallback\n"
              "ERROR: the game's addresses are not known; nothing registered.\n");
    EXPECT_EQ(pluginObject.type, GFxValue::kUndefined);
}

TEST(MenusWithoutHost, SinkIgnoresTheHudMenu) {
    sim::StringPool strings;
    StringEntry& name = *strings.Intern("HUDMenu");
    for (const bool opening : {true, false}) {
        const MenuOpenCloseEvent event{BSFixedString{&name}, opening};
        test::CaptureStdout output;
        EXPECT_EQ(g_menuSink.ReceiveEvent(&event, nullptr), 0u);
        EXPECT_EQ(output.Stop(), "");
        EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
    }
}

}  // namespace
}  // namespace vantory
