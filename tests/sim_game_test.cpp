// The simulated game's data as the plugin reaches it: through the build's
// table, at the offsets where the program is laid out as that build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "host/addresses.h"
#include "host/builds.h"
#include "host/operations.h"
#include "sim/game/build_image.h"
#include "sim/game/menus.h"
#include "sim/game/routines.h"
#include "support/bind_plugin.h"
#include "support/sim_fixture.h"

namespace vantory::test {
namespace {

using sim::FaultKind;

TEST(SimImage, ThePluginFindsEachObjectWhereTheLayoutPutIt) {
    ASSERT_TRUE(g_hostAddresses.resolved());
    ASSERT_NE(sim::LaidOutBuild(), nullptr);
    EXPECT_EQ(std::string(sim::LaidOutBuild()->name), std::string(kTestBuild));
    const auto base = reinterpret_cast<std::uintptr_t>(g_moduleBase);
    EXPECT_EQ(base, sim::ModuleBase());
    const BuildEntry* entries = sim::LaidOutBuild()->entries;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.playerRef),
              base + entries[kEntryPlayerRef].offset);
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.playerRef),
              static_cast<const void*>(sim::PlayerGlobal()));
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.menuManager),
              static_cast<const void*>(sim::UiGlobal()));
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.menuTableLock),
              static_cast<const void*>(&sim::MenuTableLock()));
    EXPECT_EQ(static_cast<const void*>(g_hostAddresses.colorUpdateSource),
              static_cast<const void*>(sim::ColorUpdateGlobal()));
    EXPECT_EQ(g_hostAddresses.gameHeap, sim::HeapObject());
    EXPECT_EQ(g_hostAddresses.formTypeDescriptor, static_cast<const void*>(&sim::FormTypeDescriptor()));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_hostAddresses.lookupFormById),
              base + entries[kEntryLookupFormById].offset);
    // The movie operations go by slot and the value operations by address,
    // so both ways of calling are in use.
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

TEST_F(SimTest, FormsAreFoundByIdAndNamedThroughTheirFullNameComponent) {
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
    EXPECT_STREQ(GetDisplayName(*stimpak), "");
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

// A game thread writing the inventory holds its reader-writer lock: the
// game's read lock waits until the writer lets go.
TEST_F(SimTest, InventoryWrittenByAGameThreadMakesAReaderWait) {
    ReadWriteLock& lock = player().inventoryLock();
    sim::LockHolder holder(lock, std::chrono::milliseconds(30));
    EXPECT_EQ(lock.owner.load(), holder.ownerThread());
    EXPECT_NE(holder.ownerThread(), sim::ThreadId());
    g_hostAddresses.lockForRead(&lock);
    EXPECT_TRUE(holder.released());
    EXPECT_EQ(lock.state.load(), 1u);
    g_hostAddresses.unlockRead(&lock);
    EXPECT_EQ(lock.state.load(), 0u);
    EXPECT_EQ(world().Check(), "");
}

// The game's read unlock gives up what its caller read-locked: an unlock
// without a lock, or of a hold that is another reader's or a writer's, is a
// fault, and so is a read lock still held when a call into the plugin ends.
TEST_F(SimTest, ReadLockRoutinesCheckTheirUse) {
    ReadWriteLock lock;
    g_hostAddresses.lockForRead(&lock);
    g_hostAddresses.lockForRead(&lock);
    EXPECT_EQ(lock.state.load(), 2u);
    g_hostAddresses.unlockRead(&lock);
    g_hostAddresses.unlockRead(&lock);
    EXPECT_EQ(lock.state.load(), 0u);
    EXPECT_EQ(world().Check(), "");

    for (const std::uint32_t held : {0u, 1u, 0x80000001u}) {  // none, a game reader, a game writer
        lock.state = held;
        g_hostAddresses.unlockRead(&lock);
        EXPECT_EQ(lock.state.load(), held);
        ExpectOneFault(FaultKind::kLock);
    }

    {
        sim::PluginCallScope call(world(), "a call that keeps the menu table locked");
        g_hostAddresses.lockForRead(g_hostAddresses.menuTableLock);
    }
    ExpectOneFault(FaultKind::kLock);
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

TEST_F(SimTest, ShaderTargetIsMadeForADisplayObjectAndDeletedOnceUnlisted) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Menus menus(world());
    Menu* menu = menus.AddMenu("HUDMenu", &hud);
    hud.SetPath("root.qorVantory.shadedContainerParent", hud.NewDisplayObject("Sprite"));
    ScopedValue container;
    ASSERT_TRUE(host::GetVariable(*hud.record(), container.ptr(), "root.qorVantory.shadedContainerParent"));
    ShaderTarget* target = nullptr;
    g_hostAddresses.createShaderTarget(&target, &container.get());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(world().shaderTargets().size(), 1u);
    EXPECT_EQ(world().shaderTargets()[0].displayObjectEntity,
              hud.SnapPath("root.qorVantory.shadedContainerParent").entityId);
    const auto destroy = [](ShaderTarget* t, unsigned int flags) {
        g_hostAddresses.shaderTargetDeleting.On<DeletingDestructorFn>(t)(t, flags);
    };
    // Deleted while the menu still lists it, the game would draw freed memory.
    menus.GiveStorage(menu->shaderTargets, 10, {target});
    destroy(target, 1);
    ExpectOneFault(FaultKind::kHeap);

    g_hostAddresses.createShaderTarget(&target, &container.get());
    ReleaseValue(container.get());
    destroy(target, 1);
    EXPECT_TRUE(world().shaderTargets()[1].deleted);
    EXPECT_EQ(world().Check(), "");
    destroy(target, 1);
    ExpectOneFault(FaultKind::kHeap);
    menu->shaderTargets.count = 0;
}

// The game makes its colour-update source with the first target for a
// display object and lists each such target's colour sink there; the
// target's destructor takes it out. An event reaches every target listed,
// and one whose display object went with its movie is a fault.
TEST_F(SimTest, ColourUpdatesReachEveryTargetListedAndADeadDisplayObjectIsAFault) {
    EXPECT_EQ(*sim::ColorUpdateGlobal(), nullptr);
    EXPECT_EQ(world().SendColorUpdate(), 0u);
    sim::Movie& first = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Movie& second = world().CreateMovie("Interface/HUDMenu.swf");
    ShaderTarget* targets[2] = {};
    for (int i = 0; i < 2; ++i) {
        sim::Movie& movie = i == 0 ? first : second;
        movie.SetPath("root.container", movie.NewDisplayObject("Sprite"));
        ScopedValue container;
        ASSERT_TRUE(host::GetVariable(*movie.record(), container.ptr(), "root.container"));
        g_hostAddresses.createShaderTarget(&targets[i], &container.get());
    }
    ColorUpdateSource* source = *sim::ColorUpdateGlobal();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source, world().colorUpdateSource());
    ASSERT_EQ(source->dispatcher.sinks.count, 2u);
    EXPECT_EQ(source->dispatcher.sinks.items[1], &targets[1]->colorSinkTable);
    EXPECT_EQ(world().SendColorUpdate(), 2u);
    EXPECT_EQ(world().Check(), "");

    world().DestroyMovie(first, false);
    EXPECT_EQ(world().SendColorUpdate(), 2u);
    EXPECT_NE(ExpectOneFault(FaultKind::kDeadParent).find("colour-update event reached"), std::string::npos);

    DestroyShaderTarget(targets[1]);
    ASSERT_EQ(source->dispatcher.sinks.count, 1u);
    EXPECT_EQ(source->dispatcher.sinks.items[0], &targets[0]->colorSinkTable);
    EXPECT_EQ(source->dispatcher.lock.count.load(), 0u);
    EXPECT_EQ(source->dispatcher.notifying, 0u);
}

// The game walks its sink list under the source's lock with its notifying
// flag raised; what is done meanwhile on that thread (a movie made from a
// sink's callback) must leave the list as it is.
TEST_F(SimTest, AnEditOfTheSinkListDuringADispatchIsAFault) {
    sim::Menus menus(world());
    sim::RecordingSink first;
    sim::RecordingSink second;
    menus.GiveSinkStorage(2, {&first});
    const MenuOpenCloseEventSource& source = world().menuManager().menuOpenCloseSource;
    bool inDispatch = false;
    menus.Send("LoadingMenu", true, [&] {
        inDispatch =
            source.notifying != 0 && source.lock.owner.load() == sim::ThreadId() && first.heard.size() == 1;
    });
    EXPECT_TRUE(inDispatch) << "after the first sink, with the flag up and the lock held";
    EXPECT_EQ(source.notifying, 0);
    EXPECT_EQ(source.lock.count.load(), 0u);
    EXPECT_EQ(world().Check(), "");

    // A sink put ahead of the one the game is at.
    menus.Send("LoadingMenu", false, [&] {
        GameArray& sinks = menus.sinks();
        sinks.items[1] = sinks.items[0];
        sinks.items[0] = &second;
        ++sinks.count;
    });
    EXPECT_NE(ExpectOneFault(FaultKind::kDispatchEdit).find("edited by what was done during the dispatch"),
              std::string::npos);
    EXPECT_EQ(first.heard.size(), 2u);
    EXPECT_TRUE(second.heard.empty()) << "the game walks the list it had in hand";
}

// The game's table: entries in place, placed by the CRC-32 of the key's
// entry address, every chain ending at the sentinel, never at null.
TEST_F(SimTest, MenuTableIsTheGamesHashMap) {
    std::uint32_t crc = 1;
    sim::CalculateCrc32_64(&crc, 0, 0);
    EXPECT_EQ(crc, 0u) << "no final inversion";
    // The reflected CRC-32 of the value's eight bytes, low byte first, from 0.
    sim::CalculateCrc32_64(&crc, 1, 0);
    EXPECT_EQ(crc, 0xCCAA009Eu);
    sim::CalculateCrc32_64(&crc, 0x0000123456789ABCu, 0);
    EXPECT_EQ(crc, 0xFA2847B5u);

    MenuManager& manager = **g_hostAddresses.menuManager;
    const MenuTable& table = manager.menuTable;
    EXPECT_EQ(&manager, &world().menuManager());
    EXPECT_EQ(table.capacity & (table.capacity - 1), 0u) << "a power of two";
    sim::Movie& movie = world().CreateMovie("Interface/HUDMenu.swf");
    sim::Menus menus(world());
    std::vector<Menu*> made;
    for (int i = 0; i < 40; ++i) {
        made.push_back(menus.AddMenu("Menu" + std::to_string(i), &movie));
    }
    std::size_t used = 0;
    for (std::uint32_t i = 0; i < table.capacity; ++i) {
        const MenuTableEntry* slot = &table.entries[i];
        if (slot->next == nullptr) {
            continue;
        }
        ++used;
        std::uint32_t hash = 0;
        // Every key is reached from its home slot along a chain that ends at the sentinel.
        sim::CalculateCrc32_64(&hash, reinterpret_cast<std::uintptr_t>(slot->name.entry), 0);
        const MenuTableEntry* walk = &table.entries[hash & (table.capacity - 1)];
        while (walk != table.sentinel && walk != slot) {
            ASSERT_NE(walk, nullptr);
            walk = walk->next;
        }
        EXPECT_EQ(walk, slot) << sim::StringPool::Text(slot->name.entry);
    }
    EXPECT_EQ(used, 40u);
    EXPECT_EQ(table.freeCount, table.capacity - 40);
    EXPECT_EQ(world().menuTable().Find(menus.Name("Menu7"))->menu, made[7]);
}

// The run-time cast finds a form's full-name component; a form without one
// casts to null, and a name that is missing, wide or forwarded reads as the
// plugin must read it.
TEST_F(SimTest, DisplayNamesComeThroughTheRunTimeCast) {
    Form* named = forms().Add(1, 48, "Jet");
    Form* unnamed = forms().Add(2, 48, "Psycho");
    forms().RemoveFullName(unnamed);
    Form* nullName = forms().Add(3, 48, "Buffout");
    forms().SetNameNull(nullName);
    Form* wide = forms().Add(4, 48, "Mentats");
    forms().SetNameWide(wide);
    Form* forwarded = forms().Add(5, 48, "Med-X");
    forms().SetNameForwarded(forwarded, 2);
    Form* forwardedNowhere = forms().Add(6, 48, "Daddy-O");
    forms().SetNameForwardedNowhere(forwardedNowhere);
    EXPECT_STREQ(GetDisplayName(*named), "Jet");
    EXPECT_STREQ(GetDisplayName(*unnamed), "");
    EXPECT_STREQ(GetDisplayName(*nullName), "");
    EXPECT_STREQ(GetDisplayName(*wide), "");
    EXPECT_STREQ(GetDisplayName(*forwarded), "Med-X");
    EXPECT_STREQ(GetDisplayName(*forwardedNowhere), "");
    EXPECT_EQ(world().Check(), "");

    // Any other pair of types is not a cast the game's forms answer.
    EXPECT_EQ(g_hostAddresses.dynamicCast(named, 0, g_hostAddresses.fullNameTypeDescriptor,
                                          g_hostAddresses.formTypeDescriptor, 0),
              nullptr);
    ExpectOneFault(FaultKind::kBadResult);
    EXPECT_STREQ(sim::FullNameTypeDescriptor().name, ".?AVTESFullName@@");
}

}  // namespace
}  // namespace vantory::test

namespace vantory::test {
namespace {

// Every build the plugin knows fits the room the program keeps for it; the
// test build is laid out again after.
TEST(SimLayout, EveryBuildFitsTheReservedRoom) {
    for (const BuildTable* table = kBuildTables; table->runtimeVersion != 0; ++table) {
        EXPECT_NO_THROW(sim::LayOutBuild(*table)) << table->name;
        EXPECT_EQ(sim::LaidOutBuild(), table);
        EXPECT_TRUE(TypeInformationMatches(*table, g_moduleBase)) << table->name;
    }
    ASSERT_TRUE(BindPluginToSim());
}

// A build this program cannot be: the layout says which entry, and changes
// nothing.
struct UnfitBuild {
    const char* name;
    void (*spoil)(BuildTable&);
    const char* message;
};

const UnfitBuild kUnfitBuilds[] = {
    {"BelowTheRoom", [](BuildTable& t) { t.entries[kEntryLookupFormById] = Offset(0x10); },
     "game build 1.11.221 cannot be laid out in this program: LookupFormByID at base + 0x00000010 lies "
     "outside the room this program keeps for it"},
    {"PastTheRoom", [](BuildTable& t) { t.entries[kEntryPlayerRef] = Offset(0x7F000000); },
     "g_player at base + 0x7F000000 lies outside the room"},
    {"Overlapping",
     [](BuildTable& t) { t.entries[kEntryMenuManager] = Offset(t.entries[kEntryPlayerRef].offset + 4); },
     "g_ui at base + "},
    // The room has sections as the game's executable: code, then data.
    {"RoutineInTheDataSection",
     [](BuildTable& t) { t.entries[kEntryDynamicCast] = Offset(t.entries[kEntryPlayerRef].offset + 0x100); },
     "lies in the room's data section, from base + "},
    {"GlobalInTheCodeSection", [](BuildTable& t) { t.entries[kEntryPlayerRef] = Offset(0x200000); },
     "g_player at base + 0x00200000 lies in the room's code section"},
    {"AnotherSlot", [](BuildTable& t) { t.entries[kEntryMovieInvoke] = VirtualSlot(0x3A); },
     "GFxMovieRoot::Invoke is slot 0x00000039 in the simulated game, not slot 0x0000003A"},
    {"RoutineBySlot", [](BuildTable& t) { t.entries[kEntryHeapFree] = VirtualSlot(1); },
     "Heap::Free is at an address in the simulated game, not in a virtual table"},
    {"SlotByAddress", [](BuildTable& t) { t.entries[kEntryShaderTargetDeleting] = Offset(0x200000); },
     "~BSGFxShaderFXTarget is a slot of its object's virtual table in the simulated game"},
};

class SimLayoutRefuses : public ::testing::TestWithParam<UnfitBuild> {};

TEST_P(SimLayoutRefuses, NamingTheEntry) {
    BuildTable table = *sim::FindBuildNamed("1.11.221");
    GetParam().spoil(table);
    const BuildTable* before = sim::LaidOutBuild();
    try {
        sim::LayOutBuild(table);
        ADD_FAILURE() << "laid out";
    } catch (const std::runtime_error& refused) {
        EXPECT_NE(std::string(refused.what()).find(GetParam().message), std::string::npos) << refused.what();
    }
    EXPECT_EQ(sim::LaidOutBuild(), before);
    EXPECT_TRUE(TypeInformationMatches(*before, g_moduleBase));
}

INSTANTIATE_TEST_SUITE_P(, SimLayoutRefuses, ::testing::ValuesIn(kUnfitBuilds),
                         [](const auto& info) { return std::string(info.param.name); });

// What the globals hold stays held when another build is laid out.
TEST(SimLayout, TheGlobalsCarryOverToTheNextLayout) {
    sim::World world;
    world.MakeUiObject();
    world.MakePlayerObject();
    vantory::PlayerCharacter* const player = world.player()->record();
    sim::LayOutBuild(*sim::FindBuildNamed("1.10.163"));
    EXPECT_EQ(*sim::PlayerGlobal(), player);
    EXPECT_EQ(*sim::UiGlobal(), &world.menuManager());
    ASSERT_TRUE(BindPluginToSim());
    EXPECT_EQ(GetPlayer(), player);
}

}  // namespace
}  // namespace vantory::test
