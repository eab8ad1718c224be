#include "sim/program/session.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/internal.h"
#include "sim/program/exit_status.h"
#include "sim/program/expectations.h"
#include "sim/program/injected_faults.h"
#include "sim/program/paths.h"
#include "sim/script_extender.h"
#include "sim/sim.h"

namespace sim::play {
namespace {

namespace fs = std::filesystem;

// An effect of the player as the session keeps it; a null entry has no desc.
struct HeldEffect {
    EffectSpec desc;
    bool null = false;
};

// The game keeps an effect's numbers as floats: a double beyond them becomes
// an infinity, as the hardware rounds it, rather than an undefined conversion.
float AsFloat(double value) {
    if (value > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

std::string Seconds(double seconds) {
    return NumberText(seconds) + " s";
}

class Session {
public:
    Session(const Scenario& scenario, Transcript& out, PluginOutput& output, fs::path gameFolder)
        : scenario_(scenario),
          out_(out),
          output_(output),
          gameFolder_(std::move(gameFolder)),
          f4se_(world_, ExtenderOptions{scenario.offerScaleform, scenario.offerPapyrus,
                                        scenario.newerLoader ? Loader::kVersionData : Loader::kQueryThenLoad,
                                        scenario.runtimeVersion, std::nullopt}),
          injected_(world_, f4se_, UserIni()) {}

    int Play(const std::string& pluginPath, const std::string& scenarioName) {
        out_.Emit({{"type", "session"},
                   {"title", scenario_.title.empty() ? "qorvantory-sim" : scenario_.title},
                   {"scenario", scenarioName},
                   {"plugin", pluginPath},
                   {"gameFolder", gameFolder_.string()}});
        for (const FormSpec& form : scenario_.forms) {
            if (form.effect) {
                forms_[form.id] = &world_.forms().AddEffectSetting(form.id, form.name, form.flags)->form;
            } else {
                forms_[form.id] = world_.forms().Add(form.id, form.type, form.name);
            }
        }
        if (scenario_.gameSinks != 0) {
            f4se_.AddGameSinks(scenario_.gameSinkNames);
        }
        userIni_ = ReadText(UserIni());
        defaultIni_ = ReadText(DefaultIni());

        const bool running = Load(pluginPath);
        if (!f4se_.libraryLoaded() && !f4se_.turnedDown() && !f4se_.loadCalled()) {
            return kExitNoPlugin;
        }
        if (running) {
            char version[16];
            std::snprintf(version, sizeof version, "0x%08X", f4se_.info().version);
            out_.Event("plugin \"" + f4se_.pluginName() + "\" version " + version + ", " +
                       std::to_string(f4se_.scaleformRegistrations().size()) + " movie callback(s), " +
                       std::to_string(f4se_.papyrusCalls()) + " Papyrus callback(s) called");
        }
        ReportSinks();
        out_.observer = nullptr;
        if (scenario_.expectLoad) {
            Step load;
            load.where = "expectLoad";
            load.expect = scenario_.expectLoad;
            CheckExpectation(load);
        }

        bool quit = false;
        for (const Step& step : scenario_.steps) {
            record_ = StepRecord{};
            out_.observer = [this](const Json& entry) { record_.entries.push_back(entry); };
            try {
                Play(step);
            } catch (const std::exception& error) {
                output_.Take();
                out_.Error(step.where + ": " + error.what());
                ++stepErrors_;
            }
            out_.observer = nullptr;
            if (step.expect) {
                CheckExpectation(step);
            }
            quit = quit || step.kind == Step::kQuit;
        }
        if (!quit) {
            Step last;
            last.kind = Step::kQuit;
            last.where = "the end";
            last.note = "the scenario is over: the game quits";
            Play(last);
        }
        return Summary();
    }

private:
    // The script extender loads the plugin, by the scenario's loader; the
    // loader's own lines and its error box are shown.
    bool Load(const std::string& pluginPath) {
        record_ = StepRecord{};
        out_.observer = [this](const Json& entry) { record_.entries.push_back(entry); };
        const std::string file = fs::path(pluginPath).filename().string();
        char runtime[16];
        std::snprintf(runtime, sizeof runtime, "0x%08X", RuntimeVersionOf(f4se_.options()));
        const bool newer = f4se_.options().loader == Loader::kVersionData;
        Begin("the script extender " + std::string(newer ? "0.7.x" : "0.6.x") + " loads " + file +
                  " on runtime " + runtime +
                  (newer ? ": the version data read from the file, then F4SEPlugin_Load"
                         : ": F4SEPlugin_Query, then F4SEPlugin_Load"),
              "");
        const bool running = f4se_.LoadPlugin(pluginPath);
        Finish();
        for (const std::string& line : f4se_.extenderLog()) {
            out_.Event("the script extender logs: " + line);
        }
        if (!f4se_.libraryLoaded() && !f4se_.turnedDown() && !f4se_.loadCalled()) {
            out_.Error(f4se_.error());
            out_.observer = nullptr;
            return false;
        }
        if (f4se_.queryCalled()) {
            out_.Event("F4SEPlugin_Query answered " + std::string(f4se_.queryResult() ? "true" : "false") +
                       (f4se_.queryResult() ? "; F4SEPlugin_Load answered " +
                                                  std::string(f4se_.loadResult() ? "true" : "false")
                                            : ": the plugin will not run"));
        } else if (f4se_.loadCalled()) {
            out_.Event(std::string("F4SEPlugin_Load answered ") + (f4se_.loadResult() ? "true" : "false") +
                       (f4se_.loadResult() ? "" : ": the plugin is unloaded"));
        } else {
            out_.Event("the plugin is never loaded: none of its code runs");
        }
        if (newer) {
            out_.Event(f4se_.errorBox()
                           ? "the script extender's error box comes up: it offers to quit the game"
                           : "no error box");
        }
        return running;
    }

    void CheckExpectation(const Step& step) {
        ++expectations_;
        record_.userIni = FileText(UserIni());
        record_.defaultIni = FileText(DefaultIni());
        const std::vector<Mismatch> mismatches = Check(*step.expect, record_);
        for (const Mismatch& mismatch : mismatches) {
            out_.Emit({{"type", "expectation"},
                       {"step", step.where},
                       {"what", mismatch.what},
                       {"expected", mismatch.expected},
                       {"found", mismatch.found}});
        }
        expectationsFailed_ += mismatches.empty() ? 0 : 1;
    }

    // A regular file's text; none when there is no such file.
    static std::optional<std::string> FileText(const fs::path& path) {
        std::error_code error;
        if (!fs::is_regular_file(path, error)) {
            return std::nullopt;
        }
        return ReadText(path);
    }

    fs::path UserIni() const { return gameFolder_ / "Data" / "MCM" / "Settings" / "QorVantory.ini"; }
    fs::path DefaultIni() const {
        return gameFolder_ / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini";
    }

    void Begin(const std::string& text, const std::string& note) {
        Json entry{{"type", "step"}, {"index", ++index_}, {"text", text}};
        if (!note.empty()) {
            entry["note"] = note;
        }
        out_.Emit(entry);
    }

    // Every native of the movie first shows what happened before it, so the
    // plugin's calls into the movie and its log lines come out in order.
    void Watch(Movie& movie) {
        Movie::Impl& impl = movie.impl();
        for (auto& [path, native] : impl.natives) {
            native = [this, inner = native](NativeCall& call) {
                Sync();
                return inner ? inner(call) : false;
            };
        }
        for (auto& [method, native] : impl.methods) {
            native = [this, inner = native](NativeCall& call) {
                Sync();
                return inner ? inner(call) : false;
            };
        }
    }

    // The plugin's calls into the movies so far, then its log lines so far.
    void Sync() {
        EmitInvokes();
        for (const std::string& line : output_.Take()) {
            out_.Log(line);
        }
    }

    // What the step left behind: the plugin's log lines, the calls it made
    // into the movies, message boxes, INI changes, shader targets and faults.
    void Finish() {
        Sync();
        const std::vector<std::string> boxes = world_.mcm().messageBoxes();
        for (; boxesSeen_ < boxes.size(); ++boxesSeen_) {
            out_.Emit({{"type", "messageBox"}, {"text", boxes[boxesSeen_]}});
        }
        ReportIni("Data/MCM/Settings/QorVantory.ini", UserIni(), userIni_);
        ReportIni("Data/MCM/Config/QorVantory/settings.ini", DefaultIni(), defaultIni_);
        ReportShaderTargets();
        ReportFaults();
    }

    void EmitInvokes() {
        for (auto& [name, movie] : movies_) {
            const std::vector<CallRecord>& calls = movie->calls();
            std::size_t& seen = callsSeen_[name];
            for (; seen < calls.size(); ++seen) {
                const CallRecord& call = calls[seen];
                std::string text = call.path + "(";
                Json args = Json::array();
                for (std::size_t i = 0; i < call.args.size(); ++i) {
                    text += (i != 0 ? ", " : "") + ValueLine(call.args[i]);
                    args.push_back(ValueJson(call.args[i]));
                }
                text += ")";
                out_.Emit({{"type", "invoke"},
                           {"movie", name},
                           {"path", call.path},
                           {"args", args},
                           {"text", text}});
            }
        }
    }

    void ReportIni(const std::string& name, const fs::path& path, std::string& before) {
        // A fault that stands a folder in the file's place, or a file in its
        // folder's, hides the file: its text is still the one from before.
        std::error_code error;
        if ((fs::exists(path, error) && !fs::is_regular_file(path, error)) ||
            (fs::exists(path.parent_path(), error) && !fs::is_directory(path.parent_path(), error))) {
            return;
        }
        bool exists = false;
        const std::string after = ReadText(path, &exists);
        if (after == before) {
            return;
        }
        Json diff = Json::array();
        for (const std::string& line : LineDiff(before, after)) {
            diff.push_back(line);
        }
        out_.Emit({{"type", "ini"}, {"file", name}, {"created", before.empty() && exists}, {"diff", diff}});
        before = after;
    }

    void ReportShaderTargets() {
        const auto& targets = world_.shaderTargets();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (i >= targetsMade_) {
                out_.Event("the game made shader target #" + std::to_string(i + 1) +
                           (targets[i].displayObjectEntity != 0
                                ? " for display object #" + std::to_string(targets[i].displayObjectEntity)
                                : " " + TargetName(i) + " of its own"));
            }
            if (targets[i].deleted && targetsDeleted_.count(i) == 0) {
                targetsDeleted_.insert(i);
                out_.Event("shader target #" + std::to_string(i + 1) + " deleted");
            }
        }
        targetsMade_ = targets.size();
    }

    void ReportFaults() {
        const std::vector<Fault> faults = world_.faults().All();
        for (; faultsSeen_ < faults.size(); ++faultsSeen_) {
            out_.Emit({{"type", "fault"},
                       {"kind", FaultKindName(faults[faultsSeen_].kind)},
                       {"message", faults[faultsSeen_].message}});
        }
    }

    void ReportSinks() {
        const std::vector<void*> sinks = f4se_.menus().SinkList();
        const vantory::GameArray& list = f4se_.sinks();
        std::string text;
        for (void* sink : sinks) {
            text += text.empty() ? "" : ", ";
            text += f4se_.IsGameSink(sink) ? f4se_.GameSinkName(sink) : "plugin";
        }
        text = "menu event sinks: [" + text + "], capacity " + std::to_string(list.capacity);
        if (text != sinksText_) {
            out_.Event(text);
            sinksText_ = text;
        }
    }

    void ReportMenu(const std::string& name) {
        GameMenu* menu = f4se_.FindMenu(name);
        if (menu == nullptr) {
            return;
        }
        const vantory::GameArray& targets = menu->record->shaderTargets;
        std::string listed;
        for (void* entry : Menus::Entries(targets)) {
            listed += (listed.empty() ? "" : ", ") + TargetName(entry);
        }
        const std::string text = "[" + listed + "], capacity " + std::to_string(targets.capacity);
        std::string& last = menuTargets_[name];
        if (last.empty()) {
            last = "[], capacity 0";
        }
        if (text != last) {
            out_.Event(name + "'s shader targets: " + text);
            last = text;
        }
    }

    void ReportMovie(Movie& movie) {
        const std::vector<bool>& results = f4se_.lastCallbackResults();
        if (results.empty()) {
            out_.Event("no movie callback is registered: the plugin sees nothing of this movie");
            return;
        }
        for (bool result : results) {
            out_.Event(std::string("the movie callback answered ") + (result ? "true" : "false"));
        }
        const std::vector<std::string> functions = f4se_.standins().Functions(movie);
        std::string list;
        for (const std::string& name : functions) {
            list += (list.empty() ? "" : ", ") + name;
        }
        out_.Event("the plugin object holds: " + (list.empty() ? std::string("nothing") : list));
        for (const StandinLoad* load : f4se_.standins().LoadsIn(movie)) {
            if (!load->known) {
                out_.Event("\"" + load->url + "\" is none of the mod's movies: nothing loaded");
            } else if (load->sharedDomain) {
                out_.Event("the mod's movie " + load->url +
                           " is loaded; its classes are in the game movie's domain");
            } else {
                out_.Event("the mod's movie " + load->url +
                           " is loaded without a context; its classes are in a domain of its own");
            }
        }
        if (movie.Get(kShadedContainerPath).IsEntity()) {
            out_.Event(std::string(kShadedContainerPath) + " is there: display object #" +
                       std::to_string(movie.Snap(movie.Get(kShadedContainerPath)).entityId));
        }
    }

    // A game target by its name, one of the plugin's by its number ("#2").
    std::string TargetName(std::size_t index) const {
        const ShaderTargetRecord& record = world_.shaderTargets()[index];
        return record.name.empty() ? "#" + std::to_string(index + 1) : record.name;
    }
    std::string TargetName(const void* entry) const {
        const auto& targets = world_.shaderTargets();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (&targets[i].target == entry) {
                return TargetName(i);
            }
        }
        return entry == nullptr ? "null" : "a target the game never made";
    }

    // A movie just made: the step's faults, then the game announces it.
    void Announce(Movie& movie, const Step& step) {
        for (const FaultSpec& fault : step.faults) {
            out_.Event("fault: " + injected_.Apply(fault, &movie));
        }
        f4se_.AnnounceMovie(movie);
    }

    Player& ThePlayer() {
        if (world_.player() == nullptr || injected_.playerGone()) {
            throw std::runtime_error("the game has no player");
        }
        return *world_.player();
    }

    Movie& MovieNamed(const std::string& name) {
        const auto found = movies_.find(name);
        if (found == movies_.end()) {
            throw std::runtime_error("no movie named \"" + name + "\"");
        }
        return *found->second;
    }

    void Play(const Step& step) {
        switch (step.kind) {
            case Step::kCreateMovie: {
                Begin("the game makes the movie \"" + step.movie + "\" (" + step.url + ")", step.note);
                Movie& movie = f4se_.MakeMovie(step.url);
                movies_[step.movie] = &movie;
                menuNames_.insert(ScriptExtender::MenuNameOf(step.url));
                Watch(movie);
                Announce(movie, step);
                Finish();
                ReportMovie(movie);
                ReportSinks();
                break;
            }
            case Step::kOpenMenu: {
                Begin(step.menu + " opens", step.note);
                menuNames_.insert(step.menu);
                if (f4se_.FindMenu(step.menu) == nullptr) {
                    Movie& movie = f4se_.MakeMovie("Interface/" + step.menu + ".swf");
                    movies_[step.movie] = &movie;
                    Watch(movie);
                    out_.Event("the game makes its movie \"" + step.movie + "\" (" + movie.url() + ")");
                    Announce(movie, step);
                    Finish();
                    ReportMovie(movie);
                    ReportSinks();
                }
                SendMenuEvent(step, true);
                Finish();
                ReportMenu(step.menu);
                break;
            }
            case Step::kCloseMenu:
                Begin(step.menu + " closes", step.note);
                SendMenuEvent(step, false);
                Finish();
                ReportMenu(step.menu);
                break;
            case Step::kAddEffect: {
                const std::string& fault = step.effectFault;
                if (fault == "null") {
                    Begin("the player's effect list gets a null entry", step.note);
                    Player& player = ThePlayer();
                    effects_.push_back(HeldEffect{EffectSpec{}, true});
                    player.AddNullEffect();
                    Finish();
                    break;
                }
                const std::string item = fault == "noItem" ? "an effect without an item" : Name(step.item);
                const std::string effect = fault == "noEntry"     ? "no EffectEntry"
                                           : fault == "noSetting" ? "an EffectEntry without an EffectSetting"
                                                                  : Name(step.effect);
                Begin("the player takes " + item + ": " + effect + ", magnitude " +
                          NumberText(step.magnitude) + ", " +
                          (!(step.duration <= 0) ? "for " + Seconds(step.duration)
                                                 : std::string("without end")) +
                          (step.elapsed > 0 ? " (" + Seconds(step.elapsed) + " gone)" : std::string()),
                      step.note);
                Player& player = ThePlayer();
                EffectSpec desc;
                desc.item = fault == "noItem" ? nullptr : forms_.at(step.item);
                desc.sourceItem = step.source ? forms_.at(*step.source) : nullptr;
                desc.setting = fault.empty() || fault == "noItem"
                                   ? reinterpret_cast<vantory::EffectSetting*>(forms_.at(step.effect))
                                   : nullptr;
                desc.withEntry = fault != "noEntry";
                desc.duration = AsFloat(step.duration);
                desc.elapsed = AsFloat(step.elapsed);
                desc.magnitude = AsFloat(step.magnitude);
                desc.flags = step.flags;
                effects_.push_back(HeldEffect{desc, false});
                player.AddEffect(desc);
                Finish();
                break;
            }
            case Step::kRemoveEffects: {
                Begin("the effects of " + Name(step.item) + " end", step.note);
                ThePlayer();
                const auto from =
                    std::remove_if(effects_.begin(), effects_.end(), [&](const HeldEffect& held) {
                        return held.desc.item != nullptr && held.desc.item->formID == step.item;
                    });
                out_.Event(std::to_string(effects_.end() - from) + " effect(s) removed");
                effects_.erase(from, effects_.end());
                ResetEffects();
                Finish();
                break;
            }
            case Step::kAdvance: {
                Begin(Seconds(step.seconds) + " pass", step.note);
                if (world_.player() == nullptr) {
                    out_.Event("the game has no player: no effect ages");
                    Finish();
                    break;
                }
                std::vector<HeldEffect> left;
                for (HeldEffect held : effects_) {
                    EffectSpec& desc = held.desc;
                    desc.elapsed += AsFloat(step.seconds);
                    if (!held.null && desc.duration > 0 && desc.elapsed >= desc.duration) {
                        out_.Event((desc.item != nullptr ? Name(desc.item->formID)
                                                         : std::string("an item-less effect")) +
                                   "'s " +
                                   (desc.setting != nullptr ? Name(desc.setting->form.formID)
                                                            : std::string("effect")) +
                                   " wore off");
                    } else {
                        left.push_back(held);
                    }
                }
                effects_ = std::move(left);
                ResetEffects();
                Finish();
                break;
            }
            case Step::kAddItem: {
                std::uint32_t total = 0;
                std::string stacks;
                for (std::uint32_t count : step.stacks) {
                    total += count;
                    stacks += (stacks.empty() ? "" : ", ") + std::to_string(count);
                }
                Begin("the player picks up " + std::to_string(total) + " x " + Name(step.item) + " (stacks " +
                          stacks + ")",
                      step.note);
                if (injected_.inventoryGone()) {
                    throw std::runtime_error("the player has no inventory");
                }
                ThePlayer().AddItem(forms_.at(step.item), step.stacks);
                Finish();
                break;
            }
            case Step::kCall: {
                Movie& movie = MovieNamed(step.movie);
                std::vector<Value> args;
                Json argsJson = Json::array();
                std::string argsText;
                for (const ArgSpec& desc : step.args) {
                    args.push_back(ToValue(movie, desc));
                    const Snapshot shown = movie.Snap(args.back());
                    argsJson.push_back(ValueJson(shown));
                    argsText += (argsText.empty() ? "" : ", ") + ValueLine(shown);
                }
                Begin(
                    "the mod's movie in \"" + step.movie + "\" calls " + step.function + "(" + argsText + ")",
                    step.note);
                const Snapshot result = f4se_.standins().Call(movie, step.function, args);
                record_.result = result;
                Sync();
                out_.Emit({{"type", "call"},
                           {"movie", step.movie},
                           {"function", step.function},
                           {"args", argsJson},
                           {"result", ValueJson(result)}},
                          "    returns " + ValueText(result, "    "));
                Finish();
                break;
            }
            case Step::kEditIni: {
                const bool user = step.file == "user";
                Begin("the player sets " + step.key + " = " + step.value + " in MCM (" +
                          (user ? "the UserIni" : "the DefaultIni") + ")",
                      step.note);
                if (!UpdateIniKey((user ? UserIni() : DefaultIni()).string(), "Settings", step.key,
                                  step.value)) {
                    throw std::runtime_error("cannot write the INI file");
                }
                Finish();
                break;
            }
            case Step::kFault: {
                const FaultSpec& fault = step.faults.front();
                Begin("fault " + fault.name + (fault.on ? "" : " lifted"), step.note);
                Movie* movie = fault.movie.empty() ? nullptr : &MovieNamed(fault.movie);
                out_.Event(injected_.Apply(fault, movie));
                Finish();
                break;
            }
            case Step::kAddGameSinks: {
                std::string names;
                for (const std::string& name : step.names) {
                    names += (names.empty() ? "" : ", ") + name;
                }
                Begin("the game lists sinks of its own: " + names, step.note);
                f4se_.AddGameSinks(step.names);
                Finish();
                ReportSinks();
                break;
            }
            case Step::kAddShaderTargets: {
                std::string names;
                for (const std::string& name : step.names) {
                    names += (names.empty() ? "" : ", ") + name;
                }
                Begin("the game lists shader targets of its own in " + step.menu + ": " + names, step.note);
                f4se_.AddGameShaderTargets(step.menu, step.names, step.capacity);
                Finish();
                ReportMenu(step.menu);
                break;
            }
            case Step::kQuit:
                Begin("the game quits: the plugin is unloaded", step.note);
                TearDownMenus();
                f4se_.UnloadPlugin();
                Finish();
                ReportSinks();
                break;
        }
    }

    // At quit the game destroys its menus, and with each the shader targets
    // listed in it, without a close event: those are not the plugin's to
    // delete any more.
    void TearDownMenus() {
        const auto& targets = world_.shaderTargets();
        for (const std::string& name : menuNames_) {
            GameMenu* menu = name.empty() ? nullptr : f4se_.FindMenu(name);
            if (menu == nullptr || menu->record == nullptr) {
                continue;
            }
            const vantory::GameArray& listed = menu->record->shaderTargets;
            std::string numbers;
            for (std::uint32_t i = 0; listed.items != nullptr && i < listed.count; ++i) {
                for (std::size_t r = 0; r < targets.size(); ++r) {
                    if (static_cast<const void*>(&targets[r].target) == listed.items[i] &&
                        !targets[r].deleted && targets[r].displayObjectEntity != 0) {
                        tornDownByGame_.insert(r);
                        numbers += (numbers.empty() ? "#" : ", #") + std::to_string(r + 1);
                    }
                }
            }
            if (!numbers.empty()) {
                out_.Event("the game tears " + name + " down, and with it shader target(s) " + numbers);
            }
        }
    }

    void ResetEffects() {
        Player& player = ThePlayer();
        player.ClearEffects();
        for (const HeldEffect& held : effects_) {
            if (held.null) {
                player.AddNullEffect();
            } else {
                player.AddEffect(held.desc);
            }
        }
    }

    // The event for the menu, its name interned or forwarded over hops.
    void SendMenuEvent(const Step& step, bool opening) {
        if (step.forwarded == 0) {
            opening ? f4se_.OpenMenu(step.menu) : f4se_.CloseMenu(step.menu);
            return;
        }
        out_.Event("the event's menu name forwards over " + std::to_string(step.forwarded) + " string entr" +
                   (step.forwarded == 1 ? "y" : "ies") + " to \"" + step.menu + "\"");
        f4se_.menus().Send(f4se_.menus().ForwardingName(step.menu, step.forwarded), opening);
    }

    std::string Name(std::uint32_t formID) const {
        for (const FormSpec& form : scenario_.forms) {
            if (form.id == formID) {
                return form.name;
            }
        }
        return "form " + std::to_string(formID);
    }

    int Summary() {
        // Whatever the plugin still holds counts as leaked from here on.
        world_.Check();
        ReportFaults();
        f4se_.ReleaseGameStorage();
        const GameHeap& heap = world_.heap();
        const std::size_t faults = world_.faults().Count();
        std::size_t liveTargets = 0;
        std::size_t deletedTwice = 0;
        const auto& targets = world_.shaderTargets();
        for (std::size_t r = 0; r < targets.size(); ++r) {
            if (tornDownByGame_.count(r) != 0) {
                deletedTwice += targets[r].deleted ? 1 : 0;
            } else {
                liveTargets += targets[r].deleted || targets[r].displayObjectEntity == 0 ? 0 : 1;
            }
        }
        Json lines = Json::array();
        lines.push_back("game folder:   " + gameFolder_.string());
        lines.push_back("plugin log:    " + LogPath(gameFolder_).string());
        lines.push_back("values:        " + std::string(faults == 0
                                                            ? "none leaked or released twice, no fault"
                                                            : std::to_string(faults) + " fault(s), above"));
        lines.push_back("game heap:     " + std::to_string(heap.allocations()) + " allocation(s), " +
                        std::to_string(heap.frees()) + " free(s), " + std::to_string(heap.liveBlocks()) +
                        " block(s) left" + (heap.liveBlocks() == 0 ? " (balanced)" : " (NOT balanced)"));
        if (liveTargets != 0) {
            lines.push_back("shader targets: " + std::to_string(liveTargets) +
                            " of the plugin's never deleted");
        }
        if (deletedTwice != 0) {
            lines.push_back("shader targets: " + std::to_string(deletedTwice) +
                            " deleted by the plugin after the game tore it down with its menu");
        }
        if (stepErrors_ != 0) {
            lines.push_back("steps:         " + std::to_string(stepErrors_) + " could not be played");
        }
        if (expectations_ != 0) {
            lines.push_back(
                "expectations:  " + std::to_string(expectations_ - expectationsFailed_) + " of " +
                std::to_string(expectations_) + " step(s) met" +
                (expectationsFailed_ != 0 ? ", " + std::to_string(expectationsFailed_) + " NOT met" : ""));
        }
        const bool clean = faults == 0 && heap.liveBlocks() == 0 && stepErrors_ == 0 && liveTargets == 0 &&
                           deletedTwice == 0;
        lines.push_back(std::string("result:        ") + (clean ? "clean" : "NOT clean") +
                        (expectationsFailed_ != 0 ? ", expectations NOT met" : ""));
        out_.Emit({{"type", "summary"},
                   {"gameFolder", gameFolder_.string()},
                   {"log", LogPath(gameFolder_).string()},
                   {"faults", faults},
                   {"heapBlocksLeft", heap.liveBlocks()},
                   {"stepErrors", stepErrors_},
                   {"expectations", expectations_},
                   {"expectationsNotMet", expectationsFailed_},
                   {"clean", clean},
                   {"lines", lines}});
        if (!clean) {
            return kExitFaults;
        }
        return expectationsFailed_ != 0 ? kExitExpectations : kExitClean;
    }

    const Scenario& scenario_;
    Transcript& out_;
    PluginOutput& output_;
    fs::path gameFolder_;
    World world_;
    ScriptExtender f4se_;
    std::map<std::uint32_t, vantory::Form*> forms_;
    std::map<std::string, Movie*> movies_;
    std::map<std::string, std::size_t> callsSeen_;
    InjectedFaults injected_;
    std::vector<HeldEffect> effects_;
    StepRecord record_;
    std::size_t expectations_ = 0;
    std::size_t expectationsFailed_ = 0;
    std::string userIni_;
    std::string defaultIni_;
    std::string sinksText_;
    std::map<std::string, std::string> menuTargets_;
    std::size_t boxesSeen_ = 0;
    std::size_t faultsSeen_ = 0;
    std::size_t targetsMade_ = 0;
    std::set<std::size_t> targetsDeleted_;
    std::set<std::string> menuNames_;
    std::set<std::size_t> tornDownByGame_;  // indexes into the world's shader targets
    std::size_t stepErrors_ = 0;
    int index_ = 0;
};

}  // namespace

int PlaySession(const Scenario& scenario, Transcript& out, PluginOutput& output, const fs::path& gameFolder,
                const std::string& pluginPath, const std::string& scenarioName) {
    Session session(scenario, out, output, gameFolder);
    return session.Play(pluginPath, scenarioName);
}

}  // namespace sim::play
