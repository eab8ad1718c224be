// The simulated Scaleform runtime: movies with their objects, arrays,
// display objects and functions, the movie and value operations the plugin
// calls, and strict accounting of every reference handed to the plugin.
//
// Every Managed value the runtime hands out carries its own handle: copies of
// a GFxValue share it, so releasing a copy after the original is a double
// release, and a handle is never reused, so a stale one is recognised (and
// never dereferenced: object handles are not addresses).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/scaleform.h"

namespace sim {

class World;
class Movie;
struct Entity;  // an object, array, display object, function or string of one movie

using vantory::GFxValue;

// A value as the runtime keeps it, and as tests build arguments. Objects,
// arrays, display objects and functions refer to an entity of one movie.
struct Value {
    std::uint32_t kind = GFxValue::kUndefined;  // GFxValue::Kind; functions are Objects
    bool boolean = false;
    std::int32_t int32 = 0;
    std::uint32_t uint32 = 0;
    double number = 0.0;
    std::string text;          // String
    bool managedText = false;  // a String handed to the plugin Managed (the extra indirection)
    Entity* entity = nullptr;  // Object, Array, DisplayObject

    bool IsEntity() const { return entity != nullptr; }
};

Value Undefined();
Value Null();
Value Bool(bool value);
Value Int(std::int32_t value);
Value UInt(std::uint32_t value);
Value Number(double value);
Value String(std::string text);         // handed to the plugin as a plain String
Value ManagedString(std::string text);  // handed to the plugin as a Managed String
// Handed to the plugin as a plain WideString of these characters (each byte
// one wide character); what the plugin hands back keeps only its kind.
Value WideString(std::string text);

// A deep, inspectable copy of a value: its kind and value, and for objects
// and arrays their class and members (in insertion order) or elements,
// recursively. An entity met again on the way down is shown shallow.
struct SnapshotMember;

struct Snapshot {
    std::uint32_t kind = GFxValue::kUndefined;
    bool managed = false;  // how the plugin's GFxValue carried it (for call results)
    bool boolean = false;
    std::int32_t int32 = 0;
    std::uint32_t uint32 = 0;
    double number = 0.0;
    std::string text;
    std::string className;                           // "Object", "Array", "qor.vantory.ActiveEffect", ...
    std::vector<SnapshotMember> members;             // name in .first, value in .second
    std::vector<Snapshot> elements;                  // Array elements
    std::vector<Snapshot> children;                  // display list (addChild)
    std::vector<Snapshot> constructorArgs;           // as given to CreateObject
    vantory::GFxFunctionHandler* handler = nullptr;  // function values
    std::uint64_t entityId = 0;                      // identity of the entity, 0 for primitives

    bool Is(std::uint32_t k) const { return kind == k; }
    bool IsFunction() const { return handler != nullptr; }
    bool Has(std::string_view member) const;
    // The member or element; a missing one reads as Undefined (and Has tells).
    const Snapshot& operator[](std::string_view member) const;
    const Snapshot& operator[](std::size_t index) const;
    std::size_t size() const { return elements.size(); }
    std::vector<std::string> MemberNames() const;
    // A one-line readable form, e.g. qor.vantory.Settings{a: 1, b: "x"}.
    std::string Describe() const;
};
// A named member; a struct rather than a std::pair, which cannot hold the
// type that is being defined.
struct SnapshotMember {
    std::string first;
    Snapshot second;
};

void PrintTo(const Snapshot& snapshot, std::ostream* out);

// One Invoke, InvokeFormatted or InvokeMethod the plugin made, as the runtime
// received it.
struct CallRecord {
    enum Kind { kInvoke, kInvokeFormatted, kInvokeMethod };
    Kind kind = kInvoke;
    std::string path;    // dotted path; for methods "<class>.<method>"
    std::string method;  // InvokeMethod only
    Snapshot target;     // InvokeMethod only: the object called
    std::string format;  // InvokeFormatted only
    std::vector<Snapshot> args;
    bool resultRequested = false;
    bool displayObjectFlag = false;  // InvokeMethod only
    bool answered = false;           // what the call returned to the plugin
};

// The arguments and result of a native implementation of a path or method.
struct NativeCall {
    Movie& movie;
    const CallRecord& call;
    std::vector<Value> args;  // entities resolved, strings copied
    Value result;             // set it to answer a value (when one is requested)
    Value target;             // InvokeMethod only: the object called
};
// Answers the call's return value (true: done).
using Native = std::function<bool(NativeCall&)>;

// Loader.load() as a movie made it: what was asked and with which context.
struct LoadRequest {
    Value loader;
    std::string url;          // the URLRequest's url
    Value context;            // the LoaderContext object, or Null
    Value applicationDomain;  // the context's domain, or Undefined without one
};

// CreateObject of a class that no domain of the movie defines: the plugin got
// an Undefined value. Recorded, not a fault: the plugin may meet it.
struct UndefinedClass {
    std::string className;
};

// A call into the plugin (a function call, the script extender's movie
// callback, a menu event). Values lent to the plugin within it belong to the
// runtime and expire with it; when the outermost scope ends, every
// reference the plugin still holds is reported as a leak.
class PluginCallScope {
public:
    PluginCallScope(World& world, std::string what);
    ~PluginCallScope();
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;

    // A GFxValue for the plugin that refers to `value` without giving it a
    // reference: releasing it is a fault, using it after the scope too.
    GFxValue Lend(Movie& movie, const Value& value, const std::string& origin);

    // Takes a result value over from the plugin: its reference (when
    // Managed) passes to the runtime. Returns its snapshot.
    Snapshot TakeResult(Movie& movie, GFxValue& result);

private:
    World& world_;
    std::string what_;
    std::vector<void*> lent_;
};

// What the plugin holds as a movie: a record whose virtual table holds the
// movie operations, as the game's does.
struct MovieRecord : vantory::Movie {
    sim::Movie* owner = nullptr;  // not the base's injected name
};

// One movie: its root with loaderInfo (url, applicationDomain), the movie
// operations, and the value operations for values made in it.
class Movie final {
public:
    Movie(World& world, std::string url);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    World& world() { return world_; }
    const std::string& url() const { return url_; }
    // The record to hand the plugin (its movie at offset 0x10).
    vantory::MovieView* view() { return &view_; }
    // The movie as the plugin sees it.
    vantory::Movie* record() { return &record_; }
    vantory::ObjectInterface* objectInterface();

    // --- the movie operations, reached by the plugin through the table ---
    void CreateObject(GFxValue* out, const char* className, const GFxValue* args, std::uint32_t count);
    void CreateArray(GFxValue* out);
    void CreateFunction(GFxValue* out, vantory::GFxFunctionHandler* handler, void* userData);
    bool SetVariable(const char* path, const GFxValue& value, std::uint32_t mode);
    bool GetVariable(GFxValue* out, const char* path);
    bool Invoke(const char* path, GFxValue* result, const GFxValue* args, std::uint32_t count);
    bool InvokeFormatted(const char* path, GFxValue* result, const char* format, ...);
    bool InvokeFormattedV(const char* path, GFxValue* result, const char* format, std::va_list list);

    // --- building the movie (test side; no accounting) ---
    Value root();
    Value applicationDomain();  // root.loaderInfo.applicationDomain
    Value NewObject(const std::string& className = "Object");
    Value NewDisplayObject(const std::string& className = "flash.display.MovieClip");
    Value NewArray(std::vector<Value> elements = {});
    Value NewFunction(vantory::GFxFunctionHandler* handler);
    // Sets or overwrites a member of an object.
    void Set(const Value& object, const std::string& member, Value value);
    // Sets a dotted path ("root.qorVantory.shadedContainerParent"), making
    // plain Objects along it where members are missing.
    void SetPath(const std::string& path, Value value);
    // The value at a dotted path; Undefined when it does not resolve.
    Value Get(const std::string& path);
    Snapshot Snap(const Value& value);
    // The snapshot of a value the plugin holds, its reference left alone
    // (a stale one is a fault, as any use).
    Snapshot Inspect(const GFxValue& value);
    Snapshot SnapPath(const std::string& path) { return Snap(Get(path)); }
    // The plugin object the script extender hands the plugin in each movie.
    Value pluginObject();

    // --- classes ---
    // Defines a class in this movie's application domain, or in `domain`.
    void DefineClass(const std::string& className);
    void DefineClass(const Value& domain, const std::string& className);
    void UndefineClass(const std::string& className);
    bool IsClassDefined(const std::string& className);
    const std::vector<UndefinedClass>& undefinedClasses() const { return undefinedClasses_; }

    // --- natives and records ---
    // A native implementation of a dotted path for Invoke/InvokeFormatted.
    void SetNative(const std::string& path, Native native);
    // A native method of every object of a class, for InvokeMethod.
    void SetNativeMethod(const std::string& className, const std::string& method, Native native);
    const std::vector<CallRecord>& calls() const { return calls_; }
    std::vector<CallRecord> CallsTo(const std::string& path) const;
    void ClearCalls() { calls_.clear(); }
    const std::vector<LoadRequest>& loads() const { return loads_; }
    // Called for every Loader.load(); answers what "load" returns. The
    // default answers true and loads nothing.
    std::function<bool(Movie&, const LoadRequest&)> onLoad;

    // --- fault injection ---
    void RefuseMember(const std::string& name) { refusedMembers_.insert(name); }   // SetMember false
    void BlockRead(const std::string& path) { blockedReads_.insert(path); }        // GetVariable false
    void BlockWrite(const std::string& path) { blockedWrites_.insert(path); }      // SetVariable false
    void FailMethod(const std::string& method) { failedMethods_.insert(method); }  // InvokeMethod false
    // CreateObject of this class answers Undefined, defined or not.
    void FailCreateObject(const std::string& className) { failedCreates_.insert(className); }
    // Loader.load() of that URL answers false, the loads of other files not.
    void FailLoad(const std::string& url) { failedLoads_.insert(url); }
    // GetElement of that index answers false, for every array of the movie.
    void FailGetElement(std::uint32_t index) { failedElements_.insert(index); }
    // Each fault lifted again.
    void AllowMember(const std::string& name) { refusedMembers_.erase(name); }
    void UnblockRead(const std::string& path) { blockedReads_.erase(path); }
    void UnblockWrite(const std::string& path) { blockedWrites_.erase(path); }
    void RestoreMethod(const std::string& method) { failedMethods_.erase(method); }
    void RestoreCreateObject(const std::string& className) { failedCreates_.erase(className); }
    void RestoreLoad(const std::string& url) { failedLoads_.erase(url); }
    void RestoreGetElement(std::uint32_t index) { failedElements_.erase(index); }

    // --- calling the plugin as the game does ---
    // Calls the function member `name` of `object` with `args`: builds the
    // argument values (lent), an Undefined result and the FunctionArgs
    // record, calls the handler's Invoke through slot 1 of its raw virtual
    // table, takes the result over and returns its snapshot. Leaks and
    // other faults of the call are recorded in the world.
    Snapshot Call(const Value& object, const std::string& name, const std::vector<Value>& args = {});
    // The same with a handler given directly.
    Snapshot CallHandler(vantory::GFxFunctionHandler* handler, const std::vector<Value>& args = {},
                         const std::string& name = "function");

    // --- internal, for the runtime's own code ---
    struct Impl;
    Impl& impl() { return *impl_; }
    // Destroyed with its menu (World::DestroyMovie): its display objects are gone.
    bool destroyed() const;

private:
    friend class PluginCallScope;
    friend class MovieInterface;
    Snapshot CallThrough(vantory::GFxFunctionHandler* handler, const Value& self,
                         const std::vector<Value>& args, const std::string& name);
    World& world_;
    std::string url_;
    MovieRecord record_;
    vantory::MovieView view_;
    std::unique_ptr<Impl> impl_;
    std::vector<UndefinedClass> undefinedClasses_;
    std::vector<CallRecord> calls_;
    std::vector<LoadRequest> loads_;
    std::set<std::string> refusedMembers_;
    std::set<std::string> blockedReads_;
    std::set<std::string> blockedWrites_;
    std::set<std::string> failedMethods_;
    std::set<std::string> failedCreates_;
    std::set<std::string> failedLoads_;
    std::set<std::uint32_t> failedElements_;
};

}  // namespace sim
