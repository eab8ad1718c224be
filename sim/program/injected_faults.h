// The faults a scenario asks for, done to the simulated game and its files
// and lifted again. What each fault does is its entry in the table of
// faults; this keeps what they change and puts the files back at the end.
#pragma once

#include <filesystem>
#include <string>

#include "sim/extender/script_extender.h"
#include "sim/program/scenario.h"
#include "sim/sim.h"

namespace sim::play {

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

    World& world() { return world_; }
    ScriptExtender& f4se() { return f4se_; }

    // Whether the player, or its inventory, is gone.
    bool playerGone() const { return playerGone_; }
    bool inventoryGone() const { return inventoryGone_; }
    void PlayerGone() { playerGone_ = true; }
    void InventoryGone() { inventoryGone_ = true; }

    // A folder in the UserIni's place, or a file in its folder's.
    void Unreadable(bool on);
    void Unwritable(bool on);
    // Whether the UserIni is hidden by one of them now.
    bool userIniHidden() const { return unreadable_ || unwritable_; }

private:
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
