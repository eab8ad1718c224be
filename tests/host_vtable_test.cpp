// The game calls native functions by slot, not by name: slot 0 the one
// deleting destructor, slot 1 Invoke, and nothing else in the table.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "host/function_handler.h"
#include "host/scaleform.h"

namespace vantory::test {
namespace {

// X counts its calls, destructions and frees out here because the tests look at them after the
// object may be gone. SetUp zeroes the three counters before each test; g_lastArgs keeps its old
// value.
int g_invocations = 0;
int g_destructions = 0;
int g_frees = 0;
FunctionArgs* g_lastArgs = nullptr;

class X final : public FunctionHandler<X> {
public:
    ~X() { ++g_destructions; }
    void Invoke(FunctionArgs* args) noexcept override {
        ++g_invocations;
        g_lastArgs = args;
    }
    static void* operator new(std::size_t size) { return ::operator new(size); }
    // A class that declares its own operator new hides the global forms, so the placement form
    // must be declared again for new (storage) X to compile.
    static void* operator new(std::size_t, void* place) { return place; }
    static void operator delete(void* block) {
        ++g_frees;
        ::operator delete(block);
    }
};

// A third virtual of a derived class must land right after the two.
class Y final : public FunctionHandler<Y> {
public:
    void Invoke(FunctionArgs*) noexcept override {}
    virtual int Third() { return 3; }
};

// Takes the first pointer-sized word of the object as the address of its function table, so it
// fits only objects whose table pointer stands at offset 0.
void** Table(void* object) {
    return *reinterpret_cast<void***>(object);
}

using InvokeSlot = void (*)(void*, FunctionArgs*);
using DestructorSlot = void* (*)(void*, unsigned int);
using ThirdSlot = int (*)(void*);

class HostVtable : public ::testing::Test {
protected:
    void SetUp() override { g_invocations = g_destructions = g_frees = 0; }
};

TEST_F(HostVtable, SlotOneIsInvoke) {
    X* handler = new X;
    FunctionArgs args{};
    reinterpret_cast<InvokeSlot>(Table(handler)[1])(handler, &args);
    EXPECT_EQ(g_invocations, 1);
    EXPECT_EQ(g_lastArgs, &args);
    EXPECT_EQ(g_destructions, 0);
    delete handler;
}

TEST_F(HostVtable, SlotZeroDestroysAndFreesWithFlagOne) {
    X* handler = new X;
    // Flag 1 destroys the object and frees its block in this one call, so no delete follows; the
    // returned address is compared but not read through.
    void* returned = reinterpret_cast<DestructorSlot>(Table(handler)[0])(handler, 1);
    EXPECT_EQ(returned, static_cast<void*>(handler));
    EXPECT_EQ(g_destructions, 1);
    EXPECT_EQ(g_frees, 1);
    EXPECT_EQ(g_invocations, 0);
}

TEST_F(HostVtable, SlotZeroOnlyDestroysWithFlagZero) {
    // This storage is not from the heap and must not reach operator delete: flag 0 has to show one
    // destruction and no free.
    alignas(X) unsigned char storage[sizeof(X)];
    X* handler = new (storage) X;
    reinterpret_cast<DestructorSlot>(Table(handler)[0])(handler, 0);
    EXPECT_EQ(g_destructions, 1);
    EXPECT_EQ(g_frees, 0);
}

TEST_F(HostVtable, TableHasExactlyTheseTwoSlots) {
    Y derived;
    EXPECT_EQ(reinterpret_cast<ThirdSlot>(Table(&derived)[2])(&derived), 3);
}

TEST_F(HostVtable, ReferenceCountFollowsTheTableAndStartsAtOne) {
    X handler;
    EXPECT_EQ(reinterpret_cast<char*>(&handler.refCount) - reinterpret_cast<char*>(&handler),
              static_cast<std::ptrdiff_t>(sizeof(void*)));
    EXPECT_EQ(handler.refCount, 1);
}

}  // namespace
}  // namespace vantory::test
