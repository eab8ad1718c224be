/*
 * Makes the UserIni unreadable or unwritable by putting something else in its place on disk. The
 * real file or folder is renamed aside, and renamed back when the fault is switched off. Apply
 * hands over to the function of the fault's kind, passing this object along. Two flags remember
 * which faults stand, and the destructor tries to end both.
 */
#include "sim/program/injected_faults.h"

#include <fstream>
#include <stdexcept>

#include "sim/program/fault_kinds.h"

namespace sim::play {

namespace fs = std::filesystem;

namespace {

void Check(std::error_code error, const std::string& what) {
    if (error) {
        throw std::runtime_error("cannot " + what + ": " + error.message());
    }
}

}  // namespace

InjectedFaults::InjectedFaults(World& world, ScriptExtender& f4se, fs::path userIni)
    : world_(world),
      f4se_(f4se),
      userIni_(std::move(userIni)),
      asideFile_(userIni_.string() + ".qorvantory-sim-aside"),
      asideFolder_(userIni_.parent_path().string() + ".qorvantory-sim-aside") {}

InjectedFaults::~InjectedFaults() {
    try {
        // The folder has to come back first: the UserIni and the file put aside lie inside it and
        // cannot be reached while a file has its place.
        Unwritable(false);
        Unreadable(false);
    } catch (const std::exception&) {
        // The folder stays as it is; the session has ended.
    }
}

std::string InjectedFaults::Apply(const FaultSpec& fault, Movie* movie) {
    if (fault.kind->scope == FaultScope::kMovie && movie == nullptr) {
        throw std::runtime_error("\"" + std::string(fault.kind->name) + "\" needs a movie");
    }
    return fault.kind->apply(*this, fault, movie);
}

void InjectedFaults::Unreadable(bool on) {
    // Without this, switching off a fault that is not on would delete the real UserIni.
    if (on == unreadable_) {
        return;
    }
    std::error_code error;
    if (on) {
        // A missing UserIni is no error; there is then nothing to put back later.
        if (fs::exists(userIni_, error)) {
            fs::rename(userIni_, asideFile_, error);
            Check(error, "put the UserIni aside");
        }
        // A folder with something in it: it cannot be read, nor replaced by a rename.
        fs::create_directories(userIni_ / "unreadable", error);
        Check(error, "put a folder in the UserIni's place");
    } else {
        fs::remove_all(userIni_, error);
        Check(error, "take the folder out of the UserIni's place");
        if (fs::exists(asideFile_, error)) {
            fs::rename(asideFile_, userIni_, error);
            Check(error, "put the UserIni back");
        }
    }
    // Set last, so a step that throws leaves the old state recorded.
    unreadable_ = on;
}

void InjectedFaults::Unwritable(bool on) {
    // A repeated switch-on would otherwise rename the placed file to the name where the real
    // folder waits.
    if (on == unwritable_) {
        return;
    }
    const fs::path folder = userIni_.parent_path();
    std::error_code error;
    if (on) {
        if (fs::exists(folder, error)) {
            fs::rename(folder, asideFolder_, error);
            Check(error, "put the UserIni's folder aside");
        }
        fs::create_directories(folder.parent_path(), error);
        std::ofstream(folder, std::ios::binary) << "not a folder\n";
        // Covers both steps above, whose own errors are not looked at. The temporary stream is
        // already closed here.
        if (!fs::is_regular_file(folder, error)) {
            throw std::runtime_error("cannot put a file in the place of " + folder.string());
        }
    } else {
        fs::remove(folder, error);
        Check(error, "take the file out of the UserIni's folder's place");
        if (fs::exists(asideFolder_, error)) {
            fs::rename(asideFolder_, folder, error);
            Check(error, "put the UserIni's folder back");
        }
    }
    unwritable_ = on;
}

}  // namespace sim::play
