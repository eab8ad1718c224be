// The HUD's shaded-background target against the simulated game: made when
// "HUDMenu" opens, listed in the menu's shader-target array, removed and
// deleted when it closes; every other menu ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "menus/menu_sink.h"
#include "sim/game/build_image.h"
#include "sim/game/menus.h"
#include "sim/sim.h"
#include "support/capture_stdout.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

constexpr const char* kContainerPath = "root.qorVantory.shadedContainerParent";

// As the game prints a pointer: sixteen upper-case hex digits.
std::string Pointer(const void* p) {
    char text[64];
    std::snprintf(text, sizeof text, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

void* PluginSink() {
    return static_cast<BSTEventSink<MenuOpenCloseEvent>*>(&g_menuSink);
}

void* Fake(int i) {
    return reinterpret_cast<void*>(std::uintptr_t{0x7000} + 0x10 * i);
}

class SinkTest : public test::SimTest {
protected:
    SinkTest() : menus(world()), hudMovie(world().CreateMovie("Interface/HUDMenu.swf")) {
        container = hudMovie.NewDisplayObject();
        hudMovie.SetPath(kContainerPath, container);
        hud = menus.AddMenu("HUDMenu", &hudMovie);
        menus.GiveSinkStorage(10, {PluginSink()});
    }

    // The sink outlives every world: a target left over would belong to a
    // world that is gone. The fixture's own check runs after.
    void TearDown() override {
        if (g_menuSink.shaderTarget() != nullptr) {
            test::CaptureStdout quiet;
            menus.GiveSinkStorage(1, {PluginSink()});  // a test's own game sinks are gone by now
            menus.Send("HUDMenu", false);
        }
        test::SimTest::TearDown();
    }

    // One event through the game's sink list; returns the lines logged.
    std::string Send(const std::string& name, bool opening) {
        test::CaptureStdout output;
        menus.Send(name, opening);
        return output.Stop();
    }
    std::string Send(BSFixedString name, bool opening) {
        test::CaptureStdout output;
        menus.Send(name, opening);
        return output.Stop();
    }

    std::vector<void*> Targets() const { return sim::Menus::Entries(hud->shaderTargets); }
    const sim::ShaderTargetRecord& Record(const ShaderTarget* target) const {
        return *reinterpret_cast<const sim::ShaderTargetRecord*>(target);
    }

    static std::string CreatedLines(const ShaderTarget* target) {
        return "Creating the shaderTarget instance...\nDone, shaderTarget instance created: 0x" +
               Pointer(target) + "\n";
    }
    static std::string DeletedLines(const ShaderTarget* target) {
        return "Deleting the shaderTarget instance: " + Pointer(target) +
               "\nDone, shaderTarget instance deleted.\n";
    }

    sim::Menus menus;
    sim::Movie& hudMovie;
    sim::Value container;
    Menu* hud = nullptr;
};

TEST_F(SinkTest, OpeningMakesOneTargetForTheContainer) {
    const std::string lines = Send("HUDMenu", true);
    ShaderTarget* target = g_menuSink.shaderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(lines, CreatedLines(target));

    ASSERT_EQ(world().shaderTargets().size(), 1u);
    EXPECT_EQ(&world().shaderTargets().front().target, target);
    EXPECT_EQ(Record(target).displayObjectEntity, hudMovie.Snap(container).entityId);
    // An array without storage grows to ten, the target first.
    EXPECT_EQ(Targets(), std::vector<void*>{target});
    EXPECT_EQ(hud->shaderTargets.capacity, 10u);
    EXPECT_EQ(world().heap().sizes().back(), 10 * sizeof(void*));
}

TEST_F(SinkTest, ClosingRemovesAndDeletesIt) {
    Send("HUDMenu", true);
    ShaderTarget* target = g_menuSink.shaderTarget();
    ASSERT_NE(target, nullptr);

    EXPECT_EQ(Send("HUDMenu", false), DeletedLines(target));
    EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
    EXPECT_TRUE(Targets().empty());
    EXPECT_EQ(hud->shaderTargets.capacity, 10u);
    EXPECT_TRUE(Record(target).deleted);
    EXPECT_EQ(world().liveShaderTargets(), 0u);
    EXPECT_EQ(world().Check(), "") << "deleted once, freed, no longer listed";

    // The next opening starts over.
    Send("HUDMenu", true);
    EXPECT_EQ(world().liveShaderTargets(), 1u);
    EXPECT_EQ(Targets(), std::vector<void*>{g_menuSink.shaderTarget()});
}

TEST_F(SinkTest, SecondOpeningReplacesTheTarget) {
    Send("HUDMenu", true);
    ShaderTarget* first = g_menuSink.shaderTarget();

    const std::string lines = Send("HUDMenu", true);
    ShaderTarget* second = g_menuSink.shaderTarget();
    ASSERT_NE(second, first);
    EXPECT_EQ(lines,
              "WARNING: shaderTarget instance already exists\n" + DeletedLines(first) + CreatedLines(second));
    EXPECT_TRUE(Record(first).deleted);
    EXPECT_FALSE(Record(second).deleted);
    EXPECT_EQ(Targets(), std::vector<void*>{second});
}

TEST_F(SinkTest, ClosingWithoutTargetLogsExactlyTwoLines) {
    EXPECT_EQ(Send("HUDMenu", false), DeletedLines(nullptr));
    EXPECT_TRUE(world().shaderTargets().empty());
    EXPECT_EQ(hud->shaderTargets.items, nullptr);
    EXPECT_EQ(world().heap().allocations(), 1u);  // the sink list's own
}

// The game destroys a menu's movie and its display objects at the close;
// a target deleted after that calls into a dead parent, which the sim
// holds against the plugin. Left alone, it is a leak the plugin could not
// help only when it could not reach the menu.
TEST_F(SinkTest, DeletingATargetWhoseMovieIsGoneIsAFault) {
    for (const bool reachable : {false, true}) {
        SCOPED_TRACE(reachable);
        sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
        movie.SetPath(kContainerPath, movie.NewDisplayObject());
        hud->movieView = movie.view();
        Send("HUDMenu", true);
        ShaderTarget* target = g_menuSink.shaderTarget();
        ASSERT_NE(target, nullptr);
        Send("HUDMenu", false);  // deleted while its movie lives: no fault
        EXPECT_EQ(world().Check(), "");

        Send("HUDMenu", true);
        target = g_menuSink.shaderTarget();
        world().DestroyMovie(movie, reachable);
        EXPECT_TRUE(movie.destroyed());
        EXPECT_EQ(Record(target).orphaned, !reachable);
        // What a plugin that kept its pointer would do at the next event.
        hud->shaderTargets.count = 0;
        DestroyShaderTarget(target);
        EXPECT_NE(ExpectOneFault(sim::FaultKind::kDeadParent).find("after its display object was destroyed"),
                  std::string::npos);
        hud->movieView = hudMovie.view();
        test::CaptureStdout quiet;
        menus.Send("HUDMenu", false);  // the sink lets go of it: another movie is shown now
    }
}

// A target is deleted only through the menu and movie it was made in: its
// destructor detaches it from its display object, which may have gone with
// another movie or menu. Otherwise the pointer is let go with one warning
// (a small leak), and only the same menu's array loses it.
struct ForeignCase {
    const char* name;
    bool opening;
    // What the game's HUD entry comes to hold before the event.
    enum { kSameMenuSameMovie, kSameMenuOtherMovie, kOtherMenu, kNoMenu } change;
    bool deleted;
    bool stillListed;  // in the menu it was made in
};
void PrintTo(const ForeignCase& c, std::ostream* out) {
    *out << c.name;
}

class ForeignTargetTest : public SinkTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignTargetTest, IsDeletedOnlyWhereItWasMade) {
    const ForeignCase& c = GetParam();
    Send("HUDMenu", true);
    ShaderTarget* target = g_menuSink.shaderTarget();
    ASSERT_NE(target, nullptr);

    sim::Movie& otherMovie = world().CreateMovie("Interface/HUDMenu.swf");
    otherMovie.SetPath(kContainerPath, otherMovie.NewDisplayObject());
    std::string expected;
    switch (c.change) {
        case ForeignCase::kSameMenuSameMovie:
            break;
        case ForeignCase::kSameMenuOtherMovie:
            hud->movieView = otherMovie.view();
            break;
        case ForeignCase::kOtherMenu:
            menus.RemoveEntry("HUDMenu");
            menus.AddMenu("HUDMenu", &otherMovie);
            break;
        case ForeignCase::kNoMenu:
            menus.SetEntryMenu("HUDMenu", nullptr);
            expected = "WARNING: HUDMenu is in the menu table but has no menu.\n";
            break;
    }
    const std::string dropped = "WARNING: shaderTarget instance 0x" + Pointer(target) +
                                " dropped, not deleted: the menu or movie it was made in is gone\n";
    const std::string lines = Send("HUDMenu", c.opening);

    if (c.deleted) {
        expected += c.opening ? "WARNING: shaderTarget instance already exists\n" + DeletedLines(target) +
                                    CreatedLines(g_menuSink.shaderTarget())
                              : DeletedLines(target);
    } else if (c.change != ForeignCase::kNoMenu) {
        expected += dropped + (c.opening ? CreatedLines(g_menuSink.shaderTarget()) : DeletedLines(nullptr));
    } else {
        expected += dropped;
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Record(target).deleted, c.deleted);
    EXPECT_NE(g_menuSink.shaderTarget(), target);
    const std::vector<void*> listed = Targets();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), target), c.stillListed ? 1 : 0);
    // Deleted or let go, it has left the colour-update source: the next
    // colour update reaches a new target alone.
    const std::vector<sim::ShaderTargetRecord*> colour = world().ColorUpdateTargets();
    EXPECT_EQ(std::count(colour.begin(), colour.end(), &Record(target)), 0);
    EXPECT_EQ(world().SendColorUpdate(), c.opening && c.change != ForeignCase::kNoMenu ? 1u : 0u);
    EXPECT_EQ(world().Check(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ForeignTargetTest,
    ::testing::Values(
        ForeignCase{"CloseSameMenuSameMovie", false, ForeignCase::kSameMenuSameMovie, true, false},
        ForeignCase{"OpenSameMenuSameMovie", true, ForeignCase::kSameMenuSameMovie, true, false},
        ForeignCase{"CloseSameMenuOtherMovie", false, ForeignCase::kSameMenuOtherMovie, false, false},
        ForeignCase{"OpenSameMenuOtherMovie", true, ForeignCase::kSameMenuOtherMovie, false, false},
        ForeignCase{"CloseOtherMenu", false, ForeignCase::kOtherMenu, false, true},
        ForeignCase{"OpenOtherMenu", true, ForeignCase::kOtherMenu, false, true},
        ForeignCase{"CloseNoMenu", false, ForeignCase::kNoMenu, false, true},
        ForeignCase{"OpenNoMenu", true, ForeignCase::kNoMenu, false, true}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// A target let go of while the colour-update source dispatches (an event of
// it on this thread, which the source's re-entrant lock lets through) stays
// listed until the source is done: the next chance, here the next menu
// event of any menu, takes it out.
TEST_F(SinkTest, ATargetLetGoDuringAColourUpdateLeavesTheSourceAtTheNextChance) {
    Send("HUDMenu", true);
    ShaderTarget* target = g_menuSink.shaderTarget();
    ASSERT_NE(target, nullptr);
    ColorUpdateSource* source = world().colorUpdateSource();
    ASSERT_NE(source, nullptr);
    sim::Movie& otherMovie = world().CreateMovie("Interface/HUDMenu.swf");
    hud->movieView = otherMovie.view();

    ++source->dispatcher.notifying;
    const vantory::GameArray before = source->dispatcher.sinks;
    Send("HUDMenu", false);
    Send("PipboyMenu", true);
    EXPECT_EQ(source->dispatcher.sinks.items, before.items);
    EXPECT_EQ(source->dispatcher.sinks.count, before.count);
    EXPECT_TRUE(g_menuSink.targetsStillListed());
    --source->dispatcher.notifying;

    Send("PipboyMenu", false);
    EXPECT_FALSE(g_menuSink.targetsStillListed());
    EXPECT_TRUE(world().ColorUpdateTargets().empty());
    EXPECT_FALSE(Record(target).deleted);
    EXPECT_EQ(world().Check(), "");
}

// Where the game has not made the source (its global null), nothing lists
// a target: letting one go touches nothing more.
TEST_F(SinkTest, WithoutAColourSourceALetGoTargetLeavesNothing) {
    Send("HUDMenu", true);
    ASSERT_NE(g_menuSink.shaderTarget(), nullptr);
    ColorUpdateSource* const source = *sim::ColorUpdateGlobal();
    ASSERT_NE(source, nullptr);
    const std::uint32_t listed = source->dispatcher.sinks.count;
    *sim::ColorUpdateGlobal() = nullptr;
    sim::Movie& otherMovie = world().CreateMovie("Interface/HUDMenu.swf");
    hud->movieView = otherMovie.view();
    const std::string lines = Send("HUDMenu", false);
    *sim::ColorUpdateGlobal() = source;
    EXPECT_NE(lines.find(" dropped, not deleted"), std::string::npos) << lines;
    EXPECT_FALSE(g_menuSink.targetsStillListed());
    EXPECT_EQ(source->dispatcher.sinks.count, listed);
}

// Entries of the game around the target: where it sits, and what the
// array's storage becomes once it is gone.
struct RemovalCase {
    const char* name;
    std::uint32_t capacity;
    int before;  // game entries ahead of the target
    int after;   // game entries behind it
    std::uint32_t capacityAfter;
};
void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class RemovalTest : public SinkTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, KeepsTheOrderAndShrinksOnlyTenTooLarge) {
    const RemovalCase c = GetParam();
    std::vector<void*> ahead;
    for (int i = 0; i < c.before; ++i) {
        ahead.push_back(Fake(i));
    }
    menus.GiveStorage(hud->shaderTargets, c.capacity, ahead);
    Send("HUDMenu", true);
    ShaderTarget* target = g_menuSink.shaderTarget();
    ASSERT_EQ(hud->shaderTargets.count, static_cast<std::uint32_t>(c.before + 1));
    ASSERT_EQ(hud->shaderTargets.items[c.before], target);
    std::vector<void*> expected = ahead;
    for (int i = 0; i < c.after; ++i) {
        hud->shaderTargets.items[hud->shaderTargets.count++] = Fake(100 + i);
        expected.push_back(Fake(100 + i));
    }

    EXPECT_EQ(Send("HUDMenu", false), DeletedLines(target));
    EXPECT_EQ(Targets(), expected);
    EXPECT_EQ(hud->shaderTargets.capacity, c.capacityAfter);
    EXPECT_TRUE(Record(target).deleted);
}

INSTANTIATE_TEST_SUITE_P(Arrays, RemovalTest,
                         ::testing::Values(RemovalCase{"BetweenTwo", 10, 1, 1, 10},
                                           RemovalCase{"TwentyHoldingTenShrinksToNine", 20, 9, 0, 9},
                                           RemovalCase{"TwentyWithTargetInTheMiddle", 20, 4, 5, 9},
                                           RemovalCase{"FullTenNeverShrinks", 10, 9, 0, 10},
                                           RemovalCase{"TwentyHoldingElevenStays", 20, 5, 5, 20},
                                           RemovalCase{"ElevenHoldingOnlyTheTarget", 11, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SinkTest, FullArrayGrowsByTen) {
    std::vector<void*> full;
    for (int i = 0; i < 10; ++i) {
        full.push_back(Fake(i));
    }
    menus.GiveStorage(hud->shaderTargets, 10, full);
    Send("HUDMenu", true);
    full.push_back(g_menuSink.shaderTarget());
    EXPECT_EQ(Targets(), full);
    EXPECT_EQ(hud->shaderTargets.capacity, 20u);
}

// A target the array could not take is still the sink's, and deleted at
// the next closing.
TEST_F(SinkTest, RefusedHeapLeavesTheTargetUnlisted) {
    world().heap().Refuse(true);
    const std::string lines = Send("HUDMenu", true);
    ShaderTarget* target = g_menuSink.shaderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(lines, CreatedLines(target));
    EXPECT_EQ(hud->shaderTargets.items, nullptr);
    // The HUD's array, and the game's own list of colour sinks.
    EXPECT_EQ(world().heap().refusals(), 2u);
    EXPECT_TRUE(world().ColorUpdateTargets().empty());

    world().heap().Refuse(false);
    EXPECT_EQ(Send("HUDMenu", false), DeletedLines(target));
    EXPECT_TRUE(Record(target).deleted);
    EXPECT_EQ(hud->shaderTargets.items, nullptr);
}

struct ContainerCase {
    const char* name;
    sim::Value (*make)(sim::Movie&);  // null: the path is not there
    bool accepted;
};
void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
}

class ContainerTest : public SinkTest, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(ContainerTest, OnlyAnObjectGetsATarget) {
    const ContainerCase& c = GetParam();
    if (c.make != nullptr) {
        hudMovie.SetPath(kContainerPath, c.make(hudMovie));
    } else {
        hudMovie.BlockRead(kContainerPath);
    }
    const std::string lines = Send("HUDMenu", true);
    if (c.accepted) {
        ASSERT_NE(g_menuSink.shaderTarget(), nullptr);
        EXPECT_EQ(lines, CreatedLines(g_menuSink.shaderTarget()));
    } else {
        EXPECT_EQ(lines, "ERROR: failed to retrieve HUDMain::shadedContainerParent Scaleform instance.\n");
        EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
        EXPECT_TRUE(world().shaderTargets().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ContainerTest,
    ::testing::Values(
        ContainerCase{"DisplayObject", [](sim::Movie& m) { return m.NewDisplayObject(); }, true},
        ContainerCase{"Object", [](sim::Movie& m) { return m.NewObject(); }, false},
        ContainerCase{"Array", [](sim::Movie& m) { return m.NewArray(); }, false},
        ContainerCase{"Number", [](sim::Movie&) { return sim::Number(1.0); }, false},
        ContainerCase{"ManagedString", [](sim::Movie&) { return sim::ManagedString("x"); }, false},
        ContainerCase{"Null", [](sim::Movie&) { return sim::Null(); }, false},
        ContainerCase{"Unreadable", nullptr, false}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) { return std::string(info.param.name); });

// A container that appears later is found at the next opening.
TEST_F(SinkTest, MissingContainerIsTriedAgainAtTheNextOpening) {
    sim::Movie& bare = world().CreateMovie("Interface/HUDMenu.swf");
    hud->movieView = bare.view();
    Send("HUDMenu", true);
    EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);

    bare.SetPath(kContainerPath, bare.NewDisplayObject());
    Send("HUDMenu", false);
    Send("HUDMenu", true);
    EXPECT_NE(g_menuSink.shaderTarget(), nullptr);
}

TEST_F(SinkTest, OtherMenusAreIgnored) {
    // Even when such a menu is there and shows the container.
    for (const char* name : {"HUDMenuX", "HUDMenu ", "HUD", "HUDMen", "hudmenu", "PipboyMenu", ""}) {
        SCOPED_TRACE(name);
        menus.AddMenu(name, &hudMovie);
        EXPECT_EQ(Send(name, true), "");
        EXPECT_EQ(Send(name, false), "");
    }
    EXPECT_TRUE(world().shaderTargets().empty());
    EXPECT_EQ(hud->shaderTargets.items, nullptr);
}

// The characters are those of the entry the name forwards to; the table
// is keyed by the handle the event carries.
TEST_F(SinkTest, ForwardedNameIsReadThroughToItsCharacters) {
    for (const int hops : {1, 3}) {
        const BSFixedString name = menus.ForwardingName("HUDMenu", hops);
        Menu* forwarded = menus.AddMenu(name, &hudMovie);
        Send(name, true);
        ASSERT_NE(g_menuSink.shaderTarget(), nullptr) << hops;
        EXPECT_EQ(sim::Menus::Entries(forwarded->shaderTargets),
                  std::vector<void*>{g_menuSink.shaderTarget()});
        Send(name, false);
        EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
    }
    // A forwarding entry's own characters count for nothing.
    const BSFixedString other = menus.ForwardingName("HUDMenuX");
    std::memcpy(const_cast<char*>(other.entry->Characters()), "HUDMenu", 8);
    menus.AddMenu(other, &hudMovie);
    EXPECT_EQ(Send(other, true), "");
}

// A table without the HUD menu, or with only an entry for it; without its
// menu manager the game has no table at all. Each says which it was.
TEST_F(SinkTest, HudMenuTheGameCannotFindIsIgnoredWithOneWarning) {
    for (const bool opening : {true, false}) {
        menus.RemoveEntry("HUDMenu");
        EXPECT_EQ(Send("HUDMenu", opening), "WARNING: HUDMenu not found in the menu table.\n");
        menus.AddEntryWithoutMenu("HUDMenu");
        EXPECT_EQ(Send("HUDMenu", opening), "WARNING: HUDMenu is in the menu table but has no menu.\n");

        MenuManager* const manager = *sim::UiGlobal();
        *sim::UiGlobal() = nullptr;
        EXPECT_EQ(Send("HUDMenu", opening),
                  "WARNING: the game has no menu manager; HUDMenu event ignored.\n");
        *sim::UiGlobal() = manager;
    }
    EXPECT_TRUE(world().shaderTargets().empty());
}

TEST_F(SinkTest, TheGameReachesTheSinkBehindItsOwn) {
    sim::RecordingSink gameSink;
    menus.GiveSinkStorage(10, {&gameSink, PluginSink()});
    Send("HUDMenu", true);
    EXPECT_NE(g_menuSink.shaderTarget(), nullptr);
    ASSERT_EQ(gameSink.heard.size(), 1u);
    EXPECT_EQ(gameSink.heard[0], std::make_pair(std::string("HUDMenu"), true));
}

}  // namespace
}  // namespace vantory
