/*
 * Carries out scenario steps, one function for each kind of step played here, on the Session
 * handed in. The usual path is Begin, an action on the simulated game or the plugin, Finish, and
 * then a report on the menus or sinks that may have changed. The functions share the session's
 * effects, menu names, open menus and sink counts, so one step builds on what earlier ones left. A
 * step that cannot be done throws, and Session::Play turns that into a reported error.
 */
#include "sim/program/step_actions.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "sim/mod/mcm.h"
#include "sim/program/arg_values.h"
#include "sim/program/fault_kinds.h"
#include "sim/program/regular_file.h"

namespace sim::play::steps {

namespace {

// The game keeps an effect's numbers as floats: a double beyond them becomes
// an infinity, as the hardware rounds it, rather than an undefined conversion.
float AsFloat(double value) {
    // The largest float is about 3.4e38, so 1e39 gives infinity. NaN fails both comparisons and is
    // converted as NaN.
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

}  // namespace

void PlayCreateMovie(Session& s, const Step& step) {
    s.Begin("the game makes the movie \"" + step.movie + "\" (" + step.url + ")", step.note);
    Movie& movie = s.world.ui().MakeMovie(step.url);
    // The natives must be wrapped before the announcement, or the plugin's first calls into the
    // movie would come out of order.
    s.AddMovie(step.movie, movie);
    // Kept for the quit, which goes through these names to find menus to tear down.
    s.menuNames.insert(GameUi::MenuNameOf(step.url));
    if (step.duringEvent.empty()) {
        s.Announce(movie, step);
    } else {
        // A sink of the game's makes it while the game walks its sink list.
        s.out.Event("the game sends " + step.duringEvent +
                    "'s open event and makes the movie from inside its dispatch");
        s.world.ui().menus().Send(step.duringEvent, true, [&] { s.Announce(movie, step); });
    }
    s.Finish();
    s.report.MovieMade(movie);
    s.report.Sinks();
}

void PlayOpenMenu(Session& s, const Step& step) {
    s.Begin(step.menu + " opens", step.note);
    s.menuNames.insert(step.menu);
    s.openMenus.insert(step.menu);
    // A movie is made only for a menu that has none, so a later opening goes straight to the
    // event. The step's faults are applied only on this path. The announcement comes before the
    // open event, so the plugin knows the movie by then.
    if (const GameMenu* menu = s.world.ui().FindMenu(step.menu); menu == nullptr || menu->movie == nullptr) {
        Movie& movie = s.world.ui().MakeMovie("Interface/" + step.menu + ".swf");
        s.AddMovie(step.movie, movie);
        s.out.Event("the game makes its movie \"" + step.movie + "\" (" + movie.url() + ")");
        s.Announce(movie, step);
        s.Finish();
        s.report.MovieMade(movie);
        s.report.Sinks();
    }
    s.SendMenuEvent(step, true);
    s.Finish();
    s.report.Menu(step.menu);
}

void PlayCloseMenu(Session& s, const Step& step) {
    s.Begin(step.menu + " closes", step.note);
    // The name stays in menuNames, so the quit still looks at this menu, but as a closed one whose
    // targets the game does not tear down.
    s.openMenus.erase(step.menu);
    s.SendMenuEvent(step, false);
    s.Finish();
    s.report.Menu(step.menu);
}

void PlayAddEffect(Session& s, const Step& step) {
    const std::string& fault = step.effectFault;
    if (fault == "null") {
        s.Begin("the player's effect list gets a null entry", step.note);
        // Fetched before effects grows: a missing player throws here and the two lists stay alike.
        Player& player = s.ThePlayer();
        s.effects.push_back(HeldEffect{EffectSpec{}, true});
        player.AddNullEffect();
        s.Finish();
        return;
    }
    const std::string item = fault == "noItem" ? "an effect without an item" : s.Name(step.item);
    const std::string effect = fault == "noEntry"     ? "no EffectEntry"
                               : fault == "noSetting" ? "an EffectEntry without an EffectSetting"
                                                      : s.Name(step.effect);
    // A duration of 0 or less reads as without end, which matches PlayAdvance, where such an
    // effect never wears off. NaN is not <= 0, so it is shown as a duration.
    s.Begin("the player takes " + item + ": " + effect + ", magnitude " + NumberText(step.magnitude) + ", " +
                (!(step.duration <= 0) ? "for " + Seconds(step.duration) : std::string("without end")) +
                (step.elapsed > 0 ? " (" + Seconds(step.elapsed) + " gone)" : std::string()),
            step.note);
    Player& player = s.ThePlayer();
    EffectSpec desc;
    // at throws for an id the scenario did not declare. That happens before effects is changed, so
    // a failed step adds nothing.
    desc.item = fault == "noItem" ? nullptr : s.forms.at(step.item);
    desc.sourceItem = step.source ? s.forms.at(*step.source) : nullptr;
    // The map holds the form embedded in the setting, so the cast is right only if that form sits
    // at the start of EffectSetting and the id was declared as an effect. noEntry and noSetting
    // both leave the pointer null and differ in withEntry.
    desc.setting = fault.empty() || fault == "noItem"
                       ? reinterpret_cast<vantory::EffectSetting*>(s.forms.at(step.effect))
                       : nullptr;
    desc.withEntry = fault != "noEntry";
    desc.duration = AsFloat(step.duration);
    desc.elapsed = AsFloat(step.elapsed);
    desc.magnitude = AsFloat(step.magnitude);
    desc.flags = step.flags;
    s.effects.push_back(HeldEffect{desc, false});
    player.AddEffect(desc);
    s.Finish();
}

void PlayRemoveEffects(Session& s, const Step& step) {
    s.Begin("the effects of " + s.Name(step.item) + " end", step.note);
    // Called only for its throw, before the list is changed.
    s.ThePlayer();
    // Effects without an item never match and stay. Taking A out of A, B, A leaves B and reports
    // 2; the count is made before the erase, which invalidates from.
    const auto from = std::remove_if(s.effects.begin(), s.effects.end(), [&](const HeldEffect& held) {
        return held.desc.item != nullptr && held.desc.item->formID == step.item;
    });
    s.out.Event(std::to_string(s.effects.end() - from) + " effect(s) removed");
    s.effects.erase(from, s.effects.end());
    s.ResetEffects();
    s.Finish();
}

void PlayAdvance(Session& s, const Step& step) {
    s.Begin(Seconds(step.seconds) + " pass", step.note);
    // Having no player is no error here, unlike in the steps that call ThePlayer first.
    if (s.world.player() == nullptr) {
        s.out.Event("the game has no player: no effect ages");
        s.Finish();
        return;
    }
    std::vector<HeldEffect> left;
    for (HeldEffect held : s.effects) {
        EffectSpec& desc = held.desc;
        desc.elapsed += AsFloat(step.seconds);
        // With duration 10 and elapsed 4, 6 seconds reach 10 and end the effect, while 5 seconds
        // give 9 and keep it with its new age. The loop works on copies, so effects changes only
        // when left replaces it.
        if (!held.null && desc.duration > 0 && desc.elapsed >= desc.duration) {
            s.out.Event(
                (desc.item != nullptr ? s.Name(desc.item->formID) : std::string("an item-less effect")) +
                "'s " +
                (desc.setting != nullptr ? s.Name(desc.setting->form.formID) : std::string("effect")) +
                " wore off");
        } else {
            left.push_back(held);
        }
    }
    s.effects = std::move(left);
    s.ResetEffects();
    s.Finish();
}

void PlayAddItem(Session& s, const Step& step) {
    // The sum serves only the message, and the world gets the separate stacks: 3 and 5 read as 8,
    // with "3, 5" in brackets.
    std::uint32_t total = 0;
    std::string stacks;
    for (std::uint32_t count : step.stacks) {
        total += count;
        stacks += (stacks.empty() ? "" : ", ") + std::to_string(count);
    }
    s.Begin("the player picks up " + std::to_string(total) + " x " + s.Name(step.item) + " (stacks " +
                stacks + ")",
            step.note);
    if (s.injected.inventoryGone()) {
        throw std::runtime_error("the player has no inventory");
    }
    s.ThePlayer().AddItem(s.forms.at(step.item), step.stacks);
    s.Finish();
}

void PlayCall(Session& s, const Step& step) {
    // Looked up before Begin, so an unknown movie gives an error without a step entry.
    Movie& movie = s.MovieNamed(step.movie);
    std::vector<Value> args;
    Json argsJson = Json::array();
    std::string argsText;
    for (const ArgSpec& desc : step.args) {
        args.push_back(ToValue(movie, desc));
        // Taken before the call, so the transcript shows the arguments as they went in even if the
        // call changes them.
        const Snapshot shown = movie.Snap(args.back());
        argsJson.push_back(ValueJson(shown));
        argsText += (argsText.empty() ? "" : ", ") + ValueLine(shown);
    }
    s.Begin("the mod's movie in \"" + step.movie + "\" calls " + step.function + "(" + argsText + ")",
            step.note);
    const Snapshot result = s.f4se.standins().Call(movie, step.function, args);
    s.record.result = result;
    // Brings out what the plugin did during the call ahead of the entry with its result.
    s.report.Sync();
    // A call is the plugin's chance to register its sink too.
    s.report.Sinks();
    s.out.Emit({{"type", "call"},
                {"movie", step.movie},
                {"function", step.function},
                {"args", argsJson},
                {"result", ValueJson(result)}},
               "    returns " + ValueText(result, "    "));
    s.Finish();
}

void PlayEditIni(Session& s, const Step& step) {
    const bool user = step.file == "user";
    s.Begin("the player sets " + step.key + " = " + step.value + " in MCM (" +
                (user ? "the UserIni" : "the DefaultIni") + ")",
            step.note);
    const std::filesystem::path path = s.IniPath(step.file);
    // MCM's own write would wait on a FIFO or read a device without end.
    const FileRead read = ReadRegularFile(path);
    // Only kNotAFile stops the step here. Other read results go on to UpdateIniKey, whose false
    // return becomes the error below.
    if (read.state == FileRead::kNotAFile) {
        throw std::runtime_error(path.filename().string() + " is " + read.what +
                                 ", not a file: MCM cannot write it");
    }
    if (!UpdateIniKey(path.string(), "Settings", step.key, step.value)) {
        throw std::runtime_error("cannot write the INI file");
    }
    s.Finish();
}

void PlayFault(Session& s, const Step& step) {
    // The step must hold at least one fault, and only the first is used. An empty movie name means
    // the fault is applied without a movie.
    const FaultSpec& fault = step.faults.front();
    s.Begin("fault " + std::string(fault.kind->name) + (fault.on ? "" : " lifted"), step.note);
    Movie* movie = fault.movie.empty() ? nullptr : &s.MovieNamed(fault.movie);
    s.out.Event(s.injected.Apply(fault, movie));
    s.Finish();
}

void PlayAddGameSinks(Session& s, const Step& step) {
    std::string names;
    for (const std::string& name : step.names) {
        names += (names.empty() ? "" : ", ") + name;
    }
    s.Begin("the game lists sinks of its own: " + names, step.note);
    s.world.ui().AddGameSinks(step.names);
    // Summary gives Judge this total beside the number of game sinks still listed, so sinks added
    // without raising it would make the two disagree.
    s.gameSinksMade += step.names.size();
    s.Finish();
    s.report.Sinks();
}

void PlayAddShaderTargets(Session& s, const Step& step) {
    std::string names;
    for (const std::string& name : step.names) {
        names += (names.empty() ? "" : ", ") + name;
    }
    s.Begin("the game lists shader targets of its own in " + step.menu + ": " + names, step.note);
    s.world.ui().AddGameShaderTargets(step.menu, step.names, step.capacity);
    s.Finish();
    // Reported after the change, so the menu is shown with its new targets.
    s.report.Menu(step.menu);
}

void PlayRemoveShaderTargets(Session& s, const Step& step) {
    std::string names;
    for (const std::string& name : step.names) {
        names += (names.empty() ? "" : ", ") + name;
    }
    s.Begin("the game takes shader targets of its own out of " + step.menu + ": " + names, step.note);
    s.world.ui().RemoveGameShaderTargets(step.menu, step.names);
    s.Finish();
    s.report.Menu(step.menu);
}

void PlayMakePlayer(Session& s, const Step& step) {
    s.Begin("the game makes its player: g_player leads to it from now on", step.note);
    // Until the world has a player, ThePlayer throws and PlayAdvance only says that nothing ages.
    s.world.MakePlayerObject();
    s.Finish();
}

void PlayColorUpdate(Session& s, const Step& step) {
    s.Begin("the player changes the HUD's colour", step.note);
    const std::size_t reached = s.world.SendColorUpdate();
    s.out.Event("the colour-update event reaches " + std::to_string(reached) + " shader target(s)");
    s.Finish();
}

void PlayQuit(Session& s, const Step& step) {
    s.Begin("the game quits: the plugin is unloaded", step.note);
    // The order matters: the menus are torn down and the plugin's sinks counted while it is still
    // loaded, because unloading runs its own clean-up and may change both.
    s.TearDownMenus();
    s.pluginSinksAtQuit = s.world.ui().ForeignSinks().size();
    s.f4se.UnloadPlugin();
    s.Finish();
    s.report.Sinks();
}

}  // namespace sim::play::steps
