// The one table: how a build's table is taken, all or nothing,
// and how an operation is called by address or by virtual slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/addresses.h"
#include "host/builds.h"

namespace vantory {
namespace {

// Distinct stand-in addresses, one per entry.
unsigned char g_places[kHostEntryCount + 1];

// ValidTable and Given both use this version, so a Given nobody has changed matches its own table.
constexpr std::uint32_t kReported = 0x010B0DD0;

// A complete table of distinct addresses, the module at g_places; each
// object operation by address.
BuildTable ValidTable() {
    BuildTable table{kReported, "test build", {}};
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        // Entry i lands on g_places[i + 1]. The added 1 keeps entry 0 away from offset 0, which is
        // declined (the ZeroOffset row), and puts the last entry on the array's extra byte.
        table.entries[i] = Offset(i + 1);
    }
    return table;
}

// What the plugin is given: the table, the module base, the runtime reported.
struct Given {
    BuildTable table = ValidTable();
    void* base = g_places;
    std::uint32_t reported = kReported;
};

struct TableCase {
    const char* name;
    // Runs on a fresh valid Given, so the row's one change is all that can turn the result.
    std::function<void(Given&)> spoil;
    bool resolves;
};

// Slots are accepted only for operations called on an object; globals and plain routines need an
// address. Slot 0 is valid, unlike offset 0, and kMaxVirtualSlot itself is already out of range.
const TableCase kTableCases[] = {
    {"Valid", [](Given&) {}, true},
    {"MovieOperationBySlot", [](Given& g) { g.table.entries[kEntryMovieInvoke] = VirtualSlot(5); }, true},
    {"LastObjectEntryBySlot", [](Given& g) { g.table.entries[kEntryShaderTargetDeleting] = VirtualSlot(0); },
     true},
    {"OtherRuntimeVersion", [](Given& g) { g.reported = kReported + 1; }, false},
    {"NoModuleBase", [](Given& g) { g.base = nullptr; }, false},
    {"AbsentEntry",
     [](Given& g) {
         g.table.entries[kEntryValueGetElement] = {EntryKind::kAbsent, 0, 0};
     },
     false},
    {"ZeroOffset", [](Given& g) { g.table.entries[kEntryPlayerRef] = Offset(0); }, false},
    {"GlobalBySlot", [](Given& g) { g.table.entries[kEntryMenuManager] = VirtualSlot(1); }, false},
    {"RoutineBySlot", [](Given& g) { g.table.entries[kEntryUnlockRead] = VirtualSlot(1); }, false},
    {"SlotBeyondAnyTable",
     [](Given& g) { g.table.entries[kEntryMovieInvoke] = VirtualSlot(kMaxVirtualSlot); }, false},
    {"UnknownKind", [](Given& g) { g.table.entries[kEntryMovieInvoke].kind = static_cast<EntryKind>(7); },
     false},
};

class TableFromBuild : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableFromBuild, ResolvesAllOrNothing) {
    Given given;
    GetParam().spoil(given);
    // The builds are passed without a count, so a row with version 0 ends the list.
    const BuildTable tables[] = {given.table, {0, nullptr, {}}};
    HostAddresses addresses;
    EXPECT_EQ(addresses.ResolveFromBuilds(given.reported, given.base, tables), GetParam().resolves);
    EXPECT_EQ(addresses.resolved(), GetParam().resolves);
    if (GetParam().resolves) {
        // The + 1 mirrors the offsets ValidTable hands out.
        EXPECT_EQ(static_cast<void*>(addresses.playerRef), &g_places[kEntryPlayerRef + 1]);
        EXPECT_EQ(addresses.unlockRead, reinterpret_cast<LockFn>(&g_places[kEntryUnlockRead + 1]));
        EXPECT_EQ(addresses.fullNameTypeDescriptor, &g_places[kEntryFullNameTypeDescriptor + 1]);
    } else {
        // These entries must stay empty even when the spoiled entry is a different one:
        // AbsentEntry breaks only kEntryValueGetElement, yet playerRef has to be null too.
        EXPECT_EQ(addresses.playerRef, nullptr);
        EXPECT_EQ(addresses.invoke.address, nullptr);
        EXPECT_FALSE(addresses.invoke.bySlot);
    }
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, TableFromBuild, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableFromNoBuilds, ResolvesNothing) {
    HostAddresses addresses;
    EXPECT_FALSE(addresses.ResolveFromBuilds(kReported, g_places, nullptr));
    EXPECT_FALSE(addresses.resolved());
}

// Two builds, told apart by their runtime version; offsets count from the
// module base.
BuildTable MakeBuild(std::uint32_t version, std::uint64_t firstOffset) {
    BuildTable table{version, "test build", {}};
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        // Entries sit 8 bytes apart: with firstOffset 0x2000, entry 2 is at 0x2010.
        table.entries[i] = Offset(firstOffset + 8 * i);
    }
    // One entry goes by slot, so the tests also see that a slot number comes through unchanged. It
    // has to be an object operation, since other entries are declined by slot.
    table.entries[kEntryEffectTargetListEffects] = VirtualSlot(7);
    return table;
}

TEST(TableFromBuilds, TakesTheTableOfTheReportedVersion) {
    // The wanted version stands second and its offsets start elsewhere, so taking the first row
    // regardless would show up as addresses from 0x1000.
    const BuildTable tables[] = {
        MakeBuild(0x010A00A3, 0x1000), MakeBuild(0x010A03D8, 0x2000), {0, nullptr, {}}};
    alignas(8) static unsigned char module[0x3000];
    HostAddresses addresses;
    ASSERT_TRUE(addresses.ResolveFromBuilds(0x010A03D8, module, tables));
    EXPECT_EQ(static_cast<void*>(addresses.playerRef), module + 0x2000);
    EXPECT_EQ(reinterpret_cast<void*>(addresses.lockForRead), module + 0x2000 + 8 * kEntryLockForRead);
    EXPECT_EQ(addresses.invoke.address, module + 0x2000 + 8 * kEntryMovieInvoke);
    EXPECT_TRUE(addresses.listEffects.bySlot);
    EXPECT_EQ(addresses.listEffects.slot, 7u);
}

TEST(TableFromBuilds, DeclinesAnUnknownVersionOrAnIncompleteTable) {
    BuildTable incomplete = MakeBuild(0x010A03D8, 0x1000);
    incomplete.entries[kEntryMovieSetVariable] = {EntryKind::kAbsent, 0, 0};
    BuildTable zeroOffset = MakeBuild(0x010A0000, 0x1000);
    zeroOffset.entries[kEntryGameHeap] = Offset(0);
    const BuildTable tables[] = {incomplete, zeroOffset, {0, nullptr, {}}};
    alignas(8) static unsigned char module[0x2000];
    // Two versions whose tables are listed but broken, one that is not listed, and 0, which equals
    // the version of the end row and must not be taken as a match for it.
    for (const std::uint32_t version : {0x010A03D8u, 0x010A0000u, 0x01020304u, 0u}) {
        // A new object for each version, so that no result carries over from the one before.
        HostAddresses addresses;
        EXPECT_FALSE(addresses.ResolveFromBuilds(version, module, tables)) << std::hex << version;
        EXPECT_FALSE(addresses.resolved());
    }
    HostAddresses addresses;
    EXPECT_FALSE(addresses.ResolveFromBuilds(0x010A03D8, nullptr, tables)) << "no module base";
}

// Every build the plugin ships resolves completely: adding one with a gap
// fails here, not in a player's game.
TEST(TableFromBuilds, EveryShippedBuildIsComplete) {
    alignas(8) static unsigned char module[16];
    std::size_t builds = 0;
    // Stops at the end row of version 0; without that row the loop would run past the array.
    for (const BuildTable* table = kBuildTables; table->runtimeVersion != 0; ++table, ++builds) {
        HostAddresses addresses;
        EXPECT_TRUE(addresses.ResolveFromBuilds(table->runtimeVersion, module, kBuildTables)) << table->name;
        EXPECT_TRUE(addresses.resolved()) << table->name;
    }
    // With an empty list the loop above would check nothing and still pass.
    EXPECT_GT(builds, 0u) << "the plugin binds at least one build";
}

// The first build bound: 1.10.163 as script extender 0.6.23 reports it. The
// addresses are offsets from wherever the game's module loaded.
TEST(TableFromBuilds, Build1_10_163IsTakenForItsRuntimeOnly) {
    // Sixteen bytes are enough because the test only compares addresses as integers; the offsets
    // below reach far past the array and are not read through.
    alignas(8) static unsigned char module[16];
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    HostAddresses addresses;
    // The version packs as major, minor, build and a low four-bit part: 1, 10 and 163 (0xA3) with
    // 0 give 0x010A0A30.
    ASSERT_TRUE(addresses.ResolveFromBuilds(0x010A0A30, module, kBuildTables));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(addresses.playerRef), base + 0x05AA4388);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(addresses.menuTableLock), base + 0x065774B8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(addresses.dynamicCast), base + 0x02936C62);
    EXPECT_EQ(addresses.createObject.slot, 0x2Eu);
    EXPECT_EQ(addresses.invoke.slot, 0x39u);
    EXPECT_EQ(addresses.invokeFormatted.slot, 0x38u);
    EXPECT_EQ(addresses.listEffects.slot, 0x07u);
    EXPECT_TRUE(addresses.shaderTargetDeleting.bySlot);
    EXPECT_EQ(addresses.shaderTargetDeleting.slot, 0u);
    // The same build from another store, or a build of another version.
    for (const std::uint32_t other : {0x010A0A31u, 0x010A0A20u, 0x010B0DD1u}) {
        HostAddresses none;
        EXPECT_FALSE(none.ResolveFromBuilds(other, module, kBuildTables)) << std::hex << other;
    }
}

// An object whose virtual table records which slot was called.
struct Called {
    // Must stay the first member: a call by slot expects the table pointer at the start of the
    // object.
    void* const* vtable;
    // -1 means that no routine has run yet.
    int slot = -1;
    std::uint32_t argument = 0;
};
template <int N>
std::uint32_t RecordSlot(Called* self, std::uint32_t argument) {
    self->slot = N;
    self->argument = argument;
    // The result names the slot as well, so the returned value and the recorded one can be checked
    // separately.
    return 100 + N;
}
std::uint32_t RecordAddress(Called* self, std::uint32_t argument) {
    // 99 and 199 lie outside what RecordSlot gives for slots 0 to 2, so a call by address cannot
    // be mistaken for one by slot.
    self->slot = 99;
    self->argument = argument;
    return 199;
}
// Each index holds the routine with the same N, so the recorded slot is the index that was used.
void* const kCalledTable[3] = {reinterpret_cast<void*>(&RecordSlot<0>),
                               reinterpret_cast<void*>(&RecordSlot<1>),
                               reinterpret_cast<void*>(&RecordSlot<2>)};

using RecordFn = std::uint32_t (*)(Called*, std::uint32_t);

TEST(HostMethodCall, BySlotCallsTheObjectsOwnTableWithTheObjectFirst) {
    Called object{kCalledTable};
    // The address is null, so only the slot can lead to a routine.
    const HostMethod method{nullptr, 2, true};
    // On picks the routine for this object; the object is then passed again as the first argument.
    // Slot 2 returns 100 + 2.
    EXPECT_EQ(method.On<RecordFn>(&object)(&object, 7), 102u);
    EXPECT_EQ(object.slot, 2);
    EXPECT_EQ(object.argument, 7u);
}

TEST(HostMethodCall, ByAddressCallsTheRoutineWithTheObjectFirst) {
    Called object{kCalledTable};
    // Slot 0 is a real entry of the object's table, so using it by mistake would return 100
    // instead of 199.
    const HostMethod method{reinterpret_cast<void*>(&RecordAddress), 0, false};
    EXPECT_EQ(method.On<RecordFn>(&object)(&object, 8), 199u);
    EXPECT_EQ(object.slot, 99);
    EXPECT_EQ(object.argument, 8u);
}

}  // namespace
}  // namespace vantory
