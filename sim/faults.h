// What the simulated host holds against the plugin: every act that the real
// game would punish (or silently suffer) is recorded as a fault, with enough
// of its origin to find the line that did it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
    kLeak,                  // a reference the plugin still held when its call returned
    kDoubleRelease,         // ReleaseManaged of a reference already dropped
    kUseAfterRelease,       // any operation given a reference already dropped
    kUnknownHandle,         // a handle the runtime never made (or one of an earlier world)
    kReleasedRuntimeValue,  // the plugin released an argument or its plugin object
    kExpiredValue,          // a lent value (argument, plugin object) used after its call
    kForeignValue,          // a value of one movie given to another movie's operation
    kDisplayObjectFlag,     // the display-object flag of a call does not match the target
    kBadFormat,             // InvokeFormatted with a conversion other than %d %u %f %hf %s
    kBadResult,             // a call's result value that the runtime cannot take over
    kWrongKind,             // an MCM function given arguments of the wrong count or kind
    kHeap,                  // a free of a block the heap never gave, or with another heap object
    kLock,                  // a game lock used against its protocol
    kNotImplemented,        // a host routine that the sim does not provide (yet)
    kDispatchEdit,          // the menu event sink list edited while the game walks it
    kDeadParent,            // a shader target deleted after its display object was destroyed
};

const char* FaultKindName(FaultKind kind);

struct Fault {
    FaultKind kind;
    std::string message;  // what happened, to which value, and where that value came from
};

// Every fault of one world, in the order they happened. Thread-safe: the
// sim's own threads may record too.
class FaultLog {
public:
    void Record(FaultKind kind, std::string message);
    std::vector<Fault> All() const;
    std::size_t Count() const;
    std::size_t Count(FaultKind kind) const;
    bool Has(FaultKind kind) const { return Count(kind) != 0; }
    bool Empty() const { return Count() == 0; }
    // Hands the faults over and forgets them (tests that provoke faults on purpose).
    std::vector<Fault> Take();
    // One line per fault ("kind: message"); empty when there is none.
    std::string Report() const;

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace sim
