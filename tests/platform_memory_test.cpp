// The platform's view of the main program's sections and its read that
// cannot fault, against memory made for each case: code, writable data,
// data made read-only once relocated, pages without access, a guard page.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "platform/platform.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vantory::test {
namespace {

using platform::ImageSection;
using platform::MainModuleContains;
using platform::ReadWithoutFault;

int ARoutine(int x) {
    return x + 1;
}
// Being non-const with a nonzero initial value puts it in writable data, which the cases need:
// data, but not read-only data. Declaring it const would break that row.
int g_mutable = 7;
// A table of addresses, as a virtual table is: relocated at load, then
// read-only.
using Routine = int (*)(int);
Routine const kTable[2] = {&ARoutine, &ARoutine};

struct SectionCase {
    const char* name;
    // A function and not a stored address, so that nothing is looked up or allocated until the
    // test asks. The lambdas in the table capture nothing, which lets them convert to this pointer
    // type.
    const void* (*address)();
    bool code;
    bool data;
    // Narrows `data` and does not exclude it: the table of addresses is expected to answer true to
    // both kinds.
    bool readOnlyData;
    friend void PrintTo(const SectionCase& c, std::ostream* out) { *out << c.name; }
};

const SectionCase kSectionCases[] = {
    {"ARoutine", [] { return reinterpret_cast<const void*>(&ARoutine); }, true, false, false},
    {"MutableGlobal", [] { return static_cast<const void*>(&g_mutable); }, false, true, false},
    {"TableOfAddresses", [] { return static_cast<const void*>(kTable); }, false, true, true},
    {"TheHeap",
     [] {
         // Static, so the block outlives the call; a local owner would free it on return and leave
         // the test holding a stale address.
         static const std::unique_ptr<int> block = std::make_unique<int>(1);
         return static_cast<const void*>(block.get());
     },
     false, false, false},
};

class MainModuleSection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(MainModuleSection, IsTheKindItsHeadersGive) {
    const SectionCase& c = GetParam();
    const void* at = c.address();
    EXPECT_EQ(MainModuleContains(at, 1, ImageSection::kCode), c.code);
    EXPECT_EQ(MainModuleContains(at, sizeof(void*), ImageSection::kData), c.data);
    EXPECT_EQ(MainModuleContains(at, sizeof(void*), ImageSection::kReadOnlyData), c.readOnlyData);
    // With no kind named, code or data will do. Read-only data needs no term of its own, since a
    // row that sets it also sets `data`.
    EXPECT_EQ(MainModuleContains(at, 1), c.code || c.data);
}

INSTANTIATE_TEST_SUITE_P(, MainModuleSection, ::testing::ValuesIn(kSectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two pages: the first readable, the second as `second` makes it.
class TwoPages {
public:
    enum Second { kReadable, kNoAccess, kGuard, kNotCommitted };

    explicit TwoPages(Second second) {
#if defined(_WIN32)
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        page_ = info.dwPageSize;
        // Both pages are reserved in one call so that they are adjacent, then committed one by
        // one. For kNotCommitted the second stays merely reserved.
        base_ = static_cast<unsigned char*>(::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE, PAGE_NOACCESS));
        ::VirtualAlloc(base_, page_, MEM_COMMIT, PAGE_READWRITE);
        if (second != kNotCommitted) {
            // PAGE_GUARD modifies another protection and is cleared by the first access that trips
            // it, so nothing here may touch the second page before the read under test.
            const DWORD protect = second == kReadable ? PAGE_READWRITE
                                  : second == kGuard  ? PAGE_READWRITE | PAGE_GUARD
                                                      : PAGE_NOACCESS;
            ::VirtualAlloc(base_ + page_, page_, MEM_COMMIT, protect);
        }
#else
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* made = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null; turning it into null lets the
        // tests check first() alone on both platforms.
        base_ = made == MAP_FAILED ? nullptr : static_cast<unsigned char*>(made);
        if (base_ != nullptr && second != kReadable) {
            // A guard natively is a mapping without access; nothing is left
            // uncommitted in a mapping.
            ::mprotect(base_ + page_, page_, PROT_NONE);
        }
#endif
        if (base_ != nullptr) {
            // Fills the first page only, because the second may already be inaccessible.
            std::memset(base_, 0x5A, page_);
        }
    }
    ~TwoPages() {
#if defined(_WIN32)
        ::VirtualFree(base_, 0, MEM_RELEASE);
#else
        ::munmap(base_, 2 * page_);
#endif
    }
    // A copy would release the same pages a second time in its destructor.
    TwoPages(const TwoPages&) = delete;
    TwoPages& operator=(const TwoPages&) = delete;

    unsigned char* first() const {
        return base_;
    }
    // May point at memory that cannot be read; the tests only compute addresses from it.
    unsigned char* second() const {
        return base_ + page_;
    }

private:
    unsigned char* base_ = nullptr;
    std::size_t page_ = 0;
};

TEST(ReadWithoutFault, CopiesReadableMemory) {
    const std::uint64_t value = 0x0123456789ABCDEFu;
    std::uint64_t copy = 0;
    EXPECT_TRUE(ReadWithoutFault(&value, &copy, sizeof copy));
    EXPECT_EQ(copy, value);
    TwoPages pages(TwoPages::kReadable);
    ASSERT_NE(pages.first(), nullptr);
    unsigned char bytes[16] = {};
    EXPECT_TRUE(ReadWithoutFault(pages.first() + 8, bytes, sizeof bytes));
    EXPECT_EQ(bytes[0], 0x5A);
}

struct Unreadable {
    const char* name;
    TwoPages::Second second;
    // Negative values start in the readable page: -4 with size 8 covers its last four bytes and
    // the first four of the second page.
    std::ptrdiff_t from;  // from the second page's start
    std::size_t size;
    friend void PrintTo(const Unreadable& c, std::ostream* out) { *out << c.name; }
};

// The last row lies wholly in readable memory and is refused for its size alone: a read of zero
// bytes answers false.
const Unreadable kUnreadable[] = {
    {"NoAccess", TwoPages::kNoAccess, 0, 8},         {"AcrossIntoNoAccess", TwoPages::kNoAccess, -4, 8},
    {"GuardPage", TwoPages::kGuard, 0, 8},           {"AcrossIntoAGuardPage", TwoPages::kGuard, -4, 8},
    {"NotCommitted", TwoPages::kNotCommitted, 0, 8}, {"NothingAsked", TwoPages::kReadable, -16, 0},
};

class ReadWithoutFaultRefuses : public ::testing::TestWithParam<Unreadable> {};

TEST_P(ReadWithoutFaultRefuses, AndCopiesNothing) {
    const Unreadable& c = GetParam();
    TwoPages pages(c.second);
    ASSERT_NE(pages.first(), nullptr);
    unsigned char bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(ReadWithoutFault(pages.second() + c.from, bytes, c.size));
    // The first page holds 0x5A, so in the rows that start there a partial copy made before the
    // refusal would replace this 1.
    EXPECT_EQ(bytes[0], 1);
}

INSTANTIATE_TEST_SUITE_P(, ReadWithoutFaultRefuses, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadWithoutFault, RefusesAddressesOfNothing) {
    unsigned char bytes[8] = {};
    EXPECT_FALSE(ReadWithoutFault(nullptr, bytes, sizeof bytes));
    EXPECT_FALSE(ReadWithoutFault(reinterpret_cast<const void*>(std::uintptr_t{0x10}), bytes, sizeof bytes));
    // Starts four bytes below the top of the address space, so adding 8 wraps the end round to
    // address 4, which a plain comparison of end against a limit would accept.
    EXPECT_FALSE(ReadWithoutFault(reinterpret_cast<const void*>(~std::uintptr_t{0} - 3), bytes, sizeof bytes))
        << "a range that wraps round";
}

}  // namespace
}  // namespace vantory::test
