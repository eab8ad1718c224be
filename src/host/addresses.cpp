#include "host/addresses.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "log/log.h"
#include "platform/platform.h"

namespace vantory {

bool HostAddresses::ResolveFromBuilds(std::uint32_t runtimeVersion, void* moduleBase,
                                      const BuildTable* tables) {
    const BuildTable* table = FindBuild(runtimeVersion, tables);
    if (table == nullptr || moduleBase == nullptr) {
        return false;
    }
    return Resolve(*table, moduleBase, kDatabaseOnlyEntries);
}

const BuildTable* FindBuild(std::uint32_t runtimeVersion, const BuildTable* tables) {
    if (tables == nullptr) {
        return nullptr;
    }
    // Version 0 ends the list, so asking for version 0 finds nothing.
    for (const BuildTable* table = tables; table->runtimeVersion != 0; ++table) {
        if (table->runtimeVersion == runtimeVersion) {
            return table;
        }
    }
    return nullptr;
}

namespace {

// An MSVC type descriptor: its table pointer, a cached name, then the
// decorated name.
constexpr std::size_t kDescriptorNameOffset = 0x10;

bool DescriptorNamed(const BuildEntry& entry, std::uintptr_t base, std::string_view name) {
    if (entry.kind != EntryKind::kAddress || entry.offset == 0) {
        return false;
    }
    const auto* at = reinterpret_cast<const char*>(base + static_cast<std::uintptr_t>(entry.offset) +
                                                   kDescriptorNameOffset);
    // The name and its terminating zero, all inside the image's data.
    return platform::MainModuleContains(at, name.size() + 1, platform::ImageSection::kData) &&
           std::memcmp(at, name.data(), name.size()) == 0 && at[name.size()] == '\0';
}

}  // namespace

bool TypeInformationMatches(const BuildTable& table, void* moduleBase) {
    if (moduleBase == nullptr) {
        return false;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(moduleBase);
    return DescriptorNamed(table.entries[kEntryFormTypeDescriptor], base, ".?AVTESForm@@") &&
           DescriptorNamed(table.entries[kEntryFullNameTypeDescriptor], base, ".?AVTESFullName@@");
}

namespace {

// Globals and free routines need an address; an operation on an object may
// name a slot of its virtual table instead.
bool Usable(const BuildEntry& entry, std::uint32_t index, bool optional) {
    if (entry.kind == EntryKind::kAbsent) {
        return optional;
    }
    if (entry.kind == EntryKind::kAddress) {
        return entry.offset != 0;
    }
    return entry.kind == EntryKind::kSlot && IsObjectEntry(index) && entry.slot < kMaxVirtualSlot;
}

}  // namespace

bool HostAddresses::Resolve(const BuildTable& table, void* moduleBase, std::uint32_t optional) {
    if (moduleBase == nullptr) {
        return false;
    }
    const BuildEntry* entries = table.entries;
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        if (!Usable(entries[i], i, (optional >> i & 1u) != 0)) {
            return false;
        }
    }
    const auto base = reinterpret_cast<std::uintptr_t>(moduleBase);
    const auto at = [&](HostEntry e) -> void* {
        return entries[e].kind == EntryKind::kAddress
                   ? reinterpret_cast<void*>(base + static_cast<std::uintptr_t>(entries[e].offset))
                   : nullptr;
    };
    const auto method = [&](HostEntry e) {
        HostMethod m;
        if (entries[e].kind == EntryKind::kSlot) {
            m.bySlot = true;
            m.slot = entries[e].slot;
        } else {
            m.address = at(e);
        }
        return m;
    };
    playerRef = static_cast<PlayerCharacter**>(at(kEntryPlayerRef));
    menuManager = static_cast<MenuManager**>(at(kEntryMenuManager));
    gameHeap = at(kEntryGameHeap);
    menuTableLock = static_cast<ReadWriteLock*>(at(kEntryMenuTableLock));
    colorUpdateSource = static_cast<ColorUpdateSource**>(at(kEntryColorUpdateSource));
    formTypeDescriptor = at(kEntryFormTypeDescriptor);
    fullNameTypeDescriptor = at(kEntryFullNameTypeDescriptor);
    lookupFormById = reinterpret_cast<LookupFormByIdFn>(at(kEntryLookupFormById));
    heapAllocate = reinterpret_cast<HeapAllocateFn>(at(kEntryHeapAllocate));
    heapFree = reinterpret_cast<HeapFreeFn>(at(kEntryHeapFree));
    createShaderTarget = reinterpret_cast<CreateShaderTargetFn>(at(kEntryCreateShaderTarget));
    lockForRead = reinterpret_cast<LockFn>(at(kEntryLockForRead));
    unlockRead = reinterpret_cast<LockFn>(at(kEntryUnlockRead));
    dynamicCast = reinterpret_cast<DynamicCastFn>(at(kEntryDynamicCast));
    formMap = static_cast<FormMap**>(at(kEntryFormMap));
    formMapLock = static_cast<ReadWriteLock*>(at(kEntryFormMapLock));
    createObject = method(kEntryMovieCreateObject);
    createArray = method(kEntryMovieCreateArray);
    createFunction = method(kEntryMovieCreateFunction);
    setVariable = method(kEntryMovieSetVariable);
    getVariable = method(kEntryMovieGetVariable);
    invoke = method(kEntryMovieInvoke);
    invokeFormatted = method(kEntryMovieInvokeFormatted);
    setMember = method(kEntryValueSetMember);
    pushBack = method(kEntryValuePushBack);
    getArraySize = method(kEntryValueGetArraySize);
    getElement = method(kEntryValueGetElement);
    invokeMethod = method(kEntryValueInvokeMethod);
    releaseManaged = method(kEntryValueReleaseManaged);
    listEffects = method(kEntryEffectTargetListEffects);
    shaderTargetDeleting = method(kEntryShaderTargetDeleting);
    resolved_ = true;
    return true;
}

namespace {

enum RecordState : std::uint8_t { kTrusted, kToCheck, kChecking, kPassed, kFailed };

struct RecordCheck {
    std::atomic<std::uint8_t> state{kTrusted};
    char source[192] = {};
    char fails[96] = {};
};
// g_player's, g_ui's, then the form map's.
RecordCheck g_recordChecks[3];

RecordCheck& CheckOf(HostEntry global) {
    switch (global) {
        case kEntryPlayerRef:
            return g_recordChecks[0];
        case kEntryMenuManager:
            return g_recordChecks[1];
        default:
            return g_recordChecks[2];
    }
}

unsigned long long Address(const void* at) {
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(at));
}

// Why what `global` leads to is not what the plugin takes it for, into
// `why`; false when it is: a record with its virtual table in the game's
// read-only data, or a form map whose header and slots can be read.
bool NotOurs(HostEntry global, void* record, char (&why)[160]) {
    if (global == kEntryFormMap) {
        FormMap header{};
        if (!platform::ReadWithoutFault(record, &header, sizeof header)) {
            std::snprintf(why, sizeof why, "which cannot be read");
            return true;
        }
        if (!FormMapSlotsReadable(header)) {
            std::snprintf(why, sizeof why, "whose %u slots at 0x%llX cannot be read", header.capacity,
                          Address(header.entries));
            return true;
        }
        return false;
    }
    const void* vtable = nullptr;
    if (!platform::ReadWithoutFault(record, &vtable, sizeof vtable)) {
        std::snprintf(why, sizeof why, "which cannot be read");
        return true;
    }
    if (!platform::MainModuleContains(vtable, sizeof vtable, platform::ImageSection::kReadOnlyData)) {
        std::snprintf(why, sizeof why, "whose virtual table 0x%llX is not in the game's read-only data",
                      Address(vtable));
        return true;
    }
    return false;
}

// What a global holds, as far as it may be used: null for a record that
// failed its check, now or before.
void* Checked(HostEntry global, void* record) {
    RecordCheck& check = CheckOf(global);
    std::uint8_t state = check.state.load(std::memory_order_acquire);
    if (record == nullptr || state == kTrusted || state == kPassed) {
        return state == kFailed ? nullptr : record;
    }
    if (state != kToCheck || !check.state.compare_exchange_strong(state, kChecking)) {
        // Failed, or being checked on another thread: not used meanwhile.
        return nullptr;
    }
    char why[160] = {};
    if (!NotOurs(global, record, why)) {
        check.state.store(kPassed, std::memory_order_release);
        return record;
    }
    LogMessage("ERROR: %s where no %s of the game's is: it leads to 0x%llX, %s; %s.", check.source,
               global == kEntryFormMap ? "form map" : "record", Address(record), why, check.fails);
    check.state.store(kFailed, std::memory_order_release);
    return nullptr;
}

}  // namespace

void CheckRecordsOnFirstUse(HostEntry global, const char* source, const char* whatFails) {
    RecordCheck& check = CheckOf(global);
    std::snprintf(check.source, sizeof check.source, "%s", source);
    std::snprintf(check.fails, sizeof check.fails, "%s", whatFails);
    check.state.store(kToCheck, std::memory_order_release);
}

void TrustRecords() {
    for (RecordCheck& check : g_recordChecks) {
        check.state.store(kTrusted, std::memory_order_release);
    }
}

PlayerCharacter* GetPlayer() {
    if (g_hostAddresses.playerRef == nullptr) {
        return nullptr;
    }
    return static_cast<PlayerCharacter*>(Checked(kEntryPlayerRef, *g_hostAddresses.playerRef));
}

MenuManager* GetMenuManager() {
    if (g_hostAddresses.menuManager == nullptr) {
        return nullptr;
    }
    return static_cast<MenuManager*>(Checked(kEntryMenuManager, *g_hostAddresses.menuManager));
}

bool FormMapSlotsReadable(const FormMap& map) {
    if (map.entries == nullptr || map.capacity == 0) {
        return true;  // no slots: nothing is read
    }
    // A power of two, as the game sizes it; the home slot is then always one
    // of the map's own.
    if ((map.capacity & (map.capacity - 1)) != 0) {
        return false;
    }
    // The game grows the map by moving its slots, so the slots read before
    // say nothing of these: looked at again whenever they move. The lookups
    // run on the game's UI thread alone (log/boundary.h).
    static const FormMapEntry* checkedEntries = nullptr;
    static std::uint32_t checkedCapacity = 0;
    if (map.entries == checkedEntries && map.capacity == checkedCapacity) {
        return true;
    }
    if (!platform::Readable(map.entries, std::size_t{map.capacity} * sizeof(FormMapEntry))) {
        return false;
    }
    checkedEntries = map.entries;
    checkedCapacity = map.capacity;
    return true;
}

const FormMap* GetFormMap() {
    if (g_hostAddresses.formMap == nullptr) {
        return nullptr;
    }
    const auto* map = static_cast<const FormMap*>(Checked(kEntryFormMap, *g_hostAddresses.formMap));
    return map != nullptr && FormMapSlotsReadable(*map) ? map : nullptr;
}

Form* LookupFormById(std::uint32_t formID) {
    return g_hostAddresses.lookupFormById != nullptr ? g_hostAddresses.lookupFormById(formID) : nullptr;
}

// Calls dynamicCast without a null check, so the table must be resolved first.
const char* GetDisplayName(const Form& form) {
    // As the script extender's own Form.GetName: the form cast to its
    // full-name component, whose name is an interned string.
    const auto* component = static_cast<const FullName*>(
        g_hostAddresses.dynamicCast(const_cast<Form*>(&form), 0, g_hostAddresses.formTypeDescriptor,
                                    g_hostAddresses.fullNameTypeDescriptor, 0));
    if (component == nullptr) {
        return "";
    }
    const char* text = EntryText(component->name.entry);
    return text != nullptr ? text : "";
}

const char* EntryText(const StringEntry* entry) {
    while (entry != nullptr && (entry->flags & StringEntry::kForwarded) != 0) {
        // A forward to nowhere reads as empty: the bytes after a forwarding
        // entry's header are not its characters.
        if (entry->forward == nullptr) {
            return "";
        }
        entry = entry->forward;
    }
    if (entry == nullptr || (entry->flags & StringEntry::kWide) != 0) {
        return nullptr;
    }
    return entry->Characters();
}

// The slot is looked up in the virtual table of the EffectTarget inside the player, and that same
// address is passed as the object; the player's own address would select another table.
ActiveEffectList* ListEffects(PlayerCharacter& player) {
    EffectTarget* target = &player.effectTarget;
    return g_hostAddresses.listEffects.On<ListEffectsFn>(target)(target);
}

// Flag 1 asks an MSVC deleting destructor to free the memory as well, so the pointer must not be
// used afterwards.
void DestroyShaderTarget(ShaderTarget* target) {
    g_hostAddresses.shaderTargetDeleting.On<DeletingDestructorFn>(target)(target, 1);
}

}  // namespace vantory
