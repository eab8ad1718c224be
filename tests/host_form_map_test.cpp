// Forms found in the game's form map, as on a build served by its Address
// Library database (no trusted LookupFormByID): by the ID's hash, else in one
// pass over every slot; and the sim's map they are found in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "host/addresses.h"
#include "host/builds.h"
#include "sim/game/build_image.h"
#include "sim/game/form_map.h"
#include "sim/game/menu_table.h"
#include "sim/game/unknown_build.h"
#include "support/bind_plugin.h"
#include "support/capture_stdout.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using Ids = std::vector<std::uint32_t>;

// The plugin bound as the database binds it on the build without a table:
// no LookupFormByID, the read lock given back by its own protocol. With
// `otherHash`, the game's map hashes otherwise than the plugin: every ID
// must come from the pass over every slot.
class FormMapBound : public test::SimTest {
protected:
    explicit FormMapBound(bool otherHash) : otherHash_(otherHash), saved_(g_hostAddresses) {
        BuildTable table = sim::AsLaidOut(sim::kUnknownBuild);
        sim::LayOutBuild(sim::kUnknownBuild);
        table.entries[kEntryLookupFormById] = {};
        table.entries[kEntryUnlockRead] = {};
        const std::uint32_t without = (1u << kEntryLookupFormById) | (1u << kEntryUnlockRead);
        EXPECT_TRUE(g_hostAddresses.Resolve(table, g_moduleBase, without));
        forms().map().HashOtherwise(otherHash);
    }
    ~FormMapBound() override {
        g_hostAddresses = saved_;
        sim::LayOutBuild(*sim::FindBuildNamed(test::kTestBuild));
    }
    bool otherHash() const { return otherHash_; }

    // Forms 1..count, each named for its ID, and what they are.
    void AddForms(std::uint32_t count) {
        for (std::uint32_t id = 1; id <= count; ++id) {
            expected_[id] = forms().Add(id, 48, "Item");
        }
    }
    std::vector<Form*> Expected(const Ids& ids) const {
        std::vector<Form*> forms;
        for (const std::uint32_t id : ids) {
            const auto found = expected_.find(id);
            forms.push_back(found != expected_.end() ? found->second : nullptr);
        }
        return forms;
    }

    std::map<std::uint32_t, Form*> expected_;

private:
    bool otherHash_;
    HostAddresses saved_;
};

class FormMapLookup : public FormMapBound, public ::testing::WithParamInterface<bool> {
protected:
    FormMapLookup() : FormMapBound(GetParam()) {}
};

class FormMapByHash : public FormMapBound {
protected:
    FormMapByHash() : FormMapBound(false) {}
};

// The hashed walk takes the entry on the ID's own chain: a copy of the ID in
// a slot before it, which the pass over every slot would take, is not seen.
TEST_F(FormMapByHash, TakesTheEntryOnTheIdsOwnChain) {
    AddForms(300);
    vantory::FormMap& map = forms().map().map();
    std::uint32_t id = 0;
    std::uint32_t before = 0;
    for (std::uint32_t slot = 1; slot < map.capacity && id == 0; ++slot) {
        if (map.entries[slot].next != nullptr && map.entries[slot - 1].next == nullptr) {
            id = map.entries[slot].formID;
            before = slot - 1;
        }
    }
    ASSERT_NE(id, 0u);
    Form copy{};
    map.entries[before] = FormMapEntry{id, 0, &copy, map.sentinel};
    const std::vector<Form*> found = LookupForms({id});
    map.entries[before] = FormMapEntry{};
    EXPECT_EQ(found, Expected({id}));
}

// The map has no virtual table to vouch for it: what the database's global
// leads to is taken for the map only when its header and all its slots can
// be read and it has a power of two of them, and a chain is followed only
// from slot to slot of its own. A map that fails is one line, and no form
// is found for the rest of the session; slots the game moved are looked at
// again.
TEST_F(FormMapByHash, IsCheckedBeforeItIsRead) {
    AddForms(100);
    vantory::FormMap& map = forms().map().map();
    const vantory::FormMap held = map;
    const std::uint32_t id = 42;
    const auto lookUp = [&](const char* what) {
        CheckRecordsOnFirstUse(kEntryFormMap, "the map", "nothing found");
        test::CaptureStdout log;
        const std::vector<Form*> found = LookupForms({id});
        const std::vector<Form*> again = LookupForms({id});
        map = held;
        TrustRecords();
        EXPECT_EQ(found, again) << what << ": the same answer at the next lookup";
        return std::make_pair(found, log.Stop());
    };

    auto [found, line] = lookUp("whole");
    EXPECT_EQ(found, Expected({id}));
    EXPECT_EQ(line, "");

    map.capacity = held.capacity - 1;
    std::tie(found, line) = lookUp("not a power of two");
    EXPECT_EQ(found, std::vector<Form*>{nullptr});
    EXPECT_TRUE(line.rfind("ERROR: the map where no form map of the game's is: it leads to 0x", 0) == 0)
        << line;
    EXPECT_NE(line.find("whose " + std::to_string(held.capacity - 1) + " slots at 0x"), std::string::npos)
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

    // Slots that run past what is mapped: a small block's worth counted as
    // the whole address space's.
    map.capacity = 0x80000000u;
    std::tie(found, line) = lookUp("slots past the mapping");
    EXPECT_EQ(found, std::vector<Form*>{nullptr});
    EXPECT_NE(line.find(" slots at 0x"), std::string::npos) << line;

    // Passed once, then the game moves the slots where nothing can be read.
    CheckRecordsOnFirstUse(kEntryFormMap, "the map", "nothing found");
    EXPECT_EQ(LookupForms({id}), Expected({id}));
    map.entries = reinterpret_cast<FormMapEntry*>(std::uintptr_t{0x10});
    EXPECT_EQ(LookupForms({id}), std::vector<Form*>{nullptr}) << "moved slots read before they are checked";
    map = held;
    TrustRecords();
}

// A chain that leads out of the map's slots is not followed: an entry there
// is none of the map's, whatever ID it holds.
TEST_F(FormMapByHash, FollowsNoChainOutOfTheSlots) {
    AddForms(300);
    vantory::FormMap& map = forms().map().map();
    const auto home = [&map](std::uint32_t id) {
        std::uint32_t hash = 0;
        sim::CalculateCrc32_32(&hash, id, 0);
        return hash & (map.capacity - 1);
    };
    // A held ID alone on its chain, and an ID no form has with the same home:
    // its walk goes on past the held one.
    for (std::uint32_t held = 1; held <= 300; ++held) {
        FormMapEntry& entry = map.entries[home(held)];
        if (entry.formID != held || entry.next != map.sentinel) {
            continue;
        }
        std::uint32_t absent = 1000;
        while (home(absent) != home(held)) {
            ++absent;
        }
        FormMapEntry stray{absent, 0, reinterpret_cast<Form*>(std::uintptr_t{0x10}), map.sentinel};
        entry.next = &stray;
        const std::vector<Form*> found = LookupForms({held, absent});
        entry.next = map.sentinel;
        EXPECT_EQ(found, (std::vector<Form*>{Expected({held})[0], nullptr}));
        return;
    }
    FAIL() << "no ID is alone on its chain";
}

TEST_P(FormMapLookup, FindsEveryHeldIdInTheListsOrder) {
    AddForms(300);  // the sim's map grows from 64 slots
    for (const std::uint32_t gone : {7u, 64u, 65u, 200u}) {
        forms().Forget(gone);
        expected_.erase(gone);
    }
    const struct {
        const char* what;
        Ids ids;
    } cases[] = {
        {"one", {42}},
        {"in the list's order", {300, 1, 150, 2}},
        {"an ID twice", {5, 9, 5}},
        {"forms gone and never made", {7, 8, 64, 301, 0, 0xFFFFFFFF, 65}},
        {"every form",
         [] {
             Ids all;
             for (std::uint32_t id = 300; id >= 1; --id) {
                 all.push_back(id);
             }
             return all;
         }()},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupForms(c.ids), Expected(c.ids)) << c.what;
    }
    EXPECT_EQ(forms().lookups(), 0u) << "LookupFormByID was called";
    EXPECT_EQ(sim::FormMapLock().state.load(), 0u) << "the map's read lock is still held";
}

TEST_P(FormMapLookup, WaitsForAGameThreadWritingTheMap) {
    AddForms(10);
    sim::LockHolder holder(sim::FormMapLock());
    std::atomic<bool> done{false};
    std::vector<Form*> found;
    std::thread reader([&] {
        found = LookupForms({3, 11});
        done = true;
    });
    // While the game writes, the lookup cannot finish; what the game adds
    // meanwhile is what it finds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    expected_[11] = forms().Add(11, 48, "Added");
    holder.Release();
    reader.join();
    EXPECT_EQ(found, Expected({3, 11}));
    EXPECT_EQ(sim::FormMapLock().state.load(), 0u);
    world().CheckLocksFree("LookupForms");
}

TEST_P(FormMapLookup, FindsNothingWhileTheGameHasNoMap) {
    AddForms(5);
    vantory::FormMap* const map = *sim::FormMapGlobal();
    *sim::FormMapGlobal() = nullptr;
    EXPECT_EQ(LookupForms({1, 2}), (std::vector<Form*>{nullptr, nullptr}));
    *sim::FormMapGlobal() = map;
    EXPECT_EQ(sim::FormMapLock().state.load(), 0u);

    // A map of no slots: nothing read through its entries.
    const std::uint32_t capacity = map->capacity;
    map->capacity = 0;
    EXPECT_EQ(LookupForms({1}), (std::vector<Form*>{nullptr}));
    map->capacity = capacity;
    EXPECT_EQ(LookupForms({1}), Expected({1}));
}

INSTANTIATE_TEST_SUITE_P(, FormMapLookup, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "HashedOtherwise" : "ByItsCrc32";
                         });

// Where the build's table has LookupFormByID, the plugin asks the game.
class TableLookup : public test::SimTest {};

TEST_F(TableLookup, AsksLookupFormByIdForEachId) {
    Form* one = forms().Add(1, 48, "One");
    EXPECT_EQ(LookupForms({1, 2, 1}), (std::vector<Form*>{one, nullptr, one}));
    EXPECT_EQ(forms().lookups(), 3u);
}

// The sim's map against a plain one, through adds, replacements and
// removals: each ID is on the chain from its home, and only there.
class SimFormMap : public ::testing::TestWithParam<bool> {};

TEST_P(SimFormMap, HoldsWhatWasSetAndNothingElse) {
    sim::FormMapStore store;
    store.HashOtherwise(GetParam());
    std::map<std::uint32_t, Form*> held;
    std::vector<Form> forms(64);
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        // IDs from a small range, so that the same ones come back.
        const std::uint32_t id = rng() % 3000 * 0x01000001u;
        if (rng() % 3 == 0) {
            store.Remove(id);
            held.erase(id);
        } else {
            Form* form = &forms[rng() % forms.size()];
            store.Set(id, form);
            held[id] = form;
        }
    }
    ASSERT_EQ(store.size(), held.size());
    for (const auto& [id, form] : held) {
        ASSERT_EQ(store.Find(id), form) << id;
    }
    // Every slot in use is reached from its ID's home, and the sentinel ends
    // every chain.
    const vantory::FormMap& map = store.map();
    std::size_t used = 0;
    for (std::uint32_t i = 0; i < map.capacity; ++i) {
        const FormMapEntry& slot = map.entries[i];
        if (slot.next == nullptr) {
            continue;
        }
        ++used;
        EXPECT_EQ(held.count(slot.formID), 1u) << slot.formID;
        EXPECT_EQ(store.Find(slot.formID), slot.form);
    }
    EXPECT_EQ(used, held.size());
    EXPECT_EQ(map.freeCount, map.capacity - used);
    EXPECT_EQ(store.Find(0x12345), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, SimFormMap, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "HashedOtherwise" : "ByItsCrc32";
                         });

}  // namespace
}  // namespace vantory
