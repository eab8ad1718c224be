#include "support/sim_fixture.h"

#include "support/bind_plugin.h"

namespace vantory::test {
namespace {

// Before any test: every test of the program plays the plugin bound to the
// sim's layout of the test build.
class BoundToTheGame : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(BindPluginToSim()) << "the plugin does not bind to the simulated game";
    }
};
[[maybe_unused]] ::testing::Environment* const g_boundToTheGame =
    ::testing::AddGlobalTestEnvironment(new BoundToTheGame);

}  // namespace

// The unit tests play the plugin in a game that has started: its UI object
// and player are made.
SimTest::SimTest() : world_(std::make_unique<sim::World>()) {
    world_->MakeUiObject();
    world_->MakePlayerObject();
}

SimTest::~SimTest() = default;

void SimTest::TearDown() {
    const std::string report = world_->Check();
    ASSERT_TRUE(report.empty()) << "the simulated game holds this against the plugin:\n" << report;
}

std::string SimTest::ExpectOneFault(sim::FaultKind kind) {
    const std::vector<sim::Fault> faults = TakeFaults();
    std::string all;
    for (const sim::Fault& fault : faults) {
        all += std::string(sim::FaultKindName(fault.kind)) + ": " + fault.message + "\n";
    }
    EXPECT_EQ(faults.size(), 1u) << all;
    // EXPECT_EQ lets the function run on, so an empty list must leave before front().
    if (faults.empty()) {
        return {};
    }
    EXPECT_EQ(faults.front().kind, kind) << all;
    return faults.front().message;
}

}  // namespace vantory::test
