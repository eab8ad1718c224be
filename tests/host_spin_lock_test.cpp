// The game's lock protocols as the plugin follows them. SpinLock: recursion by
// count, one pause and then Sleep(1) for the first 9,999 waits and Sleep(0)
// after, release by the owner only. The menu table's read unlock: the writer
// hold given up whole by its owner, else one reader less.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/spin_lock.h"
#include "platform/platform.h"

namespace vantory::test {
namespace {

std::uint32_t Self() {
    return platform::CurrentThreadId();
}

// Stands in for another thread that holds the lock and lets go while the
// plugin waits: after `freeAfter` waits (pause and sleeps alike).
struct ScriptedWait {
    SpinLock* lock = nullptr;
    std::size_t freeAfter = 0;
    std::vector<int> waits;  // -1 for a pause, else the milliseconds slept
};
ScriptedWait* g_wait = nullptr;

void Wait(int what) {
    g_wait->waits.push_back(what);
    if (g_wait->waits.size() == g_wait->freeAfter) {
        g_wait->lock->owner.store(0);
        g_wait->lock->count.store(0);
    }
}
const LockWaiter kScriptedWaiter{[] { Wait(-1); }, [](std::uint32_t ms) { Wait(static_cast<int>(ms)); }};

// Fails the test at the first wait: for locks that must be taken at once.
const LockWaiter kNoWaits{[] { ADD_FAILURE() << "paused"; }, [](std::uint32_t) { ADD_FAILURE() << "slept"; }};

TEST(HostSpinLock, FreeLockIsTakenAtOnceAndRecursionCounts) {
    SpinLock lock;
    AcquireSpinLock(lock, kNoWaits);
    EXPECT_EQ(lock.owner.load(), Self());
    EXPECT_EQ(lock.count.load(), 1u);
    AcquireSpinLock(lock, kNoWaits);
    EXPECT_EQ(lock.count.load(), 2u);
    ReleaseSpinLock(lock);
    EXPECT_EQ(lock.owner.load(), Self()) << "still held once";
    EXPECT_EQ(lock.count.load(), 1u);
    ReleaseSpinLock(lock);
    EXPECT_EQ(lock.owner.load(), 0u);
    EXPECT_EQ(lock.count.load(), 0u);
}

TEST(HostSpinLock, OnlyTheOwnerReleases) {
    SpinLock lock;
    lock.owner.store(Self() + 1);
    lock.count.store(1);
    ReleaseSpinLock(lock);
    EXPECT_EQ(lock.owner.load(), Self() + 1);
    EXPECT_EQ(lock.count.load(), 1u);
    SpinLock free;
    ReleaseSpinLock(free);
    EXPECT_EQ(free.count.load(), 0u);
}

struct WaitCase {
    const char* name;
    std::size_t freeAfter;  // waits until the other thread lets go
    std::size_t ones;       // Sleep(1) calls expected
    std::size_t zeros;      // Sleep(0) calls expected
};
void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class HostSpinLockWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HostSpinLockWaits, PauseOnceThenSleepOneThenSleepZero) {
    const WaitCase& c = GetParam();
    SpinLock lock;
    lock.owner.store(Self() + 1);  // another thread holds it
    lock.count.store(1);
    ScriptedWait wait{&lock, c.freeAfter, {}};
    g_wait = &wait;
    AcquireSpinLock(lock, kScriptedWaiter);
    g_wait = nullptr;

    EXPECT_EQ(lock.owner.load(), Self());
    EXPECT_EQ(lock.count.load(), 1u);
    ASSERT_EQ(wait.waits.size(), c.freeAfter);
    ASSERT_FALSE(wait.waits.empty());
    EXPECT_EQ(wait.waits.front(), -1) << "the first wait is the pause";
    std::size_t pauses = 0, ones = 0, zeros = 0;
    bool zeroSeen = false, oneAfterZero = false;
    for (int w : wait.waits) {
        pauses += w == -1;
        ones += w == 1;
        zeros += w == 0;
        oneAfterZero = oneAfterZero || (zeroSeen && w == 1);
        zeroSeen = zeroSeen || w == 0;
    }
    EXPECT_EQ(pauses, 1u);
    EXPECT_EQ(ones, c.ones);
    EXPECT_EQ(zeros, c.zeros);
    EXPECT_FALSE(oneAfterZero) << "Sleep(0) for good once it starts";
}

INSTANTIATE_TEST_SUITE_P(Host, HostSpinLockWaits,
                         ::testing::Values(WaitCase{"FreedDuringThePause", 1, 0, 0},
                                           WaitCase{"FreedAfterOneSleep", 2, 1, 0},
                                           WaitCase{"FreedAtTheLastLongWait", 1 + 9999, 9999, 0},
                                           WaitCase{"FreedAfterShortWaits", 1 + 9999 + 3, 9999, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A real second thread waits while the lock is held and takes it once it
// is let go.
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_waiting = false;

TEST(HostSpinLock, AnotherThreadWaitsUntilRelease) {
    SpinLock lock;
    AcquireSpinLock(lock);
    std::atomic<bool> acquired{false};
    std::atomic<std::uint32_t> waiterId{0};
    static const LockWaiter signalling{[] {},
                                       [](std::uint32_t) {
                                           {
                                               std::lock_guard<std::mutex> guard(g_mutex);
                                               g_waiting = true;
                                           }
                                           g_changed.notify_all();
                                           std::this_thread::yield();
                                       }};
    std::thread other([&] {
        waiterId = Self();
        AcquireSpinLock(lock, signalling);
        acquired = true;
        EXPECT_EQ(lock.owner.load(), Self());
        ReleaseSpinLock(lock);
    });
    {
        std::unique_lock<std::mutex> guard(g_mutex);
        g_changed.wait(guard, [] { return g_waiting; });
    }
    EXPECT_FALSE(acquired.load()) << "taken while held";
    EXPECT_EQ(lock.owner.load(), Self());
    ReleaseSpinLock(lock);
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_NE(waiterId.load(), Self());
    EXPECT_EQ(lock.owner.load(), 0u);
    EXPECT_EQ(lock.count.load(), 0u);
}

}  // namespace
}  // namespace vantory::test
