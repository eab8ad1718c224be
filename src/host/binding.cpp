#include "host/binding.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "host/address_ids.h"
#include "host/address_library.h"
#include "host/addresses.h"
#include "host/builds.h"
#include "log/log.h"
#include "platform/platform.h"

namespace vantory {
namespace {

constexpr std::uint32_t Bit(HostEntry entry) {
    return 1u << entry;
}
static_assert(kHostEntryCount <= 32, "the entries' bits fit one word");

// What a build served by its database does without: the shaded background
// has no ID for its target's creation, so its heap, its lock, the target and
// the colour-update source it would leave go unasked; the read unlock is the
// lock's own protocol.
constexpr std::uint32_t kShadedBackgroundEntries =
    Bit(kEntryGameHeap) | Bit(kEntryMenuTableLock) | Bit(kEntryHeapAllocate) | Bit(kEntryHeapFree) |
    Bit(kEntryCreateShaderTarget) | Bit(kEntryColorUpdateSource);
// Forms are found through LookupFormByID or in the form map: either will do.
constexpr std::uint32_t kFormEntries =
    Bit(kEntryLookupFormById) | Bit(kEntryFormMap) | Bit(kEntryFormMapLock);
// What one function can do without, each with its failure path.
constexpr std::uint32_t kMayGoWithout =
    kShadedBackgroundEntries | Bit(kEntryUnlockRead) | Bit(kEntryPlayerRef) | kFormEntries;

// What fails without the player, or without any way to find forms.
constexpr const char* kNoPlayer = "getVantory and getInventoryItemCount find no player";
constexpr const char* kNoForms = "getHiddenEffects lists no item";

// What fails without the entry, given what else the build is without.
const char* WhatFailsWithout(HostEntry entry, std::uint32_t without) {
    const bool formsFound = (without & Bit(kEntryLookupFormById)) == 0 ||
                            (without & (Bit(kEntryFormMap) | Bit(kEntryFormMapLock))) == 0;
    switch (entry) {
        case kEntryPlayerRef:
            return kNoPlayer;
        case kEntryLookupFormById:
        case kEntryFormMap:
        case kEntryFormMapLock:
            return formsFound ? nullptr : kNoForms;
        default:
            return nullptr;
    }
}

unsigned long long U(std::uint64_t value) {
    return static_cast<unsigned long long>(value);
}

// "1.11.250", from the runtime version as the script extender packs it.
struct VersionName {
    explicit VersionName(std::uint32_t runtime) {
        std::snprintf(text, sizeof text, "%u.%u.%u", runtime >> 24, (runtime >> 16) & 0xFF,
                      (runtime >> 4) & 0xFFF);
    }
    char text[24];
};

// Each ID the set gives for the table's entries, trusted or not, looked up
// and held against the table: a player's report then shows a wrong ID before
// it is trusted on a build without a table. The table is kept whatever.
void CompareWithTable(const BuildTable& build, const IdSet& set, const AddressDatabase& database) {
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const AddressId& given = set.entries[i];
        const BuildEntry& entry = build.entries[i];
        if (given.status == IdStatus::kNone || entry.kind != EntryKind::kAddress) {
            continue;
        }
        for (const std::uint64_t id : {given.id, given.otherId}) {
            if (id == 0) {
                continue;
            }
            const std::optional<std::uint64_t> offset = database.Find(id);
            if (!offset) {
                LogMessage(
                    "WARNING: %s (ID %llu): the Address Library database has no such ID, the table of game "
                    "build %s has 0x%08llX; the table is kept.",
                    kEntryNames[i], U(id), build.name, U(entry.offset));
            } else if (*offset != entry.offset) {
                LogMessage(
                    "WARNING: %s (ID %llu): the Address Library database has 0x%08llX, the table of game "
                    "build %s has 0x%08llX; the table is kept.",
                    kEntryNames[i], U(id), U(*offset), build.name, U(entry.offset));
            }
        }
    }
}

bool TakeBuildTable(const BuildTable& build, std::uint32_t runtimeVersion) {
    TrustRecords();
    if (!TypeInformationMatches(build, g_moduleBase)) {
        LogMessage(
            "ERROR: this executable is not game build %s (runtime version 0x%08X): its type information is "
            "not where that build has it; QorVantory stays off.",
            build.name, runtimeVersion);
        return false;
    }
    if (!g_hostAddresses.ResolveFromBuilds(runtimeVersion, g_moduleBase, kBuildTables)) {
        LogMessage("ERROR: no game addresses for runtime version 0x%08X; QorVantory stays off.",
                   runtimeVersion);
        return false;
    }
    char path[64];
    DatabasePath(runtimeVersion, path, sizeof path);
    const IdSet* set = IdSetFor(runtimeVersion);
    if (set == nullptr || platform::FileIsAbsent(path)) {
        return true;
    }
    AddressDatabase database;
    if (!database.Read(path)) {
        LogMessage(
            "WARNING: the Address Library database %s cannot be used: %s; the table of game build %s is "
            "kept.",
            path, database.reason().c_str(), build.name);
        return true;
    }
    CompareWithTable(build, *set, database);
    return true;
}

// The routines the plugin calls at an address; every other entry at an
// address is data: a global, an object in place, type information.
bool IsRoutine(HostEntry entry) {
    switch (entry) {
        case kEntryLookupFormById:
        case kEntryHeapAllocate:
        case kEntryHeapFree:
        case kEntryCreateShaderTarget:
        case kEntryLockForRead:
        case kEntryUnlockRead:
        case kEntryDynamicCast:
        case kEntryValueSetMember:
        case kEntryValuePushBack:
        case kEntryValueGetArraySize:
        case kEntryValueGetElement:
        case kEntryValueInvokeMethod:
        case kEntryValueReleaseManaged:
            return true;
        default:
            return false;
    }
}

std::size_t DataAlignment(HostEntry entry) {
    return entry == kEntryMenuTableLock || entry == kEntryFormMapLock ? alignof(ReadWriteLock)
                                                                      : alignof(void*);
}

// How many bytes of a data entry the plugin reads at its address.
std::size_t DataWidth(HostEntry entry) {
    switch (entry) {
        case kEntryMenuTableLock:
        case kEntryFormMapLock:
            return sizeof(ReadWriteLock);
        case kEntryFormTypeDescriptor:
        case kEntryFullNameTypeDescriptor:
            // The table pointer and the cached name; the name after them is
            // checked with its own length.
            return 2 * sizeof(void*);
        default:
            return sizeof(void*);
    }
}

bool TakeDatabase(std::uint32_t runtimeVersion) {
    TrustRecords();
    char path[64];
    DatabasePath(runtimeVersion, path, sizeof path);
    const VersionName version(runtimeVersion);
    const IdSet* set = IdSetFor(runtimeVersion);
    if (set == nullptr || platform::FileIsAbsent(path)) {
        LogMessage("ERROR: no game addresses for runtime version 0x%08X; QorVantory stays off.",
                   runtimeVersion);
        return false;
    }
    AddressDatabase database;
    if (!database.Read(path)) {
        LogMessage("ERROR: the Address Library database %s cannot be used: %s; QorVantory stays off.", path,
                   database.reason().c_str());
        return false;
    }

    // The slots are the same in every build.
    BuildTable table{runtimeVersion, version.text, {}};
    const BuildTable& slots = kBuildTables[0];
    std::uint32_t without = 0;
    // Said once the database is taken: a plugin that stays off has one line.
    std::uint32_t untrusted = 0;
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const auto entry = static_cast<HostEntry>(i);
        if (slots.entries[i].kind == EntryKind::kSlot) {
            table.entries[i] = slots.entries[i];
            continue;
        }
        const AddressId& given = set->entries[i];
        if ((kShadedBackgroundEntries & Bit(entry)) != 0 || given.status == IdStatus::kNone) {
            without |= Bit(entry);
            continue;
        }
        if (given.status != IdStatus::kSourced) {
            without |= Bit(entry);
            untrusted |= Bit(entry);
            continue;
        }
        const std::optional<std::uint64_t> offset = database.Find(given.id);
        if (!offset) {
            LogMessage("ERROR: the Address Library database %s has no ID %llu (%s); QorVantory stays off.",
                       path, U(given.id), kEntryNames[i]);
            return false;
        }
        // In integers: an offset of a junk file may run past any pointer.
        const auto* at =
            reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(g_moduleBase) + *offset);
        if (*offset == 0 || !platform::MainModuleContains(at, 1)) {
            LogMessage(
                "ERROR: the Address Library database %s puts %s (ID %llu) at 0x%08llX, outside the game's "
                "image; QorVantory stays off.",
                path, kEntryNames[i], U(given.id), U(*offset));
            return false;
        }
        // A routine jumped to in data, or a global read across the end of
        // its section, would fault at its first use.
        const bool routine = IsRoutine(entry);
        if (!platform::MainModuleContains(
                at, routine ? 1 : DataWidth(entry),
                routine ? platform::ImageSection::kCode : platform::ImageSection::kData)) {
            LogMessage(
                "ERROR: the Address Library database %s puts %s (ID %llu) at 0x%08llX, not in the game's %s; "
                "QorVantory stays off.",
                path, kEntryNames[i], U(given.id), U(*offset), routine ? "code" : "data");
            return false;
        }
        // The game's globals lie at their type's alignment: one that does
        // not is no global of the game's, and reading it would be a
        // misaligned access.
        if (!routine && reinterpret_cast<std::uintptr_t>(at) % DataAlignment(entry) != 0) {
            LogMessage(
                "ERROR: the Address Library database %s puts %s (ID %llu) at 0x%08llX, not aligned as the "
                "game's data is; QorVantory stays off.",
                path, kEntryNames[i], U(given.id), U(*offset));
            return false;
        }
        table.entries[i] = Offset(*offset);
    }
    if ((without & ~kMayGoWithout) != 0) {
        LogMessage(
            "ERROR: the Address Library has no trusted ID for every entry of game build %s; QorVantory "
            "stays off.",
            version.text);
        return false;
    }
    if (!TypeInformationMatches(table, g_moduleBase)) {
        LogMessage(
            "ERROR: this executable is not game build %s (runtime version 0x%08X): its type information is "
            "not where its Address Library database has it; QorVantory stays off.",
            version.text, runtimeVersion);
        return false;
    }
    HostAddresses found;
    if (!found.Resolve(table, g_moduleBase, without)) {
        LogMessage("ERROR: no game addresses for runtime version 0x%08X; QorVantory stays off.",
                   runtimeVersion);
        return false;
    }
    // The game makes its player and UI object after Load: what the globals
    // lead to is checked at its first use.
    for (const HostEntry entry : {kEntryPlayerRef, kEntryMenuManager, kEntryFormMap}) {
        char source[192];
        std::snprintf(source, sizeof source, "the Address Library database %s puts %s (ID %llu)", path,
                      kEntryNames[entry], U(set->entries[entry].id));
        CheckRecordsOnFirstUse(entry, source,
                               entry == kEntryPlayerRef     ? kNoPlayer
                               : entry == kEntryMenuManager ? "the game's menus are not looked at"
                                                            : kNoForms);
    }
    g_hostAddresses = found;
    LogMessage("Game build %s (runtime version 0x%08X) is served by its Address Library database %s.",
               version.text, runtimeVersion, path);
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const char* fails = WhatFailsWithout(static_cast<HostEntry>(i), without);
        if (fails != nullptr && ((untrusted >> i) & 1u) != 0) {
            LogMessage("WARNING: the Address Library ID of %s is not trusted for game build %s: %s.",
                       kEntryNames[i], version.text, fails);
        }
    }
    LogMessage(
        "WARNING: the Address Library has no ID for CreateBaseShaderTarget: the HUD's shaded background "
        "stays off.");
    return true;
}

}  // namespace

bool BindToGame(std::uint32_t runtimeVersion) {
    if (const BuildTable* build = FindBuild(runtimeVersion, kBuildTables)) {
        return TakeBuildTable(*build, runtimeVersion);
    }
    return TakeDatabase(runtimeVersion);
}

}  // namespace vantory
