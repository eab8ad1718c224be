// A session for qorvantory-sim to play, read from a JSON scenario file and
// checked whole before anything is written. Every error names the file, the
// field's path, what was expected and what was found.
#pragma once

#include "sim/game/address_database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/program/scenario_error.h"

namespace sim::play {

struct StepKind;
struct FaultKind;
struct ArgMember;

// An ActionScript value as a scenario writes it: an argument, or the result
// a step expects.
struct ArgSpec {
    enum Kind {
        kUndefined,
        kNull,
        kBool,
        kInt,
        kUInt,
        kNumber,
        kString,
        kWideString,
        kArray,
        kObject,
        kDisplayObject,
    };
    Kind kind = kUndefined;
    bool boolean = false;
    std::int64_t integer = 0;  // Int and UInt
    double number = 0.0;
    std::string text;               // String and WideString
    bool managed = false;           // a String handed to the plugin Managed
    std::vector<ArgSpec> elements;  // Array
    std::string className;          // Object and DisplayObject; empty: the default class, or any
    std::vector<ArgMember> members;
    bool partial = false;  // an expected object: other members may be there too
};
struct ArgMember {
    std::string name;
    ArgSpec value;
};

// Something that fails from its step on, until a later step lifts it.
struct FaultSpec {
    const FaultKind* kind = nullptr;     // its entry in the table of faults
    std::string movie;                   // the movie it happens in, for the faults of a movie
    bool on = true;                      // false: lifted
    std::string param;                   // the member, class, path, method, file or menu it concerns
    ArgSpec value;                       // urlNotString, shadedContainerHolds: what the path holds
    std::optional<std::uint32_t> after;  // heapRefuses: allocations that still succeed
    std::uint32_t index = 0;             // getElementFails: the element that cannot be had
};

// What a step expects; only the parts given are checked.
struct Expectation {
    std::optional<ArgSpec> result;                   // a call's result
    std::optional<std::vector<std::string>> log;     // exactly the lines logged
    std::optional<std::vector<std::string>> calls;   // exactly the calls into movies
    std::optional<std::vector<std::string>> events;  // exactly the transcript's events
    struct Ini {
        bool given = false;
        bool byKeys = false;
        std::optional<std::string> text;  // byKeys false: the whole text; none: no file
        // byKeys: the values of these keys of the "Settings" section (none: no such key).
        std::vector<std::pair<std::string, std::optional<std::string>>> keys;
    };
    Ini user;
    Ini defaults;
};

struct FormSpec {
    std::uint32_t id = 0;
    std::string name;
    bool effect = false;      // an effect setting (its type is the game's)
    std::uint8_t type = 0;    // items: the form type (48 for consumables)
    std::uint32_t flags = 0;  // effect settings: their flags
};

// One step; which of the fields mean something depends on its kind (the
// table of step kinds says).
struct Step {
    const StepKind* kind = nullptr;
    std::string where;  // "steps[3]", for messages
    std::string note;   // shown in the transcript
    std::string movie;
    std::string url;
    std::string menu;
    std::string function;
    std::vector<ArgSpec> args;
    std::uint32_t item = 0;
    std::uint32_t effect = 0;
    std::optional<std::uint32_t> source;
    double duration = 0.0;
    double elapsed = 0.0;
    double magnitude = 0.0;
    std::uint32_t flags = 0;
    double seconds = 0.0;
    std::vector<std::uint32_t> stacks;
    std::string file;  // "user" or "defaults"
    std::string key;
    std::string value;
    // addEffect: "noItem", "noEntry", "noSetting" or "null" (a null entry)
    std::string effectFault;
    int forwarded = 0;               // open/closeMenu: forwarding hops of the event's name
    std::string duringEvent;         // createMovie: made inside the dispatch of this menu's open event
    std::vector<FaultSpec> faults;   // createMovie/openMenu: made to the movie before the game announces it
    std::vector<std::string> names;  // addGameSinks, addShaderTargets
    std::uint32_t capacity = 10;     // addShaderTargets: storage when the array has none
    std::optional<Expectation> expect;
};

struct Scenario {
    std::string file;  // where it came from, for messages
    std::string title;
    std::optional<std::string> userIni;     // Data/MCM/Settings/QorVantory.ini
    std::optional<std::string> defaultIni;  // Data/MCM/Config/QorVantory/settings.ini
    bool offerScaleform = true;
    bool offerPapyrus = true;
    // "loader": "0.7" (the version data, then Load) or "0.6"; none: the
    // script extender of the build.
    std::optional<bool> newerLoader;
    // "build": the game build the executable is laid out as ("1.11.221");
    // none: that of the loader (1.10.163 under 0.6, 1.11.221 under 0.7).
    std::optional<std::string> build;
    std::optional<std::uint32_t> runtimeVersion;  // none: the build's own
    bool otherTypeNames = false;  // the type descriptors at the build's offsets hold other names
    // "playerMade": "byStep": the game makes its player at a "makePlayer"
    // step, not before the mod's first call.
    bool playerMadeByStep = false;
    // "addressLibrary": the player's database for the runtime reported.
    AddressDatabase addressLibrary = AddressDatabase::kInstalled;
    std::optional<Expectation> expectLoad;  // what the script extender's load of the plugin does
    bool documents = true;                  // "documents": false, the folder cannot be resolved
    std::vector<std::string> heldLogs;      // log file names another program holds
    std::uint32_t gameSinks = 3;
    std::vector<std::string> gameSinkNames;  // one per game sink
    std::vector<FormSpec> forms;
    std::vector<Step> steps;
};

// The game build a scenario plays, and whether the newer script extender
// (0.7.x) loads the plugin: each follows the other when only one is given.
std::string BuildOf(const Scenario& scenario);
bool NewerLoaderOf(const Scenario& scenario);
// Plays the scenario under `build` instead (the command line's --build).
// Throws ScenarioError when the scenario names a loader that does not run
// on that build.
void PlayUnderBuild(Scenario& scenario, const std::string& build);

// The most a scenario file may hold: far above any real one, and a bound on
// what a mistaken path (a device, a log) can make the program read.
constexpr std::uint64_t kMaxScenarioBytes = 64ull << 20;

// Reads and checks a scenario; throws ScenarioError with "FILE: PATH: ...".
Scenario ParseScenario(const std::string& text, const std::string& file);

// The built-in default session, as scenario text.
const char* DefaultSession();

// The movie name a URL gets when a step does not give one ("hud" for
// "Interface/HUDMenu.swf", "pipboy", "main"); empty for other URLs.
std::string DefaultMovieName(const std::string& url);

}  // namespace sim::play
