/*
 * Resizes pointer arrays by swapping their block: a new one is allocated, the entries are copied,
 * the old one is released, and then the array's fields are changed. Allocation comes first, so a
 * refused request leaves the array as it was. The overloads without a heap use the host's
 * routines. Nothing here takes a lock; RegisterMenuSink, for one, holds the source's spin lock
 * around its call.
 */
#include "menus/game_array.h"

#include <cstring>
#include <limits>

namespace vantory {

namespace {

constexpr std::uint32_t kGrowthStep = 10;

// The game's allocate routine takes two zero arguments after the size.
void** Allocate(const GameHeap& heap, std::uint32_t entries) {
    if (heap.allocate == nullptr) {
        return nullptr;
    }
    return static_cast<void**>(heap.allocate(heap.heap, std::size_t{entries} * sizeof(void*), 0, false));
}

void Release(const GameHeap& heap, void** block) {
    if (heap.free != nullptr) {
        heap.free(heap.heap, block, false);
    }
}

}  // namespace

GameHeap HostGameHeap() {
    return GameHeap{g_hostAddresses.gameHeap, g_hostAddresses.heapAllocate, g_hostAddresses.heapFree};
}

bool Grow(GameArray& array, const GameHeap& heap) {
    if (array.items == nullptr) {
        void** block = Allocate(heap, kGrowthStep);
        if (block == nullptr) {
            return false;
        }
        array.items = block;
        array.capacity = kGrowthStep;
        array.count = 0;
        return true;
    }
    // Beyond this limit the 32-bit sum would wrap and the copy would overrun a tiny block:
    // 4294967290 + 10 gives 4.
    if (array.capacity > std::numeric_limits<std::uint32_t>::max() - kGrowthStep) {
        return false;
    }
    const std::uint32_t capacity = array.capacity + kGrowthStep;
    void** block = Allocate(heap, capacity);
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, array.items, std::size_t{array.capacity} * sizeof(void*));
    Release(heap, array.items);
    array.items = block;
    array.capacity = capacity;
    return true;
}

bool Grow(GameArray& array) {
    return Grow(array, HostGameHeap());
}

bool Shrink(GameArray& array, const GameHeap& heap) {
    if (array.items == nullptr || array.count == array.capacity) {
        return false;
    }
    // The result has no spare slot: 9 entries in storage for 20 become 9 of 9, so the next append
    // must Grow first.
    void** block = Allocate(heap, array.count);
    if (block == nullptr) {
        return false;
    }
    std::memcpy(block, array.items, std::size_t{array.count} * sizeof(void*));
    Release(heap, array.items);
    array.items = block;
    array.capacity = array.count;
    return true;
}

bool Shrink(GameArray& array) {
    return Shrink(array, HostGameHeap());
}

}  // namespace vantory
