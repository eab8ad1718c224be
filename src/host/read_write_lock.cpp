/*
 * Gives back one hold on the game's reader-writer lock, whether the calling thread holds it as
 * writer or reader.
 */
#include "host/game.h"
#include "platform/platform.h"

namespace vantory {

namespace {
constexpr std::uint32_t kWriterHolds = 0x80000000;
}

void UnlockRead(ReadWriteLock& lock) {
    if (lock.owner.load(std::memory_order_relaxed) == platform::CurrentThreadId() &&
        lock.state.load(std::memory_order_relaxed) == kWriterHolds) {
        // Cleared while state still blocks others, so a later writer's ID is not wiped.
        lock.owner.store(0, std::memory_order_relaxed);
        lock.state.exchange(0, std::memory_order_release);
    } else {
        lock.state.fetch_sub(1, std::memory_order_release);
    }
}

}  // namespace vantory
