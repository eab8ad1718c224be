#include "sim/program/command_line.h"

#include <iostream>

#include "sim/program/exit_status.h"
#include "sim/program/scenario.h"

namespace sim::play {
namespace {

const char* const kUsage = R"(Usage: qorvantory-sim [SCENARIO] [--game-dir DIR] [--plugin PATH] [--json]
       qorvantory-sim --print-default | --help

Plays a game session against the QorVantory plugin in the simulated game, the
way a player's game runs it: the script extender loads the plugin (by either
of its loaders), the game makes its movies and opens and closes menus, the
player's effects and inventory change, and the mod's movies call the plugin's
functions. It prints
each step, each call with its arguments and result (values with their kinds),
each line the plugin logs, each change of the INI files, and MCM's calls and
message boxes. It leaves the game folder behind with the log and the INI files.

  SCENARIO         a JSON scenario file (see examples/); without one, the
                   built-in default session (--print-default shows it)
  --game-dir DIR   the game folder to play in (made when missing); default: a
                   new folder "qorvantory-sim-*" in the temporary directory
  --plugin PATH    the plugin library; default: the one built beside this program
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
  "loader": "0.6" (Query, then Load; default) or "0.7" (the version data
          read from the file and checked, then Load alone; the transcript
          shows the loader's line and its error box)
  "runtimeVersion": "1.11.221" or "0x010B0DD1"   the game build reported
          (default 1.10.163 under "0.6", 1.11.221 under "0.7")
  "expectLoad": {"log": [...], "events": [...]}   what the load must do
  steps:  createMovie {url, movie, faults}  openMenu {menu, faults, forwarded}
          closeMenu {menu, forwarded}
          addEffect {item, effect, duration, elapsed, magnitude, source, flags,
                     fault: "noItem" | "noEntry" | "noSetting" | "null"}
          removeEffects {item}  advance {seconds}  addItem {item, count | stacks}
          call {movie, function, args}  editIni {file, key, value}
          fault {fault, movie, on, member | class | path | method | value | after}
          addGameSinks {names}  addShaderTargets {menu, names, capacity}
          quit (the game tears its menus down with their shader targets)
          any step: note, expect
  args:   12 is an Int, 1.5 a Number, "text" a String, true a Bool, [...] an
          Array, null Null; {"uint": 7}, {"form": "Jet"} (its ID as a UInt),
          {"number": 2}, {"number": "NaN" | "Infinity" | "-Infinity"},
          {"undefined": true}, {"wideString": "text"},
          {"object": {"class": C, "members": {...}}}, {"displayObject": {...}}
          (numbers of addEffect may be "NaN", "Infinity", "-Infinity" too)
  faults: of a movie (give "movie", or list them in the "faults" of the step
          that makes it): setMemberRefused {member}, createObjectFails {class},
          readFails {path}, writeFails {path}, methodFails {method},
          urlUnreadable, urlNotString {value}, domainUnreadable,
          helperLoaderUnsettable, loadFails, noShadedContainer
          of the game: noPlayer, noEffectList, noInventory, heapRefuses {after},
          noMcm, userIniUnreadable, userIniUnwritable
          each from its step on; {"on": false} lifts it (not noPlayer, noInventory)
  expect: {"result": VALUE (as args; objects by "members" exactly or "has"),
           "log": [LINE, ...], "calls": [CALL or PATH, ...],
           "events": [EVENT, ...], "ini": {"user": TEXT | {KEY: VALUE} | null}}
          log, calls and events exactly, "*" standing for any characters
  limits: values nest at most 100 levels deep (the top object is level 1);
          every number fits a double; an integer past 64 bits is an error
          where an integer is wanted

Exit status:
  0  the session was played and the game holds nothing against the plugin
  1  the plugin leaked or released a value twice, left blocks on the game
     heap or another fault, or a step could not be played
  2  bad usage, or a bad scenario file or a folder given as one (nothing is
     written then)
  3  the plugin library cannot be found or loaded
  4  the session was played clean, but an expectation of a step was not met
)";

int Usage(const std::string& problem) {
    std::cerr << "qorvantory-sim: " << problem << "\n(see qorvantory-sim --help)\n";
    return kExitUsage;
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The option's value: the next argument.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return kExitClean;
        }
        if (arg == "--print-default") {
            std::cout << DefaultSession();
            return kExitClean;
        }
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--game-dir" || arg == "--plugin") {
            const std::optional<std::string> given = value();
            if (!given || given->empty()) {
                return Usage(arg + " needs a path");
            }
            (arg == "--game-dir" ? options.gameDir : options.plugin) = *given;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option '" + arg + "'");
        } else if (options.scenario) {
            return Usage("one scenario at a time ('" + *options.scenario + "' and '" + arg + "')");
        } else {
            options.scenario = arg;
        }
    }
    return std::nullopt;
}

}  // namespace sim::play
