// A fresh simulated world for each test, checked after it: the plugin must
// hold no reference and no fault may have been recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace vantory::test {

class SimTest : public ::testing::Test {
protected:
    SimTest();
    ~SimTest() override;
    void TearDown() override;

    sim::World& world() { return *world_; }
    sim::Player& player() { return *world_->player(); }
    sim::Forms& forms() { return world_->forms(); }

    // Takes the faults recorded so far: for tests that provoke them on purpose.
    std::vector<sim::Fault> TakeFaults() { return world_->faults().Take(); }
    // Takes the faults and expects exactly one, of this kind; returns its message.
    std::string ExpectOneFault(sim::FaultKind kind);

private:
    std::unique_ptr<sim::World> world_;
};

}  // namespace vantory::test
