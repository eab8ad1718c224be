/*
 * Turns the state of the simulated game into transcript entries by comparing it with what was
 * shown before. Start must run ahead of the plugin, since it takes the INI texts that later
 * changes are measured against. Sync can then run as often as needed within a step, and Finish
 * runs it again before reporting the rest. Counts, last texts and a set of deleted indices
 * remember what has been shown, so repeated calls add only news; MovieMade alone keeps no such
 * memory. Sinks and Menu are not part of Finish and report only when called.
 */
#include "sim/program/game_report.h"

#include <vector>

#include "sim/program/line_diff.h"
#include "sim/program/regular_file.h"
#include "sim/scaleform/registry.h"

namespace sim::play {

namespace fs = std::filesystem;

GameReport::GameReport(Transcript& out, PluginOutput& output, World& world, ScriptExtender& f4se,
                       InjectedFaults& injected, const fs::path& gameFolder)
    : out_(out),
      output_(output),
      world_(world),
      f4se_(f4se),
      injected_(injected),
      user_{"Data/MCM/Settings/QorVantory.ini",
            gameFolder / "Data" / "MCM" / "Settings" / "QorVantory.ini",
            {},
            false},
      defaults_{"Data/MCM/Config/QorVantory/settings.ini",
                gameFolder / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini",
                {},
                false} {}

// Without this baseline the first Finish would compare against an empty text and show a whole
// existing file as created. Setting notAFile here also keeps Ini from repeating the message.
void GameReport::Start() {
    for (IniWatch* watch : {&user_, &defaults_}) {
        const FileRead read = ReadRegularFile(watch->path);
        watch->text = read.text;
        if (read.state == FileRead::kNotAFile) {
            out_.Event(watch->name + " is " + read.what + ", not a file: left as it is");
            watch->notAFile = true;
        }
    }
}

void GameReport::Sync() {
    EmitInvokes();
    for (const std::string& line : output_.Take()) {
        out_.Log(line);
    }
}

// Sync comes first so that the plugin's calls and log lines stand ahead of the results they led
// to.
void GameReport::Finish() {
    Sync();
    const std::vector<std::string> boxes = world_.mcm().messageBoxes();
    for (; boxesSeen_ < boxes.size(); ++boxesSeen_) {
        out_.Emit({{"type", "messageBox"}, {"text", boxes[boxesSeen_]}});
    }
    Ini(user_);
    Ini(defaults_);
    ShaderTargets();
    Faults();
}

// Shows one file's change since the text last shown, then makes the new text the baseline. Every
// early return leaves that baseline alone, so a change missed now still appears in a later diff.
void GameReport::Ini(IniWatch& watch) {
    // A fault that stands a folder in the UserIni's place, or a file in its
    // folder's, hides the file and says so itself: its text is still the
    // one from before.
    if (&watch == &user_ && injected_.userIniHidden()) {
        return;
    }
    const FileRead read = ReadRegularFile(watch.path);
    if (read.state == FileRead::kNotAFile) {
        if (!watch.notAFile) {
            out_.Event(watch.name + " is " + read.what + ", not a file: left as it is");
            watch.notAFile = true;
        }
        return;
    }
    // Cleared once the path no longer holds a non-file, so that a folder turning up there later is
    // announced again.
    watch.notAFile = false;
    // A missing file goes on to the comparison, so its removal can be shown; any other failed read
    // says nothing about the content and is passed over.
    if (read.state != FileRead::kRead && read.state != FileRead::kMissing) {
        return;
    }
    const std::string& before = watch.text;
    const std::string& after = read.text;
    if (after == before) {
        return;
    }
    Json diff = Json::array();
    for (const std::string& line : LineDiff(before, after)) {
        diff.push_back(line);
    }
    const bool exists = read.state == FileRead::kRead;
    out_.Emit({{"type", "ini"}, {"file", watch.name}, {"created", before.empty() && exists}, {"diff", diff}});
    // This has to stay last: `before` refers to watch.text, and both the diff and the created flag
    // need the old text.
    watch.text = after;
}

void GameReport::EmitInvokes() {
    for (auto& [name, movie] : movies) {
        const std::vector<CallRecord>& calls = movie->calls();
        // A reference into the map, starting at 0 for a new name, so advancing it in the loop is
        // what stores the progress. With 3 calls recorded and 1 seen, calls[1] and calls[2] are
        // emitted and 3 is kept.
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
            out_.Emit(
                {{"type", "invoke"}, {"movie", name}, {"path", call.path}, {"args", args}, {"text", text}});
        }
    }
}

void GameReport::ShaderTargets() {
    const auto& targets = world_.shaderTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Indices count from 0 and the transcript from 1: with targetsMade_ at 2 and three
        // targets, only i = 2 is new, shown as #3.
        if (i >= targetsMade_) {
            out_.Event("the game made shader target #" + std::to_string(i + 1) +
                       (targets[i].displayObjectEntity != 0
                            ? " for display object #" + std::to_string(targets[i].displayObjectEntity)
                            : " " + TargetName(i) + " of its own"));
        }
        // Checked in the same pass as creation, so a target made and deleted between two reports
        // gets both lines, in that order.
        if (targets[i].deleted && targetsDeleted_.count(i) == 0) {
            targetsDeleted_.insert(i);
            out_.Event("shader target #" + std::to_string(i + 1) + " deleted");
        }
    }
    targetsMade_ = targets.size();
}

void GameReport::Faults() {
    const std::vector<Fault> faults = world_.faults().All();
    for (; faultsSeen_ < faults.size(); ++faultsSeen_) {
        out_.Emit({{"type", "fault"},
                   {"kind", FaultKindName(faults[faultsSeen_].kind)},
                   {"message", faults[faultsSeen_].message}});
    }
}

// The capacity is part of the compared text, so a growth of the array is reported even when the
// sinks are the same. The first call always reports, as the text is never empty.
void GameReport::Sinks() {
    const std::vector<void*> sinks = world_.ui().menus().SinkList();
    const vantory::GameArray& list = world_.ui().sinks();
    std::string text;
    for (void* sink : sinks) {
        text += text.empty() ? "" : ", ";
        text += world_.ui().IsGameSink(sink) ? world_.ui().GameSinkName(sink) : "plugin";
    }
    text = "menu event sinks: [" + text + "], capacity " + std::to_string(list.capacity);
    if (text != sinksText_) {
        out_.Event(text);
        sinksText_ = text;
    }
}

void GameReport::Menu(const std::string& name) {
    GameMenu* menu = world_.ui().FindMenu(name);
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
    // An empty text means this menu has not been looked at yet. It is taken as an empty list, so a
    // menu that starts with no targets and no capacity adds no line.
    if (last.empty()) {
        last = "[], capacity 0";
    }
    if (text != last) {
        out_.Event(name + "'s shader targets: " + text);
        last = text;
    }
}

void GameReport::MovieMade(Movie& movie) {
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
    // An undefined container is passed over in silence; a display object that is no entity falls
    // to the second branch and is shown as a plain value.
    const Value container = movie.Get(kShadedContainerPath);
    if (container.kind == GFxValue::kDisplayObject && container.IsEntity()) {
        out_.Event(std::string(kShadedContainerPath) + " is there: display object #" +
                   std::to_string(movie.Snap(container).entityId));
    } else if (container.kind != GFxValue::kUndefined) {
        out_.Event(std::string(kShadedContainerPath) + " holds " + ValueLine(movie.Snap(container)));
    }
}

std::string GameReport::TargetName(std::size_t index) const {
    const ShaderTargetRecord& record = world_.shaderTargets()[index];
    return record.name.empty() ? "#" + std::to_string(index + 1) : record.name;
}

// Finds the record by address, comparing the entry with the target embedded in each one, so
// entries are never dereferenced and an unknown pointer is still safe to name.
std::string GameReport::TargetName(const void* entry) const {
    const auto& targets = world_.shaderTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (&targets[i].target == entry) {
            return TargetName(i);
        }
    }
    return entry == nullptr ? "null" : "a target the game never made";
}

}  // namespace sim::play
