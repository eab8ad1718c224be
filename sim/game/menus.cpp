/*
 * Builds menus and sinks for a world and plays the game's part in sending menu events. AddMenu and
 * AddEntryWithoutMenu put keys into the world's menu table and note them in keys_, from which the
 * destructor takes them out again. Send holds the event source's lock, calls the listed sinks from
 * a snapshot, and compares the live list with it as it goes, recording faults in the world. The
 * World must outlive its Menus, since the table, heap, strings and lock are all reached through
 * it.
 */
#include "sim/game/menus.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host/table.h"
#include "sim/game/records.h"
#include "sim/scaleform/runtime.h"
#include "sim/world.h"

namespace sim {

namespace {

// Returning self gives the caller a usable pointer, so the run goes on and the fault is reported
// instead of ending in a crash.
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

const char* EntryText(const vantory::StringEntry* entry) {
    return StringPool::Text(entry);
}

// The text is copied out of the event, so `heard` stays readable after the dispatch. The answer 0
// is the one Send accepts.
std::uint32_t RecordingSinkReceive(void* self, const vantory::MenuOpenCloseEvent* event, void* /*source*/) {
    auto* sink = static_cast<RecordingSink*>(self);
    sink->heard.emplace_back(EntryText(event->menuName.entry), event->opening);
    return 0;
}

void* const kRecordingSinkTable[2] = {reinterpret_cast<void*>(&RecordingSinkDestructor),
                                      reinterpret_cast<void*>(&RecordingSinkReceive)};

using ReceiveEventSlotFn = std::uint32_t (*)(void* self, const vantory::MenuOpenCloseEvent* event,
                                             void* source);

}  // namespace

RecordingSink::RecordingSink() : vtable(kRecordingSinkTable) {}

Menus::Menus(World& world) : world_(world) {
    world_.SetMenus(this);
}

Menus::~Menus() {
    // Keys are matched by entry address, not by text. RemoveIf inserts the remaining entries anew,
    // so slot pointers taken earlier no longer hold.
    world_.menuTable().RemoveIf([this](const vantory::MenuTableEntry& slot) {
        return std::find(keys_.begin(), keys_.end(), slot.name.entry) != keys_.end();
    });
    // Another Menus may have registered itself with the world since; its registration has to stay.
    if (world_.menus() == this) {
        world_.SetMenus(nullptr);
    }
}

vantory::BSFixedString Menus::Name(const std::string& text) {
    return vantory::BSFixedString{world_.strings().Intern(text)};
}

vantory::BSFixedString Menus::ForwardingName(const std::string& text, int hops) {
    return vantory::BSFixedString{world_.strings().Forwarding(text, hops)};
}

vantory::Menu* Menus::AddMenu(const std::string& name, Movie* movie) {
    return AddMenu(Name(name), movie);
}

vantory::Menu* Menus::AddMenu(vantory::BSFixedString name, Movie* movie) {
    // The table keeps the address of this menu. A deque leaves its elements in place when it grows
    // at the end, which a vector would not.
    auto& [text, menu] = menus_.emplace_back(StringPool::Text(name.entry), vantory::Menu{});
    menu.vtable = kMenuTable;
    menu.movieView = movie != nullptr ? movie->view() : nullptr;
    if (!world_.menuTable().Insert(name, &menu)) {
        throw std::length_error("the game's menu table is full");
    }
    // Noted only once the insertion has succeeded, so keys_ lists nothing that never got into the
    // table.
    keys_.push_back(name.entry);
    return &menu;
}

void Menus::AddEntryWithoutMenu(const std::string& name) {
    AddEntryWithoutMenu(Name(name));
}

void Menus::AddEntryWithoutMenu(vantory::BSFixedString name) {
    if (!world_.menuTable().Insert(name, nullptr)) {
        throw std::length_error("the game's menu table is full");
    }
    keys_.push_back(name.entry);
}

// Comparing texts also catches entries added under a forwarding handle. The Menu objects stay in
// menus_, so pointers to them remain valid and Listing still searches them.
void Menus::RemoveEntry(const std::string& name) {
    world_.menuTable().RemoveIf(
        [&name](const vantory::MenuTableEntry& slot) { return name == StringPool::Text(slot.name.entry); });
}

bool Menus::SetEntryMenu(const std::string& name, vantory::Menu* menu) {
    // Name gives the interned handle, so an entry added under a forwarding handle is not found
    // here.
    vantory::MenuTableEntry* entry = world_.menuTable().Find(Name(name));
    if (entry == nullptr) {
        return false;
    }
    entry->menu = menu;
    return true;
}

std::string Menus::Listing(const vantory::ShaderTarget* target) const {
    for (const auto& [text, menu] : menus_) {
        const vantory::GameArray& array = menu.shaderTargets;
        // An array without storage has null items and is passed over, whatever its count says.
        for (std::uint32_t i = 0; array.items != nullptr && i < array.count; ++i) {
            if (array.items[i] == target) {
                return text;
            }
        }
    }
    return "";
}

void Menus::GiveStorage(vantory::GameArray& array, std::uint32_t capacity,
                        const std::vector<void*>& entries) {
    // The entries must fit in `capacity`, as all of them are copied into the new block. A capacity
    // of 0 still gets a block, so items is then not null while the count is 0.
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

void Menus::Send(const std::string& name, bool opening, const std::function<void()>& during) {
    Send(Name(name), opening, during);
}

void Menus::Send(vantory::BSFixedString name, bool opening, const std::function<void()>& during) {
    vantory::MenuManager& manager = world_.menuManager();
    vantory::MenuOpenCloseEventSource& source = manager.menuOpenCloseSource;
    const vantory::MenuOpenCloseEvent event{name, opening};
    const std::string what =
        std::string("the menu event ") + EntryText(name.entry) + (opening ? " open" : " close");

    // Taken before the list is read, so that the snapshot and the calls belong to one hold of the
    // lock.
    AcquireGameLock(source.lock);
    ++source.notifying;
    // `walked` keeps the array's address, capacity and count, and `listed` the pointers in it.
    // Both are needed: two sinks swapped in place change only the second.
    const vantory::GameArray walked = source.sinks;
    const std::vector<void*> listed = SinkList();
    // The game walks the array it has in hand: storage moved or entries
    // shifted under it would make it call a wrong or freed pointer.
    bool edited = false;  // reported once
    const auto checkUntouched = [&](const std::string& when) {
        if (!edited && (source.sinks.items != walked.items || source.sinks.capacity != walked.capacity ||
                        source.sinks.count != walked.count || SinkList() != listed)) {
            edited = true;
            world_.faults().Record(FaultKind::kDispatchEdit, what + ": the sink list was edited " + when +
                                                                 ", while the game walked it");
        }
    };
    const auto runDuring = [&] {
        if (during) {
            during();
            checkUntouched("by what was done during the dispatch");
        }
    };

    {
        PluginCallScope scope(world_, what);
        if (listed.empty()) {
            runDuring();
        }
        // The loop runs over the copy, so a sink that edits the live list is reported but does not
        // change which sinks are called.
        for (std::size_t i = 0; i < listed.size(); ++i) {
            void* sink = listed[i];
            // An object with virtual functions starts with its table pointer, as RecordingSink
            // does by hand; entry 1 of that table receives the event.
            const auto receive =
                reinterpret_cast<ReceiveEventSlotFn>((*static_cast<void* const* const*>(sink))[1]);
            const std::uint32_t answer = receive(sink, &event, &source);
            if (answer != 0) {
                world_.faults().Record(FaultKind::kBadResult, what + ": a sink answered " +
                                                                  std::to_string(answer) + " instead of 0");
            }
            // The game's own hold, and nothing more.
            if (source.lock.count.load() != 1 || source.lock.owner.load() != ThreadId()) {
                // A sink that takes the lock and returns without releasing it leaves the count at
                // 2. The caller must not hold the lock when calling Send, or the count is 2 from
                // the start.
                world_.faults().Record(FaultKind::kLock, what + ": the event source's lock is still held");
            }
            // Checked before `during` runs, so that an edit is put down to whichever of the two
            // made it.
            checkUntouched("by a sink");
            if (i == 0) {
                runDuring();
            }
        }
    }
    // Lowered while the lock is still held, in the reverse order of the start.
    --source.notifying;
    ReleaseGameLock(source.lock);
}

}  // namespace sim
