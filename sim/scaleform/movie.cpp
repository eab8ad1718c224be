// A movie of the simulated runtime: its display tree, how a test builds it,
// its classes and natives, and calls into the plugin. The operations the
// plugin calls are in movie_operations.cpp and value_operations.cpp.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "host/table.h"
#include "sim/scaleform/registry.h"

namespace sim {

namespace {

// The MovieView's own virtual table: the plugin has no business calling it.
void* UnexpectedViewCall(void* view) {
    // Without a current world there is nowhere to record the fault, and the call just returns its
    // argument.
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented, "a virtual function of a MovieView was called");
    }
    return view;
}
// All sixteen slots lead to the function above, so a stray virtual call through one of them
// becomes a recorded fault and not a jump to an arbitrary address.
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

}  // namespace

// The result has at least one part, even for an empty path. "root.a.b" gives "root", "a" and "b";
// "root." gives "root" and an empty part, as empty parts are kept.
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

// These names count as defined in every movie without DefineClass, and UndefineClass cannot take
// them away.
bool IsBuiltInClass(const std::string& name) {
    return name == "Object" || name == "flash.display.Loader" || name == "flash.net.URLRequest" ||
           name == "flash.system.LoaderContext" || name == "flash.display.MovieClip" ||
           name == "flash.display.Sprite";
}

// Building a std::string from a null pointer is undefined, so null is handled apart. It is written
// without quotes, which tells it from the text "null".
std::string Quoted(const char* text) {
    return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}

// How the game calls a native function: slot 1 of the handler's table,
// the handler itself as the first argument.
using InvokeSlotFn = void (*)(void* self, vantory::FunctionArgs* args);

// Takes the table's address from the first word of the object, where the platform's compilers keep
// the virtual table pointer. The slot number is part of the layout agreed with the plugin, so the
// handler's virtual functions must keep their order.
void InvokeThroughSlot1(vantory::GFxFunctionHandler* handler, vantory::FunctionArgs* args) {
    void** table = *reinterpret_cast<void***>(handler);
    reinterpret_cast<InvokeSlotFn>(table[1])(handler, args);
}

// ---------------------------------------------------------------- Impl

Entity* Movie::Impl::NewEntity(std::uint32_t kind, std::string className, std::string origin) {
    // Each entity is allocated on its own and owned by the list, so the raw pointers held in
    // values stay good while the list grows, and end with it. The id comes from the world's
    // registry, which makes it unique across its movies.
    auto entity = std::make_unique<Entity>();
    entity->id = movie->world().registry().nextEntity++;
    entity->movie = movie;
    entity->kind = kind;
    entity->className = std::move(className);
    entity->origin = std::move(origin);
    entities.push_back(std::move(entity));
    return entities.back().get();
}

// Follows the members named in the path, starting at the root, and returns null if the path does
// not begin with "root" or a member is missing. "root" alone gives the root value. The pointer
// leads into the tree itself, not to a copy, so don't keep it across changes to the members.
Value* Movie::Impl::Resolve(const std::string& path) {
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.empty() || parts.front() != "root") {
        return nullptr;
    }
    Value* current = &rootValue;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // A plain value in the middle of a path has no members: with root.a being a number,
        // "root.a.b" ends here.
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

// Turns the plugin's argument array into values of the simulation. A null array with a count of 0
// is fine; with a higher count it is recorded as a fault and treated as no arguments. The
// description is passed as a function, so its text is not built for that check unless it fails.
std::vector<Value> Movie::Impl::ResolveArgs(const GFxValue* args, std::uint32_t count,
                                            const Lazy& operation) {
    std::vector<Value> values;
    if (count != 0 && args == nullptr) {
        movie->world().faults().Record(FaultKind::kUnknownHandle, operation() + ": " + std::to_string(count) +
                                                                      " arguments announced, none given");
        return values;
    }
    World::Registry& registry = movie->world().registry();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Arguments are numbered from 1 in messages, so args[0] is "argument 1".
        values.push_back(registry.Resolve(
            *movie, args[i], [&] { return operation() + " argument " + std::to_string(i + 1); }));
    }
    return values;
}

// Runs the native registered for a call, if there is one, and records the call either way. The
// return value is the native's own, and false when there is none, so the plugin sees a missing
// function and a refusing one alike.
bool Movie::Impl::Dispatch(CallRecord record, std::vector<Value> args, GFxValue* result, const Native* native,
                           Value target) {
    // Snapshots are taken before the native runs, because the values are moved into the call below
    // and the native may change the objects they lead to.
    for (const Value& arg : args) {
        record.args.push_back(SnapValue(arg));
    }
    record.resultRequested = result != nullptr;
    bool answered = false;
    Value answer;
    // Tests the function as well as the pointer, since an empty Native may have been registered
    // under the name.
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
    // The result is written only when the native answered and the caller gave a place for it;
    // otherwise the plugin's value stays as it was. What is handed out is marked as owned by the
    // plugin.
    if (answered && result != nullptr) {
        *result =
            world.registry().HandOut(*movie, answer, RefState::kPluginOwned, "the result of " + record.path);
    }
    // Moved into the list last, as the trace and the result's description above still use the
    // record. A call that the native itself causes in this movie is therefore listed before the
    // one that caused it.
    movie->calls_.push_back(std::move(record));
    return answered;
}

// ---------------------------------------------------------------- Movie

Movie::Movie(World& world, std::string url)
    : world_(world),
      url_(std::move(url)),
      view_{const_cast<void**>(kViewTable), 0, nullptr, &record_},
      impl_(std::make_unique<Impl>(*this)) {
    // The view holds the address of record_, and the record leads back to this movie, so a Movie
    // has to stay at one address for its whole life.
    record_.vtable = MovieRootTable();
    record_.owner = this;
    Impl& impl = *impl_;
    // The root comes first: what follows hangs the loader info below it and the application domain
    // below that, giving root.loaderInfo.applicationDomain as a path the plugin can walk.
    impl.root = impl.NewEntity(GFxValue::kDisplayObject, "flash.display.MovieClip", "the root of " + url_);
    impl.rootValue.kind = GFxValue::kDisplayObject;
    impl.rootValue.entity = impl.root;
    impl.loaderInfo = impl.NewEntity(GFxValue::kObject, "flash.display.LoaderInfo", "root.loaderInfo");
    impl.domain = impl.NewEntity(GFxValue::kObject, "flash.system.ApplicationDomain",
                                 "root.loaderInfo.applicationDomain");
    // This flag, not the class name, is what DefineClass tests before it accepts a value as a
    // domain.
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

    // This and the load method below are defaults in the same maps that SetNative and
    // SetNativeMethod fill, so a test can replace them by registering under the same name.
    SetNative("root.addChild", [](NativeCall& call) {
        // Anything but exactly one display object is refused, which the caller sees as a call that
        // was not answered.
        if (call.args.size() != 1 || call.args[0].kind != GFxValue::kDisplayObject) {
            return false;
        }
        call.movie.impl().root->children.push_back(call.args[0]);
        return true;
    });
    SetNativeMethod("flash.display.Loader", "load", [](NativeCall& call) {
        Movie& movie = call.movie;
        LoadRequest request;
        request.loader = call.target;
        if (!call.args.empty()) {
            const Value& url = call.args[0];
            // The first argument may be an object with a "url" member, such as a URLRequest, or a
            // plain string. For anything else the request keeps its default URL.
            if (url.entity != nullptr) {
                if (const Value* text = url.entity->FindMember("url")) {
                    request.url = text->text;
                }
            } else if (url.kind == GFxValue::kString) {
                request.url = url.text;
            }
        }
        request.context = call.args.size() > 1 ? call.args[1] : Undefined();
        if (request.context.entity != nullptr) {
            if (const Value* domain = request.context.entity->FindMember("applicationDomain")) {
                request.applicationDomain = *domain;
            }
        }
        // A URL set to fail is turned away before it is recorded, so it does not show up in loads_
        // and onLoad does not hear of it.
        if (movie.failedLoads_.count(request.url) != 0) {
            return false;
        }
        // Recorded before onLoad runs, so the callback finds its own request in the list. Without
        // a callback the load counts as accepted.
        movie.loads_.push_back(request);
        return movie.onLoad ? movie.onLoad(movie, request) : true;
    });
}

// Defined here, where Impl is a complete type, which destroying the unique_ptr to it requires.
Movie::~Movie() = default;

bool Movie::destroyed() const {
    return impl_->destroyed;
}

vantory::ObjectInterface* Movie::objectInterface() {
    return impl_->iface.record();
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

// The new object hangs nowhere yet; Set or SetPath has to attach it before a path from the root
// can reach it. The movie owns it even if it is never attached.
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

// With a null handler this still gives a function object, but one that Call refuses.
Value Movie::NewFunction(vantory::GFxFunctionHandler* handler) {
    Value v;
    v.kind = GFxValue::kObject;
    v.entity = impl_->NewEntity(GFxValue::kObject, "Function", "a test's function");
    v.entity->handler = handler;
    if (handler != nullptr) {
        // The function object holds the handler, as the game's does.
        ++handler->refCount;
        // Listed once for each count taken above, so two functions made over the same handler
        // appear as two entries.
        impl_->functionRefs.push_back(handler);
    }
    return v;
}

// Values share their entity, so the new member is seen through every copy of this object's value.
void Movie::Set(const Value& object, const std::string& member, Value value) {
    if (object.entity == nullptr) {
        throw std::invalid_argument("Movie::Set(" + member + "): not an object");
    }
    object.entity->SetMember(member, std::move(value));
}

// Builds what is missing on the way. With root.a being a number, setting "root.a.b.c" replaces a
// by a new Object, gives that an Object b, and puts c there. The last member is overwritten if it
// exists.
void Movie::SetPath(const std::string& path, Value value) {
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.size() < 2 || parts.front() != "root") {
        throw std::invalid_argument("Movie::SetPath(" + path + "): a path below root is needed");
    }
    Entity* current = impl_->root;
    // Stops before the last part, which names the member to set: for "root.a.b" only "a" is
    // walked.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        Value* next = current->FindMember(parts[i]);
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

// A missing path and a member that is undefined give the same answer, so this cannot tell them
// apart.
Value Movie::Get(const std::string& path) {
    Value* found = impl_->Resolve(path);
    return found != nullptr ? *found : Undefined();
}

Snapshot Movie::Snap(const Value& value) {
    return SnapValue(value);
}

Snapshot Movie::Inspect(const GFxValue& value) {
    // The value comes from the plugin's side and has to be resolved through the registry first.
    // Whether it was managed is known only to the original value, so that is copied over
    // separately.
    Snapshot snapshot = SnapValue(world_.registry().Resolve(*this, value, "Inspect"));
    snapshot.managed = value.IsManaged();
    return snapshot;
}

// Made when first asked for and kept, so every later call leads to the same object and members set
// through one value are seen through the next.
Value Movie::pluginObject() {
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

// For a domain other than the movie's own, such as that of a loaded file. IsClassDefined does not
// look there, so a class defined in such a domain alone is unknown to it.
void Movie::DefineClass(const Value& domain, const std::string& className) {
    if (domain.entity == nullptr || !domain.entity->isDomain) {
        throw std::invalid_argument("Movie::DefineClass(" + className + "): not an application domain");
    }
    domain.entity->classes.insert(className);
}

// Touches only the movie's own domain, and does nothing if the class was not defined there.
void Movie::UndefineClass(const std::string& className) {
    impl_->domain->classes.erase(className);
}

bool Movie::IsClassDefined(const std::string& className) {
    return IsBuiltInClass(className) || impl_->domain->classes.count(className) != 0;
}

// A second native for the same path replaces the first.
void Movie::SetNative(const std::string& path, Native native) {
    impl_->natives[path] = std::move(native);
}

void Movie::SetNativeMethod(const std::string& className, const std::string& method, Native native) {
    impl_->methods[{className, method}] = std::move(native);
}

// Returns copies, in the order the calls were recorded, so the result stays good while further
// calls are made. The path must match exactly.
std::vector<CallRecord> Movie::CallsTo(const std::string& path) const {
    std::vector<CallRecord> found;
    for (const CallRecord& call : calls_) {
        if (call.path == path) {
            found.push_back(call);
        }
    }
    return found;
}

// ---------------------------------------------------------------- calling the plugin

Snapshot Movie::Call(const Value& object, const std::string& name, const std::vector<Value>& args) {
    // A call that cannot reach a handler is a mistake in the test, not a fault of the plugin, so
    // it throws and is not recorded in the world.
    if (object.entity == nullptr) {
        throw std::invalid_argument("Movie::Call(" + name + "): not an object");
    }
    const Value* member = object.entity->FindMember(name);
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
    // There is no object to call on, so the handler sees an undefined "this".
    return CallThrough(handler, Undefined(), args, name);
}

// Calls the plugin the way the game does: lends it "this" and the arguments, passes them in one
// record, and takes the result back as a snapshot. Both Call and CallHandler end here.
Snapshot Movie::CallThrough(vantory::GFxFunctionHandler* handler, const Value& self,
                            const std::vector<Value>& args, const std::string& name) {
    // Has to exist before the first value is lent and last until the result is taken, so it covers
    // the whole call.
    PluginCallScope scope(world_, name + "() in " + url_);
    // One slot more than the arguments, for "this" at the front. The full size is set at once
    // because the record below points into this array, and growing it later would leave those
    // pointers dangling.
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
    record.argsWithThis = values.data();
    // Points past "this" in the same array: with two arguments values has three slots, args starts
    // at the second, and numArgs is 2. With none it points just past the end and must not be read.
    record.args = values.data() + 1;
    record.numArgs = static_cast<std::uint32_t>(args.size());
    if (world_.tracing()) {
        world_.Trace("call " + name + " with " + std::to_string(args.size()) + " arguments");
    }
    InvokeThroughSlot1(handler, &record);
    // The result becomes a snapshot while the scope is still alive, so the caller gets plain data
    // and no reference that would need releasing.
    Snapshot snapshot = scope.TakeResult(*this, result);
    if (world_.tracing()) {
        world_.Trace(name + " answered " + snapshot.Describe());
    }
    return snapshot;
}

}  // namespace sim
