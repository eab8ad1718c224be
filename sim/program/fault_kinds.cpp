/*
 * Holds the table of the faults a scenario can set in a movie or in the game. Each row joins a
 * fault's name and scope with the reader of its own field, the function that carries it out and
 * its help text. Readers work on the scenario's JSON and fill a FaultSpec; the functions later
 * take that FaultSpec, change the movie or the world and give back a sentence saying what changed.
 * One function both sets and lifts a fault, by `fault.on`. Faults of the game leave the movie
 * pointer unused.
 */
#include "sim/program/fault_kinds.h"

#include <algorithm>
#include <stdexcept>

#include "sim/program/arg_values.h"
#include "sim/program/injected_faults.h"
#include "sim/program/scenario_parser.h"
#include "sim/program/transcript.h"
#include "sim/scaleform/registry.h"

namespace sim::play {

namespace {

// Several rows act on the same path: urlUnreadable blocks reading the URL, while urlNotString and
// urlManaged change the value held there.
constexpr const char* kUrlPath = "root.loaderInfo.url";
constexpr const char* kDomainPath = "root.loaderInfo.applicationDomain";
constexpr const char* kHelperLoaderPath = "root.helperLoader";

// --- how a fault's own field is read ---

// The member, class, path or method that fails: a name.
void NameField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind& kind,
               FaultSpec& fault) {
    // The row's `field` is both the JSON key and the word used in messages, so one reader serves
    // members, classes, paths and methods. A row that uses it must therefore name a field, not
    // null.
    const std::string field = kind.field;
    fault.param =
        p.r.Name(p.r.Required(json, path, field, "the " + field + " that fails"), path + "." + field);
}

void UrlValueField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind&,
                   FaultSpec& fault) {
    fault.value =
        p.Arg(p.r.Required(json, path, "value", "the value root.loaderInfo.url holds"), path + ".value");
    // A String is what the path holds when no fault is set, so it would not be this fault. The
    // value is required even when the fault is being lifted.
    if (fault.value.kind == ArgSpec::kString) {
        p.r.Fail(path + ".value", "expected a value of another kind than String");
    }
}

// The value root.qorVantory.shadedContainerParent holds: any kind.
void ContainerValueField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind&,
                         FaultSpec& fault) {
    // Lifted, the HUD movie's own display object is back: no value needed.
    const Json* on = p.r.Field(json, "on");
    // The value may be left out only if "on" is there, is a boolean and is false. In any other
    // case, as with an "on" that is no boolean, the value is still required; one given while
    // lifting is still read.
    if (on != nullptr && on->is_boolean() && !on->get<bool>() && p.r.Field(json, "value") == nullptr) {
        return;
    }
    fault.value = p.Arg(p.r.Required(json, path, "value", "the value the shaded container's path holds"),
                        path + ".value");
}

// Only the load of this movie file fails; without it, every load.
void FileField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind&,
               FaultSpec& fault) {
    // Without a file `param` stays empty, and LoadFails takes that to mean every load.
    if (const Json* file = p.r.Field(json, "file")) {
        fault.param = p.r.Name(*file, path + ".file");
    }
}

void IndexField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind&,
                FaultSpec& fault) {
    // The limits keep the number within 32 bits and not below zero, so the cast changes nothing.
    fault.index = static_cast<std::uint32_t>(
        p.r.Integer(p.r.Required(json, path, "index", "the index of the element that cannot be had"),
                    path + ".index", 0, 1000000));
}

// A menu of the game's made before this step.
void MenuField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind&,
               FaultSpec& fault) {
    fault.param =
        p.r.Name(p.r.Required(json, path, "menu", "a menu made before, such as \"HUDMenu\""), path + ".menu");
    // Checked while the scenario is read, against the menus that the steps so far make, so a
    // misspelt name is reported before anything is played.
    if (!p.HasMenu(fault.param)) {
        p.r.Fail(path + ".menu", "the game has not made the menu \"" + fault.param + "\" before this step");
    }
}

void AfterField(ScenarioParser& p, const Json& json, const std::string& path, const FaultKind&,
                FaultSpec& fault) {
    // Left out, `after` stays unset, which HeapRefuses tells apart from 0.
    if (const Json* after = p.r.Field(json, "after")) {
        fault.after = static_cast<std::uint32_t>(p.r.Integer(*after, path + ".after", 0, 1000000));
    }
}

// --- what the faults of a movie do ---

std::string In(Movie& movie) {
    return " in " + movie.url();
}

// The end of a fault's sentence. `failing` is used only when the fault is set; a lifted one reads
// "works again" whatever it was.
std::string Now(const FaultSpec& fault, const char* failing) {
    return fault.on ? std::string(" ") + failing + " from now on" : std::string(" works again");
}

// Shared by the fault that names a path itself and by those with a fixed path. They block reading
// by path alone, so two of them on one path act on the same block.
std::string ReadFails(Movie& movie, const FaultSpec& fault, const std::string& path) {
    fault.on ? movie.BlockRead(path) : movie.UnblockRead(path);
    return "GetVariable(\"" + path + "\")" + In(movie) + Now(fault, "fails");
}

// The counterpart of ReadFails for SetVariable: blocking one leaves the other as it is, so a path
// that cannot be set may still be read.
std::string WriteFails(Movie& movie, const FaultSpec& fault, const std::string& path) {
    fault.on ? movie.BlockWrite(path) : movie.UnblockWrite(path);
    return "SetVariable(\"" + path + "\")" + In(movie) + Now(fault, "fails");
}

// Works on the method's name alone, whatever object it is called on. LoadFails uses it too, for
// "load".
std::string MethodFails(Movie& movie, const FaultSpec& fault, const std::string& method) {
    fault.on ? movie.FailMethod(method) : movie.RestoreMethod(method);
    return "the method " + method + "()" + In(movie) + Now(fault, "fails");
}

std::string LoadFails(InjectedFaults&, const FaultSpec& fault, Movie* movie) {
    // No file given: the method load() itself fails. With a file, only loading that file is
    // switched, so a fault set with a file has to be lifted with the same file; lifting it without
    // one restores the method instead.
    if (fault.param.empty()) {
        return MethodFails(*movie, fault, "load");
    }
    fault.on ? movie->FailLoad(fault.param) : movie->RestoreLoad(fault.param);
    return "the loaders' load() of " + fault.param + In(*movie) + Now(fault, "fails");
}

std::string ShadedContainerHolds(InjectedFaults& faults, const FaultSpec& fault, Movie* movie) {
    Standins& standins = faults.f4se().standins();
    const bool loaded = standins.Loaded(*movie, kHudSwf);
    if (!fault.on) {
        standins.GiveShadedContainer(*movie, std::nullopt);
        if (loaded) {
            // Lifting puts a new display object at the path; the one that was there before the
            // fault is not kept.
            movie->SetPath(kShadedContainerPath, movie->NewDisplayObject("flash.display.Sprite"));
        }
        return std::string(kShadedContainerPath) + In(*movie) + " is the HUD movie's display object again";
    }
    // Made in this same movie, because objects and arrays belong to one movie. The sentence below
    // prints it from a snapshot, so it shows the value as the movie has it.
    const Value value = ToValue(*movie, fault.value);
    standins.GiveShadedContainer(*movie, value);
    if (loaded) {
        movie->SetPath(kShadedContainerPath, value);
    }
    return std::string(kShadedContainerPath) + In(*movie) + " holds " + ValueLine(movie->Snap(value)) +
           " from now on";
}

std::string NoShadedContainer(InjectedFaults& faults, const FaultSpec& fault, Movie* movie) {
    const bool on = fault.on;
    faults.f4se().standins().OmitShadedContainer(*movie, on);
    Value* holder = movie->impl().Resolve("root.qorVantory");
    // The path may lead to nothing, or to a value without an entity. There is no member to take
    // away then, and the fault is still reported as set.
    if (on && holder != nullptr && holder->entity != nullptr) {
        auto& members = holder->entity->members;
        for (auto member = members.begin(); member != members.end(); ++member) {
            if (member->first == "shadedContainerParent") {
                members.erase(member);
                // Erasing makes the iterator unusable, so the loop has to end here and not step
                // on.
                break;
            }
        }
    } else if (!on && faults.f4se().standins().Loaded(*movie, kHudSwf)) {
        // `on` is tested again because the branch above is also passed over when the fault is set
        // but no holder was found. Nothing must be put at the path in that case.
        movie->SetPath(kShadedContainerPath, movie->NewDisplayObject("flash.display.Sprite"));
    }
    return std::string(kShadedContainerPath) + In(*movie) +
           (on ? " is missing from now on" : " is there again");
}

// --- what the faults of the game do ---

void NeedsPlayer(InjectedFaults& faults) {
    // Called before the player is used, since those faults go straight through the player's
    // pointer. The exception ends the fault before it changes anything.
    if (faults.playerGone()) {
        throw std::runtime_error("the game has no player any more");
    }
}

std::string HeapRefuses(InjectedFaults& faults, const FaultSpec& fault, Movie*) {
    GameHeap& heap = faults.world().heap();
    if (!fault.on) {
        // Lifting is the same call for both ways of setting the fault, the immediate one and the
        // one after a number of blocks.
        heap.Refuse(false);
        return "the game heap gives blocks again";
    }
    // Asks whether a number was given, not whether it is above zero: an `after` of 0 goes this way
    // too and reads "0 more block(s)".
    if (fault.after) {
        heap.RefuseAfter(*fault.after);
        return "the game heap gives " + std::to_string(*fault.after) + " more block(s), then refuses";
    }
    heap.Refuse(true);
    return "the game heap refuses every block from now on";
}

}  // namespace

// Made on first use: the table of steps reads it while it is made.
const std::vector<FaultKind>& FaultKinds() {
    // clang-format off
    static const std::vector<FaultKind> kFaults = {
    // name, scope, field, its parser, what it does, help, liftable
    {"setMemberRefused", FaultScope::kMovie, "member", NameField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) {
         // Only the member's name is passed on, with no object, so the refusal is not tied to one
         // object of the movie.
         f.on ? m->RefuseMember(f.param) : m->AllowMember(f.param);
         return "SetMember(\"" + f.param + "\")" + In(*m) + (f.on ? " is refused from now on" : " works again");
     },
     "SetMember of that member name in the movie answers false", true},
    {"createObjectFails", FaultScope::kMovie, "class", NameField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) {
         // Goes by the class name exactly as the scenario gives it; other classes can still be
         // created.
         f.on ? m->FailCreateObject(f.param) : m->RestoreCreateObject(f.param);
         return "CreateObject(\"" + f.param + "\")" + In(*m) + Now(f, "fails");
     },
     "CreateObject of that class in the movie answers Undefined", true},
    {"readFails", FaultScope::kMovie, "path", NameField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) { return ReadFails(*m, f, f.param); },
     "GetVariable of that path in the movie answers false", true},
    {"writeFails", FaultScope::kMovie, "path", NameField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) { return WriteFails(*m, f, f.param); },
     "SetVariable of that path in the movie answers false", true},
    {"methodFails", FaultScope::kMovie, "method", NameField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) { return MethodFails(*m, f, f.param); },
     "InvokeMethod of that method in the movie answers false", true},
    {"urlUnreadable", FaultScope::kMovie, nullptr, nullptr,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) { return ReadFails(*m, f, kUrlPath); },
     "root.loaderInfo.url cannot be read", true},
    {"urlNotString", FaultScope::kMovie, "value", UrlValueField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) {
         // Lifting writes the movie's URL afresh as a plain String, so no earlier value has to be
         // kept. It writes the same path as urlManaged, so the later of the two decides what the
         // path holds.
         const Value url = f.on ? ToValue(*m, f.value) : String(m->url());
         m->SetPath(kUrlPath, url);
         return std::string(kUrlPath) + In(*m) + " holds " + ValueLine(m->Snap(url));
     },
     "root.loaderInfo.url holds this value of another kind than String", true},
    {"domainUnreadable", FaultScope::kMovie, nullptr, nullptr,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) { return ReadFails(*m, f, kDomainPath); },
     "root.loaderInfo.applicationDomain cannot be read", true},
    {"helperLoaderUnsettable", FaultScope::kMovie, nullptr, nullptr,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) { return WriteFails(*m, f, kHelperLoaderPath); },
     "root.helperLoader cannot be set", true},
    {"urlManaged", FaultScope::kMovie, nullptr, nullptr,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) {
         // The text is the movie's URL either way; only the kind of String differs. Lifting it
         // also ends urlNotString, since both write this path.
         m->SetPath(kUrlPath, f.on ? ManagedString(m->url()) : String(m->url()));
         return std::string(kUrlPath) + In(*m) + (f.on ? " is a Managed String from now on" : " is a plain String again");
     },
     "root.loaderInfo.url holds the movie's URL as a Managed String", true},
    {"loadFails", FaultScope::kMovie, "file", FileField, LoadFails,
     "the loaders' load() fails; with \"file\" (such as \"QorVantoryPBM.swf\") only the load of that movie file", true},
    {"noShadedContainer", FaultScope::kMovie, nullptr, nullptr, NoShadedContainer,
     "the movie has no root.qorVantory.shadedContainerParent", true},
    {"shadedContainerHolds", FaultScope::kMovie, "value", ContainerValueField, ShadedContainerHolds,
     "root.qorVantory.shadedContainerParent holds this value (any kind) instead of the HUD movie's display object",
     true},
    {"getElementFails", FaultScope::kMovie, "index", IndexField,
     [](InjectedFaults&, const FaultSpec& f, Movie* m) {
         // Goes by the index alone: with index 2, the third element of every array of the movie
         // cannot be had, while the others can.
         f.on ? m->FailGetElement(f.index) : m->RestoreGetElement(f.index);
         return "GetElement(" + std::to_string(f.index) + ") of every array" + In(*m) + Now(f, "fails");
     },
     "GetElement of that index answers false, for every array of the movie (an argument's elements too)", true},
    {"noPlayer", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec&, Movie*) {
         // Takes the player out of the world and then notes it in `faults`, where NeedsPlayer
         // looks. Without the note, later faults would go through a player that is gone. `on` is
         // not read, which fits the row's `liftable` of false.
         faults.world().RemovePlayer();
         faults.PlayerGone();
         return std::string("the game has no player from now on: PlayerRef holds null");
     },
     "PlayerRef holds null; steps that need the player cannot be played", false},
    {"noMenuManager", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec& f, Movie*) {
         // Setting and lifting are one call with the flag, so setting the fault twice needs only
         // one lift.
         faults.world().HoldUiNull(f.on);
         return std::string(f.on ? "the game's UI global holds null from now on: no menu manager"
                                 : "the game's UI global holds its menu manager again");
     },
     "the game's UI global holds null: the plugin finds no menu manager (its sink cannot be registered, "
     "a menu event finds no menu)", true},
    {"noMenuObject", FaultScope::kGame, "menu", MenuField,
     [](InjectedFaults& faults, const FaultSpec& f, Movie*) {
         // The menu is looked up again, although MenuField checked the name while reading. It
         // comes from the UI's own menus and not from the table entry, so lifting can put back the
         // record of a menu whose entry is empty. The test for null must come first, as
         // `menu->record` is read in the second half.
         GameMenu* menu = faults.world().ui().FindMenu(f.param);
         if (menu == nullptr || !faults.world().ui().menus().SetEntryMenu(f.param, f.on ? nullptr : menu->record)) {
             throw std::runtime_error("the menu table has no entry \"" + f.param + "\"");
         }
         return f.param + "'s entry in the menu table " +
                (f.on ? std::string("holds no menu from now on") : std::string("holds its menu again"));
     },
     "the menu's entry in the menu table holds no menu object", true},
    {"noEffectList", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec& f, Movie*) {
         // Must come before the next line, which goes through the player's pointer.
         NeedsPlayer(faults);
         faults.world().player()->SetListEffectsNull(f.on);
         return std::string(f.on ? "the player's active-effect list is gone: ListEffects answers null"
                                 : "the player's active-effect list is back");
     },
     "the player's ListEffects answers null", true},
    {"noInventory", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec&, Movie*) {
         // The check comes first because the player's pointer is used next. The loss is also noted
         // in `faults`, and like noPlayer this cannot be lifted.
         NeedsPlayer(faults);
         faults.world().player()->RemoveInventory();
         faults.InventoryGone();
         return std::string("the player has no inventory list from now on");
     },
     "the player has no inventory list", false},
    {"heapRefuses", FaultScope::kGame, "after", AfterField, HeapRefuses,
     "the game heap refuses every block (after `after` more): sink lists and target arrays cannot grow", true},
    {"noMcm", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec& f, Movie*) {
         // The flag is turned round: the fault being on means that MCM is not installed. A main
         // menu that is already open is not changed by this.
         faults.world().ui().SetMcmInstalled(!f.on);
         return std::string(f.on ? "MCM is not installed: main menus made from now on come without it"
                                 : "MCM is installed again for main menus made from now on");
     },
     "main menus made from now on come without MCM", true},
    {"userIniUnreadable", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec& f, Movie*) {
         // Done through `faults` and not through the world, as this fault is about files on disk.
         // It has a switch of its own, apart from the one of userIniUnwritable.
         faults.Unreadable(f.on);
         return std::string(f.on ? "the UserIni cannot be read (a folder stands in its place)"
                                 : "the UserIni is readable again");
     },
     "a folder stands in the UserIni's place: it cannot be read (nor replaced)", true},
    {"userIniUnwritable", FaultScope::kGame, nullptr, nullptr,
     [](InjectedFaults& faults, const FaultSpec& f, Movie*) {
         // Here the folder is replaced, not the file as in userIniUnreadable: the file then reads
         // as absent, not as unreadable.
         faults.Unwritable(f.on);
         return std::string(f.on ? "the UserIni's folder cannot hold files (a file stands in its place): the "
                                   "UserIni is absent and cannot be written"
                                 : "the UserIni's folder is back");
     },
     "a file stands in the UserIni's folder's place: the UserIni reads as absent, cannot be written", true},
};
    // clang-format on
    return kFaults;
}

// Compares exactly, with case. The pointer leads into the static table, so it stays valid until
// the program ends; an unknown name gives null, which the caller has to test.
const FaultKind* FindFaultKind(const std::string& name) {
    for (const FaultKind& kind : FaultKinds()) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

// Each field name once, in the order the table first uses it: "path" stands in two rows and
// "value" in two, but each is listed once. With the rows above this gives member, class, path,
// method, value, file, index, menu, after.
std::vector<const char*> FaultFields() {
    std::vector<const char*> fields;
    for (const FaultKind& kind : FaultKinds()) {
        // Makes a string of a listed name to compare the characters, not the pointers. It must not
        // run for a row without a field; the null test below stands first and sees to that.
        const auto same = [&](const char* field) { return std::string(field) == kind.field; };
        if (kind.field != nullptr && std::none_of(fields.begin(), fields.end(), same)) {
            fields.push_back(kind.field);
        }
    }
    return fields;
}

}  // namespace sim::play
