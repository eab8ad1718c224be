// The path a real game takes: a build's table of offsets from the game
// module's base, chosen by the runtime version. Here the "game module" is
// this test program, laid out as each build in turn: its globals, type
// descriptors and jumps to the game's routines at that build's offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "host/addresses.h"
#include "host/builds.h"
#include "menus/menu_sink.h"
#include "platform/platform.h"
#include "scaleform/get_active_effects.h"
#include "scaleform/get_inventory_item_count.h"
#include "sim/game/menus.h"
#include "sim/game/routines.h"
#include "support/bind_plugin.h"
#include "support/capture_stdout.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

std::vector<const BuildTable*> EveryBuild() {
    std::vector<const BuildTable*> builds;
    for (const BuildTable* table = kBuildTables; table->runtimeVersion != 0; ++table) {
        builds.push_back(table);
    }
    return builds;
}

// Plays with the program laid out as one build and the plugin bound through
// that build's table; the test build is laid out again after.
class FromOffsets : public test::SimTest, public ::testing::WithParamInterface<const BuildTable*> {
protected:
    void SetUp() override {
        base_ = platform::MainModule();
        ASSERT_NE(base_, nullptr);
        ASSERT_TRUE(test::BindPluginToSim(GetParam()->name)) << GetParam()->name;
    }
    void TearDown() override {
        ASSERT_TRUE(test::BindPluginToSim());
        SimTest::TearDown();
    }

    std::uintptr_t At(HostEntry entry) const {
        return reinterpret_cast<std::uintptr_t>(base_) + GetParam()->entries[entry].offset;
    }

    void* base_ = nullptr;
};

TEST_P(FromOffsets, EveryEntryLandsAtTheBuildsOffset) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.playerRef), At(kEntryPlayerRef));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.menuManager), At(kEntryMenuManager));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.gameHeap), At(kEntryGameHeap));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.menuTableLock), At(kEntryMenuTableLock));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.dynamicCast), At(kEntryDynamicCast));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.setMember.address), At(kEntryValueSetMember));
    EXPECT_TRUE(g_hostAddresses.createObject.bySlot);
    // The globals hold what the game's do.
    EXPECT_EQ(*g_hostAddresses.playerRef, player().record());
    EXPECT_EQ(*g_hostAddresses.menuManager, &world().menuManager());
}

// The type information is where the table says: the descriptors carry their
// decorated names. A table whose descriptors point elsewhere, inside or
// outside the image, or a program with other names there, is another
// executable.
TEST_P(FromOffsets, TypeInformationTellsTheBuild) {
    const BuildTable& table = *GetParam();
    EXPECT_TRUE(TypeInformationMatches(table, base_));
    struct Case {
        const char* name;
        std::uint64_t form;
        std::uint64_t fullName;
    };
    const std::uint64_t formAt = table.entries[kEntryFormTypeDescriptor].offset;
    const std::uint64_t fullNameAt = table.entries[kEntryFullNameTypeDescriptor].offset;
    // Data of another kind inside the image: the global holding the player.
    const std::uint64_t other = table.entries[kEntryPlayerRef].offset;
    for (const Case c : {Case{"swapped", fullNameAt, formAt}, Case{"on other data", other, fullNameAt},
                         Case{"past the image", formAt, 0x7FFFFFFF0ull}, Case{"nowhere", 0, fullNameAt}}) {
        BuildTable moved = table;
        moved.entries[kEntryFormTypeDescriptor] = Offset(c.form);
        moved.entries[kEntryFullNameTypeDescriptor] = Offset(c.fullName);
        EXPECT_FALSE(TypeInformationMatches(moved, base_)) << c.name;
    }

    sim::LayoutChanges otherNames;
    otherNames.otherTypeNames = true;
    sim::LayOutBuild(table, otherNames);
    EXPECT_FALSE(TypeInformationMatches(table, base_)) << "descriptors in place, holding other names";
    sim::LayOutBuild(table);
    EXPECT_TRUE(TypeInformationMatches(table, base_));
}

TEST_P(FromOffsets, TheHandlersAndTheSinkPlayThrough) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    hud.DefineClass("qor.vantory.ActiveEffect");
    EffectSetting* setting = forms().AddEffectSetting(0x100, "Restore Health", 0x11);
    Form* jet = forms().Add(0x200, 48, "Jet");
    sim::EffectSpec effect;
    effect.item = jet;
    effect.setting = setting;
    effect.duration = 10.0f;
    player().AddEffect(effect);
    player().AddItem(jet, {2, 3});

    Scaleform_GetActiveEffects getVantory;
    const sim::Snapshot effects = hud.CallHandler(&getVantory, {}, "getVantory");
    ASSERT_EQ(effects.elements.size(), 1u);
    EXPECT_EQ(effects.elements[0]["effectName"].text, "Restore Health");
    EXPECT_EQ(effects.elements[0]["itemName"].text, "Jet");

    Scaleform_GetInventoryItemCount count;
    EXPECT_EQ(hud.CallHandler(&count, {sim::UInt(0x200)}, "getInventoryItemCount").int32, 5);

    sim::Menus menus(world());
    Menu* menu = menus.AddMenu("HUDMenu", &hud);
    hud.SetPath("root.qorVantory.shadedContainerParent", hud.NewDisplayObject());
    menus.GiveSinkStorage(10, {static_cast<BSTEventSink<MenuOpenCloseEvent>*>(&g_menuSink)});
    test::CaptureStdout quiet;
    menus.Send("HUDMenu", true);
    EXPECT_EQ(sim::Menus::Entries(menu->shaderTargets), std::vector<void*>{g_menuSink.shaderTarget()});
    menus.Send("HUDMenu", false);
    EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, FromOffsets, ::testing::ValuesIn(EveryBuild()),
                         [](const ::testing::TestParamInfo<const BuildTable*>& info) {
                             std::string name = std::string("Build_") + info.param->name;
                             for (char& c : name) {
                                 c = c == '.' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace vantory
