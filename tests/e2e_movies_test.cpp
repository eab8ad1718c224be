// Each movie the game makes, through the built library: which functions the
// plugin object gets, which of the mod's movies are loaded into it and into
// which application domain, and every way a load can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_game.h"

namespace vantory::test {
namespace {

// Matches a whole line exactly, so a stray blank or a difference in case counts as not logged.
bool Logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts whole lines equal to the given one; the cast gives the unsigned type that the tests
// compare with literals such as 2u.
std::size_t CountLogged(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Every test on this fixture begins with the plugin loaded and no movie made yet.
class Movies : public E2eTest {
protected:
    void SetUp() override {
        // The two game sinks give the list its storage. Without storage the plugin's sink would
        // never be listed, and the tests here that expect one foreign sink would fail.
        ui().AddGameSinks(2);
        Start();
    }
};

TEST_F(Movies, ASecondHudMovieSharesTheHandlersAndLoadsTheHudMovieAgain) {
    sim::Movie& first = ui().CreateMovie("Interface/HUDMenu.swf");
    ASSERT_TRUE(f4se().lastCallbackResult());
    sim::Movie& second = ui().CreateMovie("Interface/HUDMenu.swf");
    ASSERT_TRUE(f4se().lastCallbackResult());

    const sim::Snapshot a = first.Snap(first.pluginObject());
    const sim::Snapshot b = second.Snap(second.pluginObject());
    // Both name lists are asserted before the loop, so looking up a function by name below cannot
    // miss.
    ASSERT_EQ(a.MemberNames(), EffectFunctions());
    ASSERT_EQ(b.MemberNames(), EffectFunctions());
    for (const std::string& name : EffectFunctions()) {
        // Checked first because two null handlers would pass the equality on the next line.
        EXPECT_NE(a[name].handler, nullptr) << name;
        EXPECT_EQ(a[name].handler, b[name].handler) << name << ": one handler instance for every movie";
        EXPECT_NE(a[name].entityId, b[name].entityId) << name << ": each movie its own function value";
    }
    EXPECT_TRUE(mod().Loaded(first, sim::kHudSwf));
    EXPECT_TRUE(mod().Loaded(second, sim::kHudSwf));
    // LogLines holds the log since the plugin's start, so the count covers both movies: one line
    // for each.
    EXPECT_EQ(CountLogged(LogLines(), "Successfully created the loader for QorVantoryHUD.swf menu."), 2u);
    EXPECT_EQ(ui().ForeignSinks().size(), 1u) << "the sink is registered once";

    // Both movies' functions answer.
    EXPECT_TRUE(mod().Call(second, "getVantory").Is(GFxValue::kArray));
    // The older movie is called last, which shows that the second movie did not take the shared
    // handlers away from it.
    EXPECT_EQ(mod().Call(first, "getSettings").className, "qor.vantory.Settings");
}

struct UrlCase {
    // Also the suffix of the test's name, so it must be unique within the suite and hold only
    // characters that gtest accepts there.
    const char* name;
    const char* url;
};

// Names the case in the test's output.
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.name;
}

class UnknownUrl : public Movies, public ::testing::WithParamInterface<UrlCase> {};

// A URL that matches nothing makes the callback answer false after logging the URL: no function is
// attached and nothing is loaded.
TEST_P(UnknownUrl, MatchesNothing) {
    sim::Movie& movie = ui().CreateMovie(GetParam().url);
    EXPECT_FALSE(f4se().lastCallbackResult());
    EXPECT_TRUE(mod().Functions(movie).empty());
    EXPECT_TRUE(mod().LoadsIn(movie).empty());
    EXPECT_TRUE(movie.calls().empty());
    // The URL must be logged unchanged, trailing blank included; for the empty URL the line ends
    // right after the colon and its space.
    EXPECT_TRUE(Logged(LogLines(), std::string("root.loaderInfo.url: ") + GetParam().url));
    // The sink is registered whatever the movie.
    EXPECT_EQ(ui().ForeignSinks().size(), 1u);
}

// Most cases differ from a known URL only in letter case or by one blank at the end, so a
// comparison that ignored case, trimmed or looked at a prefix would fail here.
INSTANTIATE_TEST_SUITE_P(E2e, UnknownUrl,
                         ::testing::Values(UrlCase{"HudLowerCase", "interface/hudmenu.swf"},
                                           UrlCase{"HudTrailingBlank", "Interface/HUDMenu.swf "},
                                           UrlCase{"HudUpperCaseExtension", "Interface/HUDMenu.SWF"},
                                           UrlCase{"PipboyTrailingBlank", "Interface/PipboyMenu.swf "},
                                           UrlCase{"MainMenuLowerCase", "Interface/mainmenu.swf"},
                                           UrlCase{"AnotherMenu", "Interface/LoadingMenu.swf"},
                                           UrlCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Movies, TheMainMenuGetsSettingsPresetOnlyAndNothingLoaded) {
    sim::Movie& main = ui().CreateMovie("Interface/MainMenu.swf");
    EXPECT_TRUE(f4se().lastCallbackResult());
    EXPECT_EQ(mod().Functions(main), std::vector<std::string>{"settingsPreset"});
    EXPECT_TRUE(mod().LoadsIn(main).empty());

    mod().Call(main, "settingsPreset", {sim::Int(0)});
    EXPECT_EQ(world().mcm().writes().size(), 65u);
    EXPECT_EQ(world().mcm().messageBoxes(), std::vector<std::string>{"Settings reset to Default preset."});
    // Read back from disk: the preset has to reach the user's ini file as well as the menu's
    // settings.
    const std::string ini = ReadFile(folder().UserIniPath());
    EXPECT_NE(ini.find("iTicksPerSecond=10"), std::string::npos) << ini;

    // Drops the lines logged so far, so that the next comparison sees only what the refused call
    // writes.
    NewLogLines();
    mod().Call(main, "settingsPreset", {sim::Number(1.5)});
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{"SettingsPreset called with invalid arguments"});
    // The total covers both calls, so an unchanged 65 means the refused call wrote no setting.
    EXPECT_EQ(world().mcm().writes().size(), 65u);
}

TEST_F(Movies, ThePipboyGetsTheHelperWithoutContextThenItsMovieWithIt) {
    sim::Movie& pipboy = ui().CreateMovie("Interface/PipboyMenu.swf");
    EXPECT_TRUE(f4se().lastCallbackResult());
    EXPECT_EQ(mod().Functions(pipboy), EffectFunctions());

    const std::vector<const sim::StandinLoad*> loads = mod().LoadsIn(pipboy);
    // Stops the test before the indexing below if a load is missing; the order matters too, helper
    // first.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0]->url, sim::kHelperSwf);
    EXPECT_FALSE(loads[0]->sharedDomain) << "the helper loads into a domain of its own";
    EXPECT_EQ(loads[1]->url, sim::kPipboySwf);
    EXPECT_TRUE(loads[1]->sharedDomain);
    EXPECT_TRUE(pipboy.SnapPath("root.helperLoader").Is(GFxValue::kDisplayObject));
    // Two children, one loader for the helper and one for the Pip-Boy movie.
    EXPECT_EQ(pipboy.Snap(pipboy.root()).children.size(), 2u);

    // The classes the plugin makes come from the Pip-Boy movie's own domain.
    world().forms().Add(0x00033364, 48, "Jet");
    mod().Call(pipboy, "saveHiddenEffects", {pipboy.NewArray({sim::UInt(0x00033364)})});
    const sim::Snapshot hidden = mod().Call(pipboy, "getHiddenEffects");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].className, "qor.vantory.HiddenEffect");
    // A class the movie cannot find is recorded here, as the next test shows; empty means that
    // each class the plugin asked for was found.
    EXPECT_TRUE(pipboy.undefinedClasses().empty());
}

TEST_F(Movies, ClassesOfAMovieLoadedWithoutContextStayOutOfTheGameMovie) {
    // Only the helper is loaded when the Pip-Boy movie's own load fails; the
    // helper's classes are not the game movie's, so the plugin's objects
    // cannot be made there.
    sim::Movie& pipboy = ui().MakeMovie("Interface/PipboyMenu.swf");
    const auto standin = pipboy.onLoad;
    int requests = 0;
    pipboy.onLoad = [standin, &requests](sim::Movie& movie, const sim::LoadRequest& request) {
        return ++requests == 1 && standin(movie, request);
    };
    // The movie is announced only now because the plugin loads its movies during the callback; a
    // hook replaced later would miss both requests.
    f4se().AnnounceMovie(pipboy);
    EXPECT_FALSE(f4se().lastCallbackResult());
    ASSERT_EQ(mod().LoadsIn(pipboy).size(), 1u);
    EXPECT_FALSE(pipboy.IsClassDefined("qor.vantory.Settings"));

    // The function is attached although the callback answered false, so the call reaches the
    // plugin and fails only when the object's class is looked up.
    const sim::Snapshot settings = mod().Call(pipboy, "getSettings");
    EXPECT_FALSE(settings.Is(GFxValue::kObject));
    // Asserted because back() on an empty vector is undefined.
    ASSERT_FALSE(pipboy.undefinedClasses().empty());
    EXPECT_EQ(pipboy.undefinedClasses().back().className, "qor.vantory.Settings");
}

// One way to break a load, with the traces it must leave. The number of loads and the number of
// loaders on the root together tell how far the plugin got before it stopped.
struct LoaderFailure {
    const char* name;
    const char* url;
    // A plain function pointer, so a case can use only a lambda without captures.
    void (*inject)(sim::Movie& movie);
    std::vector<std::string> errors;  // the log lines of the failure
    std::size_t loads;                // loads that reached a stand-in
    std::size_t rootChildren;         // loaders added to the root display list
};

// Names the case in the test's output.
void PrintTo(const LoaderFailure& c, std::ostream* out) {
    *out << c.name;
}

class LoaderFails : public Movies, public ::testing::WithParamInterface<LoaderFailure> {};

// The functions are attached whether or not the loads succeed, so a failed load costs the movie
// its loaded content but not the plugin's functions.
TEST_P(LoaderFails, TheCallbackAnswersFalseWithTheFunctionsAttached) {
    const LoaderFailure& failure = GetParam();
    sim::Movie& movie = ui().MakeMovie(failure.url);
    // Has to come between making the movie and announcing it, since the callback runs within the
    // announcement.
    failure.inject(movie);
    NewLogLines();
    f4se().AnnounceMovie(movie);

    EXPECT_FALSE(f4se().lastCallbackResult());
    EXPECT_EQ(mod().Functions(movie), EffectFunctions());
    EXPECT_EQ(mod().LoadsIn(movie).size(), failure.loads);
    EXPECT_EQ(movie.Snap(movie.root()).children.size(), failure.rootChildren);
    std::vector<std::string> errors;
    for (const std::string& line : NewLogLines()) {
        // With position 0, rfind finds the prefix only at the line's start; other lines, such as
        // the one with the URL, are passed over.
        if (line.rfind("ERROR: ", 0) == 0) {
            errors.push_back(line);
        }
    }
    // Compares whole vectors, so an additional error or another order fails as well.
    EXPECT_EQ(errors, failure.errors);
}

// The counts follow the order of the steps. A helper that cannot be stored stops before its loader
// joins the root: 0 loads, 0 children. An unreadable domain stops the HUD after its loader was
// added: 0 and 1. The Pip-Boy's helper needs no domain, so it loads first and the second loader is
// added before the error: 1 and 2. When load itself fails, the Pip-Boy stops at the helper, with
// one error and one child.
INSTANTIATE_TEST_SUITE_P(
    E2e, LoaderFails,
    ::testing::Values(
        LoaderFailure{"PipboyHelperCannotBeStored",
                      "Interface/PipboyMenu.swf",
                      [](sim::Movie& m) { m.BlockWrite("root.helperLoader"); },
                      {"ERROR: failed to set root.helperLoader for QorVantoryHLP.swf menu."},
                      0,
                      0},
        LoaderFailure{"HudDomainUnreadable",
                      "Interface/HUDMenu.swf",
                      [](sim::Movie& m) { m.BlockRead("root.loaderInfo.applicationDomain"); },
                      {"ERROR: failed to obtain application's domain."},
                      0,
                      1},
        LoaderFailure{"PipboyDomainUnreadable",
                      "Interface/PipboyMenu.swf",
                      [](sim::Movie& m) { m.BlockRead("root.loaderInfo.applicationDomain"); },
                      {"ERROR: failed to obtain application's domain."},
                      1,
                      2},
        LoaderFailure{"HudLoadFails",
                      "Interface/HUDMenu.swf",
                      [](sim::Movie& m) { m.FailMethod("load"); },
                      {"ERROR: failed to invoke loader.load() method for QorVantoryHUD.swf menu."},
                      0,
                      1},
        LoaderFailure{"PipboyHelperLoadFailsAndStopsThere",
                      "Interface/PipboyMenu.swf",
                      [](sim::Movie& m) { m.FailMethod("load"); },
                      {"ERROR: failed to invoke loader.load() method for QorVantoryHLP.swf menu."},
                      0,
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantory::test
