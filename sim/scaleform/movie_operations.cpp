// The movie operations the plugin calls on a movie root: slots of its
// virtual table, as the game's are, and what each does to the movie.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <string>
#include <type_traits>
#include <vector>

#include "host/table.h"
#include "sim/scaleform/registry.h"

namespace sim {

namespace {

// The movie operations as the plugin reaches them: slots of the movie's
// virtual table, each forwarding to the movie that owns the record.
Movie& Owner(vantory::Movie* self) {
    // The cast is unchecked: self must be the record inside a live MovieRecord with its owner set,
    // because the wrappers below call through the result at once.
    return *static_cast<MovieRecord*>(self)->owner;
}
void MovieCreateObject(vantory::Movie* self, GFxValue* out, const char* className, const GFxValue* args,
                       std::uint32_t count) {
    Owner(self).CreateObject(out, className, args, count);
}
void MovieCreateArray(vantory::Movie* self, GFxValue* out) {
    Owner(self).CreateArray(out);
}
void MovieCreateFunction(vantory::Movie* self, GFxValue* out, vantory::GFxFunctionHandler* handler,
                         void* userData) {
    Owner(self).CreateFunction(out, handler, userData);
}
bool MovieSetVariable(vantory::Movie* self, const char* path, const GFxValue* value, std::uint32_t mode) {
    // Movie::SetVariable takes the value by reference, so a null pointer has to be stopped here,
    // before it is dereferenced.
    if (value == nullptr) {
        Owner(self).world().faults().Record(FaultKind::kBadResult, "SetVariable without a value");
        return false;
    }
    return Owner(self).SetVariable(path, *value, mode);
}
bool MovieGetVariable(vantory::Movie* self, GFxValue* out, const char* path) {
    return Owner(self).GetVariable(out, path);
}
bool MovieInvoke(vantory::Movie* self, const char* path, GFxValue* result, const GFxValue* args,
                 std::uint32_t count) {
    return Owner(self).Invoke(path, result, args, count);
}
bool MovieInvokeFormatted(vantory::Movie* self, const char* path, GFxValue* result, const char* format, ...) {
    // A variadic function cannot pass its own "..." on to another, so the arguments travel as a
    // va_list. The answer is kept in a local because va_end has to run before the return.
    va_list list;
    va_start(list, format);
    const bool answered = Owner(self).InvokeFormattedV(path, result, format, list);
    va_end(list);
    return answered;
}
// The table stores these functions as void*, which erases their signatures. These checks let the
// compiler notice when a parameter or return type no longer matches the type the plugin calls
// through.
static_assert(std::is_same_v<decltype(&MovieCreateObject), vantory::CreateObjectFn>);
static_assert(std::is_same_v<decltype(&MovieCreateArray), vantory::CreateArrayFn>);
static_assert(std::is_same_v<decltype(&MovieCreateFunction), vantory::CreateFunctionFn>);
static_assert(std::is_same_v<decltype(&MovieSetVariable), vantory::SetVariableFn>);
static_assert(std::is_same_v<decltype(&MovieGetVariable), vantory::GetVariableFn>);
static_assert(std::is_same_v<decltype(&MovieInvoke), vantory::InvokeFn>);
static_assert(std::is_same_v<decltype(&MovieInvokeFormatted), vantory::InvokeFormattedFn>);

// Any other function of the movie root: the plugin has no business calling it.
void* UnexpectedMovieCall(void* self) {
    // Without a current world there is no fault log to write to, and the call just answers self.
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented, "an unexpected virtual function of a movie root");
    }
    return self;
}

}  // namespace

void* const* MovieRootTable() {
    // Built once, on the first call; later calls return the same pointer. The array is a
    // function-local static, so the pointer does not depend on the life of one movie.
    static const std::array<void*, kMovieSlotCount> table = [] {
        std::array<void*, kMovieSlotCount> slots{};
        // Filling comes first so that no slot stays null: a slot without an operation of its own
        // reaches UnexpectedMovieCall instead of jumping to address zero. The named slots then
        // overwrite their entries.
        slots.fill(reinterpret_cast<void*>(&UnexpectedMovieCall));
        slots[kMovieCreateObjectSlot] = reinterpret_cast<void*>(&MovieCreateObject);
        slots[kMovieCreateArraySlot] = reinterpret_cast<void*>(&MovieCreateArray);
        slots[kMovieCreateFunctionSlot] = reinterpret_cast<void*>(&MovieCreateFunction);
        slots[kMovieSetVariableSlot] = reinterpret_cast<void*>(&MovieSetVariable);
        slots[kMovieGetVariableSlot] = reinterpret_cast<void*>(&MovieGetVariable);
        slots[kMovieInvokeSlot] = reinterpret_cast<void*>(&MovieInvoke);
        slots[kMovieInvokeFormattedSlot] = reinterpret_cast<void*>(&MovieInvokeFormatted);
        return slots;
    }();
    return table.data();
}

// Makes an entity of the class and hands the plugin an owned reference to it. A class that is not
// defined, or is made to fail, gives Undefined without a fault; a null out is a fault and creates
// nothing.
void Movie::CreateObject(GFxValue* out, const char* className, const GFxValue* args, std::uint32_t count) {
    const std::string operation = "CreateObject(" + Quoted(className) + ")";
    // Resolved before the checks below, so a stale or foreign handle among the arguments is
    // reported even when no object gets made.
    std::vector<Value> values = impl_->ResolveArgs(args, count, operation);
    if (out == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, operation + " without an out value");
        return;
    }
    const std::string name = className != nullptr ? className : "";
    // A null class name is kept as "<null>". Each failed attempt adds an entry, so repeated
    // requests for one class appear repeatedly.
    if (className == nullptr || !IsClassDefined(name)) {
        undefinedClasses_.push_back(UndefinedClass{className != nullptr ? name : "<null>"});
        if (world_.tracing()) {
            world_.Trace(operation + " -> undefined: the class is not defined");
        }
        *out = GFxValue{};
        return;
    }
    // Reached for defined classes alone, so a creation made to fail does not appear among the
    // undefined classes.
    if (failedCreates_.count(name) != 0) {
        if (world_.tracing()) {
            world_.Trace(operation + " -> undefined: made to fail");
        }
        *out = GFxValue{};
        return;
    }
    // Matching is by exact name: "flash.display.Sprite" gives a DisplayObject,
    // "flash.net.URLRequest" an Object. HandOut puts the entity's kind into the type word the
    // plugin sees.
    const std::uint32_t kind =
        name == "flash.display.Loader" || name == "flash.display.MovieClip" || name == "flash.display.Sprite"
            ? GFxValue::kDisplayObject
            : GFxValue::kObject;
    Entity* entity = impl_->NewEntity(kind, name, operation);
    // The full list is kept, including arguments that the lines below do not turn into members.
    entity->constructorArgs = values;
    // These two classes show constructor arguments as members. A URLRequest made without arguments
    // gets no url, while a LoaderContext gets both members in any case: with the single argument
    // true, checkPolicyFile is true and applicationDomain is null.
    if (name == "flash.net.URLRequest" && !values.empty()) {
        entity->SetMember("url", values[0]);
    } else if (name == "flash.system.LoaderContext") {
        entity->SetMember("checkPolicyFile", values.size() > 0 ? values[0] : Bool(false));
        entity->SetMember("applicationDomain", values.size() > 1 ? values[1] : Null());
    }
    // The reference made from this value carries an empty origin; Registry::Describe then falls
    // back to the origin of the entity.
    Value made;
    made.kind = kind;
    made.entity = entity;
    *out = world_.registry().HandOut(*this, made, RefState::kPluginOwned, std::string());
    if (world_.tracing()) {
        world_.Trace(operation + " -> #" + std::to_string(entity->id));
    }
}

void Movie::CreateArray(GFxValue* out) {
    if (out == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, "CreateArray without an out value");
        return;
    }
    Entity* entity = impl_->NewEntity(GFxValue::kArray, "Array", "CreateArray");
    Value made;
    made.kind = GFxValue::kArray;
    made.entity = entity;
    *out = world_.registry().HandOut(*this, made, RefState::kPluginOwned, "CreateArray");
    if (world_.tracing()) {
        world_.Trace("CreateArray -> #" + std::to_string(entity->id));
    }
}

namespace {

// The game never unloads a plugin, so a handler that the plugin keeps for the
// process's life stays reachable in a real game even after the plugin's own
// statics are gone. The runtime keeps every handler it was given reachable
// the same way, so that a leak checker reports only real leaks.
void KeepReachable(vantory::GFxFunctionHandler* handler) {
    // Allocated with new and never deleted, so no static destructor empties the list while the
    // process shuts down.
    static auto* const handlers = new std::vector<vantory::GFxFunctionHandler*>();
    if (std::find(handlers->begin(), handlers->end(), handler) == handlers->end()) {
        handlers->push_back(handler);
    }
}

}  // namespace

void Movie::CreateFunction(GFxValue* out, vantory::GFxFunctionHandler* handler, void* userData) {
    if (out == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, "CreateFunction without an out value");
        return;
    }
    // Unlike the null out above, this case has somewhere to write, so the plugin reads Undefined
    // rather than whatever its value held before.
    if (handler == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, "CreateFunction without a handler");
        *out = GFxValue{};
        return;
    }
    (void)userData;
    KeepReachable(handler);
    Value made = NewFunction(handler);
    // This takes the last entity to be the one NewFunction has just made, so nothing that adds an
    // entity may come between the two lines.
    impl_->entities.back()->origin = "CreateFunction";
    *out = world_.registry().HandOut(*this, made, RefState::kPluginOwned, "CreateFunction");
    if (world_.tracing()) {
        world_.Trace("CreateFunction -> #" + std::to_string(made.entity->id));
    }
}

bool Movie::SetVariable(const char* path, const GFxValue& value, std::uint32_t mode) {
    const std::string operation = "SetVariable(" + Quoted(path) + ")";
    // Resolving and tracing come before the refusals below, so a bad handle is reported and the
    // attempt is traced even when the write is blocked.
    const Value stored = world_.registry().Resolve(*this, value, operation);
    if (world_.tracing()) {
        world_.Trace(operation + " mode " + std::to_string(mode) + " = " + SnapValue(stored).Describe());
    }
    if (path == nullptr || blockedWrites_.count(path) != 0) {
        return false;
    }
    const std::string full = path;
    // The last dot separates the parent from the member: "root.menu.items" writes "items" on
    // "root.menu". A path without a dot has no parent to write to and is refused.
    const auto dot = full.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    Value* parent = impl_->Resolve(full.substr(0, dot));
    // The parent must be an entity; a path that leads through a number or a text fails here.
    if (parent == nullptr || parent->entity == nullptr) {
        return false;
    }
    // The member need not exist yet: SetMember adds it. What has to exist is the parent, which is
    // not created on the way.
    parent->entity->SetMember(full.substr(dot + 1), stored);
    return true;
}

bool Movie::GetVariable(GFxValue* out, const char* path) {
    const std::string operation = "GetVariable(" + Quoted(path) + ")";
    if (out == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, operation + " without an out value");
        return false;
    }
    // Blocked paths are compared as whole texts, so blocking "root.menu" does not block
    // "root.menu.items". As with a path that is not found, out is left untouched.
    if (path == nullptr || blockedReads_.count(path) != 0) {
        return false;
    }
    Value* found = impl_->Resolve(path);
    if (world_.tracing()) {
        world_.Trace(operation + " -> " + (found != nullptr ? SnapValue(*found).Describe() : "not found"));
    }
    if (found == nullptr) {
        return false;
    }
    *out = world_.registry().HandOut(*this, *found, RefState::kPluginOwned, operation);
    // Each successful read of an entity or a string has made a new reference that the plugin must
    // release, even when the same path is read twice. Numbers, booleans and null carry no
    // reference.
    return true;
}

bool Movie::Invoke(const char* path, GFxValue* result, const GFxValue* args, std::uint32_t count) {
    // A null path still goes on to Dispatch, under the name "<null>".
    const std::string name = path != nullptr ? path : "<null>";
    std::vector<Value> values = impl_->ResolveArgs(args, count, "Invoke(\"" + name + "\")");
    CallRecord record;
    record.kind = CallRecord::kInvoke;
    record.path = name;
    // Natives are found by the whole path. Dispatch gets a null pointer when none is registered
    // for it.
    const auto native = impl_->natives.find(name);
    return impl_->Dispatch(std::move(record), std::move(values), result,
                           native != impl_->natives.end() ? &native->second : nullptr);
}

bool Movie::InvokeFormatted(const char* path, GFxValue* result, const char* format, ...) {
    va_list list;
    va_start(list, format);
    const bool answered = InvokeFormattedV(path, result, format, list);
    va_end(list);
    return answered;
}

bool Movie::InvokeFormattedV(const char* path, GFxValue* result, const char* format, std::va_list list) {
    const std::string name = path != nullptr ? path : "<null>";
    const std::string operation = "InvokeFormatted(\"" + name + "\", " + Quoted(format) + ")";
    // Checked before the format is read for its conversions, since a null one cannot be scanned.
    if (format == nullptr) {
        world_.faults().Record(FaultKind::kBadFormat, operation + ": no format");
        return false;
    }
    std::vector<Value> values;
    std::string bad;
    // A bad format stops the call before Dispatch, so arguments read up to that point are dropped
    // and no native runs.
    if (!ReadFormattedArguments(format, list, values, bad)) {
        world_.faults().Record(FaultKind::kBadFormat, operation + ": " + bad);
        return false;
    }
    CallRecord record;
    record.kind = CallRecord::kInvokeFormatted;
    record.path = name;
    record.format = format;
    const auto native = impl_->natives.find(name);
    return impl_->Dispatch(std::move(record), std::move(values), result,
                           native != impl_->natives.end() ? &native->second : nullptr);
}

}  // namespace sim
