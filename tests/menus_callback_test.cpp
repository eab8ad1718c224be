// The movie callback against the simulated game: the menu sink's place in
// the game's sink list, the movie recognised by its URL, the functions on the
// plugin object, the mod's movies requested, and the one handler per class.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "menus/handler_cache.h"
#include "menus/menu_sink.h"
#include "menus/register_scaleform_callback.h"
#include "scaleform/get_active_effects.h"
#include "scaleform/get_hidden_effects.h"
#include "scaleform/get_inventory_item_count.h"
#include "scaleform/get_settings.h"
#include "scaleform/save_hidden_effects.h"
#include "scaleform/settings_preset.h"
#include "scaleform/write_log.h"
#include "sim/game/menus.h"
#include "sim/sim.h"
#include "support/capture_stdout.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

// Compared whole with MemberNames(), so the order counts as well as the names. A function added,
// dropped or moved in the registration needs the same change here.
const std::vector<std::string> kSixFunctions = {"log",        "getInventoryItemCount", "getSettings",
                                                "getVantory", "getHiddenEffects",      "saveHiddenEffects"};

// The cast to the base comes first because the list holds untyped pointers. Turning the address of
// g_menuSink straight into void* could give another address than that of its event sink part, and
// the comparisons with the list would then fail.
void* PluginSink() {
    return static_cast<BSTEventSink<MenuOpenCloseEvent>*>(&g_menuSink);
}

class CallbackTest : public test::SimTest {
protected:
    // The base class is constructed before the members, so world() can already be handed to menus
    // here.
    CallbackTest() : menus(world()) {}

    // As the script extender calls it: the movie's view and the plugin
    // object, lent for the call. The log lines land in `lines`.
    bool RunCallback(sim::Movie& movie) { return RunCallback(movie, movie.pluginObject()); }
    // Takes the plugin object separately, so that a test can pass another than the movie's own.
    // The capture starts after the object is lent and stops as soon as the callback returns, so
    // `lines` holds the output of that one call and replaces what an earlier call left.
    bool RunCallback(sim::Movie& movie, const sim::Value& pluginObject) {
        sim::PluginCallScope scope(world(), "RegisterScaleformCallback");
        GFxValue plugin = scope.Lend(movie, pluginObject, "the plugin object");
        test::CaptureStdout output;
        const bool result = RegisterScaleformCallback(movie.view(), &plugin);
        lines = output.Stop();
        return result;
    }

    // Reads the movie's own plugin object. A test that passed another one to RunCallback has to
    // take the snapshot of that object itself.
    static std::vector<std::string> Functions(sim::Movie& movie) {
        return movie.Snap(movie.pluginObject()).MemberNames();
    }
    // The requests in the order they were made. A load that was refused is listed too, which the
    // refusal test relies on.
    static std::vector<std::string> LoadedUrls(sim::Movie& movie) {
        std::vector<std::string> urls;
        for (const sim::LoadRequest& request : movie.loads()) {
            urls.push_back(request.url);
        }
        return urls;
    }
    // Looks the handler up by the address of its type_info. It uses find, so asking for a class
    // without a handler gives null and leaves the shared cache as it was.
    static GFxFunctionHandler* Cached(const std::type_info& type) {
        const auto found = g_handlerCache.find(&type);
        return found != g_handlerCache.end() ? found->second : nullptr;
    }

    sim::Menus menus;
    // What the latest RunCallback printed, from "RegisterScaleformCallback" on.
    std::string lines;
};

// ---------------------------------------------------------------- the sink list

struct SinkListCase {
    const char* name;
    // Slots for sink pointers, not bytes.
    std::uint32_t capacity;  // 0: no storage
    int gameSinks;           // game sinks listed before the callback
    // An index into the finished list: 1 with two game sinks gives game, plugin, game.
    int pluginSinkAt;        // where the plugin's sink is listed already, or -1
    // Whether the heap turns down allocations while the callback runs, so that a full list cannot
    // grow.
    bool heapRefuses;
    std::uint32_t capacityAfter;
    int pluginSinkAfter;  // its index afterwards, or -1
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const SinkListCase& c, std::ostream* out) {
    *out << c.name;
}

class SinkListTest : public CallbackTest, public ::testing::WithParamInterface<SinkListCase> {};

// Builds the list before the call, derives the list expected after it, and compares the two whole,
// so a sink that is lost, doubled or out of order fails the test as well as a misplaced one.
TEST_P(SinkListTest, PluginSinkGoesFirstOnce) {
    const SinkListCase c = GetParam();
    // Sized once and never grown, because the list keeps the addresses of these elements and a
    // reallocation would leave them dangling.
    std::vector<sim::RecordingSink> gameSinks(static_cast<std::size_t>(c.gameSinks));
    std::vector<void*> before;
    for (sim::RecordingSink& sink : gameSinks) {
        before.push_back(&sink);
    }
    if (c.pluginSinkAt >= 0) {
        before.insert(before.begin() + c.pluginSinkAt, PluginSink());
    }
    // With capacity 0 no storage is given at all, which leaves the event source as the simulated
    // world starts it.
    if (c.capacity != 0) {
        menus.GiveSinkStorage(c.capacity, before);
    }
    // Set after the storage is given, so that the setup gets its block and the refusal meets the
    // callback's own attempt to grow the list.
    world().heap().Refuse(c.heapRefuses);

    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    // True is expected in the cases without room for the sink too: failing to list it must not
    // fail the callback.
    EXPECT_TRUE(RunCallback(hud));

    std::vector<void*> expected = before;
    // The list changes in one situation: the sink was absent and room could be found. A sink
    // already listed keeps its place, even behind a game sink, and a list that cannot take it
    // stays as it was.
    if (c.pluginSinkAt < 0 && c.pluginSinkAfter == 0) {
        expected.insert(expected.begin(), PluginSink());
    }
    EXPECT_EQ(menus.SinkList(), expected);
    EXPECT_EQ(menus.sinks().capacity, c.capacityAfter);
    // Whatever became of the sink, the movie was served.
    EXPECT_EQ(Functions(hud), kSixFunctions);
    // The lock must be free again on each path, including those that insert nothing. A lock left
    // held would block the next thread that wants the sink list.
    const SpinLock& lock = world().menuManager().menuOpenCloseSource.lock;
    EXPECT_EQ(lock.count.load(), 0u);
    EXPECT_EQ(lock.owner.load(), 0u);
}

// Ten sinks in ten slots leave no room, so the capacity doubles to 20; with the heap refusing it
// stays 10 and the plugin's sink is left out. An empty list with ten slots needs no growth, while
// a list without storage is not given any.
INSTANTIATE_TEST_SUITE_P(Lists, SinkListTest,
                         ::testing::Values(SinkListCase{"AlreadyListed", 10, 2, 1, false, 10, 1},
                                           SinkListCase{"AheadOfTwoGameSinks", 10, 2, -1, false, 10, 0},
                                           SinkListCase{"EmptyList", 10, 0, -1, false, 10, 0},
                                           SinkListCase{"FullListGrowsToTwenty", 10, 10, -1, false, 20, 0},
                                           SinkListCase{"FullListThatCannotGrow", 10, 10, -1, true, 10, -1},
                                           SinkListCase{"NoStorage", 0, 0, -1, false, 0, -1}),
                         [](const ::testing::TestParamInfo<SinkListCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the suite and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(CallbackTest, GrowingTheSinkListFreesTheOldBlock) {
    std::vector<sim::RecordingSink> gameSinks(10);
    std::vector<void*> before;
    for (sim::RecordingSink& sink : gameSinks) {
        before.push_back(&sink);
    }
    menus.GiveSinkStorage(10, before);
    // Kept before the call, because the source points to the new block afterwards.
    void* const oldBlock = menus.sinks().items;
    ASSERT_EQ(world().heap().liveBlocks(), 1u);

    RunCallback(world().CreateMovie("Interface/Other.swf"));
    EXPECT_FALSE(world().heap().Owns(oldBlock));
    // Still one block: the new one has taken the place of the old, so nothing leaked. Its size is
    // that of 20 pointers, twice the ten slots given above.
    EXPECT_EQ(world().heap().liveBlocks(), 1u);
    EXPECT_EQ(world().heap().sizes().back(), 20 * sizeof(void*));
}

// The sink is registered for every movie, before its URL is even read, and
// the game then reaches it through its table, after it and before the others.
TEST_F(CallbackTest, SinkIsRegisteredWhateverTheMovieAndHearsEventsFirst) {
    sim::RecordingSink gameSink;
    menus.GiveSinkStorage(10, {&gameSink});
    sim::Movie& movie = world().CreateMovie("Interface/Other.swf");
    // With the URL unreadable the callback fails, so a sink found in the list afterwards must have
    // been put there before the read.
    movie.BlockRead("root.loaderInfo.url");

    EXPECT_FALSE(RunCallback(movie));
    EXPECT_EQ(lines, "RegisterScaleformCallback\n");
    EXPECT_EQ(menus.SinkList(), (std::vector<void*>{PluginSink(), &gameSink}));

    // The plugin's sink hears this event too but prints nothing for "PipboyMenu". The game's sink
    // behind it must still receive the event, exactly once.
    test::CaptureStdout quiet;
    menus.Send("PipboyMenu", true);
    EXPECT_EQ(quiet.Stop(), "");
    ASSERT_EQ(gameSink.heard.size(), 1u);
    EXPECT_EQ(gameSink.heard[0].first, "PipboyMenu");
}

// Another thread of the game holds the event source's lock: the callback
// waits for it, then inserts.
TEST_F(CallbackTest, WaitsForTheEventSourcesLock) {
    menus.GiveSinkStorage(10);
    SpinLock& lock = world().menuManager().menuOpenCloseSource.lock;
    sim::LockHolder holder(lock, std::chrono::milliseconds(50));

    RunCallback(world().CreateMovie("Interface/Other.swf"));
    // Checked right after the callback returns: a callback that had not waited would be back long
    // before the 50 ms are over, with the lock still held.
    EXPECT_TRUE(holder.released());
    EXPECT_EQ(menus.SinkList(), std::vector<void*>{PluginSink()});
}

// ---------------------------------------------------------------- the URL

struct UrlCase {
    const char* name;
    const char* url;
    // True for a movie the callback recognises and serves completely, including the main menu, for
    // which nothing is loaded.
    bool result;
    // In the order of registration, as with kSixFunctions.
    std::vector<std::string> functions;
    std::vector<std::string> loads;
    const char* log;  // after "RegisterScaleformCallback"
};
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.name;
}

class UrlTest : public CallbackTest, public ::testing::WithParamInterface<UrlCase> {};

// One call is checked from four sides: the result, the functions, the movies requested and the
// log. A URL that is not recognised is still logged, but must leave no function and no request
// behind.
TEST_P(UrlTest, DecidesFunctionsAndMovies) {
    const UrlCase& c = GetParam();
    sim::Movie& movie = world().CreateMovie(c.url);
    EXPECT_EQ(RunCallback(movie), c.result);
    EXPECT_EQ(Functions(movie), c.functions);
    EXPECT_EQ(LoadedUrls(movie), c.loads);
    EXPECT_EQ(lines, std::string("RegisterScaleformCallback\n") + c.log);
}

// The match is exact: another case, a trailing blank or a missing folder each make the movie a
// stranger. The blank in the log line of HudWithTrailingBlank is deliberate, since the URL is
// printed untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlTest,
    ::testing::Values(
        UrlCase{"Hud",
                "Interface/HUDMenu.swf",
                true,
                kSixFunctions,
                {"QorVantoryHUD.swf"},
                "root.loaderInfo.url: Interface/HUDMenu.swf\n"
                "Successfully created the loader for QorVantoryHUD.swf menu.\n"},
        UrlCase{"Pipboy",
                "Interface/PipboyMenu.swf",
                true,
                kSixFunctions,
                {"QorVantoryHLP.swf", "QorVantoryPBM.swf"},
                "root.loaderInfo.url: Interface/PipboyMenu.swf\n"
                "Successfully created the loader for QorVantoryHLP.swf menu.\n"
                "Successfully created the loader for QorVantoryPBM.swf menu.\n"},
        UrlCase{"MainMenu",
                "Interface/MainMenu.swf",
                true,
                {"settingsPreset"},
                {},
                "root.loaderInfo.url: Interface/MainMenu.swf\n"},
        UrlCase{"HudInOtherCase",
                "interface/hudmenu.swf",
                false,
                {},
                {},
                "root.loaderInfo.url: interface/hudmenu.swf\n"},
        UrlCase{"HudWithTrailingBlank",
                "Interface/HUDMenu.swf ",
                false,
                {},
                {},
                "root.loaderInfo.url: Interface/HUDMenu.swf \n"},
        UrlCase{"HudWithoutFolder", "HUDMenu.swf", false, {}, {}, "root.loaderInfo.url: HUDMenu.swf\n"},
        UrlCase{"OtherMovie",
                "Interface/LevelUpMenu.swf",
                false,
                {},
                {},
                "root.loaderInfo.url: Interface/LevelUpMenu.swf\n"},
        UrlCase{"Empty", "", false, {}, {}, "root.loaderInfo.url: \n"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST_F(CallbackTest, UrlOfAnotherKindIsLoggedAsNull) {
    const std::vector<sim::Value> urls = {sim::Int(7), sim::Null(), sim::Undefined()};
    // A new movie for each kind, so that functions registered by one round could not be mistaken
    // for those of the next.
    for (const sim::Value& url : urls) {
        sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
        // Replaces the valid URL the movie was created with. The read itself succeeds but gives no
        // string, so a line with NULL is logged, unlike the blocked read in the next test.
        movie.SetPath("root.loaderInfo.url", url);
        EXPECT_FALSE(RunCallback(movie));
        EXPECT_EQ(lines, "RegisterScaleformCallback\nroot.loaderInfo.url: NULL\n");
        EXPECT_TRUE(Functions(movie).empty());
    }
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    // An object is made by the movie it belongs to, so it cannot stand in the list above with the
    // plain values.
    movie.SetPath("root.loaderInfo.url", movie.NewObject());
    EXPECT_FALSE(RunCallback(movie));
    EXPECT_EQ(lines, "RegisterScaleformCallback\nroot.loaderInfo.url: NULL\n");
}

// A read that fails ends the callback before the URL line is logged, although the movie is the HUD
// and would otherwise be served.
TEST_F(CallbackTest, UnreadableUrlRegistersNothing) {
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    movie.BlockRead("root.loaderInfo.url");
    EXPECT_FALSE(RunCallback(movie));
    EXPECT_EQ(lines, "RegisterScaleformCallback\n");
    EXPECT_TRUE(Functions(movie).empty());
    EXPECT_TRUE(movie.loads().empty());
}

// ---------------------------------------------------------------- loading

TEST_F(CallbackTest, FunctionsAreInPlaceBeforeAnyMovieLoads) {
    for (const char* url : {"Interface/HUDMenu.swf", "Interface/PipboyMenu.swf"}) {
        sim::Movie& movie = world().CreateMovie(url);
        std::vector<std::vector<std::string>> atEachLoad;
        // The hook runs while a load is being requested, so it records the functions present at
        // that moment, not at the end. Returning true accepts the load and lets the Pip-Boy go on
        // to its second one.
        movie.onLoad = [&atEachLoad](sim::Movie& m, const sim::LoadRequest&) {
            atEachLoad.push_back(Functions(m));
            return true;
        };
        ASSERT_TRUE(RunCallback(movie));
        // Without a recorded load the loop below would check nothing and pass.
        ASSERT_FALSE(atEachLoad.empty()) << url;
        for (const std::vector<std::string>& names : atEachLoad) {
            EXPECT_EQ(names, kSixFunctions) << url;
        }
    }
}

TEST_F(CallbackTest, HudLoadsInItsOwnDomain) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    ASSERT_TRUE(RunCallback(hud));
    ASSERT_EQ(hud.loads().size(), 1u);
    // Snapshots are compared by entityId, which tells whether two values are the same object and
    // not merely alike.
    EXPECT_EQ(hud.Snap(hud.loads()[0].applicationDomain).entityId,
              hud.Snap(hud.applicationDomain()).entityId);
    EXPECT_FALSE(hud.SnapPath("root").Has("helperLoader"));
}

// The order of the requests matters: loads()[0] is the helper, with a null context and its loader
// stored at root.helperLoader; loads()[1] is the plugin's own movie, with a second loader and the
// Pip-Boy's application domain. Both loaders end up as children of root.
TEST_F(CallbackTest, PipboyStoresTheHelperWithoutContextThenLoadsItsMovieInItsDomain) {
    sim::Movie& pipboy = world().CreateMovie("Interface/PipboyMenu.swf");
    ASSERT_TRUE(RunCallback(pipboy));
    ASSERT_EQ(pipboy.loads().size(), 2u);

    const sim::LoadRequest& helper = pipboy.loads()[0];
    EXPECT_EQ(helper.context.kind, GFxValue::kNull);
    EXPECT_EQ(pipboy.Snap(helper.loader).entityId, pipboy.SnapPath("root.helperLoader").entityId);

    const sim::LoadRequest& own = pipboy.loads()[1];
    EXPECT_EQ(pipboy.Snap(own.applicationDomain).entityId, pipboy.Snap(pipboy.applicationDomain()).entityId);
    EXPECT_NE(pipboy.Snap(own.loader).entityId, pipboy.Snap(helper.loader).entityId);
    EXPECT_EQ(pipboy.SnapPath("root").children.size(), 2u);
}

TEST_F(CallbackTest, PipboyWithoutHelperDoesNotLoadItsMovie) {
    sim::Movie& pipboy = world().CreateMovie("Interface/PipboyMenu.swf");
    // Storing the helper's loader fails, and this comes before its load is requested. Hence
    // neither movie is requested, while the functions, registered earlier, stay.
    pipboy.BlockWrite("root.helperLoader");
    EXPECT_FALSE(RunCallback(pipboy));
    EXPECT_EQ(Functions(pipboy), kSixFunctions);
    EXPECT_TRUE(pipboy.loads().empty());
    EXPECT_EQ(lines,
              "RegisterScaleformCallback\n"
              "root.loaderInfo.url: Interface/PipboyMenu.swf\n"
              "ERROR: failed to set root.helperLoader for QorVantoryHLP.swf menu.\n");
}

// The answer is the last load's: a refused helper load stops, a refused
// movie load fails after the helper's success.
TEST_F(CallbackTest, RefusedLoadsTurnTheResultFalseAndKeepTheFunctions) {
    struct Refusal {
        const char* url;
        const char* refusedSwf;
        // Includes the refused movie: a request is recorded before its answer counts. Refusing the
        // helper leaves one request, refusing QorVantoryPBM.swf leaves two.
        std::vector<std::string> requested;
    };
    const std::vector<Refusal> refusals = {
        {"Interface/HUDMenu.swf", "QorVantoryHUD.swf", {"QorVantoryHUD.swf"}},
        {"Interface/PipboyMenu.swf", "QorVantoryHLP.swf", {"QorVantoryHLP.swf"}},
        {"Interface/PipboyMenu.swf", "QorVantoryPBM.swf", {"QorVantoryHLP.swf", "QorVantoryPBM.swf"}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(std::string(r.url) + " refusing " + r.refusedSwf);
        sim::Movie& movie = world().CreateMovie(r.url);
        const std::string refused = r.refusedSwf;
        // Refuses the one movie named and accepts the others, so the Pip-Boy case can get past its
        // helper. The name is captured by value, so the hook does not depend on the loop's
        // variable.
        movie.onLoad = [refused](sim::Movie&, const sim::LoadRequest& request) {
            return request.url != refused;
        };
        EXPECT_FALSE(RunCallback(movie));
        EXPECT_EQ(Functions(movie), kSixFunctions);
        EXPECT_EQ(LoadedUrls(movie), r.requested);
        EXPECT_NE(lines.find("ERROR: failed to invoke loader.load() method for " + refused + " menu.\n"),
                  std::string::npos)
            << lines;
    }
}

// ---------------------------------------------------------------- handlers

TEST_F(CallbackTest, EachFunctionIsServedByItsOwnClass) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Movie& mainMenu = world().CreateMainMenu();
    RunCallback(hud);
    RunCallback(mainMenu);

    const sim::Snapshot hudPlugin = hud.Snap(hud.pluginObject());
    // The names scripts call do not always resemble the class: "getVantory" is served by
    // Scaleform_GetActiveEffects.
    const std::vector<std::pair<std::string, const std::type_info*>> classes = {
        {"log", &typeid(Scaleform_WriteLog)},
        {"getInventoryItemCount", &typeid(Scaleform_GetInventoryItemCount)},
        {"getSettings", &typeid(Scaleform_GetSettings)},
        {"getVantory", &typeid(Scaleform_GetActiveEffects)},
        {"getHiddenEffects", &typeid(Scaleform_GetHiddenEffects)},
        {"saveHiddenEffects", &typeid(Scaleform_SaveHiddenEffects)},
    };
    for (const auto& [name, type] : classes) {
        ASSERT_TRUE(hudPlugin[name].IsFunction()) << name;
        const auto* handler = hudPlugin[name].handler;
        // Two checks: the function holds the very instance in the cache, and that instance's
        // dynamic type is the class expected, so an entry filed under the wrong type is caught as
        // well.
        EXPECT_EQ(handler, Cached(*type)) << name;
        EXPECT_TRUE(typeid(*handler) == *type) << name;
    }
    const sim::Snapshot menuPlugin = mainMenu.Snap(mainMenu.pluginObject());
    ASSERT_TRUE(menuPlugin["settingsPreset"].IsFunction());
    EXPECT_EQ(menuPlugin["settingsPreset"].handler, Cached(typeid(Scaleform_SettingsPreset)));
    const auto* presetHandler = menuPlugin["settingsPreset"].handler;
    EXPECT_TRUE(typeid(*presetHandler) == typeid(Scaleform_SettingsPreset));
}

TEST_F(CallbackTest, TwoHudMoviesShareOneInstancePerClass) {
    sim::Movie& first = world().CreateMovie("Interface/HUDMenu.swf");
    ASSERT_TRUE(RunCallback(first));
    // A copy, not a reference, so that the comparison after the second callback shows entries
    // added or replaced by it.
    const HandlerCache afterFirst = g_handlerCache;

    sim::Movie& second = world().CreateMovie("Interface/HUDMenu.swf");
    ASSERT_TRUE(RunCallback(second));
    EXPECT_EQ(g_handlerCache, afterFirst);  // no handler made, none replaced

    const sim::Snapshot a = first.Snap(first.pluginObject());
    const sim::Snapshot b = second.Snap(second.pluginObject());
    for (const std::string& name : kSixFunctions) {
        EXPECT_EQ(a[name].handler, b[name].handler) << name;
        EXPECT_NE(a[name].entityId, b[name].entityId) << name << ": each movie gets its own function value";
    }
    EXPECT_EQ(LoadedUrls(second), std::vector<std::string>{"QorVantoryHUD.swf"});
}

// A function of a first movie keeps working after the callback of a second.
TEST_F(CallbackTest, FunctionsOfEveryMovieCallTheSharedHandler) {
    sim::Movie& first = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Movie& second = world().CreateMovie("Interface/PipboyMenu.swf");
    RunCallback(first);
    RunCallback(second);
    // Both movies are called after both callbacks have run, so the first one's function is tried
    // when the second has already been registered with the same handler.
    for (sim::Movie* movie : {&first, &second}) {
        test::CaptureStdout output;
        movie->Call(movie->pluginObject(), "log", {sim::String("hello")});
        EXPECT_EQ(output.Stop(), "[SCALEFORM] hello\n") << movie->url();
    }
}

TEST_F(CallbackTest, DisplayObjectPluginObjectGetsItsMembersWithTheFlag) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    // A display object stands in for the movie's usual plugin object. The snapshot below is taken
    // of this value, since Functions() would look at the usual one, which the callback never
    // received.
    const sim::Value plugin = hud.NewDisplayObject();
    ASSERT_TRUE(RunCallback(hud, plugin));
    EXPECT_EQ(hud.Snap(plugin).MemberNames(), kSixFunctions);
}

}  // namespace
}  // namespace vantory
