// A movie of the simulated runtime: its display tree, the movie operations
// and the value operations the plugin calls, and calls into the plugin.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "host/table.h"
#include "sim/internal.h"

namespace sim {

namespace {

// The MovieView's own virtual table: the plugin has no business calling it.
void* UnexpectedViewCall(void* view) {
    // With no current world there is nowhere to record the call, so it passes without a fault. The
    // pointer goes back unchanged, because a slot's real return type is not known here.
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented, "a virtual function of a MovieView was called");
    }
    return view;
}
// Every entry is filled, so a call through any of the first 16 slots ends in a recorded fault
// instead of a jump through an empty slot.
void* const kViewTable[16] = {
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
    reinterpret_cast<void*>(&UnexpectedViewCall), reinterpret_cast<void*>(&UnexpectedViewCall),
};

// The movie operations as the plugin reaches them: slots of the movie's
// virtual table, each forwarding to the movie that owns the record.
Movie& Owner(vantory::Movie* self) {
    // The downcast holds because the pointer a movie gives out is the address of its own
    // MovieRecord: the constructor of sim::Movie puts &record_ into the view and sets the record's
    // owner.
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
    if (value == nullptr) {
        // Movie::SetVariable takes the value by reference, so a null pointer has to be caught
        // here, before it is dereferenced.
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
// Variable arguments cannot be passed on through a second "...", so they travel as a va_list. It
// is started and ended here, around the one call that reads it.
bool MovieInvokeFormatted(vantory::Movie* self, const char* path, GFxValue* result, const char* format, ...) {
    va_list list;
    va_start(list, format);
    const bool answered = Owner(self).InvokeFormattedV(path, result, format, list);
    va_end(list);
    return answered;
}
// The table stores these functions as void*, which loses their types. The checks stop the build
// when a signature here differs from the one the plugin calls through; a mismatch would otherwise
// show up as garbled arguments at run time.
static_assert(std::is_same_v<decltype(&MovieCreateObject), vantory::CreateObjectFn>);
static_assert(std::is_same_v<decltype(&MovieCreateArray), vantory::CreateArrayFn>);
static_assert(std::is_same_v<decltype(&MovieCreateFunction), vantory::CreateFunctionFn>);
static_assert(std::is_same_v<decltype(&MovieSetVariable), vantory::SetVariableFn>);
static_assert(std::is_same_v<decltype(&MovieGetVariable), vantory::GetVariableFn>);
static_assert(std::is_same_v<decltype(&MovieInvoke), vantory::InvokeFn>);
static_assert(std::is_same_v<decltype(&MovieInvokeFormatted), vantory::InvokeFormattedFn>);

// More arguments than any call of the plugin passes.
constexpr std::size_t kMaxArguments = 1024;

// Any other function of the movie root: the plugin has no business calling it.
void* UnexpectedMovieCall(void* self) {
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented, "an unexpected virtual function of a movie root");
    }
    return self;
}

// The movie root's table, the operations in the game's slots.
void* const* MovieTable() {
    // Built on first use and shared by all movies. The slots hold plain functions and no movie:
    // the record passed as self tells them which movie is meant.
    static const std::array<void*, kMovieSlotCount> table = [] {
        std::array<void*, kMovieSlotCount> slots{};
        // The fill has to come before the named slots, as it would overwrite them otherwise. Every
        // slot not set below then reports a fault when called.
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

// The value interface's own virtual table: the image names the value
// operations by address, so the plugin never calls through it.
void* UnexpectedInterfaceCall(void* self) {
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented,
                               "a virtual function of a value's object interface was called");
    }
    return self;
}
void* const kInterfaceTable[8] = {
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
    reinterpret_cast<void*>(&UnexpectedInterfaceCall), reinterpret_cast<void*>(&UnexpectedInterfaceCall),
};

// Splits at each dot and keeps empty parts: "root.a.b" gives "root", "a", "b"; "root." gives
// "root" and an empty part; an empty path gives one empty part. The result therefore holds at
// least one element.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// These names count as defined in every movie without a DefineClass, and UndefineClass cannot take
// them away, because IsClassDefined asks here before it looks at the domain.
bool IsBuiltInClass(const std::string& name) {
    return name == "Object" || name == "flash.display.Loader" || name == "flash.net.URLRequest" ||
           name == "flash.system.LoaderContext" || name == "flash.display.MovieClip" ||
           name == "flash.display.Sprite";
}

// Null is written without quotes, so that a message tells a null pointer from the text "null" or
// an empty string.
std::string Quoted(const char* text) {
    return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}

// How the game calls a native function: slot 1 of the handler's table,
// the handler itself as the first argument.
using InvokeSlotFn = void (*)(void* self, vantory::FunctionArgs* args);

// The first pointer-sized field of the handler is read as its table, and index 1 is its second
// entry. The handler class must keep its call function in that position, since no type check
// covers this cast.
void InvokeThroughSlot1(vantory::GFxFunctionHandler* handler, vantory::FunctionArgs* args) {
    void** table = *reinterpret_cast<void***>(handler);
    reinterpret_cast<InvokeSlotFn>(table[1])(handler, args);
}

}  // namespace

// ---------------------------------------------------------------- Impl

Entity* Movie::Impl::NewEntity(std::uint32_t kind, std::string className, std::string origin) {
    // Ids come from the world's registry and not from the movie, so "#12" in a trace names one
    // entity even when several movies run. The movie's Impl owns the entity; the raw pointer
    // returned stays valid while the list grows, because the list holds pointers to the entities
    // and not the entities themselves.
    auto entity = std::make_unique<Entity>();
    entity->id = movie->world().registry().nextEntity++;
    entity->movie = movie;
    entity->kind = kind;
    entity->className = std::move(className);
    entity->origin = std::move(origin);
    entities.push_back(std::move(entity));
    return entities.back().get();
}

// Walks the members from the root and returns a pointer to the stored value itself, not a copy.
// "root" alone gives the root value; "root.loaderInfo.url" takes two steps. Nothing is created on
// the way: a path with another first part or with a missing step gives null, unlike SetPath, which
// fills the gaps.
Value* Movie::Impl::Resolve(const std::string& path) {
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.empty() || parts.front() != "root") {
        return nullptr;
    }
    Value* current = &rootValue;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // A value without an entity has no members, so the path cannot go on below it, as in
        // "root.loaderInfo.url.x".
        if (current->entity == nullptr) {
            return nullptr;
        }
        current = current->entity->FindMember(parts[i]);
        if (current == nullptr) {
            return nullptr;
        }
    }
    return current;
}

std::vector<Value> Movie::Impl::ResolveArgs(const GFxValue* args, std::uint32_t count,
                                            const Lazy& operation) {
    std::vector<Value> values;
    // Null arguments are fine with a count of 0. With any other count the fault is recorded and
    // the list comes back empty, so the caller goes on as if no arguments had been passed.
    if (count != 0 && args == nullptr) {
        movie->world().faults().Record(FaultKind::kUnknownHandle, operation() + ": " + std::to_string(count) +
                                                                      " arguments announced, none given");
        return values;
    }
    World::Registry& registry = movie->world().registry();
    // The values keep their positions, and labels count from 1: args[0] is reported as "argument
    // 1". Each argument is resolved by itself, so one call can report several bad ones.
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(registry.Resolve(
            *movie, args[i], [&] { return operation() + " argument " + std::to_string(i + 1); }));
    }
    return values;
}

// The common end of Invoke, InvokeFormatted and InvokeMethod. It runs the native if there is one,
// hands its result to the plugin and keeps the record. Without a native the call is still
// recorded, with the answer false, so a test can see calls that nothing answered.
bool Movie::Impl::Dispatch(CallRecord record, std::vector<Value> args, GFxValue* result, const Native* native,
                           Value target) {
    // The snapshots are taken before the native runs, because the argument list is moved into the
    // native call below.
    for (const Value& arg : args) {
        record.args.push_back(SnapValue(arg));
    }
    record.resultRequested = result != nullptr;
    bool answered = false;
    Value answer;
    if (native != nullptr && *native) {
        NativeCall call{*movie, record, std::move(args), Value{}, std::move(target)};
        answered = (*native)(call);
        answer = std::move(call.result);
    }
    record.answered = answered;
    World& world = movie->world();
    if (world.tracing()) {
        std::string line = record.path + "(";
        for (std::size_t i = 0; i < record.args.size(); ++i) {
            line += (i != 0 ? ", " : "") + record.args[i].Describe();
        }
        world.Trace(line + ") -> " + (answered ? "true" : "false"));
    }
    // The plugin's result is written only after a true answer, and only when it passed a place for
    // it. In the other cases its value stays as it was, and no reference is handed out that it
    // would have to release.
    if (answered && result != nullptr) {
        *result =
            world.registry().HandOut(*movie, answer, RefState::kPluginOwned, "the result of " + record.path);
    }
    // The record is added after the native has returned. If the native itself causes further calls
    // in this movie, those stand before this one in the list.
    movie->calls_.push_back(std::move(record));
    return answered;
}

// ---------------------------------------------------------------- Movie

Movie::Movie(World& world, std::string url)
    : world_(world),
      url_(std::move(url)),
      view_{const_cast<void**>(kViewTable), 0, nullptr, &record_},
      impl_(std::make_unique<Impl>(*this)) {
    // From here on the plugin can reach the movie: the table leads to the forwarding functions
    // above, and the owner leads them back to this object. The record lies inside the movie, so
    // its address is good for as long as the movie lives.
    record_.vtable = MovieTable();
    record_.owner = this;
    Impl& impl = *impl_;
    impl.root = impl.NewEntity(GFxValue::kDisplayObject, "flash.display.MovieClip", "the root of " + url_);
    impl.rootValue.kind = GFxValue::kDisplayObject;
    impl.rootValue.entity = impl.root;
    impl.loaderInfo = impl.NewEntity(GFxValue::kObject, "flash.display.LoaderInfo", "root.loaderInfo");
    impl.domain = impl.NewEntity(GFxValue::kObject, "flash.system.ApplicationDomain",
                                 "root.loaderInfo.applicationDomain");
    // DefineClass with a domain argument accepts only entities with this flag, which keeps classes
    // from being put into an ordinary object by mistake.
    impl.domain->isDomain = true;
    impl.loaderInfo->SetMember("url", String(url_));
    Value domain;
    domain.kind = GFxValue::kObject;
    domain.entity = impl.domain;
    impl.loaderInfo->SetMember("applicationDomain", domain);
    Value loaderInfo;
    loaderInfo.kind = GFxValue::kObject;
    loaderInfo.entity = impl.loaderInfo;
    impl.root->SetMember("loaderInfo", loaderInfo);

    // Answers Invoke("root.addChild") with exactly one display object; another count or kind gives
    // false and changes nothing. A child added twice is listed twice.
    SetNative("root.addChild", [](NativeCall& call) {
        if (call.args.size() != 1 || call.args[0].kind != GFxValue::kDisplayObject) {
            return false;
        }
        call.movie.impl().root->children.push_back(call.args[0]);
        return true;
    });
    // Runs when InvokeMethod calls "load" on an entity whose class is flash.display.Loader. It
    // gathers the url, context and domain into one LoadRequest, which the onLoad hook then decides
    // on.
    SetNativeMethod("flash.display.Loader", "load", [](NativeCall& call) {
        Movie& movie = call.movie;
        LoadRequest request;
        request.loader = call.target;
        if (!call.args.empty()) {
            const Value& url = call.args[0];
            // The first argument is normally a URLRequest, whose "url" member CreateObject has set
            // from the constructor argument. A plain string is taken as the url itself; for
            // anything else the request keeps the url it started with.
            if (url.entity != nullptr) {
                if (const Value* text = url.entity->FindMember("url")) {
                    request.url = text->text;
                }
            } else if (url.kind == GFxValue::kString) {
                request.url = url.text;
            }
        }
        request.context = call.args.size() > 1 ? call.args[1] : Undefined();
        // The domain is copied out only when the context has such a member. A LoaderContext
        // created with fewer than two arguments does have one, holding null, so the request then
        // carries null as its domain.
        if (request.context.entity != nullptr) {
            if (const Value* domain = request.context.entity->FindMember("applicationDomain")) {
                request.applicationDomain = *domain;
            }
        }
        // The request is noted before the hook is asked, so the hook already finds it in the list
        // and a refused load is listed too. Without a hook every load is answered with true.
        movie.loads_.push_back(request);
        return movie.onLoad ? movie.onLoad(movie, request) : true;
    });
}

// Defaulted here and not in the class, because deleting the Impl needs its complete type.
Movie::~Movie() = default;

vantory::ObjectInterface* Movie::objectInterface() {
    return impl_->iface.record();
}

// Has three outcomes for a call with an out value: a new entity, an undefined value for a class
// this movie does not know, and an undefined value for a class made to fail. An unknown class is
// no fault; it goes into a list of its own that tests can read.
void Movie::CreateObject(GFxValue* out, const char* className, const GFxValue* args, std::uint32_t count) {
    const std::string operation = "CreateObject(" + Quoted(className) + ")";
    // Resolved before the other checks, so a bad argument is reported even if the class turns out
    // to be undefined.
    std::vector<Value> values = impl_->ResolveArgs(args, count, operation);
    if (out == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, operation + " without an out value");
        return;
    }
    const std::string name = className != nullptr ? className : "";
    // The lookup covers the built-in names and the movie's own application domain. A class that a
    // load defined in some other domain is therefore undefined here.
    if (className == nullptr || !IsClassDefined(name)) {
        undefinedClasses_.push_back(UndefinedClass{className != nullptr ? name : "<null>"});
        if (world_.tracing()) {
            world_.Trace(operation + " -> undefined: the class is not defined");
        }
        *out = GFxValue{};
        return;
    }
    // Checked after the class lookup, so a creation made to fail is not listed as an undefined
    // class.
    if (failedCreates_.count(name) != 0) {
        if (world_.tracing()) {
            world_.Trace(operation + " -> undefined: made to fail");
        }
        *out = GFxValue{};
        return;
    }
    // The kind fixed here is what CheckDisplayObjectFlag later compares with the plugin's flag.
    // Only these three classes make display objects; every other class, the mod's included, makes
    // a plain object.
    const std::uint32_t kind =
        name == "flash.display.Loader" || name == "flash.display.MovieClip" || name == "flash.display.Sprite"
            ? GFxValue::kDisplayObject
            : GFxValue::kObject;
    Entity* entity = impl_->NewEntity(kind, name, operation);
    entity->constructorArgs = values;
    // The loader native reads its data back from these members. A URLRequest without arguments
    // gets no "url" at all, while a LoaderContext gets both members whatever was passed: with one
    // argument, applicationDomain is null.
    if (name == "flash.net.URLRequest" && !values.empty()) {
        entity->SetMember("url", values[0]);
    } else if (name == "flash.system.LoaderContext") {
        entity->SetMember("checkPolicyFile", values.size() > 0 ? values[0] : Bool(false));
        entity->SetMember("applicationDomain", values.size() > 1 ? values[1] : Null());
    }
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
    // The array kind is what PushBack, GetArraySize and GetElement test for; on other kinds they
    // fail or answer 0.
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
    // Allocated once and deliberately not deleted: a vector with static lifetime would be
    // destroyed at exit, and the handlers would no longer be reachable when a leak checker looks.
    static auto* const handlers = new std::vector<vantory::GFxFunctionHandler*>();
    // One handler may serve many functions and is listed once. The list takes no reference count;
    // that is done in NewFunction.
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
    // Without a handler the plugin's value is reset to undefined, whereas a missing out value
    // leaves nothing to write to.
    if (handler == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, "CreateFunction without a handler");
        *out = GFxValue{};
        return;
    }
    (void)userData;
    KeepReachable(handler);
    // NewFunction takes the function object's own reference on the handler, so the plugin's
    // reference stays the plugin's to give back.
    Value made = NewFunction(handler);
    // Replaces the origin text that NewFunction gives to functions made by tests. It relies on the
    // new entity being the last in the list, so nothing that creates an entity may come between
    // the two lines.
    impl_->entities.back()->origin = "CreateFunction";
    *out = world_.registry().HandOut(*this, made, RefState::kPluginOwned, "CreateFunction");
    if (world_.tracing()) {
        world_.Trace("CreateFunction -> #" + std::to_string(made.entity->id));
    }
}

// Writes one member of an object that already exists. The mode appears in the trace and has no
// other effect.
bool Movie::SetVariable(const char* path, const GFxValue& value, std::uint32_t mode) {
    const std::string operation = "SetVariable(" + Quoted(path) + ")";
    // Resolved ahead of the path checks, so a bad value is reported even when the write is then
    // refused.
    const Value stored = world_.registry().Resolve(*this, value, operation);
    if (world_.tracing()) {
        world_.Trace(operation + " mode " + std::to_string(mode) + " = " + SnapValue(stored).Describe());
    }
    // The blocked paths are compared as whole strings: blocking "root.a" does not block
    // "root.a.b".
    if (path == nullptr || blockedWrites_.count(path) != 0) {
        return false;
    }
    const std::string full = path;
    // The last dot separates the object from the member: "root.a.b" writes member "b" of "root.a".
    // A path without a dot, "root" included, has no object to write to and fails.
    const auto dot = full.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    // Missing objects along the path are not created: if "root.a" does not exist, writing
    // "root.a.b" returns false.
    Value* parent = impl_->Resolve(full.substr(0, dot));
    if (parent == nullptr || parent->entity == nullptr) {
        return false;
    }
    parent->entity->SetMember(full.substr(dot + 1), stored);
    return true;
}

// Every false answer leaves the plugin's value untouched, so the caller has to look at the return
// value. On success the plugin owns a reference to what it received.
bool Movie::GetVariable(GFxValue* out, const char* path) {
    const std::string operation = "GetVariable(" + Quoted(path) + ")";
    if (out == nullptr) {
        world_.faults().Record(FaultKind::kBadResult, operation + " without an out value");
        return false;
    }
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
    return true;
}

bool Movie::Invoke(const char* path, GFxValue* result, const GFxValue* args, std::uint32_t count) {
    const std::string name = path != nullptr ? path : "<null>";
    std::vector<Value> values = impl_->ResolveArgs(args, count, "Invoke(\"" + name + "\")");
    CallRecord record;
    record.kind = CallRecord::kInvoke;
    record.path = name;
    // The whole path is the key, and the display tree is not consulted. A function placed in the
    // tree with SetPath is not run by Invoke; a native has to be registered under exactly this
    // path.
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

// Reads the variable arguments by the format, which may hold nothing but %d, %u, %f, %hf and %s.
// "%d%s" with 3 and "x" gives an integer 3 and the string "x", whereas "%d,%s" is refused at the
// comma. A refused call reaches no native and leaves no record among the calls.
bool Movie::InvokeFormattedV(const char* path, GFxValue* result, const char* format, std::va_list list) {
    const std::string name = path != nullptr ? path : "<null>";
    const std::string operation = "InvokeFormatted(\"" + name + "\", " + Quoted(format) + ")";
    if (format == nullptr) {
        world_.faults().Record(FaultKind::kBadFormat, operation + ": no format");
        return false;
    }
    std::vector<Value> values;
    for (const char* at = format; *at != '\0'; ++at) {
        std::string bad;
        if (*at != '%') {
            bad = std::string("'") + *at + "' outside a conversion";
        } else {
            // Moves from the '%' to the conversion letter, which decides the type va_arg has to
            // read.
            ++at;
            switch (*at) {
                case 'd':
                    values.push_back(Int(va_arg(list, int)));
                    break;
                case 'u':
                    values.push_back(UInt(va_arg(list, unsigned int)));
                    break;
                case 'f':
                    values.push_back(Number(va_arg(list, double)));
                    break;
                case 'h':
                    // Looking one character ahead stays within the text: the current one is 'h',
                    // so the next is at worst the terminator.
                    if (at[1] == 'f') {
                        ++at;
                        // A float passed through "..." arrives as a double.
                        values.push_back(Number(va_arg(list, double)));
                    } else {
                        bad = "\"%h\" not followed by 'f'";
                    }
                    break;
                case 's': {
                    const char* text = va_arg(list, const char*);
                    // The pointer has been taken from the list already, but a null cannot be made
                    // into a string, so it counts as a bad format.
                    if (text == nullptr) {
                        bad = "a null pointer for \"%s\"";
                    } else {
                        values.push_back(String(text));
                    }
                    break;
                }
                case '\0':
                    bad = "a lone '%' at the end";
                    // Puts the position back on the '%', so that it does not stand on the
                    // terminator, which the loop's own step would carry it past.
                    --at;
                    break;
                default:
                    bad = std::string("the conversion \"%") + *at + "\"";
                    break;
            }
        }
        // The first bad conversion ends the call. Once an argument's type is unknown, the ones
        // behind it in the list cannot be read either.
        if (!bad.empty()) {
            world_.faults().Record(FaultKind::kBadFormat, operation + ": " + bad);
            return false;
        }
    }
    CallRecord record;
    record.kind = CallRecord::kInvokeFormatted;
    record.path = name;
    record.format = format;
    const auto native = impl_->natives.find(name);
    return impl_->Dispatch(std::move(record), std::move(values), result,
                           native != impl_->natives.end() ? &native->second : nullptr);
}

// ---------------------------------------------------------------- building

Value Movie::root() {
    return impl_->rootValue;
}

Value Movie::applicationDomain() {
    Value v;
    v.kind = GFxValue::kObject;
    v.entity = impl_->domain;
    return v;
}

// Unlike CreateObject, this asks for no defined class, sets no members and hands out no reference
// to the plugin. The value is for the test's side until it is set somewhere or passed to a call.
Value Movie::NewObject(const std::string& className) {
    Value v;
    v.kind = GFxValue::kObject;
    v.entity = impl_->NewEntity(GFxValue::kObject, className, "a test's object of class " + className);
    return v;
}

Value Movie::NewDisplayObject(const std::string& className) {
    Value v;
    v.kind = GFxValue::kDisplayObject;
    v.entity = impl_->NewEntity(GFxValue::kDisplayObject, className,
                                "a test's display object of class " + className);
    return v;
}

Value Movie::NewArray(std::vector<Value> elements) {
    Value v;
    v.kind = GFxValue::kArray;
    v.entity = impl_->NewEntity(GFxValue::kArray, "Array", "a test's array");
    v.entity->elements = std::move(elements);
    return v;
}

Value Movie::NewFunction(vantory::GFxFunctionHandler* handler) {
    Value v;
    v.kind = GFxValue::kObject;
    v.entity = impl_->NewEntity(GFxValue::kObject, "Function", "a test's function");
    v.entity->handler = handler;
    // Each function object takes one reference, and the list gets one entry for it, so a handler
    // used for two functions is counted and listed twice. A null handler makes a function object
    // that Movie::Call refuses.
    if (handler != nullptr) {
        // The function object holds the handler, as the game's does.
        ++handler->refCount;
        impl_->functionRefs.push_back(handler);
    }
    return v;
}

void Movie::Set(const Value& object, const std::string& member, Value value) {
    // The building functions throw where the plugin's operations record a fault: a mistake here is
    // the test's and not the plugin's.
    if (object.entity == nullptr) {
        throw std::invalid_argument("Movie::Set(" + member + "): not an object");
    }
    object.entity->SetMember(member, std::move(value));
}

// Creates what is missing on the way, so a test can set a deep path in one step. For "root.a.b" it
// makes "root.a" if needed and then sets "b" on it.
void Movie::SetPath(const std::string& path, Value value) {
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.size() < 2 || parts.front() != "root") {
        throw std::invalid_argument("Movie::SetPath(" + path + "): a path below root is needed");
    }
    Entity* current = impl_->root;
    // The bound leaves out the last part, which is the member to set. With the three parts of
    // "root.a.b" the loop runs once, for "a".
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        Value* next = current->FindMember(parts[i]);
        // A step that exists but holds a value without an entity is replaced by a new object, and
        // the old value is lost.
        if (next == nullptr || next->entity == nullptr) {
            Value made;
            made.kind = GFxValue::kObject;
            made.entity = impl_->NewEntity(GFxValue::kObject, "Object", "along " + path);
            current->SetMember(parts[i], made);
            next = current->FindMember(parts[i]);
        }
        current = next->entity;
    }
    current->SetMember(parts.back(), std::move(value));
}

// A missing path and a member that holds undefined give the same answer; the two cannot be told
// apart here.
Value Movie::Get(const std::string& path) {
    Value* found = impl_->Resolve(path);
    return found != nullptr ? *found : Undefined();
}

Snapshot Movie::Snap(const Value& value) {
    return SnapValue(value);
}

Snapshot Movie::Inspect(const GFxValue& value) {
    Snapshot snapshot = SnapValue(world_.registry().Resolve(*this, value, "Inspect"));
    // Whether a value is managed is a property of the GFxValue the plugin holds, so it is read
    // from there and not from the resolved value.
    snapshot.managed = value.IsManaged();
    return snapshot;
}

Value Movie::pluginObject() {
    // Made on first request and kept, so every later call returns the same object with the
    // functions set on it so far.
    if (impl_->plugin == nullptr) {
        impl_->plugin = impl_->NewEntity(GFxValue::kObject, "Object", "the plugin object of " + url_);
    }
    Value v;
    v.kind = GFxValue::kObject;
    v.entity = impl_->plugin;
    return v;
}

void Movie::DefineClass(const std::string& className) {
    impl_->domain->classes.insert(className);
}

// Defines the class in the given domain alone. CreateObject finds it only if that is this movie's
// own application domain.
void Movie::DefineClass(const Value& domain, const std::string& className) {
    if (domain.entity == nullptr || !domain.entity->isDomain) {
        throw std::invalid_argument("Movie::DefineClass(" + className + "): not an application domain");
    }
    domain.entity->classes.insert(className);
}

void Movie::UndefineClass(const std::string& className) {
    impl_->domain->classes.erase(className);
}

bool Movie::IsClassDefined(const std::string& className) {
    return IsBuiltInClass(className) || impl_->domain->classes.count(className) != 0;
}

// A second native for the same path replaces the first. That holds for "root.addChild" from the
// constructor as well.
void Movie::SetNative(const std::string& path, Native native) {
    impl_->natives[path] = std::move(native);
}

void Movie::SetNativeMethod(const std::string& className, const std::string& method, Native native) {
    // The class name must match the target's exactly, with no search through base classes: a
    // method set for flash.display.Sprite is not found on a flash.display.MovieClip.
    impl_->methods[{className, method}] = std::move(native);
}

std::vector<CallRecord> Movie::CallsTo(const std::string& path) const {
    std::vector<CallRecord> found;
    // Returns copies in the order the calls finished. Method calls are found under class and
    // method, as in "flash.display.Loader.load".
    for (const CallRecord& call : calls_) {
        if (call.path == path) {
            found.push_back(call);
        }
    }
    return found;
}

// ---------------------------------------------------------------- calling the plugin

Snapshot Movie::Call(const Value& object, const std::string& name, const std::vector<Value>& args) {
    if (object.entity == nullptr) {
        throw std::invalid_argument("Movie::Call(" + name + "): not an object");
    }
    const Value* member = object.entity->FindMember(name);
    // The member has to be a function object with a handler. A plain object or a simple value of
    // that name is refused like a missing one.
    if (member == nullptr || member->entity == nullptr || member->entity->handler == nullptr) {
        throw std::invalid_argument("Movie::Call(" + name + "): no function of that name on the object");
    }
    return CallThrough(member->entity->handler, object, args, name);
}

Snapshot Movie::CallHandler(vantory::GFxFunctionHandler* handler, const std::vector<Value>& args,
                            const std::string& name) {
    if (handler == nullptr) {
        throw std::invalid_argument("Movie::CallHandler(" + name + "): no handler");
    }
    return CallThrough(handler, Undefined(), args, name);
}

// Plays the game's part in a call into the plugin: it lends the object and the arguments, fills
// the argument record, runs the handler and takes the result over as a snapshot.
Snapshot Movie::CallThrough(vantory::GFxFunctionHandler* handler, const Value& self,
                            const std::vector<Value>& args, const std::string& name) {
    // The scope has to be open before the first value is lent and must last until the result has
    // been taken, since both go through it.
    PluginCallScope scope(world_, name + "() in " + url_);
    // One slot more than the arguments, as slot 0 holds the object the function was called on. The
    // size is fixed at once because the record below points into the vector, and growing it would
    // leave those pointers dangling.
    std::vector<GFxValue> values(args.size() + 1);
    values[0] = scope.Lend(*this, self, "the object " + name + " was called on");
    for (std::size_t i = 0; i < args.size(); ++i) {
        values[i + 1] = scope.Lend(*this, args[i], "argument " + std::to_string(i + 1) + " of " + name);
    }
    GFxValue result;
    vantory::FunctionArgs record{};
    record.result = &result;
    record.movie = &view_;
    record.thisValue = &values[0];
    // Both pointers name the same storage, one slot apart. With two arguments there are three
    // values, args starts at the second, and numArgs is 2, as the object is not counted. With
    // none, args points past the end and must not be read.
    record.argsWithThis = values.data();
    record.args = values.data() + 1;
    record.numArgs = static_cast<std::uint32_t>(args.size());
    if (world_.tracing()) {
        world_.Trace("call " + name + " with " + std::to_string(args.size()) + " arguments");
    }
    InvokeThroughSlot1(handler, &record);
    // A handler that sets no result leaves the default value made above, and that is what the
    // snapshot then shows.
    Snapshot snapshot = scope.TakeResult(*this, result);
    if (world_.tracing()) {
        world_.Trace(name + " answered " + snapshot.Describe());
    }
    return snapshot;
}

// ---------------------------------------------------------------- value operations

MovieInterface::MovieInterface(Movie& movie) : movie_(movie) {
    record_.vtable = kInterfaceTable;
    record_.owner = this;
}

namespace {
// Tells this function from the movie's Owner by the parameter type. The cast relies on the
// interface pointer being the record inside a MovieInterface, whose constructor sets the owner.
MovieInterface& Owner(vantory::ObjectInterface* self) {
    return *static_cast<InterfaceRecord*>(self)->owner;
}
}  // namespace

// The game reads the value the pointer names: null is a fault, as for SetVariable.
bool ValueSetMember(vantory::ObjectInterface* self, void* data, const char* name, const GFxValue* value,
                    bool isDisplayObject) {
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
// These operations are reached by address too, so the compiler sees no call that would reveal a
// wrong signature.
static_assert(std::is_same_v<decltype(&ValueSetMember), vantory::SetMemberFn>);
static_assert(std::is_same_v<decltype(&ValuePushBack), vantory::PushBackFn>);
static_assert(std::is_same_v<decltype(&ValueGetArraySize), vantory::GetArraySizeFn>);
static_assert(std::is_same_v<decltype(&ValueGetElement), vantory::GetElementFn>);
static_assert(std::is_same_v<decltype(&ValueInvokeMethod), vantory::InvokeMethodFn>);
static_assert(std::is_same_v<decltype(&ValueReleaseManaged), vantory::ReleaseManagedFn>);

// Turns the data pointer of a plugin value into the entity behind it. The registry looks it up as
// a use by this movie; when it finds no reference, the result is null and the operation fails or
// answers 0.
Entity* MovieInterface::Target(void* data, const Lazy& operation) {
    Reference* ref = movie_.world().registry().Use(movie_, data, operation);
    return ref != nullptr ? ref->entity : nullptr;
}

namespace {

void CheckDisplayObjectFlag(World& world, const Entity& target, bool flag, const Lazy& operation) {
    const bool isDisplayObject = target.kind == GFxValue::kDisplayObject;
    // A wrong flag is recorded in either direction, set on a plain object or clear on a display
    // object. The operation goes on afterwards, so a test sees both the fault and the effect of
    // the call.
    if (flag != isDisplayObject) {
        world.faults().Record(FaultKind::kDisplayObjectFlag,
                              operation() + " on " + KindName(target.kind) + " " + target.origin + " in " +
                                  target.movie->url() + " with the flag " + (flag ? "set" : "clear"));
    }
}

}  // namespace

bool MovieInterface::SetMember(void* data, const char* name, const GFxValue& value, bool isDisplayObject) {
    const auto operation = [name] { return "SetMember(" + Quoted(name) + ")"; };
    Entity* target = Target(data, operation);
    World& world = movie_.world();
    // Target and value are both looked up before either can end the call, so one call with two bad
    // handles reports both.
    const Value stored = world.registry().Resolve(movie_, value, operation);
    if (target == nullptr || name == nullptr) {
        return false;
    }
    CheckDisplayObjectFlag(world, *target, isDisplayObject, operation);
    if (world.tracing()) {
        world.Trace(operation() + " on #" + std::to_string(target->id) + " = " +
                    SnapValue(stored).Describe());
    }
    // Refused by member name alone, on whichever object of this movie it is set. The trace above
    // has already shown the attempt.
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
    // Pushing onto something that is not an array returns false without recording a fault.
    if (target == nullptr || target->kind != GFxValue::kArray) {
        return false;
    }
    if (world.tracing()) {
        world.Trace("PushBack on #" + std::to_string(target->id) + " " + SnapValue(stored).Describe());
    }
    target->elements.push_back(stored);
    return true;
}

std::uint32_t MovieInterface::GetArraySize(void* data) {
    Entity* target = Target(data, "GetArraySize");
    // The answer 0 stands for an empty array as well as for a target that is not an array.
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
    // For an array of 3 elements the indexes 0 to 2 are valid. A failed read resets the plugin's
    // value, unlike GetVariable, which leaves it alone.
    if (target == nullptr || target->kind != GFxValue::kArray || index >= target->elements.size()) {
        *out = GFxValue{};
        return false;
    }
    *out = movie_.world().registry().HandOut(movie_, target->elements[index], RefState::kPluginOwned,
                                             operation + " of " + target->origin);
    return true;
}

bool MovieInterface::InvokeMethod(void* data, GFxValue* result, const char* name, const GFxValue* args,
                                  std::size_t count, bool isDisplayObject) {
    // The record shows a null name as "<null>", a key under which no native is expected, so such a
    // call is normally answered with false.
    const std::string method = name != nullptr ? name : "<null>";
    const std::string operation = "InvokeMethod(" + Quoted(name) + ")";
    // The game reads all 64 bits of the count: a count no call could mean
    // would have it read far past the arguments.
    if (count > kMaxArguments) {
        movie_.world().faults().Record(FaultKind::kBadResult,
                                       operation + " with a count of " + std::to_string(count));
        return false;
    }
    Entity* target = Target(data, operation);
    Movie::Impl& impl = movie_.impl();
    // The limit above must come first: it keeps the count at 1024 or less, so the cast to 32 bits
    // loses nothing. Without it a count of 4294967297 would turn into 1. The arguments are
    // resolved before the target is checked, so that bad ones are reported in any case.
    std::vector<Value> values = impl.ResolveArgs(args, static_cast<std::uint32_t>(count), operation);
    if (target == nullptr) {
        return false;
    }
    CheckDisplayObjectFlag(movie_.world(), *target, isDisplayObject, operation);
    CallRecord record;
    record.kind = CallRecord::kInvokeMethod;
    // Built from the class of the target and not from its place in the tree, so calls on two
    // loaders share the path "flash.display.Loader.load". The target's snapshot tells them apart.
    record.path = target->className + "." + method;
    record.method = method;
    Value self;
    self.kind = target->kind;
    self.entity = target;
    record.target = SnapValue(self);
    record.displayObjectFlag = isDisplayObject;
    const Native* native = nullptr;
    // A method made to fail is matched by its name for every class. The native then stays null,
    // and Dispatch records the call and answers false, just as for a method nobody registered.
    if (movie_.failedMethods_.count(method) == 0) {
        const auto found = impl.methods.find({target->className, method});
        if (found != impl.methods.end()) {
            native = &found->second;
        }
    }
    // The target goes along as its own argument, because a native set for a class has to know
    // which object it was called on; the loader's "load" puts it into its request.
    return impl.Dispatch(std::move(record), std::move(values), result, native, self);
}

void MovieInterface::ReleaseManaged(GFxValue* value, void* data) {
    movie_.world().registry().Release(movie_, value, data);
}

}  // namespace sim
