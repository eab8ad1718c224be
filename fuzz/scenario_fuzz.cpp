// Any bytes as a scenario file, played in-process the way qorvantory-sim plays
// one, against the plugin library built beside it: every input ends with a
// status a scenario can have (played clean, faults, refused, expectations not
// met), never with a crash, a sanitizer report or a hang. Each run starts from
// an empty game folder of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "sim/program/exit_status.h"
#include "sim/program/paths.h"
#include "sim/program/run.h"

namespace {

namespace fs = std::filesystem;

struct Places {
    Places() : gameFolder(sim::play::NewGameFolder()), transcript(std::fopen("/dev/null", "w")) {
        if (transcript == nullptr) {
            std::fprintf(stderr, "cannot open /dev/null for the transcripts\n");
            std::abort();
        }
    }
    ~Places() {
        std::fclose(transcript);
        std::error_code ignored;
        fs::remove_all(gameFolder, ignored);
    }
    fs::path gameFolder;
    std::FILE* transcript;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Places places;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(places.gameFolder, ignored)) {
        fs::remove_all(entry.path(), ignored);
    }
    sim::play::RunPlaces run;
    run.plugin = QV_PLUGIN_PATH;
    run.gameFolder = places.gameFolder;
    run.transcript = places.transcript;
    // Both transcript writers get their share of inputs.
    run.json = size % 2 == 1;
    std::ostringstream errors;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int status = sim::play::RunScenarioText(text, "fuzz.json", run, errors);
    if (!sim::play::IsScenarioStatus(status)) {
        std::fprintf(stderr, "status %d for this scenario:\n%s\n", status, errors.str().c_str());
        std::abort();
    }
    return 0;
}
