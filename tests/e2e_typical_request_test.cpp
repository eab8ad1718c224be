// The end of a session through the built library: unloading takes the
// plugin's sink out of the game's list and no call reaches the plugin after
// it. A call that comes on another thread than the game's UI thread is
// warned about, once. (The HUD's typical request from start to finish is
// played by examples/typical_request.json.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_game.h"

namespace vantory::test {
namespace {

TEST_F(E2eTest, UnloadingTakesThePluginsSinkOutAndStopsTheCalls) {
    ui().AddGameSinks(2);
    Start();
    ASSERT_EQ(f4se().scaleformRegistrations().size(), 1u);
    EXPECT_EQ(f4se().scaleformRegistrations()[0].name, "QorVantory");
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    const std::vector<void*> listed = SinkList();
    const std::vector<void*> gameSinks(listed.begin() + 1, listed.end());
    f4se().UnloadPlugin();
    EXPECT_EQ(SinkList(), gameSinks);
    EXPECT_THROW(mod().Call(hud, "getSettings"), std::runtime_error);
    // The game's own sinks still hear the menus.
    ui().OpenMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

// The plugin's state has no locks because the game calls it on one thread.
// Whichever kind of call comes first names that thread; the first call of
// either kind from elsewhere is warned about with one line, later ones not.
TEST_F(E2eTest, ACallOnAnotherThreadIsWarnedAboutOnce) {
    ui().AddGameSinks(1);
    Start();
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    const std::function<void()> kCalls[] = {
        [&] { mod().Call(hud, "getHiddenEffects"); },
        [&] { ui().OpenMenu("HUDMenu"); },
        [&] { mod().Call(hud, "getSettings"); },
        [&] { ui().CloseMenu("HUDMenu"); },
    };
    kCalls[0]();
    kCalls[1]();
    NewLogLines();
    for (const auto& call : kCalls) {
        std::thread(call).join();
    }
    std::thread(kCalls[2]).join();
    kCalls[0]();  // the first thread again: nothing to say

    const std::vector<std::string> lines = NewLogLines();
    std::vector<std::string> warnings;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(warnings), [](const std::string& line) {
        return line.find(" called on thread ") != std::string::npos;
    });
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(warnings[0].rfind("WARNING: Scaleform_GetHiddenEffects::Invoke called on thread ", 0), 0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find("; the plugin's state has no locks."), std::string::npos) << warnings[0];
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

// The same when a menu event comes first, and a function second.
TEST_F(E2eTest, AMenuEventCanNameTheThreadToo) {
    ui().AddGameSinks(1);
    Start();
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    ui().OpenMenu("HUDMenu");
    NewLogLines();
    std::thread([&] { mod().Call(hud, "getSettings"); }).join();
    ui().CloseMenu("HUDMenu");
    const std::vector<std::string> lines = NewLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("WARNING: Scaleform_GetSettings::Invoke called on thread ", 0), 0u) << lines[0];
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(" called on thread ") != std::string::npos;
                            }),
              1);
}

// The movie callback fills the handler cache, which has no lock, so a
// movie made on another thread is warned about too.
TEST_F(E2eTest, AMovieMadeOnAnotherThreadIsWarnedAbout) {
    ui().AddGameSinks(1);
    Start();
    ui().CreateMovie("Interface/HUDMenu.swf");
    NewLogLines();
    std::thread([&] { ui().CreateMovie("Interface/PipboyMenu.swf"); }).join();
    const std::vector<std::string> lines = NewLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("WARNING: RegisterScaleformCallback called on thread ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace vantory::test
