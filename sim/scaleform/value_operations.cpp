// The value operations the plugin calls on the runtime's values, given the
// object interface each value carries: routines, as the game's are.
#include <string>
#include <type_traits>
#include <vector>

#include "host/table.h"
#include "sim/scaleform/registry.h"

namespace sim {

namespace {

// More arguments than any call of the plugin passes.
constexpr std::size_t kMaxArguments = 1024;

// The value interface's own virtual table: the builds name the value
// operations by address, so the plugin never calls through it.
void* UnexpectedInterfaceCall(void* self) {
    // A stray call is recorded as a fault and execution carries on, so the test that caused it
    // still reaches its report. Without a world there is nowhere to record it, and the call only
    // returns its argument.
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented,
                               "a virtual function of a value's object interface was called");
    }
    return self;
}
// Every slot holds the same routine, so a call through any of the eight is noted instead of
// jumping to an arbitrary address.
void* const kInterfaceTable[8] = {
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
};

}  // namespace

// ---------------------------------------------------------------- value operations

MovieInterface::MovieInterface(Movie& movie) : movie_(movie) {
    // Values carry the address of this record as their object interface, and Owner follows the
    // back pointer from it to this object. Both are raw addresses, so a MovieInterface has to stay
    // where it was built for as long as values refer to it.
    record_.vtable = kInterfaceTable;
    record_.owner = this;
}

namespace {
// The downcast is unchecked: self must be the interface part of an InterfaceRecord that a
// MovieInterface filled in.
MovieInterface& Owner(vantory::ObjectInterface* self) {
    return *static_cast<InterfaceRecord*>(self)->owner;
}
}  // namespace

// The game reads the value the pointer names: null is a fault, as for SetVariable.
bool ValueSetMember(vantory::ObjectInterface* self, void* data, const char* name, const GFxValue* value,
                    bool isDisplayObject) {
    // Tested here because MovieInterface::SetMember takes a reference and could no longer see a
    // null. The handle is not looked up in this case, so this is the one fault recorded.
    if (value == nullptr) {
        World::Current()->faults().Record(FaultKind::kBadResult,
                                          "SetMember(" + Quoted(name) + ") without a value");
        return false;
    }
    return Owner(self).SetMember(data, name, *value, isDisplayObject);
}
bool ValuePushBack(vantory::ObjectInterface* self, void* data, const GFxValue* value) {
    if (value == nullptr) {
        World::Current()->faults().Record(FaultKind::kBadResult, "PushBack without a value");
        return false;
    }
    return Owner(self).PushBack(data, *value);
}
std::uint32_t ValueGetArraySize(vantory::ObjectInterface* self, void* data) {
    return Owner(self).GetArraySize(data);
}
bool ValueGetElement(vantory::ObjectInterface* self, void* data, std::uint32_t index, GFxValue* out) {
    return Owner(self).GetElement(data, index, out);
}
bool ValueInvokeMethod(vantory::ObjectInterface* self, void* data, GFxValue* result, const char* name,
                       const GFxValue* args, std::size_t count, bool isDisplayObject) {
    return Owner(self).InvokeMethod(data, result, name, args, count, isDisplayObject);
}
void ValueReleaseManaged(vantory::ObjectInterface* self, GFxValue* value, void* data) {
    Owner(self).ReleaseManaged(value, data);
}
// GameRoutine hands these routines out as plain addresses, which drops their signatures. A
// parameter that differs from the contract would then be misread at run time, so the mismatch is
// stopped here at compile time.
static_assert(std::is_same_v<decltype(&ValueSetMember), vantory::SetMemberFn>);
static_assert(std::is_same_v<decltype(&ValuePushBack), vantory::PushBackFn>);
static_assert(std::is_same_v<decltype(&ValueGetArraySize), vantory::GetArraySizeFn>);
static_assert(std::is_same_v<decltype(&ValueGetElement), vantory::GetElementFn>);
static_assert(std::is_same_v<decltype(&ValueInvokeMethod), vantory::InvokeMethodFn>);
static_assert(std::is_same_v<decltype(&ValueReleaseManaged), vantory::ReleaseManagedFn>);

// First step of the operations that work on an entity: the registry looks the handle up on behalf
// of this movie, with the operation's name for its messages. Null means there is no entity, and
// each caller then returns its own failure result.
Entity* MovieInterface::Target(void* data, const Lazy& operation) {
    Reference* ref = movie_.world().registry().Use(movie_, data, operation);
    return ref != nullptr ? ref->entity : nullptr;
}

namespace {

// Both mismatches count: the flag set on an array, and the flag clear on a display object. The
// fault is only recorded; the caller goes on with the operation.
void CheckDisplayObjectFlag(World& world, const Entity& target, bool flag, const Lazy& operation) {
    const bool isDisplayObject = target.kind == GFxValue::kDisplayObject;
    if (flag != isDisplayObject) {
        world.faults().Record(FaultKind::kDisplayObjectFlag,
                              operation() + " on " + KindName(target.kind) + " " + target.origin + " in " +
                                  target.movie->url() + " with the flag " + (flag ? "set" : "clear"));
    }
}

}  // namespace

bool MovieInterface::SetMember(void* data, const char* name, const GFxValue& value, bool isDisplayObject) {
    // Passed as a callable so the text need not be built up front for every member the plugin
    // sets.
    const auto operation = [name] { return "SetMember(" + Quoted(name) + ")"; };
    Entity* target = Target(data, operation);
    World& world = movie_.world();
    // The value is resolved before the target is tested, so a call with a bad handle and a bad
    // value goes through both lookups.
    const Value stored = world.registry().Resolve(movie_, value, operation);
    if (target == nullptr || name == nullptr) {
        return false;
    }
    CheckDisplayObjectFlag(world, *target, isDisplayObject, operation);
    if (world.tracing()) {
        world.Trace(operation() + " on #" + std::to_string(target->id) + " = " +
                    SnapValue(stored).Describe());
    }
    // Tested after the flag check and the trace, so a refused member still shows in the trace and
    // still has its flag checked. The refusal goes by name alone, whatever the target.
    if (movie_.refusedMembers_.count(name) != 0) {
        return false;
    }
    target->SetMember(name, stored);
    return true;
}

bool MovieInterface::PushBack(void* data, const GFxValue& value) {
    Entity* target = Target(data, "PushBack");
    World& world = movie_.world();
    const Value stored = world.registry().Resolve(movie_, value, "PushBack");
    // A target that is no array fails with false, and no further fault is recorded here.
    if (target == nullptr || target->kind != GFxValue::kArray) {
        return false;
    }
    if (world.tracing()) {
        world.Trace("PushBack on #" + std::to_string(target->id) + " " + SnapValue(stored).Describe());
    }
    target->elements.push_back(stored);
    return true;
}

// Zero stands for an empty array as well as for a missing target or one that is no array; the
// caller cannot tell them apart by the result.
std::uint32_t MovieInterface::GetArraySize(void* data) {
    Entity* target = Target(data, "GetArraySize");
    if (target == nullptr || target->kind != GFxValue::kArray) {
        return 0;
    }
    return static_cast<std::uint32_t>(target->elements.size());
}

bool MovieInterface::GetElement(void* data, std::uint32_t index, GFxValue* out) {
    const std::string operation = "GetElement(" + std::to_string(index) + ")";
    Entity* target = Target(data, operation);
    if (out == nullptr) {
        movie_.world().faults().Record(FaultKind::kBadResult, operation + " without an out value");
        return false;
    }
    // The target is tested before its elements are read. An array of three accepts indexes 0 to 2,
    // and 3 fails. An index in failedElements_ fails for every array of this movie. On failure the
    // out value is overwritten with a default one, so the caller does not read what it held
    // before.
    if (target == nullptr || target->kind != GFxValue::kArray || index >= target->elements.size() ||
        movie_.failedElements_.count(index) != 0) {
        *out = GFxValue{};
        return false;
    }
    *out = movie_.world().registry().HandOut(movie_, target->elements[index], RefState::kPluginOwned,
                                             operation + " of " + target->origin);
    return true;
}

bool MovieInterface::InvokeMethod(void* data, GFxValue* result, const char* name, const GFxValue* args,
                                  std::size_t count, bool isDisplayObject) {
    const std::string method = name != nullptr ? name : "<null>";
    const std::string operation = "InvokeMethod(" + Quoted(name) + ")";
    // The game reads all 64 bits of the count: a count no call could mean
    // would have it read far past the arguments.
    if (count > kMaxArguments) {
        // A count of 1024 still passes and 1025 is refused. Returning here also keeps the cast to
        // 32 bits below exact: a count of 4294967298 would otherwise turn into 2.
        movie_.world().faults().Record(FaultKind::kBadResult,
                                       operation + " with a count of " + std::to_string(count));
        return false;
    }
    Entity* target = Target(data, operation);
    Movie::Impl& impl = movie_.impl();
    std::vector<Value> values = impl.ResolveArgs(args, static_cast<std::uint32_t>(count), operation);
    if (target == nullptr) {
        return false;
    }
    CheckDisplayObjectFlag(movie_.world(), *target, isDisplayObject, operation);
    CallRecord record;
    record.kind = CallRecord::kInvokeMethod;
    // Class "Foo" and method "Bar" give the path "Foo.Bar".
    record.path = target->className + "." + method;
    record.method = method;
    Value self;
    self.kind = target->kind;
    self.entity = target;
    // Taken before the dispatch, so the record describes the target as it was when the call came
    // in.
    record.target = SnapValue(self);
    record.displayObjectFlag = isDisplayObject;
    // Stays null both for a method set to fail and for one never defined. Dispatch receives the
    // call either way, with the record and the result pointer. The lookup goes by class name and
    // method, so entities of one class share their natives.
    const Native* native = nullptr;
    if (movie_.failedMethods_.count(method) == 0) {
        const auto found = impl.methods.find({target->className, method});
        if (found != impl.methods.end()) {
            native = &found->second;
        }
    }
    return impl.Dispatch(std::move(record), std::move(values), result, native, self);
}

void MovieInterface::ReleaseManaged(GFxValue* value, void* data) {
    movie_.world().registry().Release(movie_, value, data);
}

}  // namespace sim
