// Any bytes as a player's Address Library database: the reader refuses or
// takes them without reading past them, and what it takes answers every
// lookup as a plain walk over the records does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/address_library.h"

namespace {

std::uint64_t ReadU64(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= std::uint64_t{at[i]} << (8 * i);
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantory::AddressDatabase database;
    // Without the known bad list: hashing every input would only slow the run.
    if (!database.Parse(std::string(reinterpret_cast<const char*>(data), size), {})) {
        if (database.reason().empty() || database.size() != 0) {
            std::abort();
        }
        return 0;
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
    return 0;
}
