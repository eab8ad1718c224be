// The player's Address Library database in the game folder, as the sim
// installs it for the build it plays: each ID of the game version's set
// (host/address_ids.h) at the offset where the layout put its entry, in
// ascending order, among IDs of other things. Or one of the ways a player's
// file goes wrong.
#pragma once

#include <filesystem>
#include <string>

#include "host/table.h"

namespace sim {

enum class AddressDatabase {
    kInstalled,           // as the Address Library ships it
    kMissing,             // none installed
    kTruncated,           // cut inside its last record
    kCountPastEnd,        // a count of more records than the file holds
    kUnsorted,            // two records out of order
    kIdMissing,           // no record for g_ui's ID
    kOffsetOutsideImage,  // g_ui's ID at an offset past the game's image
    kOneDiffers,          // g_ui's ID 0x100 bytes from where the build has it
    kUiNotARecord,        // g_ui's ID at another global, which leads to no record of the game's
    kPlayerNotARecord,    // g_player's ID at another global, which leads to no record of the game's
    kPlayerWildPointer,   // g_player's ID at another global, which holds 0x10: no address at all
    kFormMapWildPointer,  // the form map's ID at that global too
    kRoutineAtData,       // the dynamic cast's ID at g_ui's offset: a routine in the game's data
    kUiMisaligned,        // g_ui's ID 4 bytes from where the build has it: no global of the game's
};

// The scenario's word for each state ("installed", "countPastEnd"...), and
// back; false for a word of none.
const char* AddressDatabaseName(AddressDatabase state);
bool AddressDatabaseNamed(const std::string& name, AddressDatabase& state);
// Every word, joined by ", ".
std::string AddressDatabaseNames();

// Where the database of a runtime version lies under the game folder.
std::filesystem::path AddressDatabasePath(const std::filesystem::path& gameFolder,
                                          std::uint32_t runtimeVersion);

// Writes the database for the runtime version the game reports under
// `gameFolder` as `state` says, or removes it (kMissing): the IDs of that
// version's set, at the offsets of `layout`, the build the executable is
// laid out as. Nothing is written for a version no ID set serves. Throws
// std::runtime_error when the file cannot be written.
void InstallAddressDatabase(const std::filesystem::path& gameFolder, std::uint32_t runtimeVersion,
                            const vantory::BuildTable& layout, AddressDatabase state);

}  // namespace sim
