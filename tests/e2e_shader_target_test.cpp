// The HUD's shader target through the built library: made when "HUDMenu"
// opens and listed in the HUD menu's array, removed and deleted when it
// closes, replaced on a second opening, and the array's order and storage
// kept by the game's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_game.h"

namespace vantory::test {
namespace {

// Each test starts with a HUD movie whose functions and mod movie are in place but whose menu has
// not been opened, so the target array is still empty.
class ShaderTarget : public E2eTest {
protected:
    void SetUp() override {
        f4se().AddGameSinks(1);
        Start();
        hud_ = &f4se().CreateMovie("Interface/HUDMenu.swf");
        // A fatal failure in SetUp keeps the test body from running, so no test works on a movie
        // that was only half set up.
        ASSERT_TRUE(f4se().lastCallbackResult());
        // Uses up the start-up and movie lines, so tests can count and index only what their own
        // events log.
        NewLogLines();
    }

    std::vector<void*> Targets() { return sim::Menus::Entries(HudTargets()); }
    // The target the plugin holds: the newest one the game made for a display object.
    void* PluginTarget() {
        // Walks from the newest record back and skips entries without a display object and deleted
        // ones, so targets the game adds are passed over. The pointer serves for comparison with
        // the array's entries and is null when no target is left.
        const auto& made = world().shaderTargets();
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (it->displayObjectEntity != 0 && !it->deleted) {
                return const_cast<vantory::ShaderTarget*>(&it->target);
            }
        }
        return nullptr;
    }
    // Gives the typed targets as void pointers, the form in which Targets() returns the array, so
    // the two can be compared directly.
    std::vector<void*> GameTargets(std::size_t count, std::uint32_t capacity) {
        std::vector<void*> made;
        for (vantory::ShaderTarget* target : f4se().AddGameShaderTargets("HUDMenu", count, capacity)) {
            made.push_back(target);
        }
        return made;
    }

    // Not owned: the simulated game keeps the movie.
    sim::Movie* hud_ = nullptr;
};

TEST_F(ShaderTarget, OpeningGrowsTheEmptyArrayAndClosingDeletesTheTarget) {
    f4se().OpenMenu("HUDMenu");
    void* target = PluginTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Targets(), std::vector<void*>{target});
    EXPECT_EQ(HudTargets().capacity, 10u);
    // No game target was added in this test, so the last record is the plugin's.
    EXPECT_EQ(world().shaderTargets().back().displayObjectEntity,
              hud_->SnapPath(sim::kShadedContainerPath).entityId);
    const std::vector<std::string> opened = NewLogLines();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "Creating the shaderTarget instance...");
    // Only the prefix is compared, because the address after it changes from run to run.
    EXPECT_EQ(opened[1].rfind("Done, shaderTarget instance created: 0x", 0), 0u) << opened[1];

    f4se().CloseMenu("HUDMenu");
    EXPECT_TRUE(Targets().empty());
    EXPECT_EQ(HudTargets().capacity, 10u) << "capacity 10 is never shrunk";
    EXPECT_TRUE(world().shaderTargets().back().tornDown);
    EXPECT_TRUE(world().shaderTargets().back().deleted);
    EXPECT_EQ(NewLogLines().size(), 2u);
}

TEST_F(ShaderTarget, ASecondOpeningReplacesTheTarget) {
    f4se().OpenMenu("HUDMenu");
    void* first = PluginTarget();
    NewLogLines();
    f4se().OpenMenu("HUDMenu");
    void* second = PluginTarget();
    ASSERT_NE(second, first);
    EXPECT_EQ(Targets(), std::vector<void*>{second});
    // Records stay in the list after deletion, in the order of making, so index 0 is still the
    // first target.
    EXPECT_TRUE(world().shaderTargets()[0].tornDown);
    EXPECT_TRUE(world().shaderTargets()[0].deleted);
    const std::vector<std::string> lines = NewLogLines();
    // One warning, two lines for the deletion and two for the creation; the fifth ends in an
    // address and is only counted.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "WARNING: shaderTarget instance already exists");
    EXPECT_EQ(lines[1].rfind("Deleting the shaderTarget instance: ", 0), 0u);
    EXPECT_EQ(lines[2], "Done, shaderTarget instance deleted.");
    EXPECT_EQ(lines[3], "Creating the shaderTarget instance...");
    EXPECT_EQ(world().liveShaderTargets(), 1u);
    f4se().CloseMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

// Deletion is reported even when there is nothing to delete, with a null address, and the menu's
// array gets no storage.
TEST_F(ShaderTarget, ClosingWithoutATargetWritesTwoLinesOnly) {
    f4se().CloseMenu("HUDMenu");
    const std::vector<std::string> lines = NewLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Deleting the shaderTarget instance: 0000000000000000");
    EXPECT_EQ(lines[1], "Done, shaderTarget instance deleted.");
    EXPECT_TRUE(world().shaderTargets().empty());
    EXPECT_EQ(HudTargets().items, nullptr);
}

TEST_F(ShaderTarget, ARefusedHeapLeavesTheTargetUnlistedButOwned) {
    // The refusal covers the opening alone: the target is made, but the array cannot get storage
    // to list it. Closing must then find the target through the plugin's own pointer.
    world().heap().Refuse(true);
    f4se().OpenMenu("HUDMenu");
    world().heap().Refuse(false);
    EXPECT_EQ(world().liveShaderTargets(), 1u);
    EXPECT_EQ(HudTargets().items, nullptr);
    EXPECT_EQ(HudTargets().count, 0u);

    f4se().CloseMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 0u);
    EXPECT_TRUE(world().shaderTargets().back().tornDown);
}

TEST_F(ShaderTarget, RemovalKeepsTheOrderOfTheOthers) {
    // One game target goes in before the plugin's and one after it, so removal happens in the
    // middle and a removal that swapped in the last entry or cleared the array would show.
    const std::vector<void*> a = GameTargets(1, 10);
    f4se().OpenMenu("HUDMenu");
    void* target = PluginTarget();
    const std::vector<void*> b = GameTargets(1, 10);
    ASSERT_EQ(Targets(), (std::vector<void*>{a[0], target, b[0]}));

    f4se().CloseMenu("HUDMenu");
    EXPECT_EQ(Targets(), (std::vector<void*>{a[0], b[0]}));
    EXPECT_EQ(HudTargets().capacity, 10u);
}

// Nine game targets and the plugin's make 10 of 20 slots. Closing leaves 9 used and 11 spare, and
// the capacity drops to 9. With 2 used of 10, as in the order test, 8 are spare and the capacity
// stays.
TEST_F(ShaderTarget, RemovalShrinksStorageTenTooLarge) {
    std::vector<void*> game = GameTargets(9, 20);
    f4se().OpenMenu("HUDMenu");
    ASSERT_EQ(HudTargets().count, 10u);
    EXPECT_EQ(Targets().back(), PluginTarget());
    EXPECT_EQ(HudTargets().capacity, 20u);

    f4se().CloseMenu("HUDMenu");
    EXPECT_EQ(Targets(), game);
    EXPECT_EQ(HudTargets().capacity, 9u);
}

TEST_F(ShaderTarget, NoContainerNoTarget) {
    // The mod's HUD movie has not given its container (yet).
    hud_->SetPath(sim::kShadedContainerPath, sim::Undefined());
    f4se().OpenMenu("HUDMenu");
    EXPECT_EQ(NewLogLines(),
              std::vector<std::string>{
                  "ERROR: failed to retrieve HUDMain::shadedContainerParent Scaleform instance."});
    EXPECT_TRUE(world().shaderTargets().empty());
}

}  // namespace
}  // namespace vantory::test
