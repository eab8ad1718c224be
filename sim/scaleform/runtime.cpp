// Values, snapshots, faults and the accounting of references handed to the
// plugin.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "sim/scaleform/registry.h"

namespace sim {

// ---------------------------------------------------------------- faults

const char* FaultKindName(FaultKind kind) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a kind added without a name. The "?" after it answers for a number outside the enumeration.
    switch (kind) {
        case FaultKind::kLeak:
            return "leak";
        case FaultKind::kDoubleRelease:
            return "double release";
        case FaultKind::kUseAfterRelease:
            return "use after release";
        case FaultKind::kUnknownHandle:
            return "unknown handle";
        case FaultKind::kReleasedRuntimeValue:
            return "released a runtime value";
        case FaultKind::kExpiredValue:
            return "expired value";
        case FaultKind::kForeignValue:
            return "value of another movie";
        case FaultKind::kDisplayObjectFlag:
            return "display-object flag";
        case FaultKind::kBadFormat:
            return "bad format";
        case FaultKind::kBadResult:
            return "bad result";
        case FaultKind::kWrongKind:
            return "wrong kind";
        case FaultKind::kHeap:
            return "heap";
        case FaultKind::kLock:
            return "lock";
        case FaultKind::kNotImplemented:
            return "not implemented";
        case FaultKind::kDispatchEdit:
            return "edit during dispatch";
        case FaultKind::kDeadParent:
            return "dead parent";
    }
    return "?";
}

// Appends under the lock, so the list keeps the order of recording even when several threads
// record.
void FaultLog::Record(FaultKind kind, std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{kind, std::move(message)});
}

// Returns a copy made under the lock, so the caller can walk the list while others go on
// recording.
std::vector<Fault> FaultLog::All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

std::size_t FaultLog::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_.size();
}

std::size_t FaultLog::Count(FaultKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(faults_.begin(), faults_.end(), [kind](const Fault& f) { return f.kind == kind; }));
}

// Swapping under one lock hands over the list and empties the log in a single step: a fault
// recorded meanwhile lands either in the taken list or in the next one, not in both.
std::vector<Fault> FaultLog::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Fault> taken;
    taken.swap(faults_);
    return taken;
}

std::string FaultLog::Report() const {
    std::string report;
    // All() takes the mutex itself, so this method must not hold it already: one thread cannot
    // lock a std::mutex twice. The loop runs over the copy.
    for (const Fault& fault : All()) {
        report += FaultKindName(fault.kind);
        report += ": ";
        report += fault.message;
        report += '\n';
    }
    return report;
}

// ---------------------------------------------------------------- values

Value Undefined() {
    return Value{};
}

Value Null() {
    Value v;
    v.kind = GFxValue::kNull;
    return v;
}

Value Bool(bool value) {
    Value v;
    v.kind = GFxValue::kBool;
    v.boolean = value;
    return v;
}

Value Int(std::int32_t value) {
    Value v;
    v.kind = GFxValue::kInt;
    v.int32 = value;
    return v;
}

Value UInt(std::uint32_t value) {
    Value v;
    v.kind = GFxValue::kUInt;
    v.uint32 = value;
    return v;
}

Value Number(double value) {
    Value v;
    v.kind = GFxValue::kNumber;
    v.number = value;
    return v;
}

Value String(std::string text) {
    Value v;
    v.kind = GFxValue::kString;
    v.text = std::move(text);
    return v;
}

Value ManagedString(std::string text) {
    Value v = String(std::move(text));
    // The flag makes HandOut put the text in a cell with a handle even when the value is merely
    // lent; a plain String lent to the plugin is a bare pointer.
    v.managedText = true;
    return v;
}

Value WideString(std::string text) {
    Value v;
    v.kind = GFxValue::kWideString;
    v.text = std::move(text);
    return v;
}

const char* KindName(std::uint32_t kind) {
    // The kind number is the index, so the order here has to follow the numbers of the GFxValue
    // kinds. With eleven names, 10 gives "DisplayObject" and 11 or more gives "bad kind".
    static const char* const names[] = {"Undefined", "Null",   "Bool",         "Int",
                                        "UInt",      "Number", "String",       "WideString",
                                        "Object",    "Array",  "DisplayObject"};
    return kind < std::size(names) ? names[kind] : "bad kind";
}

std::string DescribeGFx(const GFxValue& value) {
    char buffer[96];
    // Reads the type word and leaves the payload alone, so it can describe a value whose handle is
    // stale or whose kind is unknown.
    std::snprintf(buffer, sizeof buffer, "%s%s (type word 0x%" PRIx32 ")",
                  value.IsManaged() ? "Managed " : "", KindName(value.kind()), value.type);
    return buffer;
}

// ---------------------------------------------------------------- entities

Value* Entity::FindMember(const std::string& name) {
    // The result points into the members vector, so it lasts only until an added member makes the
    // vector grow.
    for (auto& member : members) {
        if (member.first == name) {
            return &member.second;
        }
    }
    return nullptr;
}

void Entity::SetMember(const std::string& name, Value value) {
    // Replacing in place keeps names unique and leaves the member at its first position; a new
    // name goes to the end. Snapshots therefore list members in the order they were first set.
    if (Value* existing = FindMember(name)) {
        *existing = std::move(value);
        return;
    }
    if (members.empty()) {
        members.reserve(16);  // the mod's objects have a dozen or more
    }
    members.emplace_back(name, std::move(value));
}

// ---------------------------------------------------------------- snapshots

namespace {

const Snapshot& UndefinedSnapshot() {
    static const Snapshot undefined;
    return undefined;
}

// Copies a value and all it reaches into a snapshot that no longer depends on the entities.
// Ancestors holds the entities on the path from the top value down to this one.
Snapshot SnapWithin(const Value& value, std::vector<const Entity*>& ancestors) {
    Snapshot s;
    s.kind = value.kind;
    s.boolean = value.boolean;
    s.int32 = value.int32;
    s.uint32 = value.uint32;
    s.number = value.number;
    s.text = value.text;
    s.managed = value.managedText;
    const Entity* e = value.entity;
    if (e == nullptr) {
        return s;
    }
    // The entity's own kind replaces the one noted in the value.
    s.kind = e->kind;
    s.className = e->className;
    s.handler = e->handler;
    s.entityId = e->id;
    // An object that holds itself appears once in full and once more inside with its class and id
    // but no members. Without this check the recursion would not end.
    if (std::find(ancestors.begin(), ancestors.end(), e) != ancestors.end()) {
        return s;  // a cycle: shown shallow
    }
    ancestors.push_back(e);
    for (const auto& member : e->members) {
        s.members.push_back({member.first, SnapWithin(member.second, ancestors)});
    }
    for (const Value& element : e->elements) {
        s.elements.push_back(SnapWithin(element, ancestors));
    }
    for (const Value& child : e->children) {
        s.children.push_back(SnapWithin(child, ancestors));
    }
    for (const Value& arg : e->constructorArgs) {
        s.constructorArgs.push_back(SnapWithin(arg, ancestors));
    }
    // Taken off again so that ancestors stays a path and not a list of everything seen: an entity
    // held by two siblings is shown in full under both.
    ancestors.pop_back();
    return s;
}

}  // namespace

Snapshot SnapValue(const Value& value) {
    std::vector<const Entity*> ancestors;
    return SnapWithin(value, ancestors);
}

// Tells a missing member from one that holds undefined; operator[] answers the same for both.
bool Snapshot::Has(std::string_view member) const {
    return std::any_of(members.begin(), members.end(), [member](const auto& m) { return m.first == member; });
}

const Snapshot& Snapshot::operator[](std::string_view member) const {
    for (const auto& m : members) {
        if (m.first == member) {
            return m.second;
        }
    }
    // A missing name gives a shared Undefined instead of failing, so lookups can be chained: in
    // s["a"]["b"] a missing "a" just leads to Undefined again. The shared object is static, so the
    // reference does not dangle.
    return UndefinedSnapshot();
}

const Snapshot& Snapshot::operator[](std::size_t index) const {
    return index < elements.size() ? elements[index] : UndefinedSnapshot();
}

std::vector<std::string> Snapshot::MemberNames() const {
    std::vector<std::string> names;
    for (const auto& m : members) {
        names.push_back(m.first);
    }
    return names;
}

// Writes the value as text, recursively for elements and members, for instance [1, 2u, "a"] for an
// array. Children and constructor arguments are left out.
std::string Snapshot::Describe() const {
    std::ostringstream out;
    switch (kind) {
        case GFxValue::kUndefined:
            out << "undefined";
            break;
        case GFxValue::kNull:
            out << "null";
            break;
        case GFxValue::kBool:
            out << (boolean ? "true" : "false");
            break;
        case GFxValue::kInt:
            out << int32;
            break;
        case GFxValue::kUInt:
            // The suffix tells the unsigned kind from the signed one: 5 is an Int, 5u a UInt.
            out << uint32 << 'u';
            break;
        case GFxValue::kNumber: {
            char buffer[40];
            // Seventeen significant digits are enough to tell any two doubles apart, at the price
            // of longer texts: 0.1 prints as 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", number);
            out << buffer;
            break;
        }
        case GFxValue::kString:
            out << '"' << text << '"';
            break;
        case GFxValue::kWideString:
            out << "L\"" << text << '"';
            break;
        case GFxValue::kArray: {
            out << '[';
            for (std::size_t i = 0; i < elements.size(); ++i) {
                out << (i != 0 ? ", " : "") << elements[i].Describe();
            }
            out << ']';
            break;
        }
        default: {
            // Function values are entities with a handler, so they have to be picked out before
            // the object form below.
            if (handler != nullptr) {
                out << "function";
                break;
            }
            out << className << '{';
            for (std::size_t i = 0; i < members.size(); ++i) {
                out << (i != 0 ? ", " : "") << members[i].first << ": " << members[i].second.Describe();
            }
            out << '}';
            break;
        }
    }
    return out.str();
}

void PrintTo(const Snapshot& snapshot, std::ostream* out) {
    *out << snapshot.Describe();
}

// ---------------------------------------------------------------- accounting

namespace {

// Object handles are not addresses: outside the canonical range, so a
// plugin that dereferences one faults at once instead of reading something.
constexpr std::uint64_t kHandleBase = 0xF5A0000000000000ull;

}  // namespace

std::string World::Registry::Describe(const Reference& ref) const {
    // CreateObject leaves the reference's origin empty, and the entity's own origin then stands
    // in. A reference to a string has no entity to ask.
    std::string text = ref.origin.empty() && ref.entity != nullptr ? ref.entity->origin : ref.origin;
    if (ref.movie != nullptr) {
        text += " in " + ref.movie->url();
    }
    return text;
}

// Turns an inner value into what the plugin sees. Simple kinds are copied into the result; an
// entity, or a string that is Managed, gets a new entry in refs on every call, so each handle is
// accounted for and released separately.
GFxValue World::Registry::HandOut(Movie& movie, const Value& value, RefState state, std::string origin) {
    GFxValue out;
    switch (value.kind) {
        case GFxValue::kNull:
            out.type = GFxValue::kNull;
            return out;
        case GFxValue::kBool:
            out = GFxValue::Bool(value.boolean);
            return out;
        case GFxValue::kInt:
            out = GFxValue::Int(value.int32);
            return out;
        case GFxValue::kUInt:
            out = GFxValue::UInt(value.uint32);
            return out;
        case GFxValue::kNumber:
            out = GFxValue::Number(value.number);
            return out;
        case GFxValue::kString: {
            // The plain form points straight into value.text, with no copy and no reference, so
            // the Value must outlive the plugin's use of it. A string the plugin is to own takes
            // the Managed form below, flagged or not.
            if (state == RefState::kLent && !value.managedText) {
                out = GFxValue::String(value.text.c_str());
                return out;
            }
            // The handle is the address of a field inside the cell. A deque does not move its
            // elements when it grows at the end, so that address and the pointer to the text stay
            // valid; a vector would break both.
            StringCell& cell = cells.emplace_back();
            cell.text = value.text;
            cell.chars = cell.text.c_str();
            void* handle = &cell.chars;
            Reference& ref = refs[handle];
            ref.movie = &movie;
            ref.cell = &cell;
            ref.state = state;
            ref.origin = std::move(origin);
            ref.serial = nextHandle++;
            // Noted now because ReportLeaks needs it later: at the end of a call it counts only
            // references made while some call was running.
            ref.inCall = world->callDepth > 0;
            if (state == RefState::kPluginOwned) {
                pluginHeld.insert(handle);
            }
            out.objectInterface = movie.objectInterface();
            out.type = GFxValue::kString | GFxValue::kManaged;
            out.payload.managedString = &cell.chars;
            return out;
        }
        case GFxValue::kWideString: {
            // Kept for the world's life: the plugin may read it during its call.
            StringCell& cell = cells.emplace_back();
            // Each byte of the text becomes one wide character. The value is not Managed and gets
            // no entry in refs, so there is nothing for the plugin to release.
            cell.wide.assign(value.text.begin(), value.text.end());
            out.type = GFxValue::kWideString;
            out.payload.data = const_cast<wchar_t*>(cell.wide.c_str());
            return out;
        }
        default:
            break;
    }
    if (value.entity == nullptr) {
        return out;  // Undefined
    }
    // The counter fills the bits above the lowest four, so no two entities' handles collide: with
    // nextHandle at 1 the handle ends in 10 hex, at 2 in 20. Strings draw on the same counter for
    // their serial, so the numbers of object handles may skip.
    void* handle = reinterpret_cast<void*>(kHandleBase | (nextHandle << 4));
    Reference& ref = refs[handle];
    // The movie is the one that made the entity, not the one passed in, so a later use through
    // another movie is noticed in Use.
    ref.movie = value.entity->movie;
    ref.entity = value.entity;
    ref.state = state;
    ref.origin = std::move(origin);
    ref.serial = nextHandle++;
    ref.inCall = world->callDepth > 0;
    if (state == RefState::kPluginOwned) {
        pluginHeld.insert(handle);
    }
    out.objectInterface = value.entity->movie->objectInterface();
    out.type = value.entity->kind | GFxValue::kManaged;
    out.payload.data = handle;
    return out;
}

// Looks up a handle and lets it through while it is owned, lent or already reported as leaked.
// Entries stay in refs after their end, which is how a stale handle can be named by its origin
// instead of being called unknown.
Reference* World::Registry::Use(Movie& movie, void* handle, const Lazy& operation) {
    const auto found = refs.find(handle);
    if (found == refs.end()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%p", handle);
        world->faults().Record(
            FaultKind::kUnknownHandle,
            operation() + " in " + movie.url() + ": a handle the runtime never made (" + buffer + ")");
        return nullptr;
    }
    Reference& ref = found->second;
    switch (ref.state) {
        case RefState::kReleased:
            world->faults().Record(FaultKind::kUseAfterRelease,
                                   operation() + ": a value already released, made by " + Describe(ref));
            return nullptr;
        case RefState::kTransferred:
            world->faults().Record(FaultKind::kUseAfterRelease,
                                   operation() +
                                       ": a value already passed to the runtime as a result, made by " +
                                       Describe(ref));
            return nullptr;
        case RefState::kExpired:
            world->faults().Record(FaultKind::kExpiredValue, operation() + ": " + Describe(ref) +
                                                                 ", lent for a call that has returned");
            return nullptr;
        default:
            break;
    }
    // A value of another movie is a fault, but the reference is still returned, so the operation
    // goes on with it.
    if (ref.movie != &movie) {
        world->faults().Record(FaultKind::kForeignValue,
                               operation() + " in " + movie.url() + ": " + Describe(ref));
    }
    return &ref;
}

// Reads a value from the plugin by its kind. Each failure records a fault and returns Undefined,
// so callers need no error path of their own.
Value World::Registry::Resolve(Movie& movie, const GFxValue& value, const Lazy& what) {
    // Messages are made only when something is wrong: this runs for every value.
    const auto at = [&] { return what() + " in " + movie.url(); };
    Value v;
    const std::uint32_t kind = value.kind();
    switch (kind) {
        case GFxValue::kUndefined:
            return v;
        case GFxValue::kNull:
            return Null();
        case GFxValue::kBool:
            return Bool(value.payload.boolean);
        case GFxValue::kInt:
            return Int(value.payload.int32);
        case GFxValue::kUInt:
            return UInt(value.payload.uint32);
        case GFxValue::kNumber:
            return Number(value.payload.number);
        case GFxValue::kString: {
            if (value.IsManaged()) {
                // Use has to approve the handle before the cell is read, since a released string
                // still has its cell.
                Reference* ref = Use(movie, value.payload.data, what);
                if (ref == nullptr) {
                    return v;
                }
                // The handle may be a real one that belongs to an object; it then has no cell, and
                // the type word does not match it.
                if (ref->cell == nullptr) {
                    world->faults().Record(FaultKind::kUnknownHandle,
                                           at() + ": a String whose handle is " + Describe(*ref));
                    return v;
                }
                v = String(ref->cell->text);
                v.managedText = true;
                return v;
            }
            if (value.payload.string == nullptr) {
                world->faults().Record(FaultKind::kUnknownHandle, at() + ": a plain String without text");
                return v;
            }
            return String(value.payload.string);
        }
        case GFxValue::kWideString:
            // The kind alone is kept; the text stays empty.
            v.kind = GFxValue::kWideString;
            return v;
        case GFxValue::kObject:
        case GFxValue::kArray:
        case GFxValue::kDisplayObject: {
            // Objects are known to the runtime by handle alone, so without the flag there is no
            // payload worth looking up.
            if (!value.IsManaged()) {
                world->faults().Record(FaultKind::kUnknownHandle,
                                       at() + ": an " + std::string(KindName(kind)) +
                                           " value without the Managed flag: not the runtime's");
                return v;
            }
            Reference* ref = Use(movie, value.payload.data, what);
            if (ref == nullptr) {
                return v;
            }
            // The kind in the type word must match the entity: an Array handle passed as an Object
            // is reported here, not quietly accepted.
            if (ref->entity == nullptr || ref->entity->kind != kind) {
                world->faults().Record(
                    FaultKind::kUnknownHandle,
                    at() + ": a value of kind " + KindName(kind) + " whose handle is " + Describe(*ref));
                return v;
            }
            v.kind = kind;
            v.entity = ref->entity;
            return v;
        }
        default:
            world->faults().Record(FaultKind::kUnknownHandle,
                                   at() + ": a value the runtime cannot read, " + DescribeGFx(value));
            return v;
    }
}

void World::Registry::Release(Movie& movie, GFxValue* value, void* handle) {
    if (value == nullptr) {
        world->faults().Record(FaultKind::kUnknownHandle, "ReleaseManaged without a value in " + movie.url());
        return;
    }
    // A mismatch is reported, but the release goes on with the handle argument, not with the one
    // in the value.
    if (value->payload.data != handle) {
        world->faults().Record(FaultKind::kUnknownHandle,
                               "ReleaseManaged given a value and another value's handle in " + movie.url());
    }
    const auto found = refs.find(handle);
    if (found == refs.end()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%p", handle);
        world->faults().Record(
            FaultKind::kUnknownHandle,
            std::string("ReleaseManaged of a handle the runtime never made (") + buffer + ")");
        return;
    }
    Reference& ref = found->second;
    switch (ref.state) {
        // A leaked reference may still be released late. It was reported once as a leak, and its
        // release adds no second fault.
        case RefState::kPluginOwned:
        case RefState::kLeaked:
            break;
        case RefState::kReleased:
            world->faults().Record(FaultKind::kDoubleRelease, "second release of " + Describe(ref));
            return;
        case RefState::kTransferred:
            world->faults().Record(
                FaultKind::kDoubleRelease,
                "release of " + Describe(ref) + ", already passed to the runtime as a result");
            return;
        case RefState::kLent:
        case RefState::kExpired:
            world->faults().Record(FaultKind::kReleasedRuntimeValue,
                                   "release of " + Describe(ref) + ", which belongs to the runtime");
            return;
    }
    // The entry is marked, not erased, so that another release or a later use finds it and names
    // its origin. Erasing from pluginHeld does nothing for a leaked handle, which ReportLeaks has
    // already taken out.
    ref.state = RefState::kReleased;
    pluginHeld.erase(handle);
    if (ref.cell != nullptr) {
        // The characters of a dropped string are gone in the game: make a
        // late read visible instead of quietly right.
        ref.cell->chars = "<released string>";
    }
    if (world->tracing()) {
        world->Trace("ReleaseManaged " + Describe(ref));
    }
}

void World::Registry::ReportLeaks(const std::string& call, bool all) {
    // The handles are gathered first because the loop below erases from pluginHeld, which must not
    // happen while iterating over it.
    std::vector<void*> held;
    for (void* handle : pluginHeld) {
        if (all || refs[handle].inCall) {
            held.push_back(handle);
        }
    }
    // An unordered set has no fixed order; sorting by serial makes the reports follow the order of
    // creation and come out the same on every run.
    std::sort(held.begin(), held.end(), [this](void* a, void* b) { return refs[a].serial < refs[b].serial; });
    for (void* handle : held) {
        Reference& ref = refs[handle];
        // The new state and the removal from pluginHeld keep a reference from being reported again
        // when a later call ends.
        ref.state = RefState::kLeaked;
        world->faults().Record(FaultKind::kLeak, call + " returned still holding " + Describe(ref));
        pluginHeld.erase(handle);
    }
}

// ---------------------------------------------------------------- calls

PluginCallScope::PluginCallScope(World& world, std::string what) : world_(world), what_(std::move(what)) {
    // Counts nested calls: HandOut reads the depth to mark references made during a call, and the
    // destructor reads it to find the outermost one.
    ++world_.callDepth;
}

PluginCallScope::~PluginCallScope() {
    World::Registry& registry = world_.registry();
    // Each scope ends its own loans, nested or not, so a handle the plugin kept from its arguments
    // is reported as expired on its next use.
    for (void* handle : lent_) {
        const auto found = registry.refs.find(handle);
        if (found != registry.refs.end() && found->second.state == RefState::kLent) {
            found->second.state = RefState::kExpired;
        }
    }
    // Checks wait for the outermost call, because an inner call may return while the outer one
    // rightly holds references. Going from depth 2 to 1 reports nothing; going from 1 to 0 does.
    if (--world_.callDepth == 0) {
        registry.ReportLeaks(what_, false);
        world_.CheckLocksFree(what_);
    }
}

GFxValue PluginCallScope::Lend(Movie& movie, const Value& value, const std::string& origin) {
    GFxValue lent = world_.registry().HandOut(movie, value, RefState::kLent, origin);
    // Plain values have no entry in refs, so just the managed ones are noted for the destructor to
    // expire. A plain string still points into value, which must outlive the call.
    if (lent.IsManaged()) {
        lent_.push_back(lent.payload.data);
    }
    return lent;
}

Snapshot PluginCallScope::TakeResult(Movie& movie, GFxValue& result) {
    World::Registry& registry = world_.registry();
    const std::string operation = "the result of " + what_;
    // Resolve has to come before the state changes below: once the reference is kTransferred, Use
    // would report this very result as a use after release.
    Snapshot snapshot = SnapValue(registry.Resolve(movie, result, operation));
    // An entity's snapshot does not carry the flag by itself, so it is taken from the type word
    // the plugin returned.
    snapshot.managed = result.IsManaged();
    if (!result.IsManaged()) {
        return snapshot;
    }
    const auto found = registry.refs.find(result.payload.data);
    if (found == registry.refs.end()) {
        return snapshot;  // reported by Resolve
    }
    Reference& ref = found->second;
    // Returning a reference hands it over, so it no longer counts as held and cannot be reported
    // as a leak when the call ends. A release after this point is a double release.
    if (ref.state == RefState::kPluginOwned || ref.state == RefState::kLeaked) {
        ref.state = RefState::kTransferred;
        registry.pluginHeld.erase(result.payload.data);
    } else if (ref.state == RefState::kLent) {
        // The plugin returned something it was merely lent. The state stays kLent, so the scope
        // that lent it still expires it.
        world_.faults().Record(FaultKind::kBadResult, operation + " holds " + registry.Describe(ref) +
                                                          " without a reference of its own");
    }
    return snapshot;
}

}  // namespace sim
