/*
 * Carries one scenario from text or checked form to an exit status. The text is parsed first, so a
 * refused scenario leaves the disk untouched; then the INI files are written, the documents folder
 * is settled, the game folder is entered and the session is played. Trouble before the transcript
 * exists goes to the error stream as kExitUsage, while an exception after that point is written to
 * the transcript as kExitFaults.
 */
#include "sim/program/run.h"

#include <exception>
#include <system_error>

#include "sim/program/exit_status.h"
#include "sim/program/paths.h"
#include "sim/program/plugin_output.h"
#include "sim/program/session.h"
#include "sim/program/transcript.h"

namespace sim::play {

namespace fs = std::filesystem;

namespace {

// Puts the current directory back however the run ends, so a caller that
// runs many sessions keeps its own relative paths.
class CurrentDirectory {
public:
    CurrentDirectory() : saved_(fs::current_path(error_)) {}
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    ~CurrentDirectory() {
        // If the directory could not be read at the start there is nothing to go back to. The
        // error_code overload keeps the destructor from throwing, which would end the program
        // during unwinding.
        if (!error_) {
            std::error_code ignored;
            fs::current_path(saved_, ignored);
        }
    }

private:
    // Must stay declared before saved_: members are initialised in this order, and the initialiser
    // of saved_ writes to it.
    std::error_code error_;
    fs::path saved_;
};

}  // namespace

int PlayScenario(const Scenario& scenario, const std::string& scenarioName, const RunPlaces& places,
                 std::ostream& errors) {
    const fs::path& gameFolder = places.gameFolder;
    // An INI text the scenario does not give is skipped, so no file is written for it.
    if ((scenario.userIni &&
         !WriteText(gameFolder / "Data" / "MCM" / "Settings" / "QorVantory.ini", *scenario.userIni)) ||
        (scenario.defaultIni &&
         !WriteText(gameFolder / "Data" / "MCM" / "Config" / "QorVantory" / "settings.ini",
                    *scenario.defaultIni))) {
        errors << "qorvantory-sim: cannot write the INI files in " << gameFolder.string() << "\n";
        return kExitUsage;
    }
    if (scenario.documents) {
        SetDocumentsFolder(gameFolder / "Documents");
    } else if (!WithholdDocumentsFolder(gameFolder)) {
        errors << "qorvantory-sim: cannot withhold the documents folder in " << gameFolder.string() << "\n";
        return kExitUsage;
    }
    // Made before the directory changes, so it saves the caller's directory and puts it back on
    // each return below.
    CurrentDirectory restore;
    // The INI paths the plugin and MCM use are relative to the game folder.
    std::error_code error;
    // From here on a relative path, including those in places, is resolved against the game
    // folder.
    fs::current_path(gameFolder, error);
    if (error) {
        errors << "qorvantory-sim: cannot enter the game folder " << gameFolder.string() << ": "
               << error.message() << "\n";
        return kExitUsage;
    }

    int status = kExitClean;
    Transcript transcript(places.transcript, places.json);
    try {
        PluginOutput output(gameFolder / "qorvantory-sim.stdout");
        // The inner try reports a failed session while the output capture is still alive; the
        // outer one is reached when setting up the capture throws.
        try {
            status =
                PlaySession(scenario, transcript, output, gameFolder, places.plugin.string(), scenarioName);
        } catch (const std::exception& failure) {
            transcript.Error(failure.what());
            status = kExitFaults;
        }
    } catch (const std::exception& failure) {
        // The plugin's output could not be captured: nothing was played.
        transcript.Error(failure.what());
        status = kExitFaults;
    }
    // The stream belongs to the caller, so it is flushed but left open.
    std::fflush(places.transcript);
    return status;
}

int RunScenarioText(const std::string& text, const std::string& name, const RunPlaces& places,
                    std::ostream& errors) {
    Scenario scenario;
    try {
        // Only ScenarioError becomes a message here; other exceptions pass on to the caller.
        scenario = ParseScenario(text, name);
    } catch (const ScenarioError& error) {
        errors << "qorvantory-sim: " << error.what() << "\n";
        return kExitUsage;
    }
    return PlayScenario(scenario, name, places, errors);
}

}  // namespace sim::play
