// GameArray growth and shrinking against a heap that counts its blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "menus/game_array.h"

namespace vantory {
namespace {

// A heap that hands out blocks it remembers, can refuse, and notices a
// free of a block it never gave or already took back.
class CountingHeap {
public:
    // GameArray does not free its block in these tests, so whatever Grow or Shrink left alive is
    // released here.
    ~CountingHeap() {
        for (auto& [block, entries] : live_) {
            delete[] static_cast<void**>(block);
        }
    }

    // The heap passes itself as the first value; the static routines get it back as their `heap`
    // argument. That is how plain function pointers reach this object's records.
    GameHeap routines() { return GameHeap{this, &Allocate, &Free}; }

    bool refuse = false;
    // Refused requests are recorded as well, so an empty list proves that the heap was not even
    // asked.
    std::vector<std::size_t> requestedSizes;
    std::vector<void*> freed;
    bool badArguments = false;
    bool badFree = false;

    std::size_t liveBlocks() const { return live_.size(); }

    // A block of `capacity` entries holding 0x1000 + i at every index, so a
    // copy of more or fewer entries than intended shows.
    GameArray MakeArray(std::uint32_t capacity, std::uint32_t count) {
        // Goes through Allocate so that the block counts as live and may be freed by the code
        // under test. `refuse` must be off, because the entries are written straight away.
        auto** block = static_cast<void**>(Allocate(this, std::size_t{capacity} * sizeof(void*), 0, false));
        for (std::uint32_t i = 0; i < capacity; ++i) {
            block[i] = Entry(i);
        }
        // Forgets the setup's own request, leaving only those of the call under test. `freed` is
        // not cleared here.
        requestedSizes.clear();
        return GameArray{block, capacity, 0, count, 0};
    }

    // A recognisable value for each index, such as 0x1003 for index 3; it is compared but never
    // dereferenced.
    static void* Entry(std::uint32_t i) { return reinterpret_cast<void*>(std::uintptr_t{0x1000} + i); }

private:
    static void* Allocate(void* heap, std::size_t size, std::size_t alignment, bool aligned) {
        auto* self = static_cast<CountingHeap*>(heap);
        self->requestedSizes.push_back(size);
        self->badArguments |= alignment != 0 || aligned;
        if (self->refuse) {
            return nullptr;
        }
        // At least one entry, so a request for zero bytes, as when shrinking to a count of 0,
        // still gets a block. The entries start as null, so a slot that was not copied differs
        // from every marker.
        const std::size_t entries = size / sizeof(void*) > 0 ? size / sizeof(void*) : 1;
        void* block = new void*[entries]();
        self->live_[block] = entries;
        return block;
    }

    static void Free(void* heap, void* block, bool aligned) {
        auto* self = static_cast<CountingHeap*>(heap);
        self->badArguments |= aligned;
        self->freed.push_back(block);
        // A block that is not live is recorded and flagged but not deleted, so a double free
        // becomes a failed expectation instead of a crash.
        const auto found = self->live_.find(block);
        if (found == self->live_.end()) {
            self->badFree = true;
            return;
        }
        delete[] static_cast<void**>(block);
        self->live_.erase(found);
    }

    std::map<void*, std::size_t> live_;
};

class GameArrayTest : public ::testing::Test {
protected:
    // Runs after every test, including the parameterised ones, so no test has to check the
    // arguments or stray frees itself.
    void TearDown() override {
        EXPECT_FALSE(heap.badArguments) << "the heap routines take zero alignment and the unaligned flag";
        EXPECT_FALSE(heap.badFree) << "a block was freed that the heap did not hand out";
    }

    static void ExpectEntries(const GameArray& array, std::uint32_t entries) {
        for (std::uint32_t i = 0; i < entries; ++i) {
            EXPECT_EQ(array.items[i], CountingHeap::Entry(i)) << "entry " << i;
        }
    }

    CountingHeap heap;
};

TEST_F(GameArrayTest, GrowWithoutStorageAllocatesTenEntries) {
    GameArray array{};
    ASSERT_TRUE(Grow(array, heap.routines()));
    EXPECT_NE(array.items, nullptr);
    EXPECT_EQ(array.capacity, 10u);
    EXPECT_EQ(array.count, 0u);
    // Ten pointers of eight bytes; the literal holds for a 64-bit build.
    EXPECT_EQ(heap.requestedSizes, std::vector<std::size_t>{80});
    EXPECT_TRUE(heap.freed.empty());
    EXPECT_EQ(heap.liveBlocks(), 1u);
}

struct GrowCase {
    std::uint32_t capacity;
    std::uint32_t count;
};
void PrintTo(const GrowCase& c, std::ostream* out) {
    *out << "capacity " << c.capacity << ", count " << c.count;
}

class GameArrayGrowTest : public GameArrayTest, public ::testing::WithParamInterface<GrowCase> {};

// Ten more entries; the old capacity's worth is copied whatever the count.
TEST_P(GameArrayGrowTest, AddsTenEntriesAndCopiesTheOldCapacity) {
    const GrowCase c = GetParam();
    GameArray array = heap.MakeArray(c.capacity, c.count);
    void* const old = array.items;

    ASSERT_TRUE(Grow(array, heap.routines()));
    EXPECT_EQ(array.capacity, c.capacity + 10);
    EXPECT_EQ(array.count, c.count);
    EXPECT_NE(array.items, old);
    // Checked up to the old capacity, not the count: with capacity 10 and count 3, all ten markers
    // must be in the new block.
    ExpectEntries(array, c.capacity);
    EXPECT_EQ(heap.requestedSizes, std::vector<std::size_t>{(c.capacity + 10) * sizeof(void*)});
    EXPECT_EQ(heap.freed, std::vector<void*>{old});
    EXPECT_EQ(heap.liveBlocks(), 1u);
}

// Full, partly filled, already grown once, and a single unused slot: the last goes from 1 to 11
// entries and still copies the one.
INSTANTIATE_TEST_SUITE_P(Sizes, GameArrayGrowTest,
                         ::testing::Values(GrowCase{10, 10}, GrowCase{10, 3}, GrowCase{20, 20},
                                           GrowCase{1, 0}));

TEST_F(GameArrayTest, RefusedGrowLeavesTheArrayUnchanged) {
    heap.refuse = true;
    GameArray empty{};
    EXPECT_FALSE(Grow(empty, heap.routines()));
    EXPECT_EQ(empty.items, nullptr);
    EXPECT_EQ(empty.capacity, 0u);
    EXPECT_EQ(empty.count, 0u);

    // Allowed again for the setup, which needs a block, then refused for the growth itself.
    heap.refuse = false;
    GameArray full = heap.MakeArray(10, 10);
    void* const old = full.items;
    heap.refuse = true;
    EXPECT_FALSE(Grow(full, heap.routines()));
    EXPECT_EQ(full.items, old);
    EXPECT_EQ(full.capacity, 10u);
    EXPECT_EQ(full.count, 10u);
    ExpectEntries(full, 10);
    EXPECT_TRUE(heap.freed.empty());
}

TEST_F(GameArrayTest, ShrinkKeepsExactlyTheCountedEntries) {
    // With 20 and 9 the request is for nine entries; 11 and 10 shows that one spare slot is enough
    // to shrink; 10 and 0 asks for zero bytes and still gives the old block back.
    const std::vector<GrowCase> cases = {{20, 9}, {11, 10}, {10, 0}};
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", count " << c.count);
        GameArray array = heap.MakeArray(c.capacity, c.count);
        void* const old = array.items;
        // The heap is shared by the passes, so the previous pass's free would otherwise be counted
        // in this one.
        heap.freed.clear();

        ASSERT_TRUE(Shrink(array, heap.routines()));
        EXPECT_EQ(array.capacity, c.count);
        EXPECT_EQ(array.count, c.count);
        ExpectEntries(array, c.count);
        EXPECT_EQ(heap.requestedSizes, std::vector<std::size_t>{c.count * sizeof(void*)});
        EXPECT_EQ(heap.freed, std::vector<void*>{old});
    }
    // Each pass leaves its shrunken block alive and nothing else: three cases, three blocks.
    EXPECT_EQ(heap.liveBlocks(), cases.size());
}

// False here means that there was nothing to do, the same answer as for a refused allocation; what
// tells them apart is that the heap was not asked.
TEST_F(GameArrayTest, ShrinkDoesNothingWithoutStorageOrWhenExact) {
    GameArray empty{};
    EXPECT_FALSE(Shrink(empty, heap.routines()));
    EXPECT_EQ(empty.items, nullptr);

    GameArray exact = heap.MakeArray(10, 10);
    void* const old = exact.items;
    EXPECT_FALSE(Shrink(exact, heap.routines()));
    EXPECT_EQ(exact.items, old);
    EXPECT_EQ(exact.capacity, 10u);

    EXPECT_TRUE(heap.requestedSizes.empty());
    EXPECT_TRUE(heap.freed.empty());
}

TEST_F(GameArrayTest, RefusedShrinkLeavesTheArrayUnchanged) {
    GameArray array = heap.MakeArray(20, 9);
    void* const old = array.items;
    heap.refuse = true;
    EXPECT_FALSE(Shrink(array, heap.routines()));
    EXPECT_EQ(array.items, old);
    EXPECT_EQ(array.capacity, 20u);
    EXPECT_EQ(array.count, 9u);
    // All twenty markers, not just the nine counted, since a refusal must leave the whole block
    // untouched.
    ExpectEntries(array, 20);
    EXPECT_TRUE(heap.freed.empty());
}

// A process without the game has no heap routines: nothing is called.
TEST_F(GameArrayTest, NoHeapRoutinesMeansNoStorage) {
    GameArray array{};
    EXPECT_FALSE(Grow(array, GameHeap{}));
    EXPECT_EQ(array.items, nullptr);
}

}  // namespace
}  // namespace vantory
