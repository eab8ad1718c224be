// The pieces of the menu sink that need no game: the sink's slot layout as
// the game calls it and the menu table lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "menus/menu_sink.h"

namespace vantory {
namespace {

// The game reaches a sink only through its table of slots.
using ReceiveEventFn = std::uint32_t (*)(void* self, const MenuOpenCloseEvent* event, void* source);

void* const* TableOf(void* object) {
    return *static_cast<void* const* const*>(object);
}

std::uint32_t CallReceiveEvent(void* sink, const MenuOpenCloseEvent* event, void* source) {
    return reinterpret_cast<ReceiveEventFn>(TableOf(sink)[1])(sink, event, source);
}

void* CallDeletingDestructor(void* object, unsigned int flags) {
    return reinterpret_cast<DeletingDestructorFn>(TableOf(object)[0])(object, flags);
}

struct SinkRecord {
    std::vector<std::pair<const MenuOpenCloseEvent*, void*>> events;
    int destroyed = 0;
};

class RecordingSink final : public WithDeletingDestructor<RecordingSink, BSTEventSink<MenuOpenCloseEvent>> {
public:
    explicit RecordingSink(SinkRecord& record) : record_(record) {}
    ~RecordingSink() { ++record_.destroyed; }
    std::uint32_t ReceiveEvent(const MenuOpenCloseEvent* event, void* source) noexcept override {
        record_.events.emplace_back(event, source);
        return 0;
    }

private:
    SinkRecord& record_;
};

// Keeps the base's own ReceiveEvent.
class QuietSink final : public WithDeletingDestructor<QuietSink, BSTEventSink<MenuOpenCloseEvent>> {};

TEST(MenuSinkSlots, SlotOneIsReceiveEventWithEventAndSource) {
    SinkRecord record;
    RecordingSink sink(record);
    const MenuOpenCloseEvent event{};
    int source = 0;
    EXPECT_EQ(CallReceiveEvent(&sink, &event, &source), 0u);
    ASSERT_EQ(record.events.size(), 1u);
    EXPECT_EQ(record.events[0].first, &event);
    EXPECT_EQ(record.events[0].second, &source);
}

TEST(MenuSinkSlots, BaseReceiveEventDoesNothingAndAnswersZero) {
    QuietSink sink;
    const MenuOpenCloseEvent event{};
    EXPECT_EQ(CallReceiveEvent(&sink, &event, nullptr), 0u);
}

TEST(MenuSinkSlots, SlotZeroIsTheOneDeletingDestructor) {
    SinkRecord record;
    // Bit 0 set: destroyed and freed (a sanitizer build sees the free).
    auto* onHeap = new RecordingSink(record);
    CallDeletingDestructor(onHeap, 1);
    EXPECT_EQ(record.destroyed, 1);

    // Bit 0 clear: destroyed in place, the storage left to its owner.
    alignas(RecordingSink) unsigned char storage[sizeof(RecordingSink)];
    auto* inPlace = new (storage) RecordingSink(record);
    EXPECT_EQ(CallDeletingDestructor(inPlace, 0), static_cast<void*>(inPlace));
    EXPECT_EQ(record.destroyed, 2);
}

TEST(MenuSinkSlots, TheSinkStartsWithoutTarget) {
    // The plugin's sink is what the game is handed; its table is the same shape.
    EXPECT_EQ(g_menuSink.shaderTarget(), nullptr);
    EXPECT_EQ(static_cast<void*>(static_cast<BSTEventSink<MenuOpenCloseEvent>*>(&g_menuSink)),
              static_cast<void*>(&g_menuSink));
}

// A table of four buckets whose hash is whatever the test assigns to a handle.
class MenuTableTest : public ::testing::Test {
protected:
    static std::uint32_t Hash(const StringEntry* handle) { return hashes().at(handle); }
    static std::map<const StringEntry*, std::uint32_t>& hashes() {
        static std::map<const StringEntry*, std::uint32_t> table;
        return table;
    }

    void SetUp() override {
        hashes().clear();
        buckets.assign(4, nullptr);
        table.capacity = 4;
        table.buckets = buckets.data();
    }

    // Puts `entry` at the end of bucket `bucket`'s chain.
    void Chain(std::uint32_t bucket, MenuTableEntry& entry) {
        MenuTableEntry** link = &buckets[bucket];
        while (*link != nullptr) {
            link = &(*link)->next;
        }
        *link = &entry;
    }

    MenuTableEntry* Find(StringEntry& name) { return FindMenu(table, BSFixedString{&name}, &Hash); }

    std::vector<MenuTableEntry*> buckets;
    MenuTable table{};
    StringEntry hud{}, pipboy{}, console{}, stranger{};
    MenuTableEntry hudEntry{}, pipboyEntry{}, consoleEntry{};
};

TEST_F(MenuTableTest, FindsEntriesAtTheHeadAndAlongTheChain) {
    hashes() = {{&hud, 6}, {&pipboy, 2}, {&console, 1}};  // 6 & 3 is bucket 2
    hudEntry.name.entry = &hud;
    pipboyEntry.name.entry = &pipboy;
    consoleEntry.name.entry = &console;
    Chain(2, pipboyEntry);
    Chain(2, hudEntry);
    Chain(1, consoleEntry);

    EXPECT_EQ(Find(hud), &hudEntry);
    EXPECT_EQ(Find(pipboy), &pipboyEntry);
    EXPECT_EQ(Find(console), &consoleEntry);
}

TEST_F(MenuTableTest, MissesAnEmptyBucketTheChainsEndAndAnotherHandle) {
    hashes() = {{&hud, 0}, {&pipboy, 2}, {&stranger, 2}};
    pipboyEntry.name.entry = &pipboy;
    Chain(2, pipboyEntry);
    EXPECT_EQ(Find(hud), nullptr);       // bucket 0 is empty
    EXPECT_EQ(Find(stranger), nullptr);  // bucket 2 holds only another handle

    // Same characters, another handle: the table compares handles only.
    std::memcpy(hud.data, "HUDMenu", 8);
    std::memcpy(stranger.data, "HUDMenu", 8);
    hudEntry.name.entry = &hud;
    Chain(2, hudEntry);
    EXPECT_EQ(Find(stranger), nullptr);
}

TEST_F(MenuTableTest, ATableWithoutBucketsHasNoMenus) {
    table.buckets = nullptr;
    hashes() = {{&hud, 0}};
    EXPECT_EQ(Find(hud), nullptr);
}

}  // namespace
}  // namespace vantory
