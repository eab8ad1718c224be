// The game's string pool: interned entries with the characters after their
// header, and entries that forward to others.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "host/game.h"

namespace sim {

class StringPool {
public:
    // The interned entry of `text`: the same text gives the same entry.
    vantory::StringEntry* Intern(const std::string& text);
    // A new entry of its own (not the interned one).
    vantory::StringEntry* Make(const std::string& text, std::uint32_t flags = 0);
    // A new entry that forwards, over `hops` entries, to a new entry holding
    // `text`; the forwarding entries' own characters are "".
    vantory::StringEntry* Forwarding(const std::string& text, int hops = 1);
    // An entry marked as forwarding whose forward is null; `text` lies after
    // its header all the same, where a reader must not take it from.
    vantory::StringEntry* ForwardingNowhere(const std::string& text);
    // The characters of the last entry `entry` forwards to; "" for a null
    // forward.
    static const char* Text(const vantory::StringEntry* entry);

private:
    std::deque<std::unique_ptr<std::uint64_t[]>> storage_;
    std::unordered_map<std::string, vantory::StringEntry*> interned_;
};

}  // namespace sim
