// Any bytes as a player's Address Library database: the reader refuses or
// takes them without reading past them, and what it takes answers every
// lookup as a plain walk over the records does. Then the plugin binds to the
// simulated game's build without a table through a database made from the
// input (the bytes as they are, or the shipped IDs with offsets moved
// anywhere, a global of the game's holding any value): it never faults, and
// what it takes passes its checks: each routine in the game's code, each
// global in its data, each record a global leads to with its virtual table
// in the game's read-only data, or not used at all, and the form map, where
// the database leaves it and its lock in place, looked in without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "host/address_ids.h"
#include "host/address_library.h"
#include "host/addresses.h"
#include "host/binding.h"
#include "platform/platform.h"
#include "sim/game/address_database.h"
#include "sim/game/build_image.h"
#include "sim/game/unknown_build.h"
#include "sim/world.h"

namespace {

// A form the game holds, and so its form map.
constexpr std::uint32_t kJet = 0x200;

std::uint64_t ReadU64(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= std::uint64_t{at[i]} << (8 * i);
    }
    return value;
}

void PutU64(std::string& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void CheckTheReader(const std::uint8_t* data, std::size_t size) {
    vantory::AddressDatabase database;
    // Without the known bad list: hashing every input would only slow the run.
    if (!database.Parse(std::string(reinterpret_cast<const char*>(data), size), {})) {
        if (database.reason().empty() || database.size() != 0) {
            std::abort();
        }
        return;
    }
    const std::size_t count = database.size();
    if (8 + 16 * count > size) {
        std::abort();
    }
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t id = ReadU64(data + 8 + 16 * i);
        const std::uint64_t offset = ReadU64(data + 16 + 16 * i);
        if ((i > 0 && id <= previous) || database.Find(id) != offset) {
            std::abort();
        }
        // The IDs next to one that is held (wrapping round) are held only
        // if listed somewhere.
        for (const std::uint64_t near : {id - 1, id + 1}) {
            bool listed = false;
            for (std::size_t j = 0; j < count && !listed; ++j) {
                listed = ReadU64(data + 8 + 16 * j) == near;
            }
            if (database.Find(near).has_value() != listed) {
                std::abort();
            }
        }
        previous = id;
    }
}

// The game the plugin binds to, made once: the build without a table laid
// out, its UI object and player made, and a game folder of the fuzzer's own
// (the current directory only while the plugin binds: libFuzzer's corpus
// and findings are named from the directory it started in).
struct Game {
    Game() {
        std::error_code ignored;
        folder = std::filesystem::temp_directory_path() /
                 ("qv-fuzz-address-library-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder, ignored);
        sim::LayOutBuild(sim::kUnknownBuild);
        world = std::make_unique<sim::World>();
        world->MakeUiObject();
        world->MakePlayerObject();
        jet = world->forms().Add(kJet, 48, "Jet");
        sim::InstallAddressDatabase(folder, sim::kUnknownBuild.runtimeVersion, sim::kUnknownBuild,
                                    sim::AddressDatabase::kInstalled);
        file = sim::AddressDatabasePath(folder, sim::kUnknownBuild.runtimeVersion);
        std::ifstream in(file, std::ios::binary);
        shipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Game() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::filesystem::path file;
    std::unique_ptr<sim::World> world;
    vantory::Form* jet = nullptr;
    std::string shipped;
};

// The database the input makes. An even first byte: the rest as the file.
// An odd one: the value another global of the game's holds (8 bytes), then
// edits of 10 bytes to the shipped file: a record (by its index), where its
// offset goes (0: the value given, 1: that other global, 2: the global that
// leads to a plain block, 3: another record's offset) and the value.
std::string DatabaseOf(const Game& game, const std::uint8_t* data, std::size_t size) {
    if (size == 0 || (data[0] & 1) == 0) {
        return std::string(reinterpret_cast<const char*>(data), size).substr(size == 0 ? 0 : 1);
    }
    std::string bytes = game.shipped;
    const std::size_t count = (bytes.size() - 8) / 16;
    ++data;
    --size;
    if (size >= 8) {
        *reinterpret_cast<std::uint64_t*>(sim::ModuleBase() + sim::WildGlobalOffset()) = ReadU64(data);
        data += 8;
        size -= 8;
    }
    for (; size >= 10; data += 10, size -= 10) {
        const std::size_t record = data[0] % count;
        const std::uint64_t value = ReadU64(data + 2);
        std::uint64_t offset = value;
        switch (data[1] % 4) {
            case 1:
                offset = sim::WildGlobalOffset();
                break;
            case 2:
                offset = sim::OtherGlobalOffset();
                break;
            case 3:
                offset =
                    ReadU64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 16 + 16 * (value % count));
                break;
            default:
                break;
        }
        PutU64(bytes, 16 + 16 * record, offset);
    }
    return bytes;
}

void ExpectIn(const void* address, std::size_t size, vantory::platform::ImageSection section) {
    if (address != nullptr && !vantory::platform::MainModuleContains(address, size, section)) {
        std::abort();
    }
}

// What a global leads to, once the plugin has used it: null, or a record
// whose virtual table lies in the game's read-only data.
void ExpectRecord(const void* record) {
    if (record == nullptr) {
        return;
    }
    const void* vtable = nullptr;
    if (!vantory::platform::ReadWithoutFault(record, &vtable, sizeof vtable)) {
        std::abort();
    }
    ExpectIn(vtable, sizeof vtable, vantory::platform::ImageSection::kReadOnlyData);
    if (vtable == nullptr) {
        std::abort();
    }
}

void CheckTheBinding(const std::uint8_t* data, std::size_t size) {
    static Game game;
    const std::string bytes = DatabaseOf(game, data, size);
    {
        std::ofstream out(game.file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(game.folder);
    const bool taken = vantory::BindToGame(sim::kUnknownBuild.runtimeVersion);
    std::filesystem::current_path(started);
    if (!taken) {
        return;
    }
    using vantory::platform::ImageSection;
    const vantory::HostAddresses& bound = vantory::g_hostAddresses;
    ExpectIn(bound.playerRef, sizeof(void*), ImageSection::kData);
    ExpectIn(bound.menuManager, sizeof(void*), ImageSection::kData);
    ExpectIn(bound.formTypeDescriptor, 2 * sizeof(void*), ImageSection::kData);
    ExpectIn(bound.fullNameTypeDescriptor, 2 * sizeof(void*), ImageSection::kData);
    ExpectIn(reinterpret_cast<const void*>(bound.lockForRead), 1, ImageSection::kCode);
    ExpectIn(reinterpret_cast<const void*>(bound.dynamicCast), 1, ImageSection::kCode);
    for (const vantory::HostMethod* method :
         {&bound.setMember, &bound.pushBack, &bound.getArraySize, &bound.getElement, &bound.invokeMethod,
          &bound.releaseManaged}) {
        if (!method->bySlot) {
            ExpectIn(method->address, 1, ImageSection::kCode);
        }
    }
    ExpectIn(bound.formMap, sizeof(void*), ImageSection::kData);
    ExpectIn(bound.formMapLock, sizeof(vantory::ReadWriteLock), ImageSection::kData);
    // The form map is read under the game's read lock, through its routine.
    // One routine's ID given another's leads to a call no check can see (both
    // lie in the game's code), and a lock's ID given any other word of the
    // game's data may read as a lock a writer holds, which the game's routine
    // waits for without end. A map's ID given another global leads to
    // whatever that holds: the plugin checks that its header and slots can
    // be read, but the address sanitizer, which the game does not have, sees
    // a read of the header past a smaller record of the sim's as a fault (the
    // end-to-end tests play a map's global holding no address). So the map
    // is looked in where the map, its lock and the lock's routine are their
    // own, whatever else the database moved.
    const vantory::BuildTable laid = sim::AsLaidOut(sim::kUnknownBuild);
    const auto own = [&laid](const void* at, vantory::HostEntry entry) {
        return reinterpret_cast<std::uintptr_t>(at) == sim::ModuleBase() + laid.entries[entry].offset;
    };
    const bool mapIsItsOwn =
        own(reinterpret_cast<const void*>(bound.lockForRead), vantory::kEntryLockForRead) &&
        own(bound.formMapLock, vantory::kEntryFormMapLock) && own(bound.formMap, vantory::kEntryFormMap);
    // Twice: the second read answers as the first check decided.
    for (int i = 0; i < 2; ++i) {
        ExpectRecord(vantory::GetPlayer());
        ExpectRecord(vantory::GetMenuManager());
        if (mapIsItsOwn) {
            const std::vector<vantory::Form*> forms = vantory::LookupForms({kJet, 0x12345});
            if (forms.size() != 2 || (forms[0] != nullptr && forms[0] != game.jet) || forms[1] != nullptr) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckTheReader(data, size);
    CheckTheBinding(data, size);
    return 0;
}
