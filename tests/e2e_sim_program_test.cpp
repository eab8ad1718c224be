// qorvantory-sim as a player runs it: a bad scenario file is refused whole
// (status 2, the file, the field and what was wrong named, nothing written),
// a missing plugin is status 3, and --json prints one JSON object per line
// whose log entries are exactly the plugin's log file, in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "support/game_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>

namespace vantory::test {
namespace {

// Outcome of one run of the program. RunSim fills it after the child process has ended, so out and
// err hold the whole of both streams as written, and the tests look for their texts in them as
// substrings.
struct SimRun {
    // An exit status lies between 0 and 255, so -1 can't be mistaken for one: a run that did not
    // end by exiting fails every status check in these tests.
    int status = -1;
    std::string out;
    std::string err;
};

// Makes one word of a POSIX shell command out of any text. Between single quotes the shell takes
// every character literally except the quote itself, so a quote in the text closes the quoting,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '', which
// still reaches the program as an argument of its own.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Both branches are std::string on purpose: a string literal and a char have no common
        // type that the conditional operator could give. The literal spells four characters:
        // quote, backslash, quote, quote.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the simulator through the shell and waits for its end. The folder `work` must exist, since
// the shell creates stdout.txt and stderr.txt in it. The tests keep the game folder one level
// below, so these two files never make a game folder appear that the program did not write. Runs
// that share a work folder must come one after another, as they use the same two files.
SimRun RunSim(const fs::path& work, const std::vector<std::string>& args) {
    std::string command = Quoted(QV_SIM_PATH);
    for (const std::string& arg : args) {
        command += " " + Quoted(arg);
    }
    const fs::path out = work / "stdout.txt";
    const fs::path err = work / "stderr.txt";
    // The redirection operators stay outside the quotes so that the shell acts on them; only the
    // paths are quoted. A single > empties the file first, so a second run in the same folder does
    // not show the output of the run before it.
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
    const int raw = std::system(command.c_str());
    SimRun run;
    // std::system gives a wait status, not the exit code: on Linux a program that exits with 2
    // comes back as 512, and WEXITSTATUS takes the 2 out again. A program killed by a signal ends
    // up as -1 or as a shell status above 128, depending on the shell; no test here expects
    // either, so a crash can't pass for a refusal.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Read only now: std::system returns once the shell has ended, and the shell waits for the
    // program, so both files are complete.
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// One scenario file the program must refuse. The members are std::string rather than const char*
// because several texts are put together at run time by CallWith and Nested. The name becomes part
// of the test's name, so it must be unique in the table and made of letters, digits and
// underscores.
struct BrokenScenario {
    std::string name;
    std::string text;
    // Must match from its first character, which follows the file's path directly, but may stop
    // early. Many entries end before the part of the message that lists choices or repeats what
    // was found.
    std::string error;  // after "FILE: "
};

// `inner` inside `levels` arrays or objects {"a": ...}.
std::string Nested(std::size_t levels, bool arrays, const std::string& inner) {
    // Built in a loop, so the depth is limited by memory and not by this program's stack: the
    // table asks for up to 100000 levels. Two levels around 1 give [[1]] as arrays and {"a": {"a":
    // 1}} as objects; zero levels give `inner` alone.
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += arrays ? "[" : "{\"a\": ";
    }
    text += inner;
    // An array and an object each close with one character, so repeating it `levels` times matches
    // the openings made by the loop. `inner` may be empty for arrays, but an object needs a value
    // after its key.
    text += std::string(levels, arrays ? ']' : '}');
    return text;
}

// A scenario whose HUD movie calls log() with these arguments.
std::string CallWith(const std::string& args) {
    // The text of `args` is pasted in unchanged and must bring its own outer brackets; broken JSON
    // in it reaches the program's parser as it stands, which DeepAndBrokenAtOnce relies on. The
    // call is the second step, because the movie "hud" exists only once the first has opened the
    // menu, so errors in the arguments are reported under steps[1].args.
    return R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"},
                         {"do": "call", "movie": "hud", "function": "log", "args": )" +
           args + "}]}";
}

// Names the case in the test's output.
void PrintTo(const BrokenScenario& c, std::ostream* out) {
    *out << c.name;
}

// Depth counts from the top object as level 1. For a call, `steps` is 2, the step 3 and the
// argument array 4, so 98 nested arrays end at level 4 + 97 = 101, one past the limit. The value
// of `title` is level 2, so there 100 objects reach 101. The reported path to level 101 has 100
// parts and is shortened to the first 6 and the last 3, which leaves the 91 in the expected texts.
// An entry that changes the nesting has to recount these.
const BrokenScenario kBroken[] = {
    {"NotJson", R"({"steps": [)", "not valid JSON: parse error at line 1"},
    {"NotAnObject", R"([1, 2])", "expected a JSON object at the top, found an array"},
    {"NoSteps", R"({"title": "x"})", "steps: missing: expected an array of steps"},
    {"UnknownField", R"({"stepz": []})", "stepz: unknown field"},
    {"UnknownStep", R"({"steps": [{"do": "jump"}]})", "steps[0].do: expected one of \"createMovie\""},
    {"StepWithoutDo", R"({"steps": [{"menu": "HUDMenu"}]})",
     "steps[0].do: missing: expected what the step does"},
    {"FieldOfAnotherStep", R"({"steps": [{"do": "closeMenu", "menu": "HUDMenu", "url": "x"}]})",
     "steps[0].url: unknown field"},
    {"MovieNotMadeYet", R"({"steps": [{"do": "call", "movie": "hud", "function": "getVantory"}]})",
     "steps[0].movie: no movie named \"hud\" has been made before this step"},
    {"NegativeUInt",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"},
                   {"do": "call", "movie": "hud", "function": "getVantory", "args": [{"uint": -1}]}]})",
     "steps[1].args[0].uint: expected an integer from 0 to 4294967295, found the integer -1"},
    {"IntTooLarge",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"},
                   {"do": "call", "movie": "hud", "function": "log", "args": [3000000000]}]})",
     "steps[1].args[0]: expected an integer from -2147483648 to 2147483647, found the integer 3000000000"},
    {"UnknownForm", R"({"steps": [{"do": "addItem", "item": "Nothing", "count": 1}]})",
     "steps[0].item: no form in \"forms\" is named \"Nothing\""},
    {"ItemWhereEffectIsWanted",
     R"({"forms": [{"id": 1, "name": "Jet", "type": 48}],
         "steps": [{"do": "addEffect", "item": "Jet", "effect": "Jet", "duration": 1}]})",
     "steps[0].effect: expected an effect setting, found the item \"Jet\""},
    {"FormTypeOutOfRange", R"({"forms": [{"id": 1, "name": "Jet", "type": 300}], "steps": []})",
     "forms[0].type: expected an integer from 0 to 255, found the integer 300"},
    {"BadFormId", R"({"forms": [{"id": "0xZZ", "name": "Jet", "type": 48}], "steps": []})",
     "forms[0].id: expected a form ID"},
    {"QuitNotLast", R"({"steps": [{"do": "quit"}, {"do": "openMenu", "menu": "HUDMenu"}]})",
     "steps[0]: \"quit\" unloads the plugin: it must be the last step"},
    {"MovieNameTaken",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"}, {"do": "createMovie", "url": "Interface/HUDMenu.swf"}]})",
     "steps[1].movie: the name \"hud\" is taken by the movie of steps[0]"},
    {"BadIniValue", R"({"ini": {"user": {"iTicksPerSecond": [1]}}, "steps": []})",
     "ini.user.iTicksPerSecond: expected a string, number or boolean, found an array"},
    // Numbers beyond a double, wherever they stand.
    {"NumberOverflowInAStep", R"({"steps": [{"do": "advance", "seconds": 1e400}]})",
     "steps[0].seconds: expected a number a double can hold (at most about 1.8e308 either way), found the "
     "number 1e400"},
    {"NegativeOverflowInArgs", CallWith("[1, -1e400]"),
     "steps[1].args[1]: expected a number a double can hold"},
    {"OverflowAsAnIniValue", R"({"ini": {"defaults": {"fScale": 2e999}}, "steps": []})",
     "ini.defaults.fScale: expected a number a double can hold"},
    {"OverflowAtTheTop", R"({"gameSinks": 1E+400, "steps": []})",
     "gameSinks: expected a number a double can hold"},
    {"OverflowAsAnArrayElement", R"({"steps": [], "forms": [1e400]})", "forms[0]: expected a number"},
    {"IntegerOfFourHundredDigits",
     R"({"steps": [{"do": "advance", "seconds": 1)" + std::string(400, '0') + "}]}",
     "steps[0].seconds: expected a number a double can hold (at most about 1.8e308 either way), found the "
     "integer 1000000000000000000000000000000000000..."},
    // Integers past 64 bits are errors where an integer is wanted, not Numbers.
    {"IntArgumentPast64Bits", CallWith("[100000000000000000000]"),
     "steps[1].args[0]: expected an integer from -2147483648 to 2147483647 (an Int; {\"number\": ...} makes "
     "a "
     "Number), found the integer 100000000000000000000, too big for 64 bits"},
    {"NegativeIntArgumentPast64Bits", CallWith("[[-100000000000000000000]]"),
     "steps[1].args[0][0]: expected an integer from -2147483648 to 2147483647"},
    {"UIntPast64Bits", CallWith(R"([{"uint": 18446744073709551616}])"),
     "steps[1].args[0].uint: expected an integer from 0 to 4294967295, found the integer "
     "18446744073709551616, "
     "too big for 64 bits"},
    {"FormIdPast64Bits",
     R"({"forms": [{"id": 99999999999999999999, "name": "Jet", "type": 48}], "steps": []})",
     "forms[0].id: expected a form ID (an integer, or hexadecimal text such as \"0x00023736\"), found the "
     "integer 99999999999999999999, too big for 64 bits"},
    {"CountPast64Bits",
     R"({"forms": [{"id": 1, "name": "Jet", "type": 48}],
         "steps": [{"do": "addItem", "item": "Jet", "count": 100000000000000000000}]})",
     "steps[0].count: expected an integer from 1 to 1000000, found the integer 100000000000000000000"},
    // Nesting past the limit, however deep, is an error and not a crash.
    {"ArgumentsNested30000Deep", CallWith(Nested(30000, true, "1")),
     "steps[1].args[0][0][0][...91 levels...][0][0][0]: expected a value nested at most 100 levels deep, "
     "found "
     "an "
     "array at level 101"},
    {"IniValueNested100000Deep", R"({"ini": {"user": )" + Nested(100000, false, "1") + R"(}, "steps": []})",
     "ini.user.a.a.a.a[...91 levels...].a.a.a: expected a value nested at most 100 levels deep, found an "
     "object "
     "at level 101"},
    {"ObjectsOneLevelTooDeep", R"({"title": )" + Nested(100, false, "1") + R"(, "steps": []})",
     "title.a.a.a.a.a[...91 levels...].a.a.a: expected a value nested at most 100 levels deep, found an "
     "object at "
     "level 101"},
    {"ArgumentsOneLevelTooDeep", CallWith(Nested(98, true, "")),
     "steps[1].args[0][0][0][...91 levels...][0][0][0]: expected a value nested at most 100 levels deep, "
     "found an "
     "array at level 101"},
    {"DeepAndBrokenAtOnce", CallWith(Nested(500, true, "1,")),
     "steps[1].args[0][0][0][...91 levels...][0][0][0]: expected a value nested at most 100 levels deep"},
    {"UnknownFault", R"({"steps": [{"do": "fault", "fault": "noHeap"}]})",
     "steps[0].fault: expected one of \"createObjectFails\""},
    {"MovieFaultWithoutMovie", R"({"steps": [{"do": "fault", "fault": "loadFails"}]})",
     "steps[0].movie: missing: expected the name of a movie made before"},
    {"FaultWithoutItsParameter",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"}, {"do": "fault", "fault": "readFails", "movie": "hud"}]})",
     "steps[1].path: missing: expected the path that fails"},
    {"FaultWithAnotherParameter", R"({"steps": [{"do": "fault", "fault": "noMcm", "after": 2}]})",
     "steps[0].after: \"noMcm\" takes no parameter"},
    {"LostPlayerCannotComeBack", R"({"steps": [{"do": "fault", "fault": "noPlayer", "on": false}]})",
     "steps[0].on: what the game has lost does not come back: \"noPlayer\" cannot be lifted"},
    {"GameFaultInAMoviesFaults",
     R"({"steps": [{"do": "createMovie", "url": "Interface/HUDMenu.swf", "faults": [{"fault": "noPlayer"}]}]})",
     "steps[0].faults[0].fault: \"noPlayer\" is no fault of one movie"},
    {"UrlOfAnotherKindThatIsAString",
     R"({"steps": [{"do": "createMovie", "url": "Interface/HUDMenu.swf",
                    "faults": [{"fault": "urlNotString", "value": "x"}]}]})",
     "steps[0].faults[0].value: expected a value of another kind than String"},
    {"NullEffectWithAnItem",
     R"({"forms": [{"id": 1, "name": "Jet", "type": 48}],
         "steps": [{"do": "addEffect", "fault": "null", "item": "Jet"}]})",
     "steps[0].item: a null entry has no effect: leave \"item\" out"},
    {"NumberSpelledAnotherWay",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"},
                   {"do": "call", "movie": "hud", "function": "getVantory", "args": [{"number": "nan"}]}]})",
     "steps[1].args[0].number: expected a number, \"NaN\", \"Infinity\" or \"-Infinity\", found the string "
     "\"nan\""},
    {"ResultExpectedOfAStepWithoutOne",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"result": true}}]})",
     "steps[0].expect.result: unknown field"},
    {"ExpectedLogNotStrings", R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"log": [1]}}]})",
     "steps[0].expect.log[0]: expected a string, found the integer 1"},
    {"TargetsOfAMenuNotMade", R"({"steps": [{"do": "addShaderTargets", "menu": "HUDMenu", "names": ["A"]}]})",
     "steps[0].menu: the game has not made the menu \"HUDMenu\" before this step"},
    {"ForwardedTooFar", R"({"steps": [{"do": "closeMenu", "menu": "HUDMenu", "forwarded": 0}]})",
     "steps[0].forwarded: expected an integer from 1 to 16, found the integer 0"},
    // Nothing in an expectation may pass by accident.
    {"ExpectGivenTwice",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"log": ["definitely wrong"]}, "expect": {}}]})",
     "steps[0].expect: the key is given twice in this object: give each key once"},
    {"KeyGivenTwiceDeepInAnArgument", CallWith(R"([{"object": {"members": {"a": 1, "b": 2, "a": 3}}}])"),
     "steps[1].args[0].object.members.a: the key is given twice"},
    {"TopFieldGivenTwice", R"({"steps": [], "title": "a", "steps": []})", "steps: the key is given twice"},
    {"EmptyExpect", R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {}}]})",
     "steps[0].expect: expected at least one of \"log\", \"calls\", \"events\" and \"ini\", found an empty "
     "object"},
    {"EmptyIniExpectation", R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"ini": {}}}]})",
     "steps[0].expect.ini: expected \"user\" and/or \"defaults\", found an empty object"},
    {"IniExpectationOfNoKeys",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"ini": {"user": {}}}}]})",
     "steps[0].expect.ini.user: expected at least one key, found an empty object"},
    {"MisspeltIniKey",
     R"({"ini": {"user": {"sHiddenEffects": ""}},
         "steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"ini": {"user": {"sHidenEffects": null}}}}]})",
     "steps[0].expect.ini.user.sHidenEffects: no setting of the mod has this key, and the scenario has not "
     "put "
     "it in the UserIni by this step: a misspelling?"},
    {"KeyOfTheOtherFile",
     R"({"ini": {"defaults": {"iMine": 1}},
         "steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"ini": {"user": {"iMine": null}}}}]})",
     "steps[0].expect.ini.user.iMine: no setting of the mod has this key"},
    {"UnknownLoader", R"({"loader": "0.8", "steps": []})",
     "loader: expected \"0.6\" (Query, then Load) or \"0.7\" (the version data, then Load), found the string "
     "\"0.8\""},
    {"RuntimeVersionOfFourParts", R"({"runtimeVersion": "1.10.163.0", "steps": []})",
     "runtimeVersion: expected a game version such as \"1.11.221\", or the packed number as hexadecimal text "
     "such as \"0x010B0DD0\", found the string \"1.10.163.0\""},
    {"RuntimeBuildTooBig", R"({"runtimeVersion": "1.10.4096", "steps": []})",
     "runtimeVersion: expected a game version such as \"1.11.221\", or the packed number as hexadecimal text "
     "such as \"0x010B0DD0\", found the string \"1.10.4096\""},
    {"ExpectLoadWithAResult", R"({"expectLoad": {"result": 1}, "steps": []})",
     "expectLoad.result: unknown field (the fields here are: calls, events, ini, log)"},
    {"ImageNoLongerAField", R"({"image": false, "steps": []})",
     "image: no longer a field: the game's main program is laid out as a game build"},
    {"UnknownBuild", R"({"build": "1.10.164", "steps": []})",
     "build: expected a game build: one of 1.10.163, 1.10.980"},
    {"UnknownAddressLibraryState", R"({"addressLibrary": "stale", "steps": []})",
     "addressLibrary: expected one of \"installed\", \"missing\""},
    {"OlderLoaderOnALaterBuild", R"({"build": "1.11.221", "loader": "0.6", "steps": []})",
     "loader: the script extender 0.6 runs on game build 1.10.163 only, not on 1.11.221"},
    {"NewerLoaderOn1_10_163", R"({"loader": "0.7", "runtimeVersion": "1.10.163", "steps": []})",
     "loader: the script extender 0.7 does not run on game build 1.10.163: its 0.6.23 does"},
    {"OtherTypeNamesNotABool", R"({"otherTypeNames": 1, "steps": []})",
     "otherTypeNames: expected true or false"},
    {"HeldLogOfAnotherName", R"({"heldLogs": ["QorVantory.log5"], "steps": []})",
     "heldLogs[0]: expected one of the log's names"},
    {"HeldLogTwice", R"({"heldLogs": ["QorVantory.log", "QorVantory.log"], "steps": []})",
     "heldLogs[1]: \"QorVantory.log\" is held already"},
    {"MenuObjectOfAMenuNotMade",
     R"({"steps": [{"do": "fault", "fault": "noMenuObject", "menu": "HUDMenu"}]})",
     "steps[0].menu: the game has not made the menu \"HUDMenu\" before this step"},
    {"ShadedContainerWithoutAValue",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"}, {"do": "fault", "fault": "shadedContainerHolds", "movie": "hud"}]})",
     "steps[1].value: missing: expected the value the shaded container's path holds"},
    {"ElementIndexNegative",
     R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"}, {"do": "fault", "fault": "getElementFails", "movie": "hud", "index": -1}]})",
     "steps[1].index: expected an integer from 0 to 1000000"},
    {"RemovedTargetsOfAMenuNotMade",
     R"({"steps": [{"do": "removeShaderTargets", "menu": "HUDMenu", "names": ["A"]}]})",
     "steps[0].menu: the game has not made the menu \"HUDMenu\" before this step"},
};

// Adds no state to the fixture: each case makes its own GameFolder in the test body, so no case
// sees a file that another one left.
class BrokenScenarioFile : public ::testing::TestWithParam<BrokenScenario> {};

// Checks the four sides of a refusal together: the status, the message on stderr, nothing on
// stdout, and no game folder. The last shows that the scenario is judged as a whole before any of
// it is played, even where the fault sits in a later step.
TEST_P(BrokenScenarioFile, IsRefusedWithItsFieldAndNothingIsWritten) {
    GameFolder work;
    const fs::path file = work.root() / "broken.json";
    WriteFile(file, GetParam().text);
    // Only a path: the test does not create the folder. That is what gives the check at the end
    // its meaning, since a folder found there can only have been made by the program.
    const fs::path game = work.root() / "game";

    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", game.string()});
    EXPECT_EQ(run.status, 2) << run.err;
    // Path and error are searched for as one piece, so the message must name this file and go
    // straight on to the field; an error about another field does not match. The printed output is
    // cut to 2000 characters because scenarios and messages can be very long.
    EXPECT_NE(run.err.find(file.string() + ": " + GetParam().error), std::string::npos)
        << run.err.substr(0, 2000);
    // The transcript goes to stdout, so an empty stdout means that no session was begun before the
    // refusal.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(game));
}

// Names each case after its entry, as in
// Scenarios/BrokenScenarioFile.IsRefusedWithItsFieldAndNothingIsWritten/NotJson, so one entry can
// be picked with a test filter. GoogleTest rejects names that occur twice or hold other
// characters, which is why the entry about build 1.10.163 is spelled with underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, BrokenScenarioFile, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return info.param.name; });

// The other side of ArgumentsOneLevelTooDeep in the table: one array fewer and the same call must
// be read and played. Together the two pin the limit to exactly 100, so a change of the limit has
// to touch both.
TEST(SimProgram, ArgumentsAtTheDepthLimitArePlayed) {
    GameFolder work;
    const fs::path file = work.root() / "deep.json";
    // The argument array is level 4: 97 arrays reach level 100.
    WriteFile(file, CallWith(Nested(97, true, "")));
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Of the 97 arrays the outermost is the argument list itself, so log() receives one argument
    // made of the 96 others. Finding its first three levels in the transcript shows that the value
    // was passed on and not merely accepted by the reader.
    EXPECT_NE(run.out.find("calls log(Array [Array [Array ["), std::string::npos) << run.out.substr(0, 2000);
}

TEST(SimProgram, AnIniIntegerPast64BitsIsWrittenAsItStands) {
    GameFolder work;
    const fs::path file = work.root() / "scenario.json";
    // 10 to the power of 20 is more than the 64-bit maximum of about 1.8 times 10 to the power of
    // 19. The table above refuses the same number where a step wants an integer; an INI value is
    // text in the end, so here it must be accepted.
    WriteFile(file, R"({"ini": {"user": {"iBig": 100000000000000000000}}, "steps": []})");
    const fs::path game = work.root() / "game";
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", game.string()});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    // Compares the whole file, not just the value: the section header, the CRLF line ends and the
    // absence of any other key count as well. The digits must survive as written, so a number that
    // went through a double and came out as 1e+20 would fail.
    EXPECT_EQ(ReadFile(game / "Data" / "MCM" / "Settings" / "QorVantory.ini"),
              "[Settings]\r\niBig=100000000000000000000\r\n");
}

TEST(SimProgram, ADirectoryGivenAsTheScenarioIsAUsageError) {
    GameFolder work;
    const fs::path game = work.root() / "game";
    // The work folder itself serves as the scenario, a path that exists but can't be read as a
    // file. It must get a message about its kind, different from the one for a path where nothing
    // is.
    const SimRun run = RunSim(work.root(), {work.root().string(), "--game-dir", game.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(work.root().string() + ": expected a scenario file, found a directory"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(game));
}

// A destroyed movie's name given to another menu's movie leaves the two
// menus apart: the reader follows each movie made, not its name.
TEST(SimProgram, AMovieNameGivenAgainKeepsItsMenusApart) {
    // Both scenarios end with a call on the movie "main", which by then has to mean MainMenu's
    // movie. Had the name stayed tied to the destroyed movie, or had closing the other menu taken
    // the name away, that last step would be refused or could not be played.
    const char* const scenarios[] = {
        // FavoritesMenu's movie "main" goes with its close; MainMenu's new
        // movie takes the name; FavoritesMenu opened again makes its own.
        R"({"steps": [{"do": "createMovie", "url": "Interface/FavoritesMenu.swf", "movie": "main"},
                      {"do": "closeMenu", "menu": "FavoritesMenu"},
                      {"do": "openMenu", "menu": "MainMenu"},
                      {"do": "openMenu", "menu": "FavoritesMenu", "movie": "favorites"},
                      {"do": "call", "movie": "main", "function": "settingsPreset", "args": [0]}]})",
        // A second close of Console destroys nothing of MainMenu's.
        R"({"steps": [{"do": "createMovie", "url": "Interface/Console.swf", "movie": "main"},
                      {"do": "closeMenu", "menu": "Console"},
                      {"do": "openMenu", "menu": "MainMenu"},
                      {"do": "closeMenu", "menu": "Console"},
                      {"do": "call", "movie": "main", "function": "settingsPreset", "args": [0]}]})",
    };
    for (const char* scenario : scenarios) {
        // Adds the scenario's text to any failure below, since the two runs of the loop share the
        // same checks.
        SCOPED_TRACE(scenario);
        GameFolder work;
        const fs::path file = work.root() / "scenario.json";
        WriteFile(file, scenario);
        const SimRun run =
            RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
        // Status 0 covers both halves: a reader that lost track of the movie would answer 2 before
        // the session, and a step that could not be played would make it 1.
        EXPECT_EQ(run.status, 0) << run.err << run.out;
    }
}

// A key the scenario itself put in a file, or any of the mod's settings in
// any case, may be expected; so may the key a step writes.
TEST(SimProgram, IniKeysTheScenarioWroteOrTheModHasMayBeExpected) {
    GameFolder work;
    const fs::path file = work.root() / "scenario.json";
    // The user file is given as raw text here and not as an object of keys. Three ways for a key
    // to be acceptable meet in the first expectation: IMINE was put there by the scenario in
    // another case, iOther is written by the step itself, and ITICKSPERSECOND is a setting of the
    // mod. The null says that the key is not in the file. Values are compared as text, so the
    // number 2 is expected as "2".
    WriteFile(file, R"({"ini": {"user": "[Settings]\r\niMine=1\r\n"},
        "steps": [{"do": "editIni", "key": "iOther", "value": 2,
                   "expect": {"ini": {"user": {"IMINE": "1", "iOther": "2", "ITICKSPERSECOND": null}}}},
                  {"do": "editIni", "file": "defaults", "key": "iThird", "value": 3,
                   "expect": {"ini": {"defaults": {"iThird": "3"}}}}]})");
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    // The count matters besides the status: it shows that the expectations for both files were
    // really evaluated and not passed over.
    EXPECT_NE(run.out.find("expectations:  2 of 2 step(s) met"), std::string::npos) << run.out;
}

// A scenario that is no regular file, or too big to be one, is refused at
// once: nothing waits on a FIFO's writer or reads a device without end.
TEST(SimProgram, AScenarioThatIsNoFileOrTooBigIsRefusedAtOnce) {
    GameFolder work;
    const fs::path fifo = work.root() / "scenario.fifo";
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. The program therefore has to look at the kind of the file before it opens it, or
    // this test would hang instead of failing. The assertion stops the test if the FIFO can't be
    // made, as the first case would then meet a path with nothing there.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = work.root() / "big.json";
    {
        // The inner block ends the stream's life, which flushes and closes the file before the
        // program is run on it.
        std::ofstream out(big, std::ios::binary);
        // The title alone has 64 * 1048576 + 1 = 67108865 characters, so the file is over the
        // limit whatever the text around it adds. The JSON is otherwise well formed, which leaves
        // the size as the only ground for refusing it.
        out << "{\"title\": \"" << std::string((64u << 20) + 1, 'x') << "\", \"steps\": []}";
    }
    // Each error starts with the colon that follows the path, so that joining file and error gives
    // one unbroken text to search for. /dev/zero never comes to an end, so a program that read
    // first and measured afterwards would not return.
    const struct {
        std::string file;
        std::string error;
    } kCases[] = {
        {fifo.string(), ": expected a scenario file, found a FIFO"},
        {"/dev/zero", ": expected a scenario file, found a device"},
        {big.string(), ": expected a scenario file of at most 64 MiB, found a larger one"},
    };
    for (const auto& c : kCases) {
        const fs::path game = work.root() / "game";
        const SimRun run = RunSim(work.root(), {c.file, "--game-dir", game.string()});
        // All three cases share one work folder. That does no harm as long as each is refused
        // without writing, which the check of the game folder confirms after every run.
        EXPECT_EQ(run.status, 2) << c.file << "\n" << run.err;
        EXPECT_NE(run.err.find(c.file + c.error), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(game)) << c.file;
    }
}

// A FIFO or a device where an INI file belongs: the program never opens it
// to wait or read without end; the transcript says it is no file, an
// expectation finds no file there, and MCM's edit of it cannot be played.
TEST(SimProgram, AFifoOrADeviceInTheGameFolderIsLeftAlone) {
    GameFolder work;
    const fs::path game = work.root() / "game";
    const fs::path user = game / "Data" / "MCM" / "Settings" / "QorVantory.ini";
    const fs::path defaults = game / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini";
    // Unlike in the refusal tests, the game folder is there before the run: only the parents are
    // made, so that the FIFO and the link can take the very places where the two INI files belong.
    fs::create_directories(user.parent_path());
    fs::create_directories(defaults.parent_path());
    ASSERT_EQ(::mkfifo(user.c_str(), 0600), 0);
    // A link stands in for a device, as making a device node needs special rights. The transcript
    // must still call it a device, so the program has to judge what the link leads to and not the
    // link itself.
    fs::create_symlink("/dev/zero", defaults);
    const fs::path file = work.root() / "scenario.json";
    // The first step expects null for both files, meaning no file there. The second has the plugin
    // answer a query that depends on its settings, which must give an empty list and not block.
    // The third asks for a write that can't be done and carries no expectation, so the count stays
    // at 2 of 2 while the status becomes 1.
    WriteFile(
        file,
        R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"ini": {"user": null, "defaults": null}}},
                                   {"do": "call", "movie": "hud", "function": "getHiddenEffects", "expect": {"result": []}},
                                   {"do": "editIni", "key": "iTicksPerSecond", "value": 5}]})");
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", game.string()});
    EXPECT_EQ(run.status, 1) << run.err << run.out;
    for (const char* text :
         {"- Data/MCM/Settings/QorVantory.ini is a FIFO, not a file: left as it is",
          "- Data/MCM/Config/QorVantory/settings.ini is a device, not a file: left as it is",
          "ERROR steps[2]: QorVantory.ini is a FIFO, not a file: MCM cannot write it",
          "expectations:  2 of 2 step(s) met"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
    // Checked after the run because a write that puts a new file in place of the old one would
    // turn the FIFO into a regular file without ever blocking.
    EXPECT_EQ(fs::status(user).type(), fs::file_type::fifo);
}

TEST(SimProgram, AMissingScenarioFileIsAUsageError) {
    GameFolder work;
    // No game folder is named, as the run must end on the unreadable scenario. Only the file's own
    // name is searched for in the message, so the check holds however the path before it is shown.
    const SimRun run = RunSim(work.root(), {(work.root() / "none.json").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("none.json: cannot be read"), std::string::npos) << run.err;
}

TEST(SimProgram, AnUnknownOptionIsAUsageError) {
    GameFolder work;
    // One letter short of --json: a near miss must be refused by name and neither be ignored nor
    // taken for a scenario file.
    const SimRun run = RunSim(work.root(), {"--jsn"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("unknown option '--jsn'"), std::string::npos) << run.err;
}

// --build lays the program out as that build for the whole run; the loader
// follows it unless the scenario names one that does not run there.
TEST(SimProgram, BuildOnTheCommandLineOverridesTheScenarios) {
    // `where` tells which stream must hold the text: a session that starts reports its loader and
    // build on stdout, a refusal explains itself on stderr.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* where;  // "out" or "err"
        const char* text;
    };
    // All cases use this folder and the same game folder, so later runs find what earlier ones
    // left. That is fine here because the checks look only at the status and at one line about the
    // build, neither of which depends on those files.
    GameFolder work;
    const fs::path named = work.root() / "named.json";
    WriteFile(named, R"({"build": "1.10.980", "steps": []})");
    const fs::path older = work.root() / "older.json";
    WriteFile(older, R"({"loader": "0.6", "steps": []})");
    // The runtime number packs the version as one byte, one byte and a build shifted left by four
    // bits: 984 is 0x3D8, so 1.10.984 becomes 0x010A3D80, and 163 is 0xA3, which gives 0x010A0A30.
    // The third case shows the precedence, as its file asks for 1.10.980 and the option wins. It
    // also shows the loader following the build, from 0.7.x to 0.6.x.
    const Case cases[] = {
        {{"--build", "1.10.984"},
         0,
         "out",
         "0.7.x loads QorVantory.so on game build 1.10.984, runtime 0x010A3D80"},
        {{named.string()}, 0, "out", "0.7.x loads QorVantory.so on game build 1.10.980, runtime 0x010A3D40"},
        {{named.string(), "--build", "1.10.163"},
         0,
         "out",
         "0.6.x loads QorVantory.so on game build 1.10.163, runtime 0x010A0A30"},
        {{older.string(), "--build", "1.11.137"},
         2,
         "err",
         "older.json: --build 1.11.137: the script extender 0.6 runs on game build 1.10.163 only, not on "
         "1.11.137"},
        {{"--build", "1.11.222"},
         2,
         "err",
         "--build '1.11.222' is no game build of the sim's: give one of 1.10.163"},
        {{"--build", "1.12.345"}, 2, "err", "--build '1.12.345' is no game build"},
        {{"--build"}, 2, "err", "--build needs a game build"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Added at the end, so the last case becomes --build followed by --game-dir. The program
        // must see that an option and not a value comes next and say that --build needs a build,
        // instead of trying "--game-dir" as one.
        args.insert(args.end(), {"--game-dir", (work.root() / "game").string()});
        const SimRun run = RunSim(work.root(), args);
        EXPECT_EQ(run.status, c.status) << c.text << "\n" << run.err;
        // The conversion to std::string makes this a comparison of the text; two const char
        // pointers would compare addresses. Both choices are members of `run`, so the reference
        // copies nothing and stays valid to the end of the loop's body.
        const std::string& seen = std::string(c.where) == "out" ? run.out : run.err;
        EXPECT_NE(seen.find(c.text), std::string::npos) << c.text << "\n" << seen.substr(0, 2000);
    }
}

TEST(SimProgram, AMissingPluginIsStatusThreeBeforeAnythingIsWritten) {
    GameFolder work;
    const fs::path game = work.root() / "game";
    // The path lies in the fresh work folder, where no library was put. No scenario is given
    // either, so the status can only come from the plugin: 3 keeps this apart from the 2 of bad
    // usage.
    const SimRun run = RunSim(
        work.root(), {"--plugin", (work.root() / "QorVantory.so").string(), "--game-dir", game.string()});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("no plugin library at"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(game));
}

TEST(SimProgram, HelpNamesTheExitStatuses) {
    GameFolder work;
    const SimRun run = RunSim(work.root(), {"--help"});
    EXPECT_EQ(run.status, 0);
    // A sample from each part of the help and not its whole text, so wording elsewhere may change
    // freely. The spaces before the status numbers belong to the match: they tie "2" and "4" to
    // the lines of the exit status table. It must come on stdout with status 0, as help that was
    // asked for is no error.
    for (const char* text : {"Usage: qorvantory-sim [SCENARIO]", "--game-dir DIR", "--plugin PATH",
                             "--build VERSION", "1.10.163, 1.10.980", "--json", "Exit status:",
                             "  2  bad usage", "  4  the session was played clean, but an expectation",
                             "fault {fault, movie, on,", "expect: {\"result\": VALUE"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

TEST(SimProgram, AStepThatCannotBePlayedMakesTheSessionNotClean) {
    GameFolder work;
    const fs::path file = work.root() / "scenario.json";
    // The main menu gets settingsPreset only: the mod's movie finds no getVantory.
    WriteFile(file, R"({"steps": [{"do": "createMovie", "url": "Interface/MainMenu.swf"},
                                   {"do": "call", "movie": "main", "function": "getVantory"},
                                   {"do": "call", "movie": "main", "function": "settingsPreset", "args": [0]}]})");
    // The three steps are made so that the middle one fails: createMovie and settingsPreset work,
    // getVantory does not exist on this movie. The message box found below comes from the last
    // step and so proves that the session was not cut short.
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(
        run.out.find(
            "ERROR steps[1]: the plugin object of Interface/MainMenu.swf has no function \"getVantory\""),
        std::string::npos)
        << run.out;
    // The session goes on after the step.
    EXPECT_NE(run.out.find("message box | Settings reset to Default preset."), std::string::npos) << run.out;
    // The summary must agree with status 1. The number of spaces is part of the text looked for,
    // so a change in the layout of the summary shows up here and in the other tests that read this
    // line.
    EXPECT_NE(run.out.find("result:        NOT clean"), std::string::npos) << run.out;
}

// The game destroys its menus at quit, and the shader targets listed in
// them, without a close event: that is no leak of the plugin's. A target
// the plugin made and no menu lists is still counted.
TEST(SimProgram, QuittingWithTheHudOpenIsClean) {
    GameFolder work;
    const fs::path file = work.root() / "scenario.json";
    // Neither menu is closed before the quit, so the plugin gets no close event on which it could
    // delete its target. The tear-down by the game is the only thing that accounts for target #1.
    WriteFile(file, R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"},
                                   {"do": "openMenu", "menu": "PipboyMenu"}, {"do": "quit"}]})");
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("the game tears HUDMenu down, and with it shader target(s) #1"), std::string::npos)
        << run.out;
    // An absence check: the leak report must not appear at all. The line about the tear-down is
    // required just above, so this can't pass merely because no target was ever made.
    EXPECT_EQ(run.out.find("never deleted"), std::string::npos) << run.out;
    // This can't match a failed session by accident: there "NOT" stands between the spaces and
    // "clean".
    EXPECT_NE(run.out.find("result:        clean"), std::string::npos) << run.out;
}

// A menu closed before the quit is torn down already: a target of the
// plugin's still listed in it is the plugin's leak. A build of the plugin
// that keeps its target when the HUD closes ends NOT clean, the real one
// clean.
TEST(SimProgram, ATargetKeptInAClosedMenuIsThePluginsLeak) {
    // The same scenario is played with two builds of the plugin. The one that keeps its target is
    // the control: without it, a simulator that never noticed leaks would pass this test too.
    const struct {
        const char* plugin;
        int status;
        std::vector<std::string> lines;
        // A text that belongs to the opposite outcome and must not turn up. For the second plugin
        // it is the game's tear-down line, since a menu that is closed already must not be torn
        // down again at quit and so hide the leak.
        const char* absent;
    } kCases[] = {
        {QV_PLUGIN_PATH, 0, {"shader target #1 deleted", "result:        clean"}, "never deleted"},
        {QV_KEEPS_TARGET_PLUGIN_PATH,
         1,
         {"HUDMenu was closed before: shader target(s) #1 listed in it are still the plugin's",
          "shader targets: 1 of the plugin's never deleted", "result:        NOT clean"},
         "the game tears HUDMenu down"},
    };
    for (const auto& c : kCases) {
        GameFolder work;
        const fs::path file = work.root() / "scenario.json";
        WriteFile(file, R"({"steps": [{"do": "openMenu", "menu": "HUDMenu"},
                                       {"do": "closeMenu", "menu": "HUDMenu"}, {"do": "quit"}]})");
        const SimRun run = RunSim(work.root(), {file.string(), "--plugin", c.plugin, "--game-dir",
                                                (work.root() / "game").string()});
        EXPECT_EQ(run.status, c.status) << c.plugin << "\n" << run.err << run.out;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos) << c.plugin << ": " << line << "\n" << run.out;
        }
        EXPECT_EQ(run.out.find(c.absent), std::string::npos) << c.plugin << "\n" << run.out;
    }
}

// A target let go of must leave the colour-update source as its destructor
// would have taken it out: the player's next change of the HUD's colour
// would reach its dead display object. The plugin that leaves it listed
// meets the game's dead-parent fault in the same session.
TEST(SimProgram, ATargetLetGoOfLeavesTheColourUpdateSource) {
    // Both plugins must print "dropped, not deleted", so the target is let go of in both runs.
    // What sets them apart is whether the colour-update event still reaches it, 0 targets against
    // 1, and the error that follows from the second.
    const struct {
        const char* plugin;
        int status;
        std::vector<std::string> lines;
    } kCases[] = {
        {QV_PLUGIN_PATH,
         0,
         {"dropped, not deleted", "the colour-update event reaches 0 shader target(s)",
          "result:        clean"}},
        {QV_LEAVES_LISTED_PLUGIN_PATH,
         1,
         {"dropped, not deleted", "the colour-update event reaches 1 shader target(s)",
          "a colour-update event reached a shader target whose display object was destroyed with its movie",
          "result:        NOT clean"}},
    };
    for (const auto& c : kCases) {
        GameFolder work;
        // Played from the examples folder and not from text in this test, so the file's name and
        // the order of events in it are tied to the lines expected above.
        const SimRun run =
            RunSim(work.root(), {std::string(QV_EXAMPLES_DIR) + "/dropped_target_and_colour_update.json",
                                 "--plugin", c.plugin, "--game-dir", (work.root() / "game").string()});
        EXPECT_EQ(run.status, c.status) << c.plugin << "\n" << run.err << run.out;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos) << c.plugin << ": " << line << "\n" << run.out;
        }
    }
}

// Each example of a case the format can state plays clean with its
// expectations; a copy with one expectation changed answers 4, so none of
// them passes by accident.
TEST(SimProgram, AnExampleWithOneExpectationChangedAnswersFour) {
    // Each row names an example, a piece of its text and what to put there instead. `from` must
    // stand in the JSON exactly as written, with the file's own quotes. `to` has to leave valid
    // JSON that the reader accepts, or the copy would be refused with status 2 and prove nothing
    // about the expectation. One example may appear in several rows, each changing a single
    // expectation.
    const struct {
        const char* example;
        std::string from;
        std::string to;
    } kCases[] = {
        {"menu_manager_and_table", "WARNING: the game has no menu manager; HUDMenu event ignored.",
         "no warning"},
        {"menu_manager_and_table",
         "WARNING: HUDMenu is in the menu table but has no menu.\"], \"events\": []",
         "WARNING: HUDMenu is in the menu table but has no menu.\"], \"events\": [\"*\"]"},
        {"shaded_container_kinds", "holds Object Object {a: Int 1} from now on",
         "holds Object Object {} from now on"},
        {"shaded_container_kinds", "holds Array [Int 1, Int 2] from now on", "holds Array [] from now on"},
        {"log_file_held", "Done, shaderTarget instance deleted.", "Done."},
        {"game_targets_removed", "[], capacity 0", "[], capacity 20"},
        {"pipboy_load_fails", "the movie callback answered false", "the movie callback answered true"},
        {"managed_strings", "[SCALEFORM] a managed line", "[SCALEFORM] a plain line"},
        {"managed_strings", "\"result\": -1", "\"result\": 1"},
        {"get_element_fails", "\"sHiddenEffects\": \"1\"", "\"sHiddenEffects\": \"1, 2\""},
        {"documents_folder_unresolved", "F4SEPlugin_Query answered false", "F4SEPlugin_Query answered true"},
    };
    for (const auto& c : kCases) {
        GameFolder work;
        std::string text = ReadFile(fs::path(QV_EXAMPLES_DIR) / (std::string(c.example) + ".json"));
        const fs::path game = work.root() / "game";
        const fs::path original = work.root() / "original.json";
        WriteFile(original, text);
        // The unchanged copy has to pass first. Only then can the 4 of the second run be put down
        // to the one replacement and not to an example that was failing anyway.
        const SimRun played = RunSim(work.root(), {original.string(), "--game-dir", game.string()});
        EXPECT_EQ(played.status, 0) << c.example << "\n" << played.err << played.out;

        const std::size_t at = text.find(c.from);
        // Must be an assertion: std::string::replace throws when given npos. It stops the whole
        // test, later rows included, so a row left behind by an edited example is to be corrected
        // first.
        ASSERT_NE(at, std::string::npos) << c.example << ": " << c.from;
        // Replaces the first occurrence only. If `from` stands in the example more than once, the
        // later ones keep their right value, which is enough as one unmet expectation decides the
        // status.
        text.replace(at, c.from.size(), c.to);
        const fs::path changed = work.root() / "changed.json";
        WriteFile(changed, text);
        // The first run left the plugin's log and perhaps INI files here. Removing the folder
        // gives both runs the same start, so that no difference comes from the leftovers.
        fs::remove_all(game);
        const SimRun run = RunSim(work.root(), {changed.string(), "--game-dir", game.string()});
        EXPECT_EQ(run.status, 4) << c.example << ": " << c.from << "\n" << run.err << run.out;
        EXPECT_NE(run.out.find("EXPECTATION NOT MET"), std::string::npos) << c.example << "\n" << run.out;
    }
}

// Each expectation that is not met is reported with its step, what was
// expected and what was found; the session is played to its end and the
// status is 4, while the met ones (patterns, paths, INI keys) pass quietly.
TEST(SimProgram, ExpectationsNotMetAreReportedWithStatusFour) {
    GameFolder work;
    const fs::path file = work.root() / "scenario.json";
    // The raw string needs the delimiter json because the scenario itself contains a closing
    // parenthesis followed by a quote, after HUDMenu.swf, which would end a plain raw string. In
    // the expected lines * stands for text that changes from run to run, such as an address or an
    // object number, and alone for a whole line. Steps 0 and 2 are right; steps 1 and 3 are each
    // wrong in two parts.
    WriteFile(file, R"json({"ini": {"user": {"sHiddenEffects": ""}},
        "forms": [{"id": 1, "name": "Jet", "type": 48}],
        "steps": [
          {"do": "openMenu", "menu": "HUDMenu",
           "expect": {"log": ["RegisterScaleformCallback", "root.loaderInfo.url: *", "*",
                              "Creating the shaderTarget instance...", "Done, shaderTarget instance created: 0x*"],
                      "calls": ["root.addChild", "flash.display.Loader.load"],
                      "events": ["the game makes its movie \"hud\" (Interface/HUDMenu.swf)", "*", "*", "*",
                                 "root.qorVantory.shadedContainerParent is there: display object #*",
                                 "menu event sinks: [plugin, game1, game2, game3], capacity 10",
                                 "the game made shader target #1 for display object #*",
                                 "HUDMenu's shader targets: [#1], capacity 10"]}},
          {"do": "call", "movie": "hud", "function": "log", "args": ["hi"],
           "expect": {"result": false, "log": ["[SCALEFORM] ho"]}},
          {"do": "call", "movie": "hud", "function": "saveHiddenEffects", "args": [[{"form": "Jet"}]],
           "expect": {"ini": {"user": {"sHiddenEffects": "1", "bShowRemainingTime": null}}}},
          {"do": "call", "movie": "hud", "function": "getHiddenEffects",
           "expect": {"result": [{"object": {"class": "qor.vantory.HiddenEffect", "has": {"itemFormID": {"uint": 2}}}}],
                      "ini": {"user": "[Settings]\r\n"}}},
          {"do": "closeMenu", "menu": "HUDMenu"}]})json");
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
    // Nothing in the session itself went wrong, so an unmet expectation gives 4 and the summary
    // calls the session clean with the expectations apart.
    EXPECT_EQ(run.status, 4) << run.out;
    // The counts are of steps, not of parts: four of the five steps carry an expectation, and the
    // two that fail do so in two parts each, which gives four reports but "2 NOT met". Step 3
    // expects a form ID of 2 where the saved item is Jet with ID 1, and a whole INI file without
    // the key that step 2 has just written.
    for (const char* text :
         {"EXPECTATION NOT MET at steps[1], result\n      expected: Bool false\n      found:    Bool true",
          "EXPECTATION NOT MET at steps[1], log\n      expected: [\"[SCALEFORM] ho\"]\n"
          "      found:    [\"[SCALEFORM] hi\"]",
          "EXPECTATION NOT MET at steps[3], result\n      expected: Array [Object qor.vantory.HiddenEffect "
          "{itemFormID: UInt 2}]",
          "EXPECTATION NOT MET at steps[3], ini.user\n      expected: \"[Settings]\\r\\n\"",
          "expectations:  2 of 4 step(s) met, 2 NOT met", "result:        clean, expectations NOT met"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
    // Every report has the form "EXPECTATION NOT MET at steps[N]", so these short texts are enough
    // to show that the steps whose expectations were met are not reported.
    for (const char* met : {"at steps[0]", "at steps[2]"}) {
        EXPECT_EQ(run.out.find(met), std::string::npos) << met << "\n" << run.out;
    }
}

TEST(SimProgram, FaultsOutrankExpectations) {
    GameFolder work;
    const fs::path file = work.root() / "scenario.json";
    // A step that cannot be played (the player is gone) is status 1, even
    // with an expectation not met as well.
    WriteFile(file, R"({"steps": [{"do": "openMenu", "menu": "HUDMenu", "expect": {"log": []}},
                                   {"do": "fault", "fault": "noPlayer"},
                                   {"do": "addItem", "item": "0x1", "count": 1}],
                        "forms": [{"id": 1, "name": "Jet", "type": 48}]})");
    // Step 0 expects an empty log although opening the HUD makes the plugin write lines, which
    // alone would give 4. Step 2 then adds an item to a player the fault before it has taken away,
    // which gives 1. The form is named by its ID here, "0x1", and not by its name.
    const SimRun run = RunSim(work.root(), {file.string(), "--game-dir", (work.root() / "game").string()});
    EXPECT_EQ(run.status, 1) << run.out;
    // The status has room for one result only, so the transcript must show both: the step that
    // failed and the expectation that was not met.
    EXPECT_NE(run.out.find("ERROR steps[2]: the game has no player"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("EXPECTATION NOT MET at steps[0], log"), std::string::npos) << run.out;
}

TEST(SimProgram, JsonTranscriptCarriesThePluginsLogInOrder) {
    GameFolder work;
    const fs::path game = work.root() / "game";
    // Without a scenario argument the program plays a session of its own. The counts at the end of
    // this test depend on what that session does.
    const SimRun run = RunSim(work.root(), {"--json", "--game-dir", game.string()});
    // An assertion, because the output of a failed run may not be JSON at all; parsing it would
    // bury the real cause under a parse error.
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::vector<nlohmann::json> entries;
    for (const std::string& line : SplitLines(run.out)) {
        entries.push_back(
            nlohmann::json::parse(line));  // throws, failing the test, on a line that is not JSON
    }
    // front() and back() on an empty vector are undefined behaviour, so the size is asserted
    // first. Two entries at least also make sure that the session line and the summary are not one
    // and the same.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.front()["type"], "session");
    EXPECT_EQ(entries.back()["type"], "summary");
    EXPECT_EQ(entries.back()["clean"], true);
    EXPECT_EQ(entries.back()["heapBlocksLeft"], 0);

    std::vector<std::string> logged;
    std::size_t calls = 0;
    std::size_t messageBoxes = 0;
    std::size_t iniChanges = 0;
    for (const nlohmann::json& entry : entries) {
        if (entry["type"] == "log") {
            // The JSON value is converted to std::string implicitly, which throws and so fails the
            // test if a log entry's "line" is no string.
            logged.push_back(entry["line"]);
        }
        calls += entry["type"] == "call" ? 1 : 0;
        messageBoxes += entry["type"] == "messageBox" ? 1 : 0;
        iniChanges += entry["type"] == "ini" ? 1 : 0;
    }
    const fs::path log = game / "Documents" / "My Games" / "Fallout4" / "F4SE" / "QorVantory.log";
    // Comparing the two vectors covers text, number and order at once: a log line that is lost,
    // doubled or moved in the transcript makes them differ. The file is the one the plugin wrote
    // in the game folder, so the transcript is held against a source of its own.
    EXPECT_EQ(logged, SplitLines(ReadFile(log)));
    // Calls and INI changes are lower bounds, so the built-in session can grow without touching
    // this test. The message box is counted exactly: a second one would mean that the preset was
    // applied or announced twice.
    EXPECT_GE(calls, 8u);
    EXPECT_EQ(messageBoxes, 1u);
    EXPECT_GE(iniChanges, 2u);  // the preset, then the hidden item
    EXPECT_TRUE(fs::exists(game / "Data" / "MCM" / "Settings" / "QorVantory.ini"));
}

}  // namespace
}  // namespace vantory::test
