// The game's spin lock protocol, which the plugin follows on the locks it
// shares with the game (the menu event source's): recursion by count, the
// owner stored after the count is taken, released by the owner only.
#pragma once

#include <cstdint>

#include "host/game.h"

namespace vantory {

// How a waiting thread passes time; replaced in tests to count the waits.
struct LockWaiter {
    void (*pause)();
    void (*sleep)(std::uint32_t milliseconds);
};
const LockWaiter& DefaultLockWaiter();

void AcquireSpinLock(SpinLock& lock, const LockWaiter& waiter = DefaultLockWaiter());
void ReleaseSpinLock(SpinLock& lock);

class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { AcquireSpinLock(lock_); }
    ~SpinLockGuard() { ReleaseSpinLock(lock_); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& lock_;
};

}  // namespace vantory
