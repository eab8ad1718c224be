// The game's verdict at the end of a session, alone: each thing it holds
// against the plugin makes the session NOT clean with its own line, a
// target the game tore down with its menu is no leak, and expectations not
// met are status 4 only when nothing else is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/program/catalogue_keys.h"
#include "sim/program/verdict.h"
#include "support/catalogue_table.h"

namespace sim::play {
namespace {

// One row: the input goes to Judge, whose clean flag and status must match exactly, while line
// need only be among the lines it returns. Clean and status are held apart because unmet
// expectations alone give status 4 with clean still true.
struct VerdictCase {
    const char* name;
    VerdictInput input;
    bool clean;
    int status;
    const char* line;  // a line the verdict must have
};

// The session each row starts from. Its numbers show up in the expected text: changing the three
// allocations or the three game sinks here also changes lines such as "3 allocation(s), 2 free(s)"
// and "1 of the game's 3 no longer listed".
VerdictInput Balanced() {
    VerdictInput in;
    in.heapAllocations = 3;
    in.heapFrees = 3;
    in.pluginSinksAtQuit = 1;
    in.gameSinksMade = 3;
    in.gameSinksListed = 3;
    return in;
}

// Each call edits its own new Balanced() input, so a row states only what differs and no change
// carries over to another row.
template <typename Change>
VerdictInput With(Change change) {
    VerdictInput in = Balanced();
    change(in);
    return in;
}

const VerdictCase kCases[] = {
    {"NothingWrong", Balanced(), true, 0, "result:        clean"},
    {"AValueLeaked", With([](VerdictInput& in) { in.faults = 2; }), false, 1,
     "values:        2 fault(s), above"},
    {"ABlockLeftOnTheHeap", With([](VerdictInput& in) { in.heapFrees = 2, in.heapBlocksLeft = 1; }), false, 1,
     "game heap:     3 allocation(s), 2 free(s), 1 block(s) left (NOT balanced)"},
    {"ATargetNeverDeleted", With([](VerdictInput& in) {
         // The first target was deleted and the second was not, so the line counts 1 although two
         // are listed.
         in.targets = {{true, false}, {false, false}};
     }),
     false, 1, "shader targets: 1 of the plugin's never deleted"},
    {"ATargetTornDownWithItsMenuIsNoLeak", With([](VerdictInput& in) {
         in.targets = {{false, true}};
     }),
     true, 0, "result:        clean"},
    {"ATargetLeftBehindOutOfThePluginsReachIsNoFault", With([](VerdictInput& in) {
         // The third flag marks a target out of the plugin's reach. It gets a line of its own, yet
         // the session stays clean with status 0; the deleted target beside it is not counted.
         in.targets = {{false, false, true}, {true, false}};
     }),
     true, 0,
     "shader targets: 1 of the plugin's left behind, their display object gone out of its reach (leaked, "
     "never "
     "deleted through a dead parent)"},
    {"ATargetDeletedAfterTheGameToreItDown", With([](VerdictInput& in) {
         // Either flag alone is harmless, as the rows above show; both together mean a deletion
         // after the teardown, which is a fault.
         in.targets = {{true, true}};
     }),
     false, 1, "shader targets: 1 deleted by the plugin after the game tore it down with its menu"},
    {"ThePluginsSinkListedTwice", With([](VerdictInput& in) { in.pluginSinksAtQuit = 2; }), false, 1,
     "menu sinks:    the plugin's listed 2 times at quit"},
    {"NoSinkOfThePluginsIsNoFault", With([](VerdictInput& in) { in.pluginSinksAtQuit = 0; }), true, 0,
     "result:        clean"},
    {"AGameSinkLost", With([](VerdictInput& in) { in.gameSinksListed = 2; }), false, 1,
     "menu sinks:    1 of the game's 3 no longer listed"},
    {"AStepNotPlayed", With([](VerdictInput& in) { in.stepErrors = 1; }), false, 1,
     "steps:         1 could not be played"},
    {"ExpectationsNotMet", With([](VerdictInput& in) { in.expectations = 3, in.expectationsNotMet = 1; }),
     true, 4, "result:        clean, expectations NOT met"},
    {"FaultsOutrankExpectations",
     With([](VerdictInput& in) { in.faults = 1, in.expectations = 1, in.expectationsNotMet = 1; }), false, 1,
     "result:        NOT clean, expectations NOT met"},
};

class VerdictOf : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictOf, SaysWhatTheGameHoldsAgainstThePlugin) {
    const VerdictCase& c = GetParam();
    const Verdict verdict = Judge(c.input);
    EXPECT_EQ(verdict.clean, c.clean);
    EXPECT_EQ(verdict.status, c.status);
    // The search compares whole strings, so a line that merely contains the expected text does not
    // match.
    EXPECT_NE(std::find(verdict.lines.begin(), verdict.lines.end(), c.line), verdict.lines.end())
        << c.line << "\n"
        << ::testing::PrintToString(verdict.lines);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // last line begins with "result:".
    EXPECT_EQ(verdict.lines.back().rfind("result:", 0), 0u);
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Sessions, VerdictOf, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Verdict, ACleanSessionHasNoLineOfBlame) {
    const Verdict verdict = Judge(Balanced());
    // The whole list is compared, so order counts too, and an extra line about sinks, targets or
    // steps would fail here.
    EXPECT_EQ(verdict.lines, (std::vector<std::string>{
                                 "values:        none leaked or released twice, no fault",
                                 "game heap:     3 allocation(s), 3 free(s), 0 block(s) left (balanced)",
                                 "result:        clean"}));
}

// The keys an INI expectation may name without the file holding them are
// the catalogue's, as the tests' own copy of it lists them.
TEST(CatalogueKeys, AreTheCataloguesInAnyCase) {
    // A fatal check, because the loop indexes both tables by the size of the first.
    ASSERT_EQ(kCatalogueKeys.size(), vantory::test::kCatalogue.size());
    for (std::size_t i = 0; i < kCatalogueKeys.size(); ++i) {
        EXPECT_STREQ(kCatalogueKeys[i], vantory::test::kCatalogue[i].key);
    }
    EXPECT_TRUE(IsCatalogueKey("SHIDDENEFFECTS"));
    // One D is missing: case is ignored, spelling is not.
    EXPECT_FALSE(IsCatalogueKey("sHidenEffects"));
}

}  // namespace
}  // namespace sim::play
