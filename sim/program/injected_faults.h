// The faults a scenario asks for, done to the simulated game and its files
// and lifted again, each with the line the transcript shows for it.
#pragma once

#include <filesystem>
#include <string>

#include "sim/program/scenario.h"
#include "sim/script_extender.h"
#include "sim/sim.h"

namespace sim::play {

// A value of the scenario, made in `movie` (objects and arrays belong to one).
Value ToValue(Movie& movie, const ArgSpec& arg);

class InjectedFaults {
public:
    InjectedFaults(World& world, ScriptExtender& f4se, std::filesystem::path userIni);
    // Puts the UserIni and its folder back as they were.
    ~InjectedFaults();
    InjectedFaults(const InjectedFaults&) = delete;
    InjectedFaults& operator=(const InjectedFaults&) = delete;

    // Does or lifts the fault (`movie` for the faults of one movie) and
    // answers what happened. Throws std::runtime_error when it cannot be done.
    std::string Apply(const FaultSpec& fault, Movie* movie);

    // Whether the player, or its inventory, is gone.
    bool playerGone() const { return playerGone_; }
    bool inventoryGone() const { return inventoryGone_; }

private:
    std::string MovieFault(const FaultSpec& fault, Movie& movie);
    void Unreadable(bool on);
    void Unwritable(bool on);

    World& world_;
    ScriptExtender& f4se_;
    std::filesystem::path userIni_;
    std::filesystem::path asideFile_;
    std::filesystem::path asideFolder_;
    bool unreadable_ = false;
    bool unwritable_ = false;
    bool playerGone_ = false;
    bool inventoryGone_ = false;
};

}  // namespace sim::play
