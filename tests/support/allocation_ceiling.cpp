#include "support/allocation_ceiling.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Constant-initialised: in force before any static constructor allocates.
std::atomic<std::size_t> g_ceiling{std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> g_refused{0};

void* Allocate(std::size_t size) {
    if (size >= g_ceiling.load(std::memory_order_relaxed)) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

namespace vantory::test {

AllocationCeiling::AllocationCeiling(std::size_t bytes)
    : previous_(g_ceiling.exchange(bytes)), refusedBefore_(g_refused.load()) {}

AllocationCeiling::~AllocationCeiling() {
    g_ceiling.store(previous_);
}

std::size_t AllocationCeiling::refused() const {
    return g_refused.load() - refusedBefore_;
}

}  // namespace vantory::test

// Every form that pairs with a replaced one is replaced too, so that no block
// from malloc reaches another allocator's delete. The aligned forms stay the
// runtime's, in pairs of their own.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
