// The path a real game takes: no image, only a build's table of offsets
// from the game module's base. Here the "game module" is this test program,
// whose simulated game's routines and globals sit at offsets from its own
// base, so the table below is what a build's table is for the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "host/addresses.h"
#include "menus/menu_sink.h"
#include "platform/platform.h"
#include "scaleform/get_active_effects.h"
#include "scaleform/get_inventory_item_count.h"
#include "sim/image.h"
#include "sim/menus.h"
#include "support/capture_stdout.h"
#include "support/sim_fixture.h"


namespace vantory {
namespace {

constexpr std::uint32_t kThisBuild = 0x7F001230;

// The image turned into offsets from `base`: what a build's table holds.
BuildTable OffsetsOf(const HostImage& image, std::uintptr_t base) {
    BuildTable table{kThisBuild, "this program", {}};
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const TableEntry& entry = image.entries[i];
        if (entry.kind == EntryKind::kSlot) {
            table.entries[i] = VirtualSlot(entry.slot);
        } else {
            const auto address = reinterpret_cast<std::uintptr_t>(entry.address);
            table.entries[i] = address > base ? Offset(address - base) : BuildEntry{};
        }
    }
    return table;
}

// Plays with the plugin's table taken from offsets, the image's put back after.
class FromOffsets : public test::SimTest {
protected:
    void SetUp() override {
        saved_ = g_hostAddresses;
        base_ = platform::MainModule();
        ASSERT_NE(base_, nullptr);
        tables_[0] = OffsetsOf(GameImage, reinterpret_cast<std::uintptr_t>(base_));
        HostAddresses fromOffsets;
        ASSERT_TRUE(fromOffsets.ResolveFromBuilds(kThisBuild, base_, tables_))
            << "every routine and global of the game is in its main module";
        g_hostAddresses = fromOffsets;
    }
    void TearDown() override {
        g_hostAddresses = saved_;
        SimTest::TearDown();
    }

    HostAddresses saved_;
    void* base_ = nullptr;
    BuildTable tables_[2] = {{}, {0, nullptr, {}}};
};

TEST_F(FromOffsets, EveryEntryLandsWhereTheImageHasIt) {
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.playerRef),
              GameImage.entries[kEntryPlayerRef].address);
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.menuTableLock),
              GameImage.entries[kEntryMenuTableLock].address);
    EXPECT_EQ(reinterpret_cast<const void*>(g_hostAddresses.dynamicCast),
              GameImage.entries[kEntryDynamicCast].address);
    EXPECT_EQ(g_hostAddresses.setMember.address, GameImage.entries[kEntryValueSetMember].address);
    EXPECT_TRUE(g_hostAddresses.createObject.bySlot);
}

// The type information is where the table says: this program's descriptors
// carry their decorated names. A table whose descriptors point elsewhere,
// inside or outside the image, is one for another executable.
TEST_F(FromOffsets, TypeInformationTellsTheBuild) {
    const BuildTable& table = tables_[0];
    EXPECT_TRUE(TypeInformationMatches(table, base_));
    struct Case {
        const char* name;
        std::uint64_t form;
        std::uint64_t fullName;
    };
    const std::uint64_t formAt = table.entries[kEntryFormTypeDescriptor].offset;
    const std::uint64_t fullNameAt = table.entries[kEntryFullNameTypeDescriptor].offset;
    // Data of another kind, large enough to read a name's length in.
    const std::uint64_t image =
        reinterpret_cast<std::uintptr_t>(&GameImage) - reinterpret_cast<std::uintptr_t>(base_);
    for (const Case c : {Case{"swapped", fullNameAt, formAt}, Case{"on other data", image, fullNameAt},
                         Case{"past the image", formAt, 0x7FFFFFFF0ull}, Case{"nowhere", 0, fullNameAt}}) {
        BuildTable moved = table;
        moved.entries[kEntryFormTypeDescriptor] = Offset(c.form);
        moved.entries[kEntryFullNameTypeDescriptor] = Offset(c.fullName);
        EXPECT_FALSE(TypeInformationMatches(moved, base_)) << c.name;
    }
}

TEST_F(FromOffsets, TheHandlersAndTheSinkPlayThrough) {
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

}  // namespace
}  // namespace vantory
