/*
 * Writes a binary file of IDs and offsets into a game folder, correct or spoiled in one chosen
 * way. InstallAddressDatabase pairs the IDs of a version's set with the offsets AsLaidOut gives
 * their entries, adds filler records, sorts the list, spoils it as the state asks and only then
 * turns it into bytes. The image layout uses the same AsLaidOut and the same two stray globals, so
 * file and image agree on addresses. One table of words serves the functions that name a state.
 */
#include "sim/game/address_database.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/address_ids.h"
#include "sim/game/build_image.h"

namespace sim {
namespace {

// The lookups in both directions and the list of names read these rows, so a new state needs one
// to be selectable by its word.
struct Named {
    AddressDatabase state;
    const char* name;
};
const Named kNames[] = {
    {AddressDatabase::kInstalled, "installed"},
    {AddressDatabase::kMissing, "missing"},
    {AddressDatabase::kTruncated, "truncated"},
    {AddressDatabase::kCountPastEnd, "countPastEnd"},
    {AddressDatabase::kUnsorted, "unsorted"},
    {AddressDatabase::kIdMissing, "idMissing"},
    {AddressDatabase::kOffsetOutsideImage, "offsetOutsideImage"},
    {AddressDatabase::kOneDiffers, "oneDiffers"},
    {AddressDatabase::kUiNotARecord, "uiNotARecord"},
    {AddressDatabase::kPlayerNotARecord, "playerNotARecord"},
    {AddressDatabase::kPlayerWildPointer, "playerWildPointer"},
    {AddressDatabase::kFormMapWildPointer, "formMapWildPointer"},
    {AddressDatabase::kRoutineAtData, "routineAtData"},
    {AddressDatabase::kUiMisaligned, "uiMisaligned"},
};

// IDs of things the plugin does not use, as every real database holds
// hundreds of thousands of: they keep a lookup honest.
constexpr std::uint64_t kOtherIds = 64;

// Appends eight bytes, lowest first, whatever the host's byte order: 0x1234 becomes 34 12 and six
// zero bytes.
void PutU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

const char* AddressDatabaseName(AddressDatabase state) {
    for (const Named& named : kNames) {
        if (named.state == state) {
            return named.name;
        }
    }
    return "?";
}

bool AddressDatabaseNamed(const std::string& name, AddressDatabase& state) {
    for (const Named& named : kNames) {
        if (name == named.name) {
            state = named.state;
            return true;
        }
    }
    // `state` keeps the caller's value when no word matches.
    return false;
}

std::string AddressDatabaseNames() {
    std::string names;
    for (const Named& named : kNames) {
        names += (names.empty() ? "\"" : ", \"") + std::string(named.name) + "\"";
    }
    return names;
}

std::filesystem::path AddressDatabasePath(const std::filesystem::path& gameFolder,
                                          std::uint32_t runtimeVersion) {
    char path[64];
    vantory::DatabasePath(runtimeVersion, path, sizeof path);
    std::string relative = path;
    // Slashes are made uniform before the prefix test, so that ".\a\b" becomes "./a/b" and then
    // "a/b".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.rfind("./", 0) == 0) {
        relative.erase(0, 2);
    }
    return gameFolder / relative;
}

void InstallAddressDatabase(const std::filesystem::path& gameFolder, std::uint32_t runtimeVersion,
                            const vantory::BuildTable& layout, AddressDatabase state) {
    const std::filesystem::path file = AddressDatabasePath(gameFolder, runtimeVersion);
    std::error_code ignored;
    // The old file goes before the early return below, or an earlier state would remain for
    // kMissing and for a version without a set.
    std::filesystem::remove(file, ignored);
    const vantory::IdSet* set = vantory::IdSetFor(runtimeVersion);
    if (state == AddressDatabase::kMissing || set == nullptr) {
        return;
    }
    // A table that lacks the form map would otherwise give no record for its ID, and the check
    // after the sort would throw.
    const vantory::BuildTable laid = AsLaidOut(layout);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> records;
    std::uint64_t uiId = 0;
    std::uint64_t playerId = 0;
    std::uint64_t castId = 0;
    std::uint64_t formMapId = 0;
    for (std::uint32_t i = 0; i < vantory::kHostEntryCount; ++i) {
        const vantory::AddressId& given = set->entries[i];
        const vantory::BuildEntry& entry = laid.entries[i];
        if (given.status == vantory::IdStatus::kNone || entry.kind != vantory::EntryKind::kAddress) {
            continue;
        }
        for (const std::uint64_t id : {given.id, given.otherId}) {
            if (id != 0) {
                records.emplace_back(id, entry.offset);
            }
        }
        if (i == vantory::kEntryMenuManager) {
            uiId = given.id;
        } else if (i == vantory::kEntryPlayerRef) {
            playerId = given.id;
        } else if (i == vantory::kEntryDynamicCast) {
            castId = given.id;
        } else if (i == vantory::kEntryFormMap) {
            formMapId = given.id;
        }
    }
    for (std::uint64_t i = 0; i < kOtherIds; ++i) {
        records.emplace_back(1000 + 7 * i, 0x1000 + 0x40 * i);
    }
    std::sort(records.begin(), records.end());
    // Pairs sort by ID and then by offset, so of two records with one ID the lower offset is kept.
    records.erase(std::unique(records.begin(), records.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  records.end());
    const auto find = [&records](std::uint64_t id) {
        return std::find_if(records.begin(), records.end(), [id](const auto& r) { return r.first == id; });
    };
    // These iterators hold only while the list is not resized or sorted again, so the search
    // follows the sort, and a case below makes its one change last.
    const auto ui = find(uiId);
    const auto player = find(playerId);
    const auto cast = find(castId);
    const auto formMap = find(formMapId);
    // An entry skipped above leaves its ID at zero, which no record has, so that ends here too.
    if (ui == records.end() || player == records.end() || cast == records.end() || formMap == records.end()) {
        throw std::logic_error("every ID set names g_ui, g_player, the dynamic cast and the form map");
    }
    switch (state) {
        case AddressDatabase::kIdMissing:
            records.erase(ui);
            break;
        case AddressDatabase::kOffsetOutsideImage:
            // Cases that change an offset leave the order by ID intact and need no second sort.
            ui->second = 0x7F000000;
            break;
        case AddressDatabase::kOneDiffers:
            ui->second += 0x100;
            break;
        case AddressDatabase::kUiNotARecord:
            ui->second = OtherGlobalOffset();
            break;
        case AddressDatabase::kPlayerNotARecord:
            player->second = OtherGlobalOffset();
            break;
        case AddressDatabase::kPlayerWildPointer:
            player->second = WildGlobalOffset();
            break;
        case AddressDatabase::kFormMapWildPointer:
            formMap->second = WildGlobalOffset();
            break;
        case AddressDatabase::kUiMisaligned:
            ui->second += 4;
            break;
        case AddressDatabase::kRoutineAtData:
            cast->second = ui->second;
            break;
        case AddressDatabase::kUnsorted:
            // With 70 records, indexes 35 and 36 change places. The filler records alone make the
            // list long enough for both.
            std::swap(records[records.size() / 2], records[records.size() / 2 + 1]);
            break;
        default:
            break;
    }
    std::string bytes;
    // The file is this count and then 16 bytes a record. For 70 records kCountPastEnd writes 75.
    PutU64(bytes, records.size() + (state == AddressDatabase::kCountPastEnd ? 5 : 0));
    for (const auto& [id, offset] : records) {
        PutU64(bytes, id);
        PutU64(bytes, offset);
    }
    if (state == AddressDatabase::kTruncated) {
        // Drops the last record's offset and keeps its ID: 70 records take 1128 bytes, cut here to
        // 1120.
        bytes.resize(bytes.size() - 8);
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so this one test covers opening, writing
    // and flushing.
    if (!out.flush()) {
        throw std::runtime_error("cannot write the Address Library database " + file.string());
    }
}

}  // namespace sim
