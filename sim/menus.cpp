/*
 * Builds the simulated game's menu records, name strings and menu table entries, and sends menu
 * open and close events to the listed sinks. Menus owns what it builds, while the table and the
 * sink list belong to the world's menu manager. AddMenu links an entry into the table by the hash
 * of its name, and the destructor unlinks it again. Send calls each sink through its virtual table
 * and records a fault for a wrong answer or a lock left held.
 */
#include "sim/menus.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/table.h"
#include "sim/scaleform.h"
#include "sim/world.h"

extern "C" const vantory::HostImage GameImage;

namespace sim {

namespace {

// Fills every slot of kMenuTable, so that a virtual call on a menu record becomes a recorded
// fault. With no current world there is nowhere to record it, and the call just returns.
void* UnexpectedMenuCall(void* self) {
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented,
                               "an unexpected virtual function of a menu was called");
    }
    return self;
}

void* const kMenuTable[4] = {
    reinterpret_cast<void*>(&UnexpectedMenuCall), reinterpret_cast<void*>(&UnexpectedMenuCall),
    reinterpret_cast<void*>(&UnexpectedMenuCall), reinterpret_cast<void*>(&UnexpectedMenuCall)};

void* RecordingSinkDestructor(void* self, unsigned int /*flags*/) {
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented, "a game sink was deleted through its table");
    }
    return self;
}

// Follows the forward links to the entry that holds the text. A forwarded entry with a null link
// ends the walk and gives its own text.
const char* EntryText(const vantory::StringEntry* entry) {
    while ((entry->flags & vantory::StringEntry::kForwarded) != 0 && entry->forward != nullptr) {
        entry = entry->forward;
    }
    return entry->data;
}

std::uint32_t RecordingSinkReceive(void* self, const vantory::MenuOpenCloseEvent* event, void* /*source*/) {
    auto* sink = static_cast<RecordingSink*>(self);
    sink->heard.emplace_back(EntryText(event->menuName.entry), event->opening);
    return 0;
}

// The order matters: slot 0 is the destructor, and Send fetches slot 1 to deliver an event.
void* const kRecordingSinkTable[2] = {reinterpret_cast<void*>(&RecordingSinkDestructor),
                                      reinterpret_cast<void*>(&RecordingSinkReceive)};

using ReceiveEventSlotFn = std::uint32_t (*)(void* self, const vantory::MenuOpenCloseEvent* event,
                                             void* source);

vantory::HashStringHandleFn GameHash() {
    return reinterpret_cast<vantory::HashStringHandleFn>(
        const_cast<void*>(GameImage.entries[vantory::kEntryHashStringHandle].address));
}

}  // namespace

RecordingSink::RecordingSink() : vtable(kRecordingSinkTable) {}

Menus::Menus(World& world) : world_(world) {}

// The table belongs to the menu manager, so this object's entries must leave it here, or its
// chains would lead into freed storage.
Menus::~Menus() {
    vantory::MenuTable& table = world_.menuManager().menuTable;
    for (std::uint32_t b = 0; b < table.capacity; ++b) {
        // Holding the address of the link lets a bucket's head and a later entry be unlinked in
        // the same way. After a removal the link stays put, since it now leads to an entry not yet
        // tested.
        vantory::MenuTableEntry** link = &table.buckets[b];
        while (*link != nullptr) {
            const bool ours =
                std::any_of(entries_.begin(), entries_.end(),
                            [entry = *link](const vantory::MenuTableEntry& e) { return &e == entry; });
            if (ours) {
                *link = (*link)->next;
            } else {
                link = &(*link)->next;
            }
        }
    }
}

vantory::StringEntry* Menus::NewEntry(const std::string& text) {
    // Longer names run on past the entry's eight bytes, as the game's do.
    const std::size_t bytes =
        offsetof(vantory::StringEntry, data) + std::max<std::size_t>(text.size() + 1, 8);
    // Whole 64-bit words keep the entry aligned, with the byte count rounded up: 33 bytes take 5
    // words.
    auto& storage = strings_.emplace_back(new std::uint64_t[(bytes + 7) / 8]());
    auto* entry = new (storage.get()) vantory::StringEntry{};
    entry->length = static_cast<std::uint32_t>(text.size());
    std::memcpy(entry->data, text.c_str(), text.size() + 1);
    return entry;
}

// One text maps to one entry, so handles of equal text hold the same pointer. The match is exact,
// case included.
vantory::BSFixedString Menus::Name(const std::string& text) {
    for (const auto& [known, entry] : interned_) {
        if (known == text) {
            return vantory::BSFixedString{entry};
        }
    }
    vantory::StringEntry* entry = NewEntry(text);
    interned_.emplace_back(text, entry);
    return vantory::BSFixedString{entry};
}

// Builds the chain backwards from the text: with 2 hops the handle points to a forwarder, that to
// another, and that to the text. None of these entries is interned, so even 0 hops gives a handle
// that differs from Name(text).
vantory::BSFixedString Menus::ForwardingName(const std::string& text, int hops) {
    vantory::StringEntry* target = NewEntry(text);
    for (int i = 0; i < hops; ++i) {
        vantory::StringEntry* forwarder = NewEntry("");
        forwarder->flags = vantory::StringEntry::kForwarded;
        forwarder->forward = target;
        target = forwarder;
    }
    return vantory::BSFixedString{target};
}

vantory::Menu* Menus::AddMenu(const std::string& name, Movie* movie) {
    return AddMenu(Name(name), movie);
}

vantory::Menu* Menus::AddMenu(vantory::BSFixedString name, Movie* movie) {
    vantory::Menu& menu = menus_.emplace_back();
    menu.vtable = kMenuTable;
    menu.movieView = movie != nullptr ? movie->view() : nullptr;

    vantory::MenuTableEntry& entry = entries_.emplace_back();
    entry.name = name;
    entry.menu = &menu;
    vantory::MenuTable& table = world_.menuManager().menuTable;
    // The mask needs a capacity that is a power of two: with 16 buckets, a hash of 0x2D gives 0x2D
    // & 0xF = 13.
    const std::uint32_t bucket = GameHash()(name.entry) & (table.capacity - 1);
    entry.next = table.buckets[bucket];
    // The new entry goes ahead of older ones in its bucket. The table now holds its address, so
    // entries_ must not move its elements as it grows.
    table.buckets[bucket] = &entry;
    return &menu;
}

vantory::MenuTableEntry* Menus::AddEntryWithoutMenu(const std::string& name) {
    return AddEntryWithoutMenu(Name(name));
}

vantory::MenuTableEntry* Menus::AddEntryWithoutMenu(vantory::BSFixedString name) {
    AddMenu(name, nullptr);
    vantory::MenuTableEntry& entry = entries_.back();
    entry.menu = nullptr;
    return &entry;
}

// The capacity must be at least the number of entries: 10 with 2 entries leaves 8 free slots.
void Menus::GiveStorage(vantory::GameArray& array, std::uint32_t capacity,
                        const std::vector<void*>& entries) {
    auto** block = static_cast<void**>(world_.heap().Allocate(std::size_t{capacity} * sizeof(void*)));
    std::copy(entries.begin(), entries.end(), block);
    array.items = block;
    array.capacity = capacity;
    array.count = static_cast<std::uint32_t>(entries.size());
}

void Menus::GiveSinkStorage(std::uint32_t capacity, const std::vector<void*>& sinks) {
    GiveStorage(this->sinks(), capacity, sinks);
}

vantory::GameArray& Menus::sinks() {
    return world_.menuManager().menuOpenCloseSource.sinks;
}

std::vector<void*> Menus::SinkList() {
    return Entries(sinks());
}

std::vector<void*> Menus::Entries(const vantory::GameArray& array) {
    if (array.items == nullptr) {
        return {};
    }
    return std::vector<void*>(array.items, array.items + array.count);
}

void Menus::Send(const std::string& name, bool opening) {
    Send(Name(name), opening);
}

void Menus::Send(vantory::BSFixedString name, bool opening) {
    vantory::MenuManager& manager = world_.menuManager();
    vantory::MenuOpenCloseEventSource& source = manager.menuOpenCloseSource;
    const vantory::MenuOpenCloseEvent event{name, opening};
    const std::string what =
        std::string("the menu event ") + EntryText(name.entry) + (opening ? " open" : " close");

    // The list is copied under the lock, which is released before a sink runs. A sink can then
    // take the lock itself, and a change it makes to the list does not disturb this loop.
    AcquireGameLock(source.lock);
    const std::vector<void*> listed = SinkList();
    ReleaseGameLock(source.lock);

    PluginCallScope scope(world_, what);
    for (void* sink : listed) {
        const auto receive =
            reinterpret_cast<ReceiveEventSlotFn>((*static_cast<void* const* const*>(sink))[1]);
        const std::uint32_t answer = receive(sink, &event, &source);
        if (answer != 0) {
            world_.faults().Record(FaultKind::kBadResult,
                                   what + ": a sink answered " + std::to_string(answer) + " instead of 0");
        }
        // Checked after each sink, so that a lock left held is recorded before the next one runs.
        // A free lock has both fields at 0.
        if (manager.menuTableLock.state.load() != 0 || manager.menuTableLock.owner.load() != 0) {
            world_.faults().Record(FaultKind::kLock, what + ": the menu table's lock is still held");
        }
        if (source.lock.count.load() != 0 || source.lock.owner.load() != 0) {
            world_.faults().Record(FaultKind::kLock, what + ": the event source's lock is still held");
        }
    }
}

}  // namespace sim
