// A whole game for one end-to-end test: a fresh game folder (the current
// directory, with the documents folder inside), a simulated world, and the
// script extender that loads the built plugin library into it. After the
// test the plugin is unloaded and the game must hold nothing against it:
// no value leaked or released twice, no fault, and no block left on the
// game heap once the game has freed its own storage.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/extender/script_extender.h"
#include "sim/sim.h"
#include "support/game_folder.h"

namespace vantory::test {

inline std::string PluginPath() {
    std::string path = QV_PLUGIN_PATH;
#if defined(_WIN32)
    // Built on the host: under Wine its root is drive Z:.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
#endif
    return path;
}

inline const std::vector<std::string>& EffectFunctions() {
    static const std::vector<std::string> names = {
        "log", "getInventoryItemCount", "getSettings", "getVantory", "getHiddenEffects", "saveHiddenEffects"};
    return names;
}

class E2eTest : public ::testing::Test {
protected:
    E2eTest()
        : world_(std::make_unique<sim::World>()), f4se_(std::make_unique<sim::ScriptExtender>(*world_)) {}

    ~E2eTest() override {
        f4se_.reset();
        world_.reset();
    }

    void TearDown() override {
        f4se_->UnloadPlugin();
        const std::string report = world_->Check();
        world_->ui().ReleaseGameStorage();
        EXPECT_TRUE(report.empty()) << "the simulated game holds this against the plugin:\n" << report;
        EXPECT_EQ(world_->heap().liveBlocks(), 0u) << "blocks left on the game heap";
    }

    // Loads the plugin as the script extender does; fails the test when it
    // does not run.
    void Start() { ASSERT_TRUE(f4se_->LoadPlugin(PluginPath())) << f4se_->error(); }

    std::vector<std::string> LogLines() const { return SplitLines(ReadFile(folder_.LogFile())); }
    // The log lines written since the last call.
    std::vector<std::string> NewLogLines() {
        std::vector<std::string> lines = LogLines();
        std::vector<std::string> fresh(
            lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, lines.size())), lines.end());
        seen_ = lines.size();
        return fresh;
    }

    GameFolder& folder() { return folder_; }
    sim::World& world() { return *world_; }
    sim::ScriptExtender& f4se() { return *f4se_; }
    sim::GameUi& ui() { return world_->ui(); }
    sim::Standins& mod() { return f4se_->standins(); }
    sim::Player& player() { return *world_->player(); }

    std::vector<void*> SinkList() { return world_->ui().menus().SinkList(); }
    vantory::GameArray& HudTargets() { return world_->ui().FindMenu("HUDMenu")->record->shaderTargets; }

private:
    GameFolder folder_;  // first: made before and removed after everything else
    std::unique_ptr<sim::World> world_;
    std::unique_ptr<sim::ScriptExtender> f4se_;
    std::size_t seen_ = 0;
};

}  // namespace vantory::test
