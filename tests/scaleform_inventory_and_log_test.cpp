// getInventoryItemCount and log against the simulated game: argument rules,
// counting under the inventory's lock, and the lines a movie writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/game.h"
#include "log/log.h"
#include "scaleform/get_inventory_item_count.h"
#include "scaleform/write_log.h"
#include "sim/game/records.h"
#include "support/capture_stdout.h"
#include "support/game_folder.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using test::CaptureStdout;
using test::SplitLines;

// Calls the count handler through a simulated movie, so each test sees the result as a movie would
// get it. Tests set up forms and the player's items first, then compare the returned number: -1
// stands for refused arguments, 0 for a valid request that finds nothing.
class InventoryCount : public test::SimTest {
protected:
    // The base fixture is constructed before the members, so world() can already be used to bind
    // hud_.
    InventoryCount() : hud_(world().CreateMovie("Interface/HUDMenu.swf")) {}

    sim::Snapshot Call(const std::vector<sim::Value>& args) {
        return hud_.CallHandler(&handler_, args, "getInventoryItemCount");
    }
    // Sends the ID as a UInt, the one kind the handler accepts. The kind check does not stop the
    // test, so a wrong kind is reported and int32 is still returned.
    std::int32_t Count(std::uint32_t formID) {
        const sim::Snapshot result = Call({sim::UInt(formID)});
        EXPECT_TRUE(result.Is(GFxValue::kInt)) << result.Describe();
        return result.int32;
    }

    sim::Movie& hud_;
    Scaleform_GetInventoryItemCount handler_;
};

// The String cases spell the same ID in decimal (0x23736 is 145206), so their -1 comes from the
// argument's kind and not from an unknown form. Int and Number carry the very same value for that
// reason.
TEST_F(InventoryCount, OnlyOneUIntArgumentIsAccepted) {
    Form* stimpak = forms().Add(0x23736, 48, "Stimpak");
    player().AddItem(stimpak, {4});
    struct Case {
        const char* what;
        std::vector<sim::Value> args;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {"UInt", {sim::UInt(0x23736)}, 4},
        {"no argument", {}, -1},
        {"two arguments", {sim::UInt(0x23736), sim::UInt(2)}, -1},
        {"Int", {sim::Int(0x23736)}, -1},
        {"Number", {sim::Number(0x23736)}, -1},
        {"String", {sim::String("145206")}, -1},
        {"Managed String", {sim::ManagedString("145206")}, -1},
        {"Bool", {sim::Bool(true)}, -1},
        {"Null", {sim::Null()}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::Snapshot result = Call(c.args);
        ASSERT_TRUE(result.Is(GFxValue::kInt)) << result.Describe();
        EXPECT_EQ(result.int32, c.expected);
    }
}

// Jet has three stacks, 2 + 3 + 4 = 9. Psycho is carried as an item without stacks and gives 0, as
// does a form that is not carried. Mentats wrap: 0x7FFFFFFF + 2 is 0x80000001, read back as
// -2147483647, so a negative result is not always a refusal.
TEST_F(InventoryCount, SumsTheStacksOfTheFirstMatchingItem) {
    Form* jet = forms().Add(1, 48, "Jet");
    Form* psycho = forms().Add(2, 48, "Psycho");
    Form* buffout = forms().Add(3, 48, "Buffout");
    Form* mentats = forms().Add(4, 48, "Mentats");
    Form* notCarried = forms().Add(5, 48, "Med-X");
    player().AddItem(jet, {2, 3, 4});
    player().AddItem(psycho, {});
    player().AddItem(buffout, {1});
    player().AddItem(buffout, {50, 50});  // a later item of the same form does not count
    player().AddItem(mentats, {0x7FFFFFFF, 2});
    struct Case {
        Form* form;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {jet, 9},        {psycho, 0},
        {buffout, 1},    {mentats, static_cast<std::int32_t>(0x80000001u)},  // a 32-bit sum
        {notCarried, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Count(c.form->formID), c.expected) << c.form->formID;
    }
    // An ID that belongs to none of the forms added here is still a valid UInt, so the answer is 0
    // and not -1.
    EXPECT_EQ(Count(0xFFFFFFFF), 0);
    // The lock is given back after every count.
    EXPECT_EQ(player().inventoryLock().state.load(), 0u);
    EXPECT_EQ(player().inventoryLock().owner.load(), 0u);
}

// Takes the inventory away first and then the player, so both missing states are reached in turn.
TEST_F(InventoryCount, WithoutInventoryOrPlayerTheCountIsZero) {
    player().AddItem(forms().Add(1, 48, "Jet"), {3});
    player().RemoveInventory();
    EXPECT_EQ(Count(1), 0);
    world().RemovePlayer();
    EXPECT_EQ(Count(1), 0);
    // The argument rule holds even with no player: an Int is refused with -1 and does not fall
    // through to the 0 of an empty count.
    EXPECT_EQ(Call({sim::Int(1)}).int32, -1);
}

TEST_F(InventoryCount, WaitsForAGameThreadHoldingTheInventoryLock) {
    Form* jet = forms().Add(1, 48, "Jet");
    player().AddItem(jet, {3, 4});
    sim::LockHolder holder(player().inventoryLock());
    // The lock has to be owned by a thread other than the test's own, or this would not show one
    // thread waiting for another.
    ASSERT_NE(holder.ownerThread(), sim::ThreadId());

    std::atomic<bool> done{false};
    // Starts at a value that is neither a refusal, an empty count nor the expected sum, so a count
    // that was never stored shows up. It is not atomic: the test reads it only after join().
    std::int32_t count = -2;
    std::thread counter([&] {
        count = Count(1);
        done = true;
    });
    // While the game thread holds the lock the count cannot finish, and
    // what the game changes meanwhile is what it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    // Changed before the release, so the waiting count must see it: 10 + 4 = 14. A count that read
    // the stacks without waiting would give 3 + 4 = 7.
    player().inventory()->items[0].stack->count = 10;
    holder.Release();
    counter.join();
    EXPECT_EQ(count, 14);
    EXPECT_EQ(player().inventoryLock().state.load(), 0u);
    EXPECT_EQ(player().inventoryLock().owner.load(), 0u);
}

// The count reads under the list's reader-writer lock in read mode: other
// readers share it, and the spin lock at the list's start, which guards the
// list's own event sinks, is not the plugin's to take.
TEST_F(InventoryCount, SharesTheLockWithReadersAndLeavesTheSinksLockAlone) {
    player().AddItem(forms().Add(1, 48, "Jet"), {5});
    ReadWriteLock& lock = player().inventoryLock();
    // Puts one reader in the state by hand. Count must get in beside it and afterwards take back
    // only its own share, leaving 1.
    lock.state = 1;  // a reader of the game's
    EXPECT_EQ(Count(1), 5);
    EXPECT_EQ(lock.state.load(), 1u) << "the game's reader still holds it";
    lock.state = 0;

    // The spin lock is reached by viewing the start of the list's event source as one. Another
    // thread owns it during the next Count, so a count that tried to take it would wait here
    // instead of returning 5.
    auto& sinksLock = *reinterpret_cast<SpinLock*>(player().inventory()->eventSource);
    sim::LockHolder holder(sinksLock);
    EXPECT_EQ(Count(1), 5);
    EXPECT_EQ(sinksLock.owner.load(), holder.ownerThread());
    EXPECT_EQ(world().Check(), "");
}

// Runs the log handler through a movie and reads what it wrote from standard output.
class WriteLog : public test::SimTest {
protected:
    WriteLog() : hud_(world().CreateMovie("Interface/HUDMenu.swf")) {}

    // The call's result, and the lines it wrote.
    sim::Snapshot Call(const std::vector<sim::Value>& args, std::vector<std::string>& lines) {
        // Capturing starts right before the handler runs and stops before the lines are split, so
        // output from the test's own setup stays out of them.
        CaptureStdout capture;
        sim::Snapshot result = hud_.CallHandler(&handler_, args, "log");
        lines = SplitLines(capture.Stop());
        return result;
    }

    sim::Movie& hud_;
    Scaleform_WriteLog handler_;
};

// The percent cases prove that the text is not used as a format: formatting would turn "%%n" into
// "%n" and read arguments that were not passed.
TEST_F(WriteLog, WritesOneStringPrefixedAndRefusesEverythingElse) {
    struct Case {
        const char* what;
        std::vector<sim::Value> args;
        bool accepted;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"one letter", {sim::String("a")}, true, "[SCALEFORM] a"},
        {"Managed String", {sim::ManagedString("from the HUD")}, true, "[SCALEFORM] from the HUD"},
        {"percent signs unchanged", {sim::String("100% %s %d %%n")}, true, "[SCALEFORM] 100% %s %d %%n"},
        {"Managed percent signs", {sim::ManagedString("%x%")}, true, "[SCALEFORM] %x%"},
        {"empty text", {sim::String("")}, true, "[SCALEFORM] "},
        {"no argument", {}, false, ""},
        {"two Strings", {sim::String("a"), sim::String("b")}, false, ""},
        {"Number", {sim::Number(1.0)}, false, ""},
        {"Int", {sim::Int(1)}, false, ""},
        {"Bool", {sim::Bool(true)}, false, ""},
        {"Undefined", {sim::Undefined()}, false, ""},
        {"Object", {hud_.NewObject()}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        const sim::Snapshot result = Call(c.args, lines);
        ASSERT_TRUE(result.Is(GFxValue::kBool)) << result.Describe();
        EXPECT_EQ(result.boolean, c.accepted);
        // Accepted empty text still writes one line holding just the prefix, while a refused call
        // writes no line at all.
        EXPECT_EQ(lines, c.accepted ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST_F(WriteLog, GoesToTheLogFileToo) {
    test::GameFolder folder;
    const std::string path = (folder.root() / "movie.log").string();
    // g_log is shared by the whole program, so it is closed again below, before the file is read
    // and before later tests log.
    g_log.OpenAt(path.c_str());
    std::vector<std::string> lines;
    Call({sim::String("50% done")}, lines);
    g_log.Close();
    EXPECT_EQ(SplitLines(test::ReadFile(path)), std::vector<std::string>{"[SCALEFORM] 50% done"});
}

// The text alone is three times the buffer. The call still succeeds and writes a single line,
// prefix included, that is shorter than the buffer.
TEST_F(WriteLog, ATextLongerThanTheBufferIsCut) {
    const std::string text(3 * Log::kBufferSize, 'x');
    std::vector<std::string> lines;
    const sim::Snapshot result = Call({sim::String(text)}, lines);
    EXPECT_TRUE(result.boolean);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[SCALEFORM] xxx", 0), 0u);
    EXPECT_LT(lines[0].size(), Log::kBufferSize);
}

// A String whose text pointer is null, which only a broken caller makes:
// refused as if of another kind, never read.
TEST(WriteLogWithoutText, AStringWithoutTextIsRefused) {
    // A managed string holds a pointer to the text pointer, so text can be absent at two levels:
    // the inner pointer is null in managed, and the outer one is left unset in managedNoPointer.
    // The plain String below has only the one level.
    const char* const nullText = nullptr;
    GFxValue managed;
    managed.type = GFxValue::kString | GFxValue::kManaged;
    managed.payload.managedString = &nullText;
    GFxValue managedNoPointer;
    managedNoPointer.type = GFxValue::kString | GFxValue::kManaged;
    for (const GFxValue& arg : {GFxValue::String(nullptr), managed, managedNoPointer}) {
        // The loop variable is const, and the argument list takes a pointer to a value that may be
        // changed, so each case is copied.
        GFxValue argument = arg;
        GFxValue result;
        FunctionArgs args{&result, nullptr, nullptr, nullptr, &argument, 1};
        Scaleform_WriteLog handler;
        CaptureStdout capture;
        handler.Invoke(&args);
        EXPECT_EQ(capture.Stop(), "");
        EXPECT_EQ(result.kind(), GFxValue::kBool);
        EXPECT_FALSE(result.payload.boolean);
    }
}

}  // namespace
}  // namespace vantory
