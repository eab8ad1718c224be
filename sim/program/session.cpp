/*
 * Plays a whole scenario against a simulated game: sets up forms and sinks, loads the plugin, runs
 * the steps in order and turns what is left into a verdict and an exit status. Play drives this,
 * with Load first and Summary last, and the step actions call back into the public helpers. The
 * record ties them together: an observer on the transcript copies entries into it, and
 * CheckExpectation compares it with what a step expects. The end has a fixed order, since quitting
 * and releasing storage change the state that Summary reads.
 */
#include "sim/program/session.h"

#include <cstdio>
#include <stdexcept>

#include "sim/program/exit_status.h"
#include "sim/program/paths.h"
#include "sim/program/regular_file.h"
#include "sim/program/step_kinds.h"
#include "sim/program/verdict.h"
#include "sim/scaleform/registry.h"

namespace sim::play {

namespace fs = std::filesystem;

namespace {

// Runs inside the constructor's initialiser list, so it depends on the scenario alone and not on a
// half-built Session.
ExtenderOptions ExtenderOptionsOf(const Scenario& scenario) {
    ExtenderOptions options;
    options.offerScaleform = scenario.offerScaleform;
    options.offerPapyrus = scenario.offerPapyrus;
    options.loader = NewerLoaderOf(scenario) ? Loader::kVersionData : Loader::kQueryThenLoad;
    options.build = BuildOf(scenario);
    options.layout.otherTypeNames = scenario.otherTypeNames;
    options.addressLibrary = scenario.addressLibrary;
    options.runtimeVersion = scenario.runtimeVersion;
    return options;
}

}  // namespace

// Members are built in the order the class declares them. The world must come before the extender,
// the faults and the report, which are given it. The gameFolder parameter is read by injected and
// report before it is moved into gameFolder_; heldLogs_ is built after the move and so reads the
// member. The scenario, transcript and output are held by reference and must outlive the session.
Session::Session(const Scenario& scenario, Transcript& out, PluginOutput& output, fs::path gameFolder)
    : scenario(scenario),
      out(out),
      f4se(world, ExtenderOptionsOf(scenario)),
      injected(world, f4se, gameFolder / "Data" / "MCM" / "Settings" / "QorVantory.ini"),
      report(out, output, world, f4se, injected, gameFolder),
      output_(output),
      gameFolder_(std::move(gameFolder)),
      heldLogs_(LogPath(gameFolder_).parent_path(), scenario.heldLogs) {}

int Session::Play(const std::string& pluginPath, const std::string& scenarioName) {
    out.Emit({{"type", "session"},
              {"title", scenario.title.empty() ? "qorvantory-sim" : scenario.title},
              {"scenario", scenarioName},
              {"plugin", pluginPath},
              {"gameFolder", gameFolder_.string()}});
    // Both maps are filled before the plugin loads, since steps later look forms up by id and
    // messages show their names.
    for (const FormSpec& form : scenario.forms) {
        // For an effect the form embedded in the setting is stored, so the map holds one pointer
        // type; PlayAddEffect casts it back to the setting.
        if (form.effect) {
            forms[form.id] = &world.forms().AddEffectSetting(form.id, form.name, form.flags)->form;
        } else {
            forms[form.id] = world.forms().Add(form.id, form.type, form.name);
        }
        names_.emplace(form.id, form.name);
    }
    world.SetPlayerMadeLater(scenario.playerMadeByStep);
    if (scenario.gameSinks != 0) {
        world.ui().AddGameSinks(scenario.gameSinkNames);
        gameSinksMade = scenario.gameSinkNames.size();
    }
    report.Start();
    if (!scenario.documents) {
        out.Event("the documents folder cannot be resolved: the plugin has no folder for its log");
    }
    for (const std::string& name : scenario.heldLogs) {
        out.Event("another program holds the log file " + name + " open for writing");
    }

    const bool running = Load(pluginPath);
    // The same test as in Load: nothing was loaded, turned down or called, so there is no session
    // to judge. No step runs and no summary is emitted.
    if (!f4se.libraryLoaded() && !f4se.turnedDown() && !f4se.loadCalled()) {
        return kExitNoPlugin;
    }
    if (running) {
        // The text is 10 characters and the ending zero, so 16 bytes hold any 32-bit value.
        char version[16];
        std::snprintf(version, sizeof version, "0x%08X", f4se.info().version);
        out.Event("plugin \"" + f4se.pluginName() + "\" version " + version + ", " +
                  std::to_string(f4se.scaleformRegistrations().size()) + " movie callback(s), " +
                  std::to_string(f4se.papyrusCalls()) + " Papyrus callback(s) called");
    }
    report.Sinks();
    // Load leaves its observer set when it gets this far, so the lines above also reach the record
    // that expectLoad is checked against. It is cleared before the check, which keeps mismatch
    // entries out of that record.
    out.observer = nullptr;
    if (scenario.expectLoad) {
        // CheckExpectation reads only where and expect, so this step has no kind and is never
        // played.
        Step load;
        load.where = "expectLoad";
        load.expect = scenario.expectLoad;
        CheckExpectation(load);
    }

    bool quit = false;
    for (const Step& step : scenario.steps) {
        // Each step starts with an empty record, so its expectation cannot be met by something an
        // earlier step did.
        record = StepRecord{};
        out.observer = [this](const Json& entry) { record.entries.push_back(entry); };
        try {
            step.kind->play(*this, step);
        } catch (const std::exception& error) {
            // An action that throws is counted and the scenario goes on. Its expectation is still
            // checked below, against the record as the throw left it.
            output_.Take();
            out.Error(step.where + ": " + error.what());
            ++stepErrors_;
        }
        out.observer = nullptr;
        if (step.expect) {
            CheckExpectation(step);
        }
        // A step whose kind is marked last counts as the quit even when it threw, so the quit is
        // not played again below. The loop itself does not stop there.
        quit = quit || step.kind->last;
    }
    // A scenario without a closing step still gets one, because Summary relies on the menus being
    // torn down, the sinks counted and the plugin unloaded. This one has no observer and no
    // expectation, and it runs outside the try, so an exception from it would leave Play.
    if (!quit) {
        Step last;
        last.kind = &QuitStep();
        last.where = "the end";
        last.note = "the scenario is over: the game quits";
        last.kind->play(*this, last);
    }
    return Summary();
}

// The script extender loads the plugin, by the scenario's loader; the
// loader's own lines and its error box are shown.
bool Session::Load(const std::string& pluginPath) {
    record = StepRecord{};
    out.observer = [this](const Json& entry) { record.entries.push_back(entry); };
    const std::string file = fs::path(pluginPath).filename().string();
    char runtime[16];
    std::snprintf(runtime, sizeof runtime, "0x%08X", RuntimeVersionOf(f4se.options()));
    const bool newer = f4se.options().loader == Loader::kVersionData;
    const std::string build = f4se.options().build;
    // The runtime version reported can differ from the one that belongs to the build's layout; the
    // step's note then says so.
    const bool ownRuntime = RuntimeVersionOf(f4se.options()) == BuildOf(f4se.options()).runtimeVersion;
    std::string executable;
    if (!ownRuntime) {
        executable = "the executable is laid out as game build " + build + " but reports another";
    }
    if (scenario.otherTypeNames) {
        executable +=
            std::string(executable.empty() ? "" : "; ") + "its type descriptors hold another program's names";
    }
    Begin("the script extender " + std::string(newer ? "0.7.x" : "0.6.x") + " loads " + file +
              " on game build " + build + ", runtime " + runtime +
              (newer ? ": the version data read from the file, then F4SEPlugin_Load"
                     : ": F4SEPlugin_Query, then F4SEPlugin_Load"),
          executable);
    const bool running = f4se.LoadPlugin(pluginPath);
    Finish();
    for (const std::string& line : f4se.extenderLog()) {
        out.Event("the script extender logs: " + line);
    }
    // This path clears the observer itself because Play returns at once. The other paths leave it
    // set for the lines Play adds.
    if (!f4se.libraryLoaded() && !f4se.turnedDown() && !f4se.loadCalled()) {
        out.Error(f4se.error());
        out.observer = nullptr;
        return false;
    }
    // Three outcomes are told apart: Query was called, and Load's answer is shown only if Query
    // said true; Load was called without Query; or neither was called, though the library was
    // loaded or turned down.
    if (f4se.queryCalled()) {
        out.Event("F4SEPlugin_Query answered " + std::string(f4se.queryResult() ? "true" : "false") +
                  (f4se.queryResult()
                       ? "; F4SEPlugin_Load answered " + std::string(f4se.loadResult() ? "true" : "false")
                       : ": the plugin will not run"));
    } else if (f4se.loadCalled()) {
        out.Event(std::string("F4SEPlugin_Load answered ") + (f4se.loadResult() ? "true" : "false") +
                  (f4se.loadResult() ? "" : ": the plugin is unloaded"));
    } else {
        out.Event("the plugin is never loaded: none of its code runs");
    }
    if (newer) {
        out.Event(f4se.errorBox() ? "the script extender's error box comes up: it offers to quit the game"
                                  : "no error box");
    }
    return running;
}

// step.expect must be set, as it is dereferenced here. The two INI files are read now, so they
// show their state after the step. A step fails once however many mismatches it has: three of them
// give three entries but add 1 to expectationsFailed_.
void Session::CheckExpectation(const Step& step) {
    ++expectations_;
    // Anything but a file in an INI file's place is no file to an expectation.
    const auto text = [](const fs::path& path) -> std::optional<std::string> {
        FileRead read = ReadRegularFile(path);
        return read.state == FileRead::kRead ? std::optional<std::string>(std::move(read.text))
                                             : std::nullopt;
    };
    record.userIni = text(IniPath("user"));
    record.defaultIni = text(IniPath("defaults"));
    const std::vector<Mismatch> mismatches = Check(*step.expect, record);
    for (const Mismatch& mismatch : mismatches) {
        out.Emit({{"type", "expectation"},
                  {"step", step.where},
                  {"what", mismatch.what},
                  {"expected", mismatch.expected},
                  {"found", mismatch.found}});
    }
    expectationsFailed_ += mismatches.empty() ? 0 : 1;
}

// Any name other than user gives the defaults file; no name is rejected.
fs::path Session::IniPath(const std::string& file) const {
    return file == "user" ? gameFolder_ / "Data" / "MCM" / "Settings" / "QorVantory.ini"
                          : gameFolder_ / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini";
}

// index_ is raised before it is used, so the load is step 1 and the next step to begin is 2. An
// empty note leaves the key out of the entry.
void Session::Begin(const std::string& text, const std::string& note) {
    Json entry{{"type", "step"}, {"index", ++index_}, {"text", text}};
    if (!note.empty()) {
        entry["note"] = note;
    }
    out.Emit(entry);
}

// Only natives in the movie's tables at this moment are wrapped, so the call belongs before the
// movie is announced. The wrappers hold this, and the session must outlive calls into the movie.
// Adding the same movie twice would wrap its natives twice.
void Session::AddMovie(const std::string& name, Movie& movie) {
    report.movies[name] = &movie;
    // Every native of the movie first shows what happened before it, so the
    // plugin's calls into the movie and its log lines come out in order.
    Movie::Impl& impl = movie.impl();
    for (auto& [path, native] : impl.natives) {
        // The copied native may be empty; the wrapper then answers false instead of calling it.
        native = [this, inner = native](NativeCall& call) {
            report.Sync();
            return inner ? inner(call) : false;
        };
    }
    for (auto& [method, native] : impl.methods) {
        native = [this, inner = native](NativeCall& call) {
            report.Sync();
            return inner ? inner(call) : false;
        };
    }
}

// The exception ends only the step being played: Play catches it and reports it with the step's
// place.
Movie& Session::MovieNamed(const std::string& name) {
    const auto found = report.movies.find(name);
    if (found == report.movies.end()) {
        throw std::runtime_error("no movie named \"" + name + "\"");
    }
    return *found->second;
}

// The faults go in before the announcement, so the plugin meets the movie already altered.
void Session::Announce(Movie& movie, const Step& step) {
    for (const FaultSpec& fault : step.faults) {
        out.Event("fault: " + injected.Apply(fault, &movie));
    }
    f4se.AnnounceMovie(movie);
}

// PlayAddEffect and PlayRemoveEffects call this before they touch effects, so a missing player
// leaves the session's list unchanged.
Player& Session::ThePlayer() {
    if (world.player() == nullptr || injected.playerGone()) {
        throw std::runtime_error("the game has no player");
    }
    return *world.player();
}

// effects is the list kept across steps. The player's own is cleared and rebuilt from it in the
// same order, null entries included, which is how removals and ageing reach the player.
void Session::ResetEffects() {
    Player& player = ThePlayer();
    player.ClearEffects();
    for (const HeldEffect& held : effects) {
        if (held.null) {
            player.AddNullEffect();
        } else {
            player.AddEffect(held.desc);
        }
    }
}

// With forwarded at 0 the event carries the menu's plain name. Otherwise it carries a name that
// leads to it over that many entries, and the transcript says so first.
void Session::SendMenuEvent(const Step& step, bool opening) {
    if (step.forwarded == 0) {
        opening ? world.ui().OpenMenu(step.menu) : world.ui().CloseMenu(step.menu);
        return;
    }
    out.Event("the event's menu name forwards over " + std::to_string(step.forwarded) + " string entr" +
              (step.forwarded == 1 ? "y" : "ies") + " to \"" + step.menu + "\"");
    const vantory::BSFixedString name = world.ui().menus().ForwardingName(step.menu, step.forwarded);
    if (opening) {
        world.ui().menus().Send(name, true);
    } else {
        world.ui().CloseMenu(step.menu, name);
    }
}

// At quit the game destroys the menus that are open, and with each the
// shader targets listed in it, without a close event: those are not the
// plugin's to delete any more. A menu closed before has been torn down
// already: what it still lists of the plugin's, the plugin left behind.
void Session::TearDownMenus() {
    const auto& targets = world.shaderTargets();
    for (const std::string& name : menuNames) {
        GameMenu* menu = name.empty() ? nullptr : world.ui().FindMenu(name);
        if (menu == nullptr || menu->record == nullptr) {
            continue;
        }
        const bool open = openMenus.count(name) != 0;
        const vantory::GameArray& listed = menu->record->shaderTargets;
        std::string numbers;
        for (std::uint32_t i = 0; listed.items != nullptr && i < listed.count; ++i) {
            for (std::size_t r = 0; r < targets.size(); ++r) {
                // A listed address counts only if it matches a target that is not deleted or
                // orphaned and has a display object entity. The set keeps the index while the text
                // counts from 1, so indexes 0 and 2 read as #1, #3. Only targets of open menus
                // enter the set, which Summary passes on to Judge.
                if (static_cast<const void*>(&targets[r].target) == listed.items[i] && !targets[r].deleted &&
                    targets[r].displayObjectEntity != 0 && !targets[r].orphaned) {
                    if (open) {
                        tornDownByGame.insert(r);
                    }
                    numbers += (numbers.empty() ? "#" : ", #") + std::to_string(r + 1);
                }
            }
        }
        if (numbers.empty()) {
            continue;
        }
        out.Event(open ? "the game tears " + name + " down, and with it shader target(s) " + numbers
                       : name + " was closed before: shader target(s) " + numbers +
                             " listed in it are still the plugin's");
    }
}

// An id without a name is shown in decimal: 20 becomes "form 20".
std::string Session::Name(std::uint32_t formID) const {
    const auto found = names_.find(formID);
    return found != names_.end() ? found->second : "form " + std::to_string(formID);
}

int Session::Summary() {
    // Whatever the plugin still holds counts as leaked from here on.
    world.Check();
    report.Faults();
    VerdictInput in;
    in.faults = world.faults().Count();
    const auto& targets = world.shaderTargets();
    for (std::size_t r = 0; r < targets.size(); ++r) {
        // Targets without a display object entity stay out of the verdict, by the same condition
        // TearDownMenus uses.
        if (targets[r].displayObjectEntity != 0) {
            in.targets.push_back(
                TargetFate{targets[r].deleted, tornDownByGame.count(r) != 0, targets[r].orphaned});
        }
    }
    in.pluginSinksAtQuit = pluginSinksAtQuit;
    // Collecting addresses in a set makes a sink that is listed more than once count once, so the
    // number can be held against gameSinksMade.
    std::set<const void*> gameSinks;
    for (void* sink : world.ui().menus().SinkList()) {
        if (world.ui().IsGameSink(sink)) {
            gameSinks.insert(sink);
        }
    }
    in.gameSinksListed = gameSinks.size();
    in.gameSinksMade = gameSinksMade;
    // The sinks are read before this call and the heap after it, so storage released here is not
    // among the blocks left.
    world.ui().ReleaseGameStorage();
    const GameHeap& heap = world.heap();
    in.heapAllocations = heap.allocations();
    in.heapFrees = heap.frees();
    in.heapBlocksLeft = heap.liveBlocks();
    in.stepErrors = stepErrors_;
    in.expectations = expectations_;
    in.expectationsNotMet = expectationsFailed_;
    const Verdict verdict = Judge(in);

    Json lines = Json::array();
    lines.push_back("game folder:   " + gameFolder_.string());
    const std::string log = LogLine();
    lines.push_back("plugin log:    " + log);
    for (const std::string& line : verdict.lines) {
        lines.push_back(line);
    }
    out.Emit({{"type", "summary"},
              {"gameFolder", gameFolder_.string()},
              {"log", log},
              {"faults", in.faults},
              {"heapBlocksLeft", in.heapBlocksLeft},
              {"stepErrors", in.stepErrors},
              {"expectations", in.expectations},
              {"expectationsNotMet", in.expectationsNotMet},
              {"clean", verdict.clean},
              {"lines", lines}});
    return verdict.status;
}

std::string Session::LogLine() const {
    if (!scenario.documents) {
        return "none (the documents folder cannot be resolved)";
    }
    if (scenario.heldLogs.empty()) {
        return LogPath(gameFolder_).string();
    }
    const std::string free = heldLogs_.FirstFree();
    const fs::path written = LogPath(gameFolder_).parent_path() / free;
    std::error_code error;
    if (free.empty()) {
        return "none (another program holds every name the plugin tries)";
    }
    // The error_code form does not throw: a failed look-up counts as a file that was not written.
    if (!fs::is_regular_file(written, error)) {
        return "none (" + free + ", the first name free, was not written)";
    }
    return written.string();
}

int PlaySession(const Scenario& scenario, Transcript& out, PluginOutput& output, const fs::path& gameFolder,
                const std::string& pluginPath, const std::string& scenarioName) {
    // The session lives for this call only, and its world, extender and report end with it.
    Session session(scenario, out, output, gameFolder);
    return session.Play(pluginPath, scenarioName);
}

}  // namespace sim::play
