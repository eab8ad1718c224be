// The plugin's resolved copy of the one table (host/table.h), and the few
// reads of game records that go through it.
//
// The table comes from the game's main program when it exports an image (a
// host that knows itself, such as the simulated game), else from a build's
// table compiled into the plugin for the runtime version the script extender
// reports (host/builds.h). Without either nothing is resolved, and Query
// declines: the plugin never calls through an entry it does not have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/game.h"
#include "host/table.h"

namespace vantory {

// An operation on an object: a routine's address, or a slot of the object's
// own virtual table.
struct HostMethod {
    void* address = nullptr;
    std::uint32_t slot = 0;
    bool bySlot = false;

    template <class Fn>
    Fn On(const void* object) const {
        if (bySlot) {
            return reinterpret_cast<Fn>((*static_cast<void* const* const*>(object))[slot]);
        }
        return reinterpret_cast<Fn>(address);
    }
};

class HostAddresses {
public:
    // Reads the image of `module`, the game's main program. Nothing is
    // resolved when it has none, or one that is incomplete or of another
    // layout.
    explicit HostAddresses(void* module);
    HostAddresses() = default;

    // Takes an image's table. False, and nothing changed, when it is of
    // another layout or incomplete.
    bool ResolveFromImage(const HostImage* image);

    // Takes the first of `tables` (ended by runtime version 0) made for
    // `runtimeVersion`, its offsets counted from `moduleBase`. False, and
    // nothing changed, when none is, or the one found is incomplete.
    bool ResolveFromBuilds(std::uint32_t runtimeVersion, void* moduleBase, const BuildTable* tables);

    bool resolved() const { return resolved_; }

    PlayerCharacter** playerRef = nullptr;
    MenuManager** menuManager = nullptr;
    void* gameHeap = nullptr;
    ReadWriteLock* menuTableLock = nullptr;
    const void* formTypeDescriptor = nullptr;
    const void* fullNameTypeDescriptor = nullptr;
    LookupFormByIdFn lookupFormById = nullptr;
    HeapAllocateFn heapAllocate = nullptr;
    HeapFreeFn heapFree = nullptr;
    CreateShaderTargetFn createShaderTarget = nullptr;
    LockFn lockForRead = nullptr;
    LockFn unlockRead = nullptr;
    DynamicCastFn dynamicCast = nullptr;

    HostMethod createObject;
    HostMethod createArray;
    HostMethod createFunction;
    HostMethod setVariable;
    HostMethod getVariable;
    HostMethod invoke;
    HostMethod invokeFormatted;
    HostMethod setMember;
    HostMethod pushBack;
    HostMethod getArraySize;
    HostMethod getElement;
    HostMethod invokeMethod;
    HostMethod releaseManaged;
    HostMethod listEffects;
    HostMethod shaderTargetDeleting;

private:
    // All or nothing: a table with any entry missing or malformed resolves
    // nothing. `addressOf` gives an entry's address, or null.
    template <class Entry, class AddressOf>
    bool Take(const Entry* entries, const AddressOf& addressOf);

    bool resolved_ = false;
};

// The first of `tables` (ended by runtime version 0) made for
// `runtimeVersion`, or null.
const BuildTable* FindBuild(std::uint32_t runtimeVersion, const BuildTable* tables);

// Whether the game's module at `moduleBase` is the build `table` was made
// for, as far as its type information tells: the runtime version is only
// the script extender's word for the build, and another store's executable,
// or a patched one, may report it too. The table's two type descriptors must
// hold their decorated names, after their table pointer and cached name, as
// the MSVC run-time lays them out. Reads nothing outside the module's image.
bool TypeInformationMatches(const BuildTable& table, void* moduleBase);

extern void* const g_moduleBase;
extern HostAddresses g_hostAddresses;

// The player, read anew from its global at each use; null without one.
PlayerCharacter* GetPlayer();
// The form with this ID, or null (also without a host).
Form* LookupFormById(std::uint32_t formID);
// The 8-bit characters of an interned string: those of the last entry it
// forwards to; "" when a forward is null. Null for no entry, or for one of
// wide characters.
const char* EntryText(const StringEntry* entry);
// The form's display name, through its full-name component as the game's
// run-time cast finds it; "" when it has none, or a name that is not 8-bit
// text. Never null.
const char* GetDisplayName(const Form& form);
// The player's active effects, through its EffectTarget.
ActiveEffectList* ListEffects(PlayerCharacter& player);
// Destroys and frees a shader target the game made for the plugin, through
// its own deleting destructor, which also detaches it from the game.
void DestroyShaderTarget(ShaderTarget* target);

// Holds a reader-writer lock of the game in read mode, taken and released
// by the game's own routines.
class GameReadLock {
public:
    explicit GameReadLock(ReadWriteLock& lock) : lock_(lock) { g_hostAddresses.lockForRead(&lock_); }
    ~GameReadLock() { g_hostAddresses.unlockRead(&lock_); }
    GameReadLock(const GameReadLock&) = delete;
    GameReadLock& operator=(const GameReadLock&) = delete;

private:
    ReadWriteLock& lock_;
};

}  // namespace vantory
