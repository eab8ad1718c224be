// The plugin's resolved copy of the one table (host/table.h), and the few
// reads of game records that go through it.
//
// The table is a build's, compiled into the plugin (host/builds.h), chosen
// by the runtime version the script extender reports and trusted only once
// the executable's type information says it is that build. Without one
// nothing is resolved, and the plugin stays off: it never calls through an
// entry it does not have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // Nothing resolved: the runtime version is known only at Query or Load.
    HostAddresses() = default;

    // Takes the first of `tables` (ended by runtime version 0) made for
    // `runtimeVersion`, its offsets counted from `moduleBase`; it may leave
    // out the entries only a database gives. False, and nothing changed,
    // when none is, or the one found is incomplete.
    bool ResolveFromBuilds(std::uint32_t runtimeVersion, void* moduleBase, const BuildTable* tables);
    // Takes `table`, its offsets counted from `moduleBase`. The entries whose
    // bits (1 << HostEntry) are in `optional` may be absent: they stay null,
    // and what needs them is off. False, and nothing changed, when any other
    // entry is missing or malformed.
    bool Resolve(const BuildTable& table, void* moduleBase, std::uint32_t optional = 0);

    bool resolved() const { return resolved_; }
    // Whether the HUD's shaded background has every entry it needs: the
    // shader target's creation, the heap its arrays grow on, the menu
    // table's lock, and the colour-update source a target let go must leave.
    bool shadedBackground() const {
        return resolved_ && createShaderTarget != nullptr && gameHeap != nullptr && heapAllocate != nullptr &&
               heapFree != nullptr && menuTableLock != nullptr && colorUpdateSource != nullptr;
    }

    PlayerCharacter** playerRef = nullptr;
    MenuManager** menuManager = nullptr;
    void* gameHeap = nullptr;
    ReadWriteLock* menuTableLock = nullptr;
    // The global, read at each use: it holds null until the game has made
    // the source.
    ColorUpdateSource** colorUpdateSource = nullptr;
    const void* formTypeDescriptor = nullptr;
    const void* fullNameTypeDescriptor = nullptr;
    LookupFormByIdFn lookupFormById = nullptr;
    HeapAllocateFn heapAllocate = nullptr;
    HeapFreeFn heapFree = nullptr;
    CreateShaderTargetFn createShaderTarget = nullptr;
    LockFn lockForRead = nullptr;
    LockFn unlockRead = nullptr;
    DynamicCastFn dynamicCast = nullptr;
    FormMap** formMap = nullptr;
    ReadWriteLock* formMapLock = nullptr;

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
// The UI object, read anew from its global at each use; null without one.
MenuManager* GetMenuManager();

// On a build served by the Address Library, what g_player and g_ui lead to
// is checked the first time either holds a non-null pointer (the game makes
// them after the plugin's Load): its virtual table must lie in the game's
// read-only data, read through a read that cannot fault. A record that fails
// is one ERROR: line naming `source` ("the Address Library database ... puts
// g_player (ID ...)") and what then fails, and the global reads as null for
// the rest of the session. A table's globals are not checked.
// The form map is checked the same way, its header and its slots in place of
// a virtual table; its slots again whenever the game moves them.
void CheckRecordsOnFirstUse(HostEntry global, const char* source, const char* whatFails);
void TrustRecords();
// The game's form map, read anew from its global at each use under the
// map's read lock, and checked as above; null without one, or while its
// slots cannot be read.
const FormMap* GetFormMap();
// Whether the map's slots are the map's: a power of two of them, all
// readable.
bool FormMapSlotsReadable(const FormMap& map);
// The form with this ID, or null (also without a host).
Form* LookupFormById(std::uint32_t formID);
// The forms of `ids`, the i-th for the i-th ID, null where the game has
// none: through LookupFormByID where the build's table has it, else in the
// game's form map (host/form_map.cpp); all null without either.
std::vector<Form*> LookupForms(const std::vector<std::uint32_t>& ids);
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
// by the game's own routines. Where the game's read unlock has no address
// (a build served by the Address Library, which has no ID for it), the lock
// is given back by its own protocol, as the game's inline code does: one
// reader less in the state word.
class GameReadLock {
public:
    explicit GameReadLock(ReadWriteLock& lock) : lock_(lock) { g_hostAddresses.lockForRead(&lock_); }
    ~GameReadLock() {
        if (g_hostAddresses.unlockRead != nullptr) {
            g_hostAddresses.unlockRead(&lock_);
        } else {
            lock_.state.fetch_sub(1, std::memory_order_release);
        }
    }
    GameReadLock(const GameReadLock&) = delete;
    GameReadLock& operator=(const GameReadLock&) = delete;

private:
    ReadWriteLock& lock_;
};

}  // namespace vantory
