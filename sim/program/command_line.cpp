/*
 * Turns the program's arguments into an Options and writes the --help text. ParseCommandLine goes
 * through the arguments once, left to right; it gives nothing when the run is to go on, and an
 * exit status when it is to stop there. Asked-for text goes to standard output, while problems go
 * through Usage to standard error. UsageText joins three fixed texts with lists made from the
 * tables of builds, steps and faults, so a kind added to a table shows up in the help without a
 * change here.
 */
#include "sim/program/command_line.h"

#include <iostream>
#include <string>
#include <vector>

#include "sim/game/build_image.h"
#include "sim/program/exit_status.h"
#include "sim/program/fault_kinds.h"
#include "sim/program/scenario.h"
#include "sim/program/step_kinds.h"

namespace sim::play {
namespace {

// A raw string, so its indentation and line breaks are printed as they stand. The @BUILDS@ line is
// a marker that UsageText replaces with the build names: it must stay on a line of its own, from
// the first column. The text ends with an empty line because the list of steps is put straight
// after it.
const char* const kHead =
    R"(Usage: qorvantory-sim [SCENARIO] [--game-dir DIR] [--plugin PATH] [--build VERSION] [--json]
       qorvantory-sim --print-default | --help

Plays a game session against the QorVantory plugin in the simulated game, the
way a player's game runs it: the script extender loads the plugin (by either
of its loaders), the game makes its movies and opens and closes menus, the
player's effects and inventory change, and the mod's movies call the plugin's
functions. It prints each step, each call with its arguments and result (values with their kinds),
each line the plugin logs, each change of the INI files, and MCM's calls and
message boxes. It leaves the game folder behind with the log and the INI files.

  SCENARIO         a JSON scenario file (see examples/) of at most 64 MiB;
                   without one, the built-in default session (--print-default
                   shows it)
  --game-dir DIR   the game folder to play in (made when missing); default: a
                   new folder "qorvantory-sim-*" in the temporary directory
  --plugin PATH    the plugin library; default: the one built beside this program
  --build VERSION  the game build to play under, whatever the scenario's
                   "build" says (its loader follows, unless the scenario names
                   one that does not run on it: then status 2); one of
@BUILDS@
  --json           one JSON object per line instead of text
  --print-default  print the default session's scenario file and exit
  -h, --help       this text

Scenario files (the README's "Scenario files" section has every field):
  {"title": "...",
   "ini":   {"user": {KEY: VALUE, ...} or "file text", "defaults": ...},
   "forms": [{"id": "0x00023736", "name": "Stimpak", "type": 48},
             {"id": "0x000A0001", "name": "Restore Health", "effect": true}],
   "steps": [{"do": "openMenu", "menu": "HUDMenu"},
             {"do": "addEffect", "item": "Stimpak", "effect": "Restore Health", "duration": 10},
             {"do": "call", "movie": "hud", "function": "getVantory", "args": [48]}, ...]}
  "gameSinks": 3 or ["Journal", "Sound"]   the game's own sinks, by name
  "extender": {"scaleform": false} or {"papyrus": false}   an interface missing
  "build": "1.11.221"   the game build the executable is laid out as: its
          globals, type descriptors and routines at that build's offsets
          (default 1.10.163 under "0.6", 1.11.221 under "0.7")
  "loader": "0.6" (Query, then Load) or "0.7" (the version data read from
          the file and checked, then Load alone; the transcript shows the
          loader's line and its error box); default: the build's own, 0.6
          on 1.10.163 and 0.7 on the later builds
  "runtimeVersion": "1.11.221" or "0x010B0DD1"   the runtime the script
          extender reports (default the build's own): another makes an
          executable that is not the build it reports
  "otherTypeNames": true   the type descriptors at the build's offsets hold
          another program's names: the executable is not that build
  "addressLibrary": "missing"   the player's Address Library database for
          the runtime reported (default "installed": the IDs at the build's
          offsets); or a bad one: "truncated", "countPastEnd", "unsorted",
          "idMissing", "offsetOutsideImage" (g_ui's), "oneDiffers" (g_ui's
          offset 0x100 off the build's), "uiNotARecord" (g_ui's ID at another
          global, which leads to no record of the game's),
          "playerNotARecord" (g_player's ID there too), "playerWildPointer"
          (g_player's ID at a global that holds 0x10), "formMapWildPointer"
          (the form map's ID there),
          "routineAtData" (the dynamic cast's ID at g_ui's offset),
          "uiMisaligned" (g_ui's offset 4 off the build's)
  "playerMade": "byStep"   the game makes its player at a "makePlayer"
          step (default "beforeFirstCall": before the mod's first call);
          until then g_player holds null, as it does through Load
  "expectLoad": {"log": [...], "events": [...]}   what the load must do
  "heldLogs": ["QorVantory.log", "QorVantory.log0"]   log files another
          program holds open: the plugin writes the first other name of
          QorVantory.log, QorVantory.log0 ... QorVantory.log4 (the summary
          names it, or none)
  "documents": false   the documents folder cannot be resolved (not in the
          Windows build, which keeps the user's own)
  a key given twice in any object is refused

)";

// The line break right after the opening parenthesis is printed too: it sets this part off from
// the list of steps before it. Nothing here comes from a table, so a new form of argument has to
// be added by hand.
const char* const kValues = R"(
  args:   12 is an Int, 1.5 a Number, "text" a String, true a Bool, [...] an
          Array, null Null; {"uint": 7}, {"form": "Jet"} (its ID as a UInt),
          {"number": 2}, {"number": "NaN" | "Infinity" | "-Infinity"},
          {"undefined": true}, {"wideString": "text"}, {"managedString": "text"}
          (a String handed to the plugin Managed),
          {"object": {"class": C, "members": {...}}}, {"displayObject": {...}}
          (numbers of addEffect may be "NaN", "Infinity", "-Infinity" too)

)";

// The exit statuses are written out here by hand: a change to the constants in exit_status.h has
// to be made here too.
const char* const kTail = R"(
  expect: {"result": VALUE (as args; objects by "members" exactly or "has"),
           "log": [LINE, ...], "calls": [CALL or PATH, ...],
           "events": [EVENT, ...], "ini": {"user": TEXT | {KEY: VALUE} | null}}
          log, calls and events exactly, "*" standing for any characters;
          an expectation must expect something (no empty "expect" or "ini"),
          and an INI key must be a setting's or one the scenario wrote
  limits: values nest at most 100 levels deep (the top object is level 1);
          every number fits a double; an integer past 64 bits is an error
          where an integer is wanted

Exit status:
  0  the session was played and the game holds nothing against the plugin
  1  the plugin leaked or released a value twice, left blocks on the game
     heap or another fault, or a step could not be played
  2  bad usage, or a bad scenario file, or a folder, FIFO, device or file
     over 64 MiB given as one (nothing is written then)
  3  the plugin library cannot be found or loaded
  4  the session was played clean, but an expectation of a step was not met
)";

// `text` wrapped at 78 columns, each line after `indent`.
std::string Wrapped(const std::string& text, const std::string& indent) {
    // `line` starts as the indent alone, and its length tells whether it holds a word yet: as long
    // as it is no longer than the indent, no space goes before the next word and no break is made.
    std::string out;
    std::string line = indent;
    std::size_t start = 0;
    while (start < text.size()) {
        // Words end at single spaces. Two spaces in a row give an empty word, which still adds its
        // space inside a line.
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        // The 1 counts the space before the word. With a line of 70 characters, a word of 7 makes
        // 78 and stays, and a word of 8 makes 79 and moves to the next line. A word too long for
        // any line gets one to itself and is not cut, since a line without words is not broken.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
        // Skips the space. After the last word `end` is the text's size, so `start` goes one past
        // it and the loop ends.
        start = end + 1;
    }
    // The loop only puts out lines that are full, so the last one is added here. An empty text
    // gives the indent and a line break.
    return out + line + "\n";
}

// The fields of a step kind as they follow its name: two fields "a" and "b" give " {a, b}". A kind
// without fields gives an empty text, so no empty braces are shown.
std::string Fields(const std::vector<const char*>& fields) {
    std::string list;
    for (const char* field : fields) {
        list += std::string(list.empty() ? "" : ", ") + field;
    }
    return list.empty() ? "" : " {" + list + "}";
}

// Lists the faults of one scope in the table's order: the name with its field in braces when it
// has one, then the wrapped help below it. UsageText calls it once for each scope because each
// list has its own heading. Faults that stay once set are marked from the table's `liftable`.
std::string FaultLines(FaultScope scope) {
    std::string text;
    for (const FaultKind& kind : FaultKinds()) {
        if (kind.scope != scope) {
            continue;
        }
        text += "    " + std::string(kind.name) +
                (kind.field != nullptr ? " {" + std::string(kind.field) + "}" : "") + "\n" +
                Wrapped(std::string(kind.help) + (kind.liftable ? "" : " (cannot be lifted)"), "        ");
    }
    return text;
}

std::string UsageText() {
    std::string text = kHead;
    // The 9 characters replaced are the 8 of the marker and its line break. Wrapped ends its text
    // with a line break of its own, so keeping the marker's would leave an empty line. The indent
    // of 19 is the column where the options' descriptions start: 2 spaces, the 15 characters of
    // "--build VERSION" and 2 more spaces.
    const std::size_t builds = text.find("@BUILDS@\n");
    text.replace(builds, 9, Wrapped(BuildNames(), std::string(19, ' ')));
    text += "  steps (each {\"do\": KIND, ...}; any step may have \"note\" and \"expect\"):\n";
    for (const StepKind& kind : StepKinds()) {
        text += "    " + std::string(kind.name) + Fields(kind.fields) + "\n" + Wrapped(kind.help, "        ");
    }
    text += kValues;
    // The list of movie faults must follow these lines directly, as the heading ends in a colon.
    // The line on lifting comes after both lists because it holds for both scopes.
    text +=
        "  faults of a movie (a \"fault\" step gives \"movie\"; or list them in the\n"
        "  \"faults\" of the step that makes it), each from its step on:\n";
    text += FaultLines(FaultScope::kMovie);
    text += "  faults of the game:\n";
    text += FaultLines(FaultScope::kGame);
    text += "  {\"on\": false} lifts a fault again\n";
    text += kTail;
    return text;
}

// Gives the status back so that a caller can print the problem and leave in one statement, as
// `return Usage(...)`.
int Usage(const std::string& problem) {
    std::cerr << "qorvantory-sim: " << problem << "\n(see qorvantory-sim --help)\n";
    return kExitUsage;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
    // Starts at 1 because argv[0] is the program's name. Options are filled as they are met, so
    // when a later argument is wrong `options` already holds the earlier ones; the caller has to
    // look at the status first.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The option's value: the next argument.
        const auto value = [&]() -> std::optional<std::string> {
            // Moves the loop's own `i` on, so that the value is not read again as an argument of
            // its own. With no argument left it gives nothing and `i` stays.
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        // Acts at once, and what follows is not looked at: "--help --other" prints the help, but
        // "--other --help" ends with the unknown option.
        if (arg == "-h" || arg == "--help") {
            std::cout << UsageText();
            return kExitClean;
        }
        if (arg == "--print-default") {
            std::cout << DefaultSession();
            return kExitClean;
        }
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--build") {
            const std::optional<std::string> given = value();
            // "--build --json": the option's value left out, not a build named.
            if (!given || given->rfind("--", 0) == 0) {
                return Usage("--build needs a game build: one of " + BuildNames());
            }
            // Checked here so that a build name set in `options` is one the sim knows. Given
            // twice, the last --build counts.
            if (FindBuildNamed(*given) == nullptr) {
                return Usage("--build '" + *given + "' is no game build of the sim's: give one of " +
                             BuildNames());
            }
            options.build = *given;
        } else if (arg == "--game-dir" || arg == "--plugin") {
            // A path is taken as it is given, even when it begins with a dash; only a missing or
            // empty one is refused. Whether it exists is not looked at here.
            const std::optional<std::string> given = value();
            if (!given || given->empty()) {
                return Usage(arg + " needs a path");
            }
            (arg == "--game-dir" ? options.gameDir : options.plugin) = *given;
        } else if (!arg.empty() && arg[0] == '-') {
            // A single "-" ends up here too. An empty argument does not begin with a dash, so it
            // goes on to the scenario below.
            return Usage("unknown option '" + arg + "'");
        } else if (options.scenario) {
            // Unlike the options, which may be repeated, a second scenario is refused and not put
            // in place of the first.
            return Usage("one scenario at a time ('" + *options.scenario + "' and '" + arg + "')");
        } else {
            options.scenario = arg;
        }
    }
    return std::nullopt;
}

}  // namespace sim::play
