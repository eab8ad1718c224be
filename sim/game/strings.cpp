/*
 * Builds string entries in memory the pool owns, with the characters directly after the header.
 * Every entry comes from Make; Intern adds a lookup by text on top, and the forwarding kinds set
 * the flag and link entries that Text later follows.
 */
#include "sim/game/strings.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sim {

vantory::StringEntry* StringPool::Make(const std::string& text, std::uint32_t flags) {
    // At least eight bytes of characters, as the game's entries have.
    const std::size_t bytes = sizeof(vantory::StringEntry) + std::max<std::size_t>(text.size() + 1, 8);
    // Whole 64-bit words keep the header aligned, and zeroing them leaves nulls after a short
    // text. The pointer handed out lives as long as the pool.
    auto& block = storage_.emplace_back(new std::uint64_t[(bytes + 7) / 8]());
    auto* entry = new (block.get()) vantory::StringEntry{};
    entry->flags = flags;
    entry->length = static_cast<std::uint32_t>(text.size());
    std::memcpy(reinterpret_cast<char*>(entry + 1), text.c_str(), text.size() + 1);
    return entry;
}

vantory::StringEntry* StringPool::ForwardingNowhere(const std::string& text) {
    vantory::StringEntry* entry = Make(text, vantory::StringEntry::kForwarded);
    entry->forward = nullptr;
    return entry;
}

vantory::StringEntry* StringPool::Intern(const std::string& text) {
    vantory::StringEntry*& entry = interned_[text];
    if (entry == nullptr) {
        entry = Make(text);
    }
    return entry;
}

vantory::StringEntry* StringPool::Forwarding(const std::string& text, int hops) {
    vantory::StringEntry* target = Make(text);
    // Built from the text outwards: with two hops the second forwarder made is returned, and zero
    // hops gives the text entry itself.
    for (int i = 0; i < hops; ++i) {
        vantory::StringEntry* forwarder = Make("", vantory::StringEntry::kForwarded);
        forwarder->forward = target;
        target = forwarder;
    }
    return target;
}

const char* StringPool::Text(const vantory::StringEntry* entry) {
    while ((entry->flags & vantory::StringEntry::kForwarded) != 0) {
        if (entry->forward == nullptr) {
            return "";
        }
        entry = entry->forward;
    }
    return entry->Characters();
}

}  // namespace sim
