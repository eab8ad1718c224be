// The simulated game's data as the plugin reaches it: through the image the
// test program exports, read at the plugin's static construction.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "host/addresses.h"
#include "host/operations.h"
#include "support/sim_fixture.h"

extern "C" const vantory::HostImage GameImage;

namespace vantory::test {
namespace {

using sim::FaultKind;

TEST(SimImage, IsFoundByThePluginAtStaticConstruction) {
    ASSERT_TRUE(g_hostAddresses.resolved());
    EXPECT_EQ(GameImage.magic, kHostImageMagic);
    EXPECT_EQ(GameImage.entryCount, static_cast<std::uint32_t>(kHostEntryCount));
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.playerRef),
              GameImage.entries[kEntryPlayerRef].address);
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.playerRef),
              static_cast<const void*>(&sim::g_playerRef));
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.menuManager),
              static_cast<const void*>(&sim::g_menuManager));
    EXPECT_EQ(reinterpret_cast<const void*>(g_hostAddresses.hashStringHandle),
              GameImage.entries[kEntryHashStringHandle].address);
    // The simulated build names the movie operations by slot and the value
    // operations by address, so both ways of calling are in use.
    EXPECT_TRUE(g_hostAddresses.createObject.bySlot);
    EXPECT_FALSE(g_hostAddresses.setMember.bySlot);
}

TEST(SimImage, WithoutAWorldTheGameHasNoPlayerNorForms) {
    EXPECT_EQ(GetPlayer(), nullptr);
    EXPECT_EQ(LookupFormById(0x14), nullptr);
    EXPECT_EQ(g_hostAddresses.heapAllocate(g_hostAddresses.gameHeap, 16, 0, false), nullptr);
}

TEST(SimWorld, OnlyOneExistsAtATime) {
    sim::World world;
    EXPECT_EQ(sim::World::Current(), &world);
    EXPECT_THROW(sim::World second, std::logic_error);
}

TEST_F(SimTest, FormsAreFoundByIdAndNamedThroughTheirTable) {
    Form* stimpak = forms().Add(0x23736, 48, "Stimpak");
    EffectSetting* restore = forms().AddEffectSetting(0x100, "Restore Health", 0x4001);
    EXPECT_EQ(LookupFormById(0x23736), stimpak);
    EXPECT_EQ(LookupFormById(0x100), &restore->form);
    EXPECT_EQ(LookupFormById(0x999), nullptr);
    EXPECT_STREQ(GetDisplayName(*stimpak), "Stimpak");
    EXPECT_STREQ(GetDisplayName(restore->form), "Restore Health");
    EXPECT_EQ(restore->effectFlags, 0x4001u);
    EXPECT_EQ(stimpak->formType, 48);

    forms().Rename(stimpak, "Super Stimpak");
    EXPECT_STREQ(GetDisplayName(*stimpak), "Super Stimpak");
    forms().SetNameNull(stimpak);
    EXPECT_EQ(sim::Forms::DisplayName(stimpak), nullptr);
    forms().Forget(0x23736);
    EXPECT_EQ(LookupFormById(0x23736), nullptr);
}

TEST_F(SimTest, PlayerListsItsEffectsThroughItsEffectTarget) {
    Form* item = forms().Add(1, 48, "Buffout");
    EffectSetting* setting = forms().AddEffectSetting(2, "Strength", 0);
    ASSERT_EQ(GetPlayer(), player().record());
    sim::EffectSpec desc;
    desc.item = item;
    desc.setting = setting;
    desc.duration = 120.0f;
    desc.elapsed = 3.5f;
    desc.magnitude = 2.0f;
    desc.flags = ActiveEffect::kIgnored;
    ActiveEffect* first = player().AddEffect(desc);
    player().AddNullEffect();
    desc.withEntry = false;
    player().AddEffect(desc);

    ActiveEffectList* list = ListEffects(*GetPlayer());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3u);
    EXPECT_EQ(list->items[0], first);
    EXPECT_EQ(list->items[1], nullptr);
    EXPECT_EQ(list->items[0]->effectEntry->effectSetting, setting);
    EXPECT_EQ(list->items[0]->duration, 120.0f);
    EXPECT_EQ(list->items[0]->flags, ActiveEffect::kIgnored);
    EXPECT_EQ(list->items[2]->effectEntry, nullptr);
    EXPECT_EQ(player().listEffectsCalls(), 1u);

    player().SetListEffectsNull(true);
    EXPECT_EQ(ListEffects(*GetPlayer()), nullptr);
}

TEST_F(SimTest, InventoryHoldsItemsWithStackChains) {
    Form* ammo = forms().Add(10, 42, "10mm Round");
    Form* water = forms().Add(11, 48, "Purified Water");
    player().AddItem(ammo, {20, 30, 5});
    player().AddItem(water, {});
    InventoryList* inventory = GetPlayer()->inventoryList;
    ASSERT_NE(inventory, nullptr);
    ASSERT_EQ(inventory->count, 2u);
    std::uint32_t total = 0;
    for (ItemStack* stack = inventory->items[0].stack; stack != nullptr; stack = stack->next) {
        total += stack->count;
    }
    EXPECT_EQ(total, 55u);
    EXPECT_EQ(inventory->items[1].form, water);
    EXPECT_EQ(inventory->items[1].stack, nullptr);

    player().RemoveInventory();
    EXPECT_EQ(GetPlayer()->inventoryList, nullptr);
    world().RemovePlayer();
    EXPECT_EQ(GetPlayer(), nullptr);
    world().ResetPlayer();
    EXPECT_NE(GetPlayer(), nullptr);
}

// The game's threads take the inventory lock by the same protocol: the
// plugin's side waits until the game's thread lets go.
TEST_F(SimTest, InventoryLockHeldByAGameThreadMakesThePluginWait) {
    SpinLock& lock = player().inventoryLock();
    sim::LockHolder holder(lock, std::chrono::milliseconds(30));
    EXPECT_NE(lock.owner.load(), 0u);
    EXPECT_NE(holder.ownerThread(), sim::ThreadId());
    EXPECT_EQ(lock.count.load(), 1u);
    AcquireSpinLock(lock);
    EXPECT_TRUE(holder.released());
    EXPECT_EQ(lock.owner.load(), sim::ThreadId());
    ReleaseSpinLock(lock);
    EXPECT_EQ(lock.owner.load(), 0u);
    EXPECT_EQ(lock.count.load(), 0u);
}

TEST_F(SimTest, GameLockIsRecursiveForItsOwner) {
    SpinLock lock;
    sim::AcquireGameLock(lock);
    sim::AcquireGameLock(lock);
    EXPECT_EQ(lock.count.load(), 2u);
    sim::ReleaseGameLock(lock);
    EXPECT_EQ(lock.owner.load(), sim::ThreadId());
    sim::ReleaseGameLock(lock);
    EXPECT_EQ(lock.owner.load(), 0u);
    sim::ReleaseGameLock(lock);
    ExpectOneFault(FaultKind::kLock);
}

TEST_F(SimTest, HeapCountsBlocksAndRefusesWhenTold) {
    const auto allocate = [](std::size_t size) {
        return g_hostAddresses.heapAllocate(g_hostAddresses.gameHeap, size, 0, false);
    };
    const auto release = [](void* block) {
        g_hostAddresses.heapFree(g_hostAddresses.gameHeap, block, false);
    };
    void* a = allocate(80);
    void* b = allocate(160);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(world().heap().liveBlocks(), 2u);
    EXPECT_EQ(world().heap().sizes(), (std::vector<std::size_t>{80, 160}));
    release(a);
    EXPECT_EQ(world().heap().liveBlocks(), 1u);
    EXPECT_EQ(world().heap().frees(), 1u);

    world().heap().RefuseAfter(1);
    void* c = allocate(8);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(allocate(8), nullptr);
    EXPECT_EQ(world().heap().refusals(), 1u);
    world().heap().Refuse(false);
    release(b);
    release(c);
    EXPECT_EQ(world().heap().liveBlocks(), 0u);

    release(a);
    ExpectOneFault(FaultKind::kHeap);
    int notFromTheHeap = 0;
    release(&notFromTheHeap);
    ExpectOneFault(FaultKind::kHeap);
}

TEST_F(SimTest, ShaderTargetIsMadeForADisplayObjectTornDownAndDeleted) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    hud.SetPath("root.qorVantory.shadedContainerParent", hud.NewDisplayObject("Sprite"));
    ScopedValue container;
    ASSERT_TRUE(host::GetVariable(*hud.record(), container.ptr(), "root.qorVantory.shadedContainerParent"));
    ShaderTarget* target = nullptr;
    g_hostAddresses.createShaderTarget(&target, &container.get());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(world().shaderTargets().size(), 1u);
    EXPECT_EQ(world().shaderTargets()[0].displayObjectEntity,
              hud.SnapPath("root.qorVantory.shadedContainerParent").entityId);
    g_hostAddresses.shaderTargetTeardown(target);
    const auto destroy = [](ShaderTarget* t, unsigned int flags) {
        g_hostAddresses.shaderTargetDeleting.On<DeletingDestructorFn>(t)(t, flags);
    };
    destroy(target, 1);
    EXPECT_TRUE(world().shaderTargets()[0].tornDown);
    EXPECT_TRUE(world().shaderTargets()[0].deleted);
    EXPECT_EQ(world().liveShaderTargets(), 0u);
    destroy(target, 1);
    ExpectOneFault(FaultKind::kHeap);
}

TEST_F(SimTest, MenuTableIsReadLockedAndHashedByHandle) {
    MenuManager& manager = **g_hostAddresses.menuManager;
    EXPECT_EQ(&manager, &world().menuManager());
    EXPECT_EQ(manager.menuTable.capacity & (manager.menuTable.capacity - 1), 0u) << "a power of two";
    g_hostAddresses.lockForRead(&manager.menuTableLock);
    EXPECT_EQ(manager.menuTableLock.state.load(), 1u);
    manager.menuTableLock.state.fetch_sub(1);
    StringEntry a{}, b{};
    EXPECT_EQ(g_hostAddresses.hashStringHandle(&a), g_hostAddresses.hashStringHandle(&a));
    EXPECT_NE(g_hostAddresses.hashStringHandle(&a), g_hostAddresses.hashStringHandle(&b));
}

}  // namespace
}  // namespace vantory::test
