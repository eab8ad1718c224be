/*
 * Makes a stretch of this program's own image look like a given game build: globals, locks and
 * type descriptors lie at the build's offsets, and jumps at its routines' offsets lead to the
 * sim's routines. LayOutBuild first checks the whole table against the room, then saves the live
 * values, clears the last layout, writes the new one and puts the values back. Its results are
 * kept in g_placed, which the accessors at the end read, so what they return must be fetched again
 * after a layout. Offsets count from ModuleBase throughout.
 */
#include "sim/game/build_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "host/builds.h"
#include "sim/game/routines.h"
#include "sim/game/unknown_build.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if !defined(__x86_64__) && !defined(_M_X64)
#error "the jumps the layout writes are x86-64 code"
#endif

// Only the addresses of these symbols are used. Code lies from the first up to qv_game_data, and
// data from there up to the end.
extern "C" char qv_game_image[];
extern "C" char qv_game_data[];
extern "C" char qv_game_image_end[];

namespace sim {
namespace {

// jmp qword ptr [rip + 0], then the target: every register and the stack
// stay as the caller left them, so the routine sees the plugin's own call.
constexpr std::size_t kJumpSize = 14;
// The zero displacement counts from the end of these six bytes, so the eight bytes of the target
// must follow at once: 6 + 8 = 14, the jump's size.
constexpr unsigned char kJumpOpcode[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};

// The heap object the game passes to its heap routines: only its address
// matters to them.
struct HeapObjectRecord {
    std::uint64_t unused;
};

const char kFormTypeName[] = ".?AVTESForm@@";
const char kFullNameTypeName[] = ".?AVTESFullName@@";
// Another program's classes, where the build has TESForm and TESFullName.
const char kOtherFormTypeName[] = ".?AVTESObject@@";
const char kOtherFullNameTypeName[] = ".?AVBGSKeywordForm@@";
// With its terminator this name takes 21 bytes, the longest of the four, so one check shows that
// none is cut when copied into a descriptor.
static_assert(sizeof kOtherFullNameTypeName <= sizeof TypeDescriptor::name);

// What each entry is in the sim: an object or a routine at an address, of
// this size, or a slot of this number.
struct EntryShape {
    bool slot;
    std::uint32_t number;  // slot
    std::size_t size;      // address
    bool routine = false;  // a jump to the sim's routine, in the room's code section
};

// Tells LayOutBuild what to demand of an entry. Globals count as one pointer, since only the
// pointer lies in the image and not the object it leads to. A new entry that is no routine needs a
// case here, or it is taken for a jump and a routine is sought for it.
EntryShape ShapeOf(vantory::HostEntry entry) {
    using namespace vantory;
    switch (entry) {
        case kEntryPlayerRef:
        case kEntryMenuManager:
        case kEntryColorUpdateSource:
        case kEntryFormMap:
            return {false, 0, sizeof(void*)};
        case kEntryGameHeap:
            return {false, 0, sizeof(HeapObjectRecord)};
        case kEntryMenuTableLock:
        case kEntryFormMapLock:
            return {false, 0, sizeof(ReadWriteLock)};
        case kEntryFormTypeDescriptor:
        case kEntryFullNameTypeDescriptor:
            return {false, 0, sizeof(TypeDescriptor)};
        case kEntryMovieCreateObject:
            return {true, kMovieCreateObjectSlot, 0};
        case kEntryMovieCreateArray:
            return {true, kMovieCreateArraySlot, 0};
        case kEntryMovieCreateFunction:
            return {true, kMovieCreateFunctionSlot, 0};
        case kEntryMovieSetVariable:
            return {true, kMovieSetVariableSlot, 0};
        case kEntryMovieGetVariable:
            return {true, kMovieGetVariableSlot, 0};
        case kEntryMovieInvoke:
            return {true, kMovieInvokeSlot, 0};
        case kEntryMovieInvokeFormatted:
            return {true, kMovieInvokeFormattedSlot, 0};
        case kEntryEffectTargetListEffects:
            return {true, kEffectTargetListEffectsSlot, 0};
        case kEntryShaderTargetDeleting:
            return {true, kShaderTargetDeletingSlot, 0};
        default:
            return {false, 0, kJumpSize, true};  // a routine
    }
}

// Where the objects live before the first layout.
vantory::PlayerCharacter* g_outsidePlayer = nullptr;
vantory::MenuManager* g_outsideUi = nullptr;
vantory::ColorUpdateSource* g_outsideColorSource = nullptr;
HeapObjectRecord g_outsideHeap{};
vantory::ReadWriteLock g_outsideLock;
vantory::FormMap* g_outsideFormMap = nullptr;
vantory::ReadWriteLock g_outsideFormMapLock;
const TypeDescriptor g_outsideFormType = {nullptr, nullptr, ".?AVTESForm@@"};
const TypeDescriptor g_outsideFullNameType = {nullptr, nullptr, ".?AVTESFullName@@"};

// Where each object lies now. For the globals it is the address of the pointer, not the pointer
// itself, so that a layout can move the global and keep its value. The defaults let the accessors
// work before any layout.
struct Placed {
    vantory::PlayerCharacter** player = &g_outsidePlayer;
    vantory::MenuManager** ui = &g_outsideUi;
    vantory::ColorUpdateSource** colorSource = &g_outsideColorSource;
    void* heap = &g_outsideHeap;
    vantory::ReadWriteLock* lock = &g_outsideLock;
    vantory::FormMap** formMap = &g_outsideFormMap;
    vantory::ReadWriteLock* formMapLock = &g_outsideFormMapLock;
    const TypeDescriptor* formType = &g_outsideFormType;
    const TypeDescriptor* fullNameType = &g_outsideFullNameType;
    const vantory::BuildTable* build = nullptr;
    // What the layout wrote, to be taken away by the next.
    std::vector<std::pair<std::uint64_t, std::size_t>> written;
};
Placed g_placed;

// Pads to eight digits, so 0x10 reads 0x00000010. The longest result, 16 digits with prefix and
// terminator, takes 19 of the 24 bytes.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// For a table that does not fit the room. LayOutBuild calls it only before its first write there,
// so the previous layout still stands after the throw.
[[noreturn]] void Refuse(const vantory::BuildTable& build, const std::string& why) {
    throw std::runtime_error("game build " + std::string(build.name) +
                             " cannot be laid out in this program: " + why);
}

// Lets the pages of [at, at + size) run code, as the game's own code pages do.
void MakeExecutable(char* at, std::size_t size) {
#if defined(_WIN32)
    // VirtualProtect fails without a place for the old protection, even though nothing here
    // restores it. It widens the range to whole pages itself.
    DWORD old = 0;
    if (::VirtualProtect(at, size, PAGE_EXECUTE_READWRITE, &old) == 0) {
        throw std::runtime_error("the layout's code pages cannot be made executable: error " +
                                 std::to_string(::GetLastError()));
    }
#else
    // mprotect wants a start on a page boundary. With 4 KiB pages, 14 bytes at 0x5FFA give begin
    // 0x5000 and end 0x6008, so both pages that the jump touches are changed.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(at) + size;
    // Writing stays allowed because the next layout clears these bytes again.
    if (::mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        throw std::runtime_error("the layout's code pages cannot be made executable");
    }
#endif
}

#if defined(_WIN32)
// The room's code section is linked as uninitialised data (image_region.cpp):
// its header in the program's image is marked executable, once, as the
// game's code section is, since the plugin reads those headers.
void MarkTheCodeSection() {
    static bool marked = false;
    if (marked) {
        return;
    }
    // The module handle is the address of the image's DOS header, whose e_lfanew is the distance
    // to the NT headers.
    auto* base = reinterpret_cast<unsigned char*>(::GetModuleHandleA(nullptr));
    auto* nt =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // Seven letters and a zero fill the eight bytes of the name field, so a longer name with
        // the same beginning does not match.
        if (std::memcmp(section->Name, ".qvcode", 8) != 0) {
            continue;
        }
        DWORD old = 0;
        // The header is made writable for this one change and then gets its old protection back.
        // This changes only what the header says; MakeExecutable sets the rights of the pages.
        if (::VirtualProtect(&section->Characteristics, sizeof section->Characteristics, PAGE_READWRITE,
                             &old) == 0) {
            throw std::runtime_error("the room's code section cannot be marked executable: error " +
                                     std::to_string(::GetLastError()));
        }
        section->Characteristics |= IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE;
        ::VirtualProtect(&section->Characteristics, sizeof section->Characteristics, old, &old);
        // Set only on success, so after a throw the next layout tries again.
        marked = true;
        return;
    }
    throw std::logic_error("the program has no section .qvcode");
}
#endif

}  // namespace

// The row with runtime version 0 ends the array and is never returned. The unknown build is
// compared separately, after the rows. A name that fits neither gives null.
const vantory::BuildTable* FindBuildNamed(std::string_view version) {
    for (const vantory::BuildTable* table = vantory::kBuildTables; table->runtimeVersion != 0; ++table) {
        if (version == table->name) {
            return table;
        }
    }
    return version == kUnknownBuild.name ? &kUnknownBuild : nullptr;
}

std::string BuildNames() {
    std::string names;
    for (const vantory::BuildTable* table = vantory::kBuildTables; table->runtimeVersion != 0; ++table) {
        names += (names.empty() ? "" : ", ") + std::string(table->name);
    }
    return names + ", " + kUnknownBuild.name + " (no table: its Address Library database serves it)";
}

std::uintptr_t ModuleBase() {
#if defined(_WIN32)
    return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr));
#else
    // Where the first object listed, the main program, maps its headers.
    std::uintptr_t base = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) -> int {
            // The segment that starts at file offset 0 holds the ELF header, so its address is the
            // counterpart of a Windows module handle. For a program linked at a fixed 0x400000,
            // dlpi_addr is 0 and p_vaddr supplies the base. If no segment starts there, the result
            // is 0.
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && segment.p_offset == 0) {
                    *static_cast<std::uintptr_t*>(out) = info->dlpi_addr + segment.p_vaddr;
                    break;
                }
            }
            // A value other than zero ends the walk after the first object.
            return 1;
        },
        &base);
    return base;
#endif
}

std::uint64_t ReservedBegin() {
    // An offset from the base rather than an address, so that it compares directly with the
    // offsets in a build table.
    return reinterpret_cast<std::uintptr_t>(qv_game_image) - ModuleBase();
}

std::uint64_t ReservedEnd() {
    return reinterpret_cast<std::uintptr_t>(qv_game_image_end) - ModuleBase();
}

std::uint64_t DataRoomBegin() {
    return reinterpret_cast<std::uintptr_t>(qv_game_data) - ModuleBase();
}

// Rounds down to a page at least 0x1000 before the end: an end of 0x3456780 gives 0x3455000. It
// depends on the room alone, so the database can use it without a layout, but the global there is
// filled only by LayOutBuild.
std::uint64_t OtherGlobalOffset() {
    // Past every build's entries: the room ends some 1.4 MiB after the last.
    return (ReservedEnd() - 0x1000) & ~std::uint64_t{0xFFF};
}

// The pointer-sized place right after the other global, 0x3455008 in that example. LayOutBuild
// keeps entries off both.
std::uint64_t WildGlobalOffset() {
    return OtherGlobalOffset() + sizeof(void*);
}

// Works on a copy and fills only entries marked absent, so an address the table gives is kept and
// a second call changes nothing. LayOutBuild and InstallAddressDatabase must both go through it,
// or the image and the database would disagree on the form map.
vantory::BuildTable AsLaidOut(const vantory::BuildTable& build) {
    using namespace vantory;
    BuildTable laid = build;
    // The game has them in every build; where, only a database says: here,
    // among the globals, a page after g_ui.
    const BuildEntry& ui = build.entries[kEntryMenuManager];
    if (ui.kind == EntryKind::kAddress) {
        if (laid.entries[kEntryFormMap].kind == EntryKind::kAbsent) {
            // With g_ui at 0x2F00000 the form map comes to 0x2F01000 and its lock to 0x2F01040,
            // clear of the map's eight bytes.
            laid.entries[kEntryFormMap] = Offset(ui.offset + 0x1000);
        }
        if (laid.entries[kEntryFormMapLock].kind == EntryKind::kAbsent) {
            laid.entries[kEntryFormMapLock] = Offset(ui.offset + 0x1040);
        }
    }
    return laid;
}

// Call it while no other thread uses the globals, the locks or the jumps: they are cleared and
// rewritten in place. The table passed in must outlive the layout, since its address is kept.
void LayOutBuild(const vantory::BuildTable& given, const LayoutChanges& changes) {
    using namespace vantory;
    const BuildTable build = AsLaidOut(given);
#if defined(_WIN32)
    MarkTheCodeSection();
#endif
    const std::uint64_t begin = ReservedBegin();
    const std::uint64_t end = ReservedEnd();
    struct Spot {
        HostEntry entry;
        std::uint64_t offset;
        std::size_t size;
    };
    std::vector<Spot> spots;
    for (std::uint32_t i = 0; i < kHostEntryCount; ++i) {
        const auto entry = static_cast<HostEntry>(i);
        // Hides the parameter of the same name inside this loop: here it is one entry of the
        // filled-in table.
        const BuildEntry& given = build.entries[i];
        const EntryShape shape = ShapeOf(entry);
        const std::string name = kEntryNames[i];
        if (shape.slot) {
            if (given.kind != EntryKind::kSlot) {
                Refuse(build, name + " is a slot of its object's virtual table in the simulated game");
            }
            // Slots are only compared, never written, because the sim's virtual tables have a
            // fixed order that a layout cannot change.
            if (given.slot != shape.number) {
                Refuse(build, name + " is slot " + Hex(shape.number) + " in the simulated game, not slot " +
                                  Hex(given.slot));
            }
            continue;
        }
        if (given.kind != EntryKind::kAddress) {
            Refuse(build, name + " is at an address in the simulated game, not in a virtual table");
        }
        std::uint64_t offset = given.offset;
        // Unsigned addition wraps, so a shift of -0x10 takes 0x5000 to 0x4FF0.
        // InstallAddressDatabase is not told of the shift, so its file still has the unmoved
        // offset.
        if (changes.moved == entry) {
            offset += static_cast<std::uint64_t>(changes.shift);
        }
        // Testing offset > end first keeps the subtraction from wrapping. With the end at 0x9000,
        // a 14-byte jump fits at 0x8FF2 and is refused at 0x8FF3.
        if (offset < begin || offset > end || end - offset < shape.size) {
            Refuse(build, name + " at base + " + Hex(offset) +
                              " lies outside the room this program keeps for it, " + "base + " + Hex(begin) +
                              " to base + " + Hex(end));
        }
        // Routines in the room's code section, everything else in its data.
        const bool routine = shape.routine;
        const std::uint64_t data = DataRoomBegin();
        // A jump must also end before the data begins, not merely start there.
        if (routine && (offset >= data || data - offset < shape.size)) {
            Refuse(build, name + " at base + " + Hex(offset) +
                              " lies in the room's data section, from base + " + Hex(data) +
                              ": where the game keeps no code");
        }
        if (!routine && offset < data) {
            Refuse(build, name + " at base + " + Hex(offset) +
                              " lies in the room's code section, below base + " + Hex(data) +
                              ": where the game keeps no data");
        }
        spots.push_back({entry, offset, shape.size});
    }
    // Once sorted by offset, any overlap shows up between two neighbours, so comparing each spot
    // with the one before it is enough.
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < spots.size(); ++i) {
        // Touching is allowed: after a 14-byte jump at 0x5000 the next spot may start at 0x500E,
        // but not at 0x500D.
        if (spots[i - 1].offset + spots[i - 1].size > spots[i].offset) {
            Refuse(build, std::string(kEntryNames[spots[i].entry]) + " at base + " + Hex(spots[i].offset) +
                              " overlaps " + kEntryNames[spots[i - 1].entry] + " at base + " +
                              Hex(spots[i - 1].offset));
        }
    }

    const std::uint64_t other = OtherGlobalOffset();
    for (const Spot& spot : spots) {
        // Covers both stray globals, 16 bytes in all. Two ranges meet when each starts before the
        // other ends.
        if (spot.offset < other + 2 * sizeof(void*) && other < spot.offset + spot.size) {
            Refuse(build, std::string(kEntryNames[spot.entry]) +
                              " lies on another global of the game's, at base + " + Hex(other));
        }
    }

    // What the globals hold, and the lock's state, carry over.
    PlayerCharacter* const player = *g_placed.player;
    // These values must be read before the clearing below, because after an earlier layout the
    // globals themselves lie in the room.
    MenuManager* const ui = *g_placed.ui;
    ColorUpdateSource* const colorSource = *g_placed.colorSource;
    const std::uint32_t lockOwner = g_placed.lock->owner.load();
    const std::uint32_t lockState = g_placed.lock->state.load();
    FormMap* const formMap = *g_placed.formMap;
    const std::uint32_t formMapLockOwner = g_placed.formMapLock->owner.load();
    const std::uint32_t formMapLockState = g_placed.formMapLock->state.load();

    const std::uintptr_t base = ModuleBase();
    // Without this, jumps and objects of the last build would remain at offsets where the new one
    // has nothing. On the first layout the list is empty and the outside objects are left alone.
    for (const auto& [offset, size] : g_placed.written) {
        std::memset(reinterpret_cast<char*>(base + offset), 0, size);
    }
    g_placed.written.clear();
    const auto at = [base](std::uint64_t offset) { return reinterpret_cast<char*>(base + offset); };
    for (const Spot& spot : spots) {
        char* place = at(spot.offset);
        switch (spot.entry) {
            case kEntryPlayerRef:
                // Only the place is noted here; the saved pointer is stored there after the loop.
                g_placed.player = reinterpret_cast<PlayerCharacter**>(place);
                break;
            case kEntryMenuManager:
                g_placed.ui = reinterpret_cast<MenuManager**>(place);
                break;
            case kEntryColorUpdateSource:
                g_placed.colorSource = reinterpret_cast<ColorUpdateSource**>(place);
                break;
            case kEntryGameHeap:
                g_placed.heap = new (place) HeapObjectRecord{};
                break;
            case kEntryMenuTableLock:
                // Starts as a fresh lock and gets the saved owner and state after the loop, so a
                // lock held across the layout is still held.
                g_placed.lock = new (place) ReadWriteLock{};
                break;
            case kEntryFormMap:
                g_placed.formMap = reinterpret_cast<FormMap**>(place);
                break;
            case kEntryFormMapLock:
                g_placed.formMapLock = new (place) ReadWriteLock{};
                break;
            case kEntryFormTypeDescriptor:
            case kEntryFullNameTypeDescriptor: {
                const bool form = spot.entry == kEntryFormTypeDescriptor;
                const char* name = changes.otherTypeNames
                                       ? (form ? kOtherFormTypeName : kOtherFullNameTypeName)
                                       : (form ? kFormTypeName : kFullNameTypeName);
                // The name starts as zeroes and the copy stops one byte short of its size, so a
                // terminator remains.
                auto* descriptor = new (place) TypeDescriptor{nullptr, nullptr, {}};
                std::strncpy(descriptor->name, name, sizeof descriptor->name - 1);
                (form ? g_placed.formType : g_placed.fullNameType) = descriptor;
                break;
            }
            default: {
                const void* routine = GameRoutine(spot.entry);
                if (routine == nullptr) {
                    throw std::logic_error(std::string("no routine of the sim for ") +
                                           kEntryNames[spot.entry]);
                }
                // Comes before the copies because it also makes the page writable, whatever rights
                // the section had.
                MakeExecutable(place, kJumpSize);
                std::memcpy(place, kJumpOpcode, sizeof kJumpOpcode);
                // Copies the routine's address, not its code. For a jump at 0x5000 it lies at
                // 0x5006, which is not aligned for a pointer, hence memcpy.
                std::memcpy(place + sizeof kJumpOpcode, &routine, sizeof routine);
                break;
            }
        }
        // Noted so that the next layout can clear exactly these bytes.
        g_placed.written.emplace_back(spot.offset, spot.size);
    }
    // The other global and the block it leads to: zeroes, where a record
    // would begin with its virtual table.
    static const std::uint64_t kPlainBlock[4] = {};
    *reinterpret_cast<const void**>(at(OtherGlobalOffset())) = kPlainBlock;
    // And one beside it that holds a small number, as a global of flags or
    // a count does: no address at all.
    *reinterpret_cast<std::uintptr_t*>(at(WildGlobalOffset())) = 0x10;
    *g_placed.player = player;
    *g_placed.ui = ui;
    *g_placed.colorSource = colorSource;
    g_placed.lock->owner = lockOwner;
    g_placed.lock->state = lockState;
    *g_placed.formMap = formMap;
    g_placed.formMapLock->owner = formMapLockOwner;
    g_placed.formMapLock->state = formMapLockState;
    // Keeps the caller's table, not the filled-in copy, which ends with this call. A caller can
    // therefore compare LaidOutBuild with the pointer FindBuildNamed gave it, but must pass the
    // table through AsLaidOut to learn where the form map lies.
    g_placed.build = &given;
}

// Null until a layout has run to its end.
const vantory::BuildTable* LaidOutBuild() {
    return g_placed.build;
}

vantory::PlayerCharacter** PlayerGlobal() {
    return g_placed.player;
}

vantory::MenuManager** UiGlobal() {
    return g_placed.ui;
}

vantory::ColorUpdateSource** ColorUpdateGlobal() {
    return g_placed.colorSource;
}

void* HeapObject() {
    return g_placed.heap;
}

// The reference names the lock's current place. Held across a layout it would point at cleared or
// reused bytes, while the lock's state has moved on.
vantory::ReadWriteLock& MenuTableLock() {
    return *g_placed.lock;
}

vantory::FormMap** FormMapGlobal() {
    return g_placed.formMap;
}

vantory::ReadWriteLock& FormMapLock() {
    return *g_placed.formMapLock;
}

// Gives the real class name before the first layout; afterwards the name depends on the
// otherTypeNames of the last one.
const TypeDescriptor& FormTypeDescriptor() {
    return *g_placed.formType;
}

const TypeDescriptor& FullNameTypeDescriptor() {
    return *g_placed.fullNameType;
}

}  // namespace sim
