// The pieces of the menu sink that need no game: the sink's slot layout as
// the game calls it and the menu table lookup.
#include <gtest/gtest.h>
#include "host/function_handler.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "menus/menu_sink.h"
#include "sim/game/strings.h"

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

// A table of four slots stored in place, as the game keeps it. Where an
// entry sits does not matter to the lookup, which looks at every slot.
class MenuTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.capacity = 4;
        table.sentinel = &sentinel;
        table.entries = slots;
    }

    // Fills slot `i` with `key`; a chain pointer that is not null marks it used.
    void Use(std::uint32_t i, StringEntry* key, Menu* menu) {
        slots[i] = MenuTableEntry{BSFixedString{key}, menu, nullptr, nullptr, &sentinel};
    }

    MenuTableEntry* Find(StringEntry* name) { return FindMenu(table, BSFixedString{name}); }

    sim::StringPool strings;
    MenuTableEntry sentinel{};
    MenuTableEntry slots[4]{};
    MenuTable table{};
    Menu hud{}, pipboy{};
};

TEST_F(MenuTableTest, FindsAKeyInAnySlotByItsEntryOrItsText) {
    StringEntry* hudKey = strings.Intern("HUDMenu");
    Use(3, strings.Intern("PipboyMenu"), &pipboy);
    Use(1, hudKey, &hud);
    slots[3].next = &slots[1];  // a chain through a free slot, ending at the sentinel

    EXPECT_EQ(Find(hudKey), &slots[1]);
    EXPECT_EQ(Find(strings.Intern("PipboyMenu")), &slots[3]);
    // Another entry with the same text, plain or forwarded: the event's name
    // need not be the table's own entry.
    EXPECT_EQ(Find(strings.Make("HUDMenu")), &slots[1]);
    EXPECT_EQ(Find(strings.Forwarding("HUDMenu", 2)), &slots[1]);
}

TEST_F(MenuTableTest, MissesFreeSlotsOtherNamesAndEntriesOfWideCharacters) {
    StringEntry* hudKey = strings.Intern("HUDMenu");
    Use(2, hudKey, &hud);
    slots[2].next = nullptr;  // a free slot, its old key left behind
    EXPECT_EQ(Find(hudKey), nullptr);

    Use(0, strings.Intern("HUDMenuX"), &hud);
    Use(1, strings.Make("HUDMenu", StringEntry::kWide), &hud);
    EXPECT_EQ(Find(strings.Make("HUDMenu")), nullptr);
    EXPECT_EQ(Find(strings.Intern("HUD")), nullptr);
    EXPECT_EQ(Find(nullptr), nullptr);
    // A forward to nowhere reads as "", whatever lies after its header.
    EXPECT_EQ(Find(strings.ForwardingNowhere("HUDMenu")), nullptr);
}

TEST_F(MenuTableTest, ATableWithoutStorageHasNoMenus) {
    Use(0, strings.Intern("HUDMenu"), &hud);
    table.entries = nullptr;
    EXPECT_EQ(Find(strings.Intern("HUDMenu")), nullptr);
}

}  // namespace
}  // namespace vantory
