// The player's Address Library database: for a build, each stable ID's
// offset from the module base (host/address_ids.h has its layout and our
// entries' IDs). Nothing in the file says which build it is for, so it is
// checked before anything in it is used: its size against its count, its
// IDs strictly ascending, the known bad releases by their SHA-512. A lookup
// answers only for the exact ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vantory {

// A release known to be bad, by the SHA-512 of the whole file, in
// hexadecimal.
struct KnownBadDatabase {
    const char* sha512;
    const char* why;
};

// Those the Address Library's own readers refuse (libxse/commonlib-shared
// @af93af74 src/REL/IDDB.cpp:358-383, and its Dear-Modding-FO4 fork @4ada850f
// for 1.11.240).
inline constexpr KnownBadDatabase kKnownBadDatabases[] = {
    {"2AD60B95388F1B6E77A6F86F17BEB51D043CF95A341E91ECB2E911A393E45FE8156D585D2562F7B14434483D6E6652E2373B915"
     "89"
     "013507CABAE596C26A343F1",
     "the 1.10.980 release, whose IDs are not sorted"},
    {"686D40387F638ED75AD43BB76CA14170576F1A30E91144F280987D13A3012B1CA6A4E04E6BE7A5B99E46C50332C49BE40C3D944"
     "80"
     "38E17D3D31C40E72A90AE26",
     "a 1.11.159 release its own readers refuse"},
    {"5A18BE865BEB3BB3D6A6BE8C50D424D012E5CCF73A83A7837865BE31D4C1D587F74A98F82EEECAEA55B83F5C657D8DC6525DFAD"
     "25"
     "0C9492E958ACF4716575094",
     "a 1.11.240 release its own readers refuse"},
};

class AddressDatabase {
public:
    // Takes the file's bytes after the checks. False, with reason() saying
    // why on one line, when they fail; nothing is kept then.
    bool Parse(std::string bytes, std::span<const KnownBadDatabase> knownBad = kKnownBadDatabases);
    // Reads and parses the file at `path`.
    bool Read(const char* path);

    // The offset of exactly this ID; none when the database has no such ID.
    std::optional<std::uint64_t> Find(std::uint64_t id) const;
    std::size_t size() const { return count_; }
    const std::string& reason() const { return reason_; }

private:
    std::string bytes_;
    std::size_t count_ = 0;
    std::string reason_;
};

}  // namespace vantory
