/*
 * Takes and releases the game's recursive spin lock. A thread wins the lock by moving count from 0
 * to 1 and then stores its ID as owner; nested calls only move the count, so each acquire needs
 * its own release.
 */
#include "host/spin_lock.h"
#include "platform/platform.h"

namespace vantory {

namespace {
constexpr std::uint32_t kLongWaits = 9999;  // Sleep(1) this many times, then Sleep(0)
}

const LockWaiter& DefaultLockWaiter() {
    static const LockWaiter waiter{platform::CpuPause, platform::Sleep};
    return waiter;
}

void AcquireSpinLock(SpinLock& lock, const LockWaiter& waiter) {
    const std::uint32_t self = platform::CurrentThreadId();
    // A relaxed read is enough: only this thread stores its own ID here, so a stale value can
    // never match by mistake.
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        lock.count.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    std::uint32_t expected = 0;
    if (!lock.count.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        waiter.pause();
        std::uint32_t waits = 0;
        for (;;) {
            expected = 0;
            if (lock.count.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
                break;
            }
            waiter.sleep(waits < kLongWaits ? 1 : 0);
            if (waits < kLongWaits) {
                ++waits;
            }
        }
    }
    lock.owner.store(self, std::memory_order_relaxed);
}

void ReleaseSpinLock(SpinLock& lock) {
    const std::uint32_t self = platform::CurrentThreadId();
    if (lock.owner.load(std::memory_order_relaxed) != self) {
        return;
    }
    if (lock.count.load(std::memory_order_relaxed) == 1) {
        // Owner goes first: once count is 0 another thread may take the lock, and a late store
        // would erase its ID.
        lock.owner.store(0, std::memory_order_relaxed);
        std::uint32_t expected = 1;
        lock.count.compare_exchange_strong(expected, 0, std::memory_order_release);
    } else {
        lock.count.fetch_sub(1, std::memory_order_acq_rel);
    }
}

}  // namespace vantory
