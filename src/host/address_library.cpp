/*
 * Loads an ID-to-offset database and answers lookups straight from its raw bytes, with no index
 * built. Read hands a file's contents to Parse, which keeps them only once every check has passed.
 * Find then relies on those checks for both its bounds and its search order, and after a failure
 * it finds nothing because the count is zero.
 */
#include "host/address_library.h"

#include <cstring>

#include "host/address_ids.h"
#include "platform/platform.h"

namespace vantory {
namespace {

// Lowest byte first: 34 12 and six zeros give 0x1234. The caller must make sure that eight bytes
// follow `at`.
std::uint64_t ReadU64(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return value;
}

// Upper case, because the digests it is compared with are matched exactly.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace

bool AddressDatabase::Parse(std::string bytes, std::span<const KnownBadDatabase> knownBad) {
    bytes_.clear();
    count_ = 0;
    reason_.clear();
    if (!knownBad.empty()) {
        unsigned char digest[64];
        // Without a digest a bad release could not be told apart, so the file is refused.
        if (!platform::Sha512(bytes.data(), bytes.size(), digest)) {
            reason_ = "its SHA-512 cannot be computed to tell it from the known bad releases";
            return false;
        }
        const std::string hex = Hex(digest, sizeof digest);
        for (const KnownBadDatabase& bad : knownBad) {
            if (hex == bad.sha512) {
                reason_ = std::string("it is a known bad release, ") + bad.why;
                return false;
            }
        }
    }
    if (bytes.size() < kDatabaseCountSize) {
        reason_ = "it is " + std::to_string(bytes.size()) + " bytes long, too short to hold its count";
        return false;
    }
    const std::uint64_t count = ReadU64(bytes, 0);
    // Dividing the space, not multiplying the count, keeps a huge count from wrapping past the
    // check. Spare bytes at the end are accepted.
    const std::uint64_t room = (bytes.size() - kDatabaseCountSize) / kDatabaseRecordSize;
    if (count > room) {
        reason_ = "its count of " + std::to_string(count) + " records runs past its end (" +
                  std::to_string(bytes.size()) + " bytes hold " + std::to_string(room) + ")";
        return false;
    }
    for (std::uint64_t i = 1; i < count; ++i) {
        const std::uint64_t before = ReadU64(bytes, kDatabaseCountSize + (i - 1) * kDatabaseRecordSize);
        const std::uint64_t id = ReadU64(bytes, kDatabaseCountSize + i * kDatabaseRecordSize);
        // Equal IDs fail too, so a lookup has one possible answer.
        if (id <= before) {
            reason_ = "its IDs are not in ascending order (ID " + std::to_string(id) + " follows ID " +
                      std::to_string(before) + ")";
            return false;
        }
    }
    bytes_ = std::move(bytes);
    count_ = static_cast<std::size_t>(count);
    return true;
}

bool AddressDatabase::Read(const char* path) {
    std::string bytes;
    std::string why;
    if (!platform::ReadWholeFile(path, bytes, &why)) {
        // Drops a database loaded earlier, as a failed Parse does.
        bytes_.clear();
        count_ = 0;
        reason_ = "it cannot be read: " + why;
        return false;
    }
    return Parse(std::move(bytes));
}

std::optional<std::uint64_t> AddressDatabase::Find(std::uint64_t id) const {
    std::size_t low = 0;
    // The range excludes `high`. With IDs 3, 7, 9, a search for 8 goes past 7, stops short of 9
    // and ends empty at 2.
    std::size_t high = count_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint64_t found = ReadU64(bytes_, kDatabaseCountSize + middle * kDatabaseRecordSize);
        if (found == id) {
            return ReadU64(bytes_, kDatabaseCountSize + middle * kDatabaseRecordSize + 8);
        }
        if (found < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::nullopt;
}

}  // namespace vantory
