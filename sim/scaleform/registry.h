// The runtime's inner records: entities, the references handed to the
// plugin, and the registry that accounts for them. Not part of the API.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sim/game/routines.h"
#include "sim/scaleform/runtime.h"
#include "sim/world.h"

namespace sim {

// A message made only when it is needed: the runtime's checks run for every
// value the plugin passes, their texts only for faults. Never stored.
class Lazy {
public:
    Lazy(const char* text) : object_(text), make_(&FromText) {}
    Lazy(const std::string& text) : object_(&text), make_(&FromString) {}
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<std::string, const F&>>>
    Lazy(const F& make)
        : object_(&make), make_([](const void* f) { return (*static_cast<const F*>(f))(); }) {}
    std::string operator()() const { return make_(object_); }

private:
    static std::string FromText(const void* text) { return static_cast<const char*>(text); }
    static std::string FromString(const void* text) { return *static_cast<const std::string*>(text); }
    const void* object_;
    std::string (*make_)(const void*);
};

struct Entity {
    std::uint64_t id = 0;
    Movie* movie = nullptr;
    std::uint32_t kind = GFxValue::kObject;  // Object, Array or DisplayObject
    std::string className;
    std::vector<std::pair<std::string, Value>> members;  // insertion order
    std::vector<Value> elements;
    std::vector<Value> children;
    std::vector<Value> constructorArgs;
    vantory::GFxFunctionHandler* handler = nullptr;  // a function value
    bool isDomain = false;
    std::set<std::string> classes;  // an application domain's classes
    std::string origin;

    Value* FindMember(const std::string& name);
    void SetMember(const std::string& name, Value value);
};

// Who holds a reference the runtime handed out.
enum class RefState {
    kPluginOwned,  // the plugin's, to be released once
    kLent,         // an argument or plugin object: the runtime's
    kReleased,     // dropped by the plugin
    kExpired,      // lent, and the call it was lent for has returned
    kTransferred,  // written into a call's result: now the runtime's
    kLeaked,       // still held at a call's end (reported once)
};

// A Managed String's characters behind the extra indirection. Cells live as
// long as their world, so a stale handle can be read without harm.
struct StringCell {
    const char* chars = nullptr;
    std::string text;
    std::wstring wide;  // the characters of a WideString
};

struct Reference {
    Movie* movie = nullptr;
    Entity* entity = nullptr;    // objects, arrays, display objects, functions
    StringCell* cell = nullptr;  // strings
    RefState state = RefState::kPluginOwned;
    std::uint64_t serial = 0;  // the order of creation
    bool inCall = false;       // made during a call into the plugin (else by a test acting as one)
    std::string origin;        // which operation made it, with its path or class
};

struct World::Registry {
    World* world = nullptr;
    std::unordered_map<void*, Reference> refs;  // by handle (the payload)
    std::unordered_set<void*> pluginHeld;       // handles in kPluginOwned
    std::deque<StringCell> cells;
    std::uint64_t nextHandle = 1;
    std::uint64_t nextEntity = 1;

    // A GFxValue for the plugin. Entities and strings get a fresh handle in
    // `state`; strings are Managed unless `plainText` (then the text must
    // outlive the value: it points into the entity's storage).
    GFxValue HandOut(Movie& movie, const Value& value, RefState state, std::string origin);
    // What a value given by the plugin stands for. Faults for stale or
    // unknown handles; such a value reads as Undefined.
    Value Resolve(Movie& movie, const GFxValue& value, const Lazy& operation);
    // The reference behind a handle that an operation was given; null (and
    // a fault) when it cannot be used.
    Reference* Use(Movie& movie, void* handle, const Lazy& operation);
    void Release(Movie& movie, GFxValue* value, void* handle);
    // At the end of the outermost call into the plugin: what it still holds
    // of what it was given during calls is leaked; with `all`, also what a
    // test took outside any call.
    void ReportLeaks(const std::string& call, bool all);
    std::string Describe(const Reference& ref) const;
};

// A value's text for messages: kind and content.
std::string DescribeGFx(const GFxValue& value);
const char* KindName(std::uint32_t kind);

class MovieInterface;

// What a value's object interface points to: a record with a virtual table,
// as the game's has, whose owner does the work.
struct InterfaceRecord : vantory::ObjectInterface {
    MovieInterface* owner = nullptr;
};

// The value operations for values made in one movie.
class MovieInterface final {
public:
    explicit MovieInterface(Movie& movie);
    MovieInterface(const MovieInterface&) = delete;
    MovieInterface& operator=(const MovieInterface&) = delete;
    vantory::ObjectInterface* record() { return &record_; }

    bool SetMember(void* data, const char* name, const GFxValue& value, bool isDisplayObject);
    bool PushBack(void* data, const GFxValue& value);
    std::uint32_t GetArraySize(void* data);
    bool GetElement(void* data, std::uint32_t index, GFxValue* out);
    bool InvokeMethod(void* data, GFxValue* result, const char* name, const GFxValue* args, std::size_t count,
                      bool isDisplayObject);
    void ReleaseManaged(GFxValue* value, void* data);

private:
    Entity* Target(void* data, const Lazy& operation);
    Movie& movie_;
    InterfaceRecord record_;
};

struct Movie::Impl {
    explicit Impl(Movie& m) : movie(&m), iface(m) {}
    Movie* movie = nullptr;
    MovieInterface iface;
    Value rootValue;
    std::deque<std::unique_ptr<Entity>> entities;
    Entity* root = nullptr;
    Entity* loaderInfo = nullptr;
    Entity* domain = nullptr;
    Entity* plugin = nullptr;
    std::map<std::string, Native> natives;
    std::map<std::pair<std::string, std::string>, Native> methods;
    std::vector<vantory::GFxFunctionHandler*> functionRefs;  // references the functions hold
    bool destroyed = false;

    Entity* NewEntity(std::uint32_t kind, std::string className, std::string origin);
    // Resolves a dotted path from "root"; null when a part is missing.
    Value* Resolve(const std::string& path);
    // Records a call and runs its native; answers what the plugin gets.
    bool Dispatch(CallRecord record, std::vector<Value> args, GFxValue* result, const Native* native,
                  Value target = {});
    std::vector<Value> ResolveArgs(const GFxValue* args, std::uint32_t count, const Lazy& operation);
};

Snapshot SnapValue(const Value& value);

// Shared by the movie's files.
// The movie root's virtual table: the movie operations in the game's slots.
void* const* MovieRootTable();
// "a.b.c" as its parts.
std::vector<std::string> SplitPath(const std::string& path);
// The classes every movie has, defined or not.
bool IsBuiltInClass(const std::string& name);
// A text in quotes for a report, or null.
std::string Quoted(const char* text);
// How the game calls a native function: slot 1 of the handler's table, the
// handler itself first.
void InvokeThroughSlot1(vantory::GFxFunctionHandler* handler, vantory::FunctionArgs* args);
// The arguments of a formatted invoke, one per conversion; false, with what
// is wrong in `bad`, for a format the game's formatter does not take.
bool ReadFormattedArguments(const char* format, std::va_list list, std::vector<Value>& values,
                            std::string& bad);

}  // namespace sim
