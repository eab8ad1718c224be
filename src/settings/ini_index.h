// The hash index's members that its users instantiate or inline: the
// lookup and the insertion, templates over the caller's comparison, and the
// reservation a parse makes once per file. Only the parts of the INI code
// that keep an index include it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "settings/ini.h"

namespace vantory::ini {

namespace detail {

inline std::uint64_t SlotOf(std::uint32_t tag, std::uint32_t item) {
    return (static_cast<std::uint64_t>(tag) << 32) | (item + 1u);
}
inline std::uint32_t TagOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot >> 32);
}
// The slot's item plus one; 0 for an empty slot.
inline std::uint32_t ItemOf(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot);
}

}  // namespace detail

template <class Equal>
std::uint32_t HashIndex::Find(std::uint64_t hash, Equal&& equal) const {
    if (slots_.empty()) {
        return kNone;
    }
    const auto tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (detail::ItemOf(slot) == 0) {
            return kNone;
        }
        if (detail::TagOf(slot) == tag && equal(detail::ItemOf(slot) - 1)) {
            return detail::ItemOf(slot) - 1;
        }
    }
}

template <class Equal>
std::uint32_t HashIndex::Add(std::uint64_t hash, std::uint32_t item, Equal&& equal) {
    if ((used_ + 1) * 2 > slots_.size()) {
        Rehash(slots_.empty() ? 16 : slots_.size() * 2);
    }
    const auto tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (detail::ItemOf(slot) == 0) {
            slots_[at] = detail::SlotOf(tag, item);
            ++used_;
            return item;
        }
        if (detail::TagOf(slot) == tag && equal(detail::ItemOf(slot) - 1)) {
            return detail::ItemOf(slot) - 1;
        }
    }
}

inline void HashIndex::Reserve(std::size_t items) {
    if (items * 2 > slots_.size()) {
        Rehash(std::bit_ceil(items * 2));
    }
}

}  // namespace vantory::ini
