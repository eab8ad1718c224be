// The plugin's menu sink in the game's list, through the built library: put
// first ahead of the game's own sinks at the first movie, never twice, the
// list grown on the game heap when full, left alone without storage; and
// every listed sink hears each event in list order; a registration skipped
// is tried again at the next movie and at the next call of a function. (A
// full list that the game heap cannot grow: examples/sink_list_cannot_grow.json;
// a HUD movie that is the last before the HUD opens:
// examples/hud_movie_last_before_the_menu.json.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/game/build_image.h"
#include "support/e2e_game.h"

namespace vantory::test {
namespace {

struct SinkCase {
    const char* name;
    std::uint32_t gameSinks;  // listed before the plugin loads
    std::uint32_t capacity;   // 0: the list has no storage
    bool registered;          // the plugin's sink ends up first
    std::uint32_t capacityAfter;
};

// Names the case in the test's output.
void PrintTo(const SinkCase& c, std::ostream* out) {
    *out << c.name;
}

class SinkRegistration : public E2eTest, public ::testing::WithParamInterface<SinkCase> {};

TEST_P(SinkRegistration, ThePluginsSinkGoesFirstOnce) {
    const SinkCase& c = GetParam();
    std::vector<sim::RecordingSink*> game;
    if (c.capacity != 0) {
        game = ui().AddGameSinks(c.gameSinks, c.capacity);
    }
    const std::vector<void*> before = SinkList();
    Start();

    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_TRUE(f4se().lastCallbackResult()) << "the callback goes on whatever became of the sink";
    EXPECT_EQ(mod().Functions(hud), EffectFunctions());

    std::vector<void*> expected = before;
    if (c.registered) {
        ASSERT_EQ(ui().ForeignSinks().size(), 1u);
        expected.insert(expected.begin(), ui().ForeignSinks()[0]);
    }
    EXPECT_EQ(SinkList(), expected);
    EXPECT_EQ(ui().sinks().capacity, c.capacityAfter);
    if (c.capacity == 0) {
        EXPECT_EQ(ui().sinks().items, nullptr);
        EXPECT_EQ(world().heap().allocations(), 0u);
    }

    // Already listed: further movies of any kind leave the list as it is.
    ui().CreateMovie("Interface/PipboyMenu.swf");
    ui().CreateMovie("Interface/LoadingMenu.swf");
    EXPECT_EQ(SinkList(), expected);

    // Every game sink hears the event, after the plugin's (which acts on it).
    ui().OpenMenu("HUDMenu");
    for (sim::RecordingSink* sink : game) {
        ASSERT_EQ(sink->heard.size(), 1u);
        EXPECT_EQ(sink->heard[0], (std::pair<std::string, bool>{"HUDMenu", true}));
    }
    EXPECT_EQ(world().liveShaderTargets(), c.registered ? 1u : 0u);
    ui().CloseMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(E2e, SinkRegistration,
                         ::testing::Values(SinkCase{"AheadOfTwo", 2, 10, true, 10},
                                           SinkCase{"IntoTheLastFreeSlot", 9, 10, true, 10},
                                           SinkCase{"FullListGrowsToTwenty", 10, 10, true, 20},
                                           SinkCase{"EmptyListWithStorage", 0, 10, true, 10},
                                           SinkCase{"NoStorage", 0, 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A movie made while the game walks its sink list, from inside a sink's
// callback on the dispatching thread: the plugin leaves the list alone (an
// edit would move the array under the walk) and is listed at the next movie.
TEST_F(E2eTest, AMovieMadeDuringADispatchLeavesTheSinkListAlone) {
    ui().AddGameSinks(2);
    const std::vector<void*> before = SinkList();
    Start();
    sim::Movie* hud = nullptr;
    ui().menus().Send("LoadingMenu", true, [&] { hud = &ui().CreateMovie("Interface/HUDMenu.swf"); });
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(f4se().lastCallbackResult()) << "the movie itself is served";
    EXPECT_EQ(mod().Functions(*hud), EffectFunctions());
    EXPECT_EQ(SinkList(), before);
    EXPECT_EQ(world().faults().Count(sim::FaultKind::kDispatchEdit), 0u);

    ui().CreateMovie("Interface/PipboyMenu.swf");
    ASSERT_EQ(ui().ForeignSinks().size(), 1u);
    EXPECT_EQ(SinkList()[0], ui().ForeignSinks()[0]);
    ui().OpenMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 1u);
    ui().CloseMenu("HUDMenu");
}

// Whatever kept the sink out of the list when the HUD's movie was made, the
// movie's next call of a function of the plugin's is the next chance, taken
// silently once the game lets it, but never from inside a dispatch; the HUD's
// next opening then gets its target, with no movie made in between.
struct SkipCase {
    const char* name;
    bool duringDispatch;               // the HUD's movie is made from inside one
    void (*before)(sim::World& game);  // what the game is like while the HUD's movie is made
    void (*after)(sim::World& game);   // the game lets the plugin in again
};
void PrintTo(const SkipCase& c, std::ostream* out) {
    *out << c.name;
}

class SkippedRegistration : public E2eTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedRegistration, IsTriedAgainAtTheNextCall) {
    const SkipCase& c = GetParam();
    Start();
    c.before(world());
    sim::Movie* hud = nullptr;
    if (c.duringDispatch) {
        ui().menus().Send("LoadingMenu", true, [&] { hud = &ui().CreateMovie("Interface/HUDMenu.swf"); });
    } else {
        hud = &ui().CreateMovie("Interface/HUDMenu.swf");
    }
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(ui().ForeignSinks().empty());
    c.after(world());
    NewLogLines();

    // A call from inside a dispatch leaves the list alone.
    ui().menus().Send("LoadingMenu", false, [&] { mod().Call(*hud, "getSettings"); });
    EXPECT_TRUE(ui().ForeignSinks().empty());
    EXPECT_EQ(world().faults().Count(sim::FaultKind::kDispatchEdit), 0u);

    mod().Call(*hud, "getSettings");
    EXPECT_TRUE(NewLogLines().empty()) << "silently";
    ASSERT_EQ(ui().ForeignSinks().size(), 1u);
    EXPECT_EQ(SinkList()[0], ui().ForeignSinks()[0]);
    ui().OpenMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 1u);
    ui().CloseMenu("HUDMenu");
}

void TwoGameSinks(sim::World& game) {
    game.ui().AddGameSinks(2);
}
void Nothing(sim::World&) {}

INSTANTIATE_TEST_SUITE_P(E2e, SkippedRegistration,
                         ::testing::Values(SkipCase{"DuringADispatch", true, TwoGameSinks, Nothing},
                                           SkipCase{"NoStorage", false, Nothing, TwoGameSinks},
                                           SkipCase{"HeapRefuses", false,
                                                    [](sim::World& game) {
                                                        game.ui().AddGameSinks(10, 10);
                                                        game.heap().Refuse(true);
                                                    },
                                                    [](sim::World& game) { game.heap().Refuse(false); }},
                                           SkipCase{"NoMenuManager", false,
                                                    [](sim::World& game) {
                                                        TwoGameSinks(game);
                                                        game.HoldUiNull(true);
                                                    },
                                                    [](sim::World& game) { game.HoldUiNull(false); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantory::test
