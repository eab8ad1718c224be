// The built library on a game build it has no table for, served by the
// player's Address Library database; and on builds with a table, the
// database held against it. Every bad database gets its one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "sim/program/expectations.h"
#include "support/e2e_game.h"

namespace vantory::test {
namespace {

constexpr const char* kUnknown = "1.11.900";

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AddressLibrary : public E2eTest {
protected:
    void PlayUnder(const char* build, sim::AddressDatabase database = sim::AddressDatabase::kInstalled) {
        f4se().options().build = build;
        f4se().options().loader = sim::Loader::kVersionData;
        f4se().options().addressLibrary = database;
    }
};

TEST_F(AddressLibrary, ABuildWithoutATablePlaysThroughItsDatabase) {
    PlayUnder(kUnknown);
    ui().AddGameSinks(2);
    const std::vector<void*> sinks = SinkList();
    Start();
    const std::vector<std::string> log = NewLogLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "F4SEPlugin_Load");
    EXPECT_EQ(log[1],
              "Game build 1.11.900 (runtime version 0x010B3840) is served by its Address Library database "
              ".\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin.");
    EXPECT_EQ(log[2],
              "WARNING: the Address Library has no ID for CreateBaseShaderTarget: the HUD's shaded "
              "background stays off.");
    EXPECT_EQ(log[3], "66 registered settings:");

    // Every function but the shaded background works, through the
    // database's offsets.
    EffectSetting* setting = world().forms().AddEffectSetting(0x100, "Restore Health", 0);
    Form* jet = world().forms().Add(0x200, 48, "Jet");
    sim::EffectSpec effect;
    effect.item = jet;
    effect.setting = setting;
    effect.duration = 10.0f;
    player().AddEffect(effect);
    player().AddItem(jet, {2, 3});
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_EQ(mod().Functions(hud), EffectFunctions());
    const sim::Snapshot effects = mod().Call(hud, "getVantory");
    ASSERT_EQ(effects.elements.size(), 1u);
    EXPECT_EQ(effects.elements[0]["itemName"].text, "Jet");
    EXPECT_EQ(mod().Call(hud, "getInventoryItemCount", {sim::UInt(0x200)}).int32, 5)
        << "the inventory's lock given back without the game's routine";
    // LookupFormByID is not trusted: the hidden items are found in the
    // game's form map, under its lock, and a form gone from it is left out.
    mod().Call(hud, "saveHiddenEffects",
               {hud.NewArray({sim::UInt(0x200), sim::UInt(0x100), sim::UInt(0x300)})});
    world().forms().Forget(0x100);
    for (const bool otherHash : {false, true}) {
        // A game whose map is hashed otherwise: found in the pass over
        // every slot.
        world().forms().map().HashOtherwise(otherHash);
        const sim::Snapshot hidden = mod().Call(hud, "getHiddenEffects");
        ASSERT_EQ(hidden.elements.size(), 1u) << otherHash;
        EXPECT_EQ(hidden.elements[0]["itemName"].text, "Jet");
    }
    EXPECT_EQ(world().forms().lookups(), 0u) << "LookupFormByID called";

    // No sink of the plugin's, no shader target.
    EXPECT_EQ(SinkList(), sinks);
    ui().OpenMenu("HUDMenu");
    ui().CloseMenu("HUDMenu");
    EXPECT_TRUE(world().shaderTargets().empty());
}

// The 1.10.163 ID set on an executable with no table (another store's): the
// player's ID has two sources that disagree, so the player is not found.
TEST_F(AddressLibrary, AnIdTwoSourcesDisagreeOnIsNeverTrusted) {
    f4se().options().build = "1.10.163";
    f4se().options().runtimeVersion = 0x010A0A31;
    Start();
    const std::vector<std::string> log = LogLines();
    EXPECT_TRUE(HasLine(log,
                        "WARNING: the Address Library ID of g_player is not trusted for game build 1.10.163: "
                        "getVantory and getInventoryItemCount find no player."));
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_EQ(mod().Functions(hud), EffectFunctions());
    EXPECT_TRUE(mod().Call(hud, "getVantory").elements.empty());
}

struct BadDatabase {
    const char* name;
    sim::AddressDatabase state;
    const char* withoutTable;  // the line on the build without a table
    const char* withTable;     // on 1.11.221, whose table is kept
};
void PrintTo(const BadDatabase& c, std::ostream* out) {
    *out << c.name;
}

const BadDatabase kBadDatabases[] = {
    {"Truncated", sim::AddressDatabase::kTruncated,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin cannot be used: its "
     "count "
     "of * records runs past its end (* bytes hold *); QorVantory stays off.",
     "WARNING: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-221-0.bin cannot be used: "
     "its "
     "count of * records runs past its end (* bytes hold *); the table of game build 1.11.221 is kept."},
    {"CountPastEnd", sim::AddressDatabase::kCountPastEnd,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin cannot be used: its "
     "count "
     "of * records runs past its end (* bytes hold *); QorVantory stays off.",
     "WARNING: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-221-0.bin cannot be used: "
     "its "
     "count of * records runs past its end (* bytes hold *); the table of game build 1.11.221 is kept."},
    {"Unsorted", sim::AddressDatabase::kUnsorted,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin cannot be used: its "
     "IDs "
     "are not in ascending order*; QorVantory stays off.",
     "WARNING: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-221-0.bin cannot be used: "
     "its IDs "
     "are not in ascending order*; the table of game build 1.11.221 is kept."},
    {"IdMissing", sim::AddressDatabase::kIdMissing,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin has no ID 4796314 "
     "(g_ui); "
     "QorVantory stays off.",
     "WARNING: g_ui (ID 4796314): the Address Library database has no such ID, the table of game build "
     "1.11.221 "
     "has 0x*; the table is kept."},
    {"OffsetOutsideImage", sim::AddressDatabase::kOffsetOutsideImage,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin puts g_ui (ID "
     "4796314) at "
     "0x7F000000, outside the game's image; QorVantory stays off.",
     "WARNING: g_ui (ID 4796314): the Address Library database has 0x7F000000, the table of game build "
     "1.11.221 "
     "has 0x*; the table is kept."},
    {"UiMisaligned", sim::AddressDatabase::kUiMisaligned,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin puts g_ui (ID "
     "4796314) at 0x*, not aligned as the game's data is; QorVantory stays off.",
     "WARNING: g_ui (ID 4796314): the Address Library database has 0x*, the table of game build 1.11.221 has "
     "0x*; the table is kept."},
    {"RoutineAtData", sim::AddressDatabase::kRoutineAtData,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin puts the dynamic "
     "cast (ID 4818455) at 0x*, not in the game's code; QorVantory stays off.",
     "WARNING: the dynamic cast (ID 4818455): the Address Library database has 0x*, the table of game build "
     "1.11.221 has 0x*; the table is kept."},
};

class BadAddressLibrary : public AddressLibrary, public ::testing::WithParamInterface<BadDatabase> {};

TEST_P(BadAddressLibrary, WithoutATableThePluginStaysOff) {
    PlayUnder(kUnknown, GetParam().state);
    ui().AddGameSinks(2);
    EXPECT_FALSE(f4se().LoadPlugin(PluginPath()));
    EXPECT_TRUE(f4se().errorBox());
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(sim::play::Like(GetParam().withoutTable, log[1])) << log[1];
    EXPECT_EQ(world().heap().allocations(), 1u) << "nothing of the game's was called but its own sink list";
}

TEST_P(BadAddressLibrary, WithATableItIsNamedAndTheTableKept) {
    PlayUnder("1.11.221", GetParam().state);
    ui().AddGameSinks(2);
    Start();
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(sim::play::Like(GetParam().withTable, log[1])) << log[1];
    EXPECT_EQ(log[2], "66 registered settings:") << "one line, and the start goes on";
    ui().CreateMovie("Interface/HUDMenu.swf");
    ui().OpenMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 1u) << "the table serves the shaded background";
    ui().CloseMenu("HUDMenu");
}

INSTANTIATE_TEST_SUITE_P(E2e, BadAddressLibrary, ::testing::ValuesIn(kBadDatabases),
                         [](const auto& info) { return std::string(info.param.name); });

// A database that puts g_player on another global, which leads to no record
// of the game's: nothing is made at Load, so the record is checked at the
// global's first non-null read, through a read that cannot fault. One line,
// then the global reads as null for the rest of the session, and the
// function goes its own way without it. g_ui, which only the shaded
// background needs, is never read on such a build: nothing comes of it.
struct RecordAtFirstUse {
    const char* name;
    sim::AddressDatabase state;
    const char* line;  // null: none
    friend void PrintTo(const RecordAtFirstUse& c, std::ostream* out) { *out << c.name; }
};

const RecordAtFirstUse kRecordsAtFirstUse[] = {
    {"PlayerNotARecord", sim::AddressDatabase::kPlayerNotARecord,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin puts g_player (ID "
     "4798212) where no record of the game's is: it leads to 0x*, whose virtual table 0x0 is not in the "
     "game's read-only data; getVantory and getInventoryItemCount find no player."},
    {"UiNotARecord", sim::AddressDatabase::kUiNotARecord, nullptr},
    {"PlayerWildPointer", sim::AddressDatabase::kPlayerWildPointer,
     "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin puts g_player (ID "
     "4798212) where no record of the game's is: it leads to 0x10, which cannot be read; getVantory and "
     "getInventoryItemCount find no player."},
};

class RecordCheckedAtFirstUse : public AddressLibrary,
                                public ::testing::WithParamInterface<RecordAtFirstUse> {};

TEST_P(RecordCheckedAtFirstUse, IsOneLineAndNoCrash) {
    PlayUnder(kUnknown, GetParam().state);
    Start();
    EXPECT_EQ(*sim::UiGlobal(), nullptr) << "the game makes its UI object after Load";
    EXPECT_EQ(*sim::PlayerGlobal(), nullptr) << "and its player";
    const std::vector<std::string> start = NewLogLines();
    ASSERT_GE(start.size(), 2u);
    EXPECT_EQ(start[1].rfind("Game build 1.11.900 ", 0), 0u) << start[1];

    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    const bool hasPlayer = GetParam().state != sim::AddressDatabase::kPlayerNotARecord &&
                           GetParam().state != sim::AddressDatabase::kPlayerWildPointer;
    Form* jet = world().forms().Add(0x200, 48, "Jet");
    player().AddItem(jet, {2});
    const sim::Snapshot effects = mod().Call(hud, "getVantory");
    EXPECT_TRUE(effects.elements.empty());
    EXPECT_EQ(mod().Call(hud, "getInventoryItemCount", {sim::UInt(0x200)}).int32, hasPlayer ? 2 : 0)
        << "getInventoryItemCount's own answer without a player";
    ui().CreateMovie("Interface/PipboyMenu.swf");
    const std::vector<std::string> log = NewLogLines();
    const auto errors = std::count_if(log.begin(), log.end(),
                                      [](const std::string& line) { return line.rfind("ERROR:", 0) == 0; });
    if (GetParam().line == nullptr) {
        EXPECT_EQ(errors, 0) << "g_ui is never read";
        return;
    }
    EXPECT_EQ(errors, 1) << "one line for the rest of the session";
    const std::string pattern = GetParam().line;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&pattern](const std::string& line) { return sim::play::Like(pattern, line); }))
        << "no line like " << pattern;
}

INSTANTIATE_TEST_SUITE_P(E2e, RecordCheckedAtFirstUse, ::testing::ValuesIn(kRecordsAtFirstUse),
                         [](const auto& info) { return std::string(info.param.name); });

// A database that puts the form map on a global holding a small number, no
// address at all: the map has no virtual table to vouch for it, so its
// header and slots are read through the read that cannot fault, at the
// first lookup. One line; getHiddenEffects lists nothing for the rest of
// the session, and the list itself is kept.
TEST_F(AddressLibrary, AWildFormMapIsOneLineAndNoCrash) {
    PlayUnder(kUnknown, sim::AddressDatabase::kFormMapWildPointer);
    Start();
    world().forms().Add(0x200, 48, "Jet");
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    mod().Call(hud, "saveHiddenEffects", {hud.NewArray({sim::UInt(0x200)})});
    NewLogLines();
    for (int call = 0; call < 2; ++call) {
        EXPECT_TRUE(mod().Call(hud, "getHiddenEffects").elements.empty()) << call;
    }
    const std::vector<std::string> log = NewLogLines();
    const auto errors = std::count_if(log.begin(), log.end(),
                                      [](const std::string& line) { return line.rfind("ERROR:", 0) == 0; });
    EXPECT_EQ(errors, 1) << "one line for the rest of the session";
    EXPECT_TRUE(
        HasLine(log,
                "ERROR: the Address Library database .\\Data\\F4SE\\Plugins\\version-1-11-900-0.bin "
                "puts the form map (ID 4796465) where no form map of the game's is: it leads to 0x10, "
                "which cannot be read; getHiddenEffects lists no item."));
    EXPECT_EQ(mod().Call(hud, "getVantory").kind, GFxValue::kArray) << "the rest goes on";
}

// A planted difference: the database gives one entry another offset than
// the table. The player's report names it; the table is kept.
TEST_F(AddressLibrary, ADifferenceFromTheTableIsNamed) {
    PlayUnder("1.10.984", sim::AddressDatabase::kOneDiffers);
    Start();
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(
        log[1],
        "WARNING: g_ui (ID 2689028): the Address Library database has 0x02E66500, the table of game build "
        "1.10.984 has 0x02E66400; the table is kept.");
    EXPECT_EQ(log[2], "66 registered settings:");
}

// An installed database that agrees with the table adds nothing to the log.
TEST_F(AddressLibrary, ADatabaseThatAgreesIsSilent) {
    for (const char* build : {"1.10.163", "1.10.980", "1.11.137", "1.11.221"}) {
        SCOPED_TRACE(build);
        f4se().options().build = build;
        f4se().options().loader =
            std::string(build) == "1.10.163" ? sim::Loader::kQueryThenLoad : sim::Loader::kVersionData;
        Start();
        const std::vector<std::string> log = LogLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 67], "66 registered settings:");
        f4se().UnloadPlugin();
    }
}

}  // namespace
}  // namespace vantory::test
