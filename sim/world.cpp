// The world, and the game's routines that the main program's layout jumps
// to (sim/game/build_image.h).
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "sim/game/build_image.h"
#include "sim/game/menus.h"
#include "sim/game/ui.h"
#include "sim/scaleform/registry.h"

namespace sim {

namespace {

// The game's routines are plain functions with no world among their arguments, so they find it
// here. The constructor sets it and the destructor clears it. It is an ordinary pointer: no other
// thread may be inside a routine while a world is made or destroyed.
World* g_current = nullptr;

vantory::Form* GameLookupFormById(std::uint32_t formID) {
    return g_current != nullptr ? g_current->forms().Lookup(formID) : nullptr;
}

void* GameHeapAllocate(void* heap, std::size_t size, std::size_t alignment, bool aligned) {
    if (g_current == nullptr) {
        return nullptr;
    }
    // A wrong heap object or a request for alignment is recorded, yet the block is still
    // allocated, so the plugin runs on and the fault turns up in the report.
    if (heap != HeapObject()) {
        g_current->faults().Record(FaultKind::kHeap, "allocation with another heap object than the game's");
    }
    if (alignment != 0 || aligned) {
        g_current->faults().Record(FaultKind::kHeap, "allocation asking for alignment");
    }
    return g_current->heap().Allocate(size);
}

void GameHeapFree(void* heap, void* block, bool aligned) {
    if (g_current == nullptr) {
        return;
    }
    if (heap != HeapObject()) {
        g_current->faults().Record(FaultKind::kHeap, "free with another heap object than the game's");
    }
    // GameHeapAllocate gives out blocks without regard to alignment, so an aligned free cannot
    // match any of them.
    if (aligned) {
        g_current->faults().Record(FaultKind::kHeap, "aligned free of an unaligned block");
    }
    g_current->heap().Free(block, g_current->faults());
}

// Valid only while target is the first member of ShaderTargetRecord, so that both share one
// address.
ShaderTargetRecord* TargetRecord(void* target) {
    return reinterpret_cast<ShaderTargetRecord*>(target);
}

// The target's own deleting destructor: it unregisters the target and
// detaches it from its parent, so nothing may still list it.
void* ShaderTargetDeletingDestructor(void* target, unsigned int flags) {
    ShaderTargetRecord* record = TargetRecord(target);
    if (g_current != nullptr) {
        // At most one of these three faults is recorded per call. The deleted test comes first, so
        // a second deletion is not also reported as a dead parent or a menu listing.
        if (record->deleted) {
            g_current->faults().Record(FaultKind::kHeap, "a shader target deleted twice");
        } else if (record->parentMovie != nullptr &&
                   static_cast<const Movie*>(record->parentMovie)->destroyed()) {
            // Its destructor detaches it from that display object.
            g_current->faults().Record(FaultKind::kDeadParent,
                                       "a shader target deleted after its display object was destroyed "
                                       "with its movie");
        } else if (const std::string menu = g_current->MenuListing(&record->target); !menu.empty()) {
            g_current->faults().Record(FaultKind::kHeap,
                                       "a shader target deleted while " + menu + " still lists it");
        }
        // Bit 0 is how the Microsoft C++ ABI asks a deleting destructor to free the memory as
        // well: flags of 1 pass, flags of 0 are a fault.
        if ((flags & 1) == 0) {
            g_current->faults().Record(FaultKind::kHeap, "a shader target destroyed but not freed");
        }
    }
    // The record is marked and its memory kept. That is what lets a second deletion or a late
    // colour event be recognised through the old pointer.
    record->deleted = true;
    if (g_current != nullptr) {
        g_current->UnlistForColorUpdates(*record);
    }
    return target;
}

// A sink pointer is the address of the colorSinkTable field inside the target, so subtracting the
// field's offset gives the target. With an offset of 16, a sink at 0x1010 belongs to the target at
// 0x1000.
ShaderTargetRecord* RecordOfColorSink(void* sink) {
    return TargetRecord(static_cast<char*>(sink) - offsetof(vantory::ShaderTarget, colorSinkTable));
}

// The target's colour event: it reapplies the HUD's colour to its display
// object, which must still be there.
std::uint32_t ColorSinkReceive(void* sink, const void* /*event*/, void* /*source*/) {
    ShaderTargetRecord* record = RecordOfColorSink(sink);
    if (g_current == nullptr) {
        return 0;
    }
    // Asking the parent movie is possible after its destruction because DestroyMovie sets a flag
    // and leaves the Movie object in place.
    if (record->deleted) {
        g_current->faults().Record(FaultKind::kHeap, "a colour-update event reached a deleted shader target");
    } else if (record->parentMovie != nullptr &&
               static_cast<const Movie*>(record->parentMovie)->destroyed()) {
        g_current->faults().Record(FaultKind::kDeadParent,
                                   "a colour-update event reached a shader target whose display object was "
                                   "destroyed with its movie");
    }
    return 0;
}

void* UnexpectedColorSinkCall(void* sink) {
    if (g_current != nullptr) {
        g_current->faults().Record(FaultKind::kNotImplemented,
                                   "an unexpected virtual function of a shader target's colour sink");
    }
    return sink;
}

// SendColorUpdate calls slot 1, so ColorSinkReceive has to stay second.
void* const kColorSinkTable[2] = {reinterpret_cast<void*>(&UnexpectedColorSinkCall),
                                  reinterpret_cast<void*>(&ColorSinkReceive)};
using ColorSinkReceiveFn = std::uint32_t (*)(void* sink, const void* event, void* source);

void* UnexpectedTargetCall(void* target) {
    if (g_current != nullptr) {
        g_current->faults().Record(FaultKind::kNotImplemented,
                                   "an unexpected virtual function of a shader target");
    }
    return target;
}

void* const kShaderTargetTable[4] = {
    reinterpret_cast<void*>(&ShaderTargetDeletingDestructor), reinterpret_cast<void*>(&UnexpectedTargetCall),
    reinterpret_cast<void*>(&UnexpectedTargetCall), reinterpret_cast<void*>(&UnexpectedTargetCall)};
static_assert(kShaderTargetDeletingSlot == 0, "kShaderTargetTable puts the destructor first");

// Apart from a null out pointer or no world, a target is always made. For a value that fails the
// checks it has entity 0 and no parent movie, the fault is recorded, and the plugin can carry on
// with the pointer.
void GameCreateShaderTarget(vantory::ShaderTarget** out, const GFxValue* displayObject) {
    if (g_current == nullptr || out == nullptr) {
        return;
    }
    std::uint64_t entity = 0;
    const Movie* parent = nullptr;
    const std::uint32_t kind = displayObject != nullptr ? displayObject->kind() : GFxValue::kUndefined;
    if (displayObject == nullptr || !displayObject->IsManaged() || kind != GFxValue::kDisplayObject) {
        g_current->faults().Record(FaultKind::kUnknownHandle,
                                   "CreateShaderTarget for a value that is no display object");
    } else {
        // The registry's entries are read directly. A released or expired reference can still be
        // found in the table, which is how its use is told apart from a handle that was never
        // made.
        const auto& refs = g_current->registry().refs;
        const auto found = refs.find(displayObject->payload.data);
        if (found == refs.end() || found->second.entity == nullptr) {
            g_current->faults().Record(FaultKind::kUnknownHandle,
                                       "CreateShaderTarget for a handle never made");
        } else if (found->second.state == RefState::kReleased || found->second.state == RefState::kExpired) {
            g_current->faults().Record(FaultKind::kUseAfterRelease,
                                       "CreateShaderTarget for " +
                                           g_current->registry().Describe(found->second) +
                                           ", already released");
        } else {
            entity = found->second.entity->id;
            parent = found->second.entity->movie;
        }
    }
    ShaderTargetRecord* record = g_current->MakeShaderTarget(entity);
    record->parentMovie = parent;
    // Entity 0 means no display object was found, so such a target gets no colour events.
    if (entity != 0) {
        g_current->ListForColorUpdates(*record);
    }
    *out = &record->target;
}

// The game's reader-writer lock: readers count up in the low bits while no
// writer holds the writer bit.
constexpr std::uint32_t kWriterBit = 0x80000000u;

void GameLockForRead(vantory::ReadWriteLock* lock) {
    if (lock == nullptr) {
        if (g_current != nullptr) {
            g_current->faults().Record(FaultKind::kLock, "LockForRead without a lock");
        }
        return;
    }
    for (;;) {
        // A reader enters by raising the count by one, for example from 2 to 3. The exchange fails
        // if the writer bit or another reader changed the word since the load, or for no reason at
        // all, as the weak form may; the loop then yields and reads it afresh.
        std::uint32_t state = lock->state.load(std::memory_order_acquire);
        if ((state & kWriterBit) == 0 && lock->state.compare_exchange_weak(state, state + 1)) {
            break;
        }
        std::this_thread::yield();
    }
    // Noted only once the count is in the word, so a reader still waiting is not taken for one
    // that holds the lock.
    if (g_current != nullptr) {
        g_current->NoteReadLock(lock, true);
    }
}

void GameUnlockRead(vantory::ReadWriteLock* lock) {
    if (lock == nullptr) {
        if (g_current != nullptr) {
            g_current->faults().Record(FaultKind::kLock, "UnlockRead without a lock");
        }
        return;
    }
    // Only what this caller read-locked: another reader's hold is not its to give up.
    if (g_current != nullptr && !g_current->NoteReadLock(lock, false)) {
        g_current->faults().Record(FaultKind::kLock, "UnlockRead of a lock it did not read-lock");
        return;
    }
    // The world's own note of the hold has been taken back by now; what follows gives up the count
    // in the lock word.
    std::uint32_t state = lock->state.load(std::memory_order_acquire);
    for (;;) {
        // Tested on each turn, since a failed exchange reloads state. Lowering a word of 0 would
        // wrap to 0xFFFFFFFF, which reads as a writer and a full count of readers.
        if ((state & ~kWriterBit) == 0 || (state & kWriterBit) != 0) {
            if (g_current != nullptr) {
                g_current->faults().Record(FaultKind::kLock, "UnlockRead of a lock not held for reading");
            }
            return;
        }
        // Release order keeps the reads made under the lock ahead of giving it back, for whoever
        // acquires the word next.
        if (lock->state.compare_exchange_weak(state, state - 1, std::memory_order_release)) {
            return;
        }
    }
}

// The C++ run-time's dynamic cast as the plugin uses it: a form to its
// full-name component, null for a form that has none.
void* GameDynamicCast(void* object, std::int32_t vtableDelta, const void* sourceType, const void* targetType,
                      std::int32_t isReference) {
    // A null object gives null without a fault, as dynamic_cast does for a null pointer.
    if (g_current == nullptr || object == nullptr) {
        return nullptr;
    }
    // The descriptors are compared by address, so the caller must pass the very ones the
    // simulation publishes. Form to full name, with no vtable offset and no reference cast, is the
    // one combination answered.
    if (sourceType != &FormTypeDescriptor() || targetType != &FullNameTypeDescriptor() || vtableDelta != 0 ||
        isReference != 0) {
        g_current->faults().Record(FaultKind::kBadResult, "a dynamic cast the game's forms do not support");
        return nullptr;
    }
    return g_current->forms().FullNameOf(static_cast<vantory::Form*>(object));
}

void* UnexpectedManagerCall(void* self) {
    if (g_current != nullptr) {
        g_current->faults().Record(FaultKind::kNotImplemented,
                                   "a virtual function of the MenuManager was called");
    }
    return self;
}
// Room for every menu a session makes; a power of two, as the game's is.
constexpr std::uint32_t kMenuTableCapacity = 128;

// Installed as the MenuManager's virtual table by the World constructor, so that a virtual call is
// recorded as a fault.
void* const kManagerTable[4] = {
    reinterpret_cast<void*>(&UnexpectedManagerCall), reinterpret_cast<void*>(&UnexpectedManagerCall),
    reinterpret_cast<void*>(&UnexpectedManagerCall), reinterpret_cast<void*>(&UnexpectedManagerCall)};

}  // namespace

}  // namespace sim

namespace sim {

// The routines' own types, checked against the contract's.
static_assert(std::is_same_v<decltype(&GameLookupFormById), vantory::LookupFormByIdFn>);
static_assert(std::is_same_v<decltype(&GameHeapAllocate), vantory::HeapAllocateFn>);
static_assert(std::is_same_v<decltype(&GameHeapFree), vantory::HeapFreeFn>);
static_assert(std::is_same_v<decltype(&GameCreateShaderTarget), vantory::CreateShaderTargetFn>);
static_assert(std::is_same_v<decltype(&GameLockForRead), vantory::LockFn>);
static_assert(std::is_same_v<decltype(&GameUnlockRead), vantory::LockFn>);
static_assert(std::is_same_v<decltype(&GameDynamicCast), vantory::DynamicCastFn>);
static_assert(std::is_same_v<decltype(&ShaderTargetDeletingDestructor), vantory::DeletingDestructorFn>);

// Maps an entry to the routine that stands behind it. The cast drops the routine's type, so an
// entry added here needs its own check among the static assertions as well. An entry without a
// case gives null.
const void* GameRoutine(vantory::HostEntry entry) {
    using namespace vantory;
    switch (entry) {
        case kEntryLookupFormById:
            return reinterpret_cast<const void*>(&GameLookupFormById);
        case kEntryHeapAllocate:
            return reinterpret_cast<const void*>(&GameHeapAllocate);
        case kEntryHeapFree:
            return reinterpret_cast<const void*>(&GameHeapFree);
        case kEntryCreateShaderTarget:
            return reinterpret_cast<const void*>(&GameCreateShaderTarget);
        case kEntryLockForRead:
            return reinterpret_cast<const void*>(&GameLockForRead);
        case kEntryUnlockRead:
            return reinterpret_cast<const void*>(&GameUnlockRead);
        case kEntryDynamicCast:
            return reinterpret_cast<const void*>(&GameDynamicCast);
        case kEntryValueSetMember:
            return reinterpret_cast<const void*>(&ValueSetMember);
        case kEntryValuePushBack:
            return reinterpret_cast<const void*>(&ValuePushBack);
        case kEntryValueGetArraySize:
            return reinterpret_cast<const void*>(&ValueGetArraySize);
        case kEntryValueGetElement:
            return reinterpret_cast<const void*>(&ValueGetElement);
        case kEntryValueInvokeMethod:
            return reinterpret_cast<const void*>(&ValueInvokeMethod);
        case kEntryValueReleaseManaged:
            return reinterpret_cast<const void*>(&ValueReleaseManaged);
        default:
            return nullptr;
    }
}

World::World() : registry_(std::make_unique<Registry>()) {
    // Thrown before any global is touched, so the world that already exists is left as it was. The
    // destructor does not run for an object whose constructor threw, and g_current keeps pointing
    // at the first world.
    if (g_current != nullptr) {
        throw std::logic_error("only one simulated world may exist at a time");
    }
    registry_->world = this;
    player_ = std::make_unique<Player>();
    menuManager_ = std::make_unique<vantory::MenuManager>();
    menuManager_->vtable = kManagerTable;
    // The store works on the manager's own menuTable, so the manager has to be made before it.
    menuTable_ = std::make_unique<MenuTableStore>(menuManager_->menuTable, kMenuTableCapacity);
    // The locks live outside any world. Clearing them keeps a hold left over from an earlier world
    // from blocking this one.
    MenuTableLock().owner = 0;
    MenuTableLock().state = 0;
    FormMapLock().owner = 0;
    FormMapLock().state = 0;
    *ColorUpdateGlobal() = nullptr;
    // Set once the members and locks are ready, as the game's routines can reach the world from
    // here on.
    g_current = this;
    // As at the script extender's Load: no player or UI object made yet.
    *PlayerGlobal() = nullptr;
    *UiGlobal() = nullptr;
    *FormMapGlobal() = &forms_.map().map();
}

// Runs for every movie created, but acts only the first time. If the pointer is being held null,
// the object counts as made and HoldUiNull(false) publishes it later.
void World::MakeUiObject() {
    if (uiMade_) {
        return;
    }
    uiMade_ = true;
    *UiGlobal() = uiHeldNull_ ? nullptr : menuManager_.get();
}

// The UI pointer is set only when the object has been made and is not held back. Turning the hold
// off before the first movie therefore leaves it null, and MakeUiObject fills it in then.
void World::HoldUiNull(bool on) {
    uiHeldNull_ = on;
    *UiGlobal() = uiMade_ && !on ? menuManager_.get() : nullptr;
}

// After RemovePlayer there is no player to publish, so the pointer stays null although the player
// counts as made; ResetPlayer is the way back.
void World::MakePlayerObject() {
    if (!playerMade_) {
        playerMade_ = true;
        *PlayerGlobal() = player_ != nullptr ? player_->record() : nullptr;
    }
}

World::~World() {
    // Its menus leave the menu table while the world is whole.
    ui_.reset();
    *PlayerGlobal() = nullptr;
    *UiGlobal() = nullptr;
    *FormMapGlobal() = nullptr;
    *ColorUpdateGlobal() = nullptr;
    // Cleared last, so a game routine called while the UI is torn down still finds this world.
    g_current = nullptr;
}

// Made on first use, so a test that never asks for the UI does without one.
GameUi& World::ui() {
    if (ui_ == nullptr) {
        ui_ = std::make_unique<GameUi>(*this);
    }
    return *ui_;
}

World* World::Current() {
    return g_current;
}

Movie& World::CreateMovie(std::string url) {
    // Comes first, so the UI object exists by the time the movie is built.
    MakeUiObject();
    movies_.push_back(std::make_unique<Movie>(*this, std::move(url)));
    // Each movie has its own allocation, so this reference stays valid when later movies make the
    // vector grow.
    return *movies_.back();
}

Movie& World::CreateMainMenu() {
    Movie& movie = CreateMovie("Interface/MainMenu.swf");
    mcm_.Install(movie);
    return movie;
}

void World::Trace(std::string line) {
    trace_.push_back(std::move(line));
}

void World::RemovePlayer() {
    player_.reset();
    *PlayerGlobal() = nullptr;
}

// The old player is destroyed by the assignment, so the global is pointed at the new record at
// once. References to the earlier Player are no longer valid.
Player& World::ResetPlayer() {
    player_ = std::make_unique<Player>();
    playerMade_ = true;
    *PlayerGlobal() = player_->record();
    return *player_;
}

ShaderTargetRecord* World::MakeShaderTarget(std::uint64_t entity) {
    // The address of this record goes out to the plugin and into the sink list, so the container
    // must keep its elements in place as it grows.
    ShaderTargetRecord& record = shaderTargets_.emplace_back();
    record.target.vtable = kShaderTargetTable;
    record.target.colorSinkTable = kColorSinkTable;
    record.displayObjectEntity = entity;
    return &record;
}

// Marks the movie destroyed and frees nothing; a second call does nothing. A target counts as
// orphaned if it belongs to this movie, has a display object, was not deleted, and the plugin had
// no chance to delete it.
void World::DestroyMovie(Movie& movie, bool pluginCouldDelete) {
    if (movie.destroyed()) {
        return;
    }
    movie.impl().destroyed = true;
    for (ShaderTargetRecord& record : shaderTargets_) {
        if (record.parentMovie == &movie && !record.deleted && record.displayObjectEntity != 0 &&
            !pluginCouldDelete) {
            record.orphaned = true;
        }
    }
}

std::size_t World::liveShaderTargets() const {
    return static_cast<std::size_t>(std::count_if(shaderTargets_.begin(), shaderTargets_.end(),
                                                  [](const ShaderTargetRecord& r) { return !r.deleted; }));
}

void World::ListForColorUpdates(ShaderTargetRecord& record) {
    // The source appears with the first target listed; until then the global the plugin reads is
    // null.
    if (colorSource_ == nullptr) {
        colorSource_ = std::make_unique<vantory::ColorUpdateSource>();
        *ColorUpdateGlobal() = colorSource_.get();
    }
    vantory::MenuOpenCloseEventSource& source = colorSource_->dispatcher;
    AcquireGameLock(source.lock);
    vantory::GameArray& sinks = source.sinks;
    // The address of the field is what gets listed, not the pointer stored in it;
    // RecordOfColorSink relies on that to find the record again.
    void* const sink = &record.target.colorSinkTable;
    const bool listed = sinks.items != nullptr &&
                        std::find(sinks.items, sinks.items + sinks.count, sink) != sinks.items + sinks.count;
    // Where the list cannot grow the target stays unlisted, as the game's
    // own insert does nothing then.
    if (!listed && (sinks.count < sinks.capacity || GameResize(*this, sinks, sinks.capacity + 10))) {
        // The resize may have replaced the array, so the slot is reached through sinks.items
        // afresh.
        sinks.items[sinks.count++] = sink;
    }
    ReleaseGameLock(source.lock);
}

void World::UnlistForColorUpdates(ShaderTargetRecord& record) {
    if (colorSource_ == nullptr) {
        return;
    }
    vantory::MenuOpenCloseEventSource& source = colorSource_->dispatcher;
    AcquireGameLock(source.lock);
    vantory::GameArray& sinks = source.sinks;
    void* const sink = &record.target.colorSinkTable;
    if (sinks.items != nullptr) {
        void** end = sinks.items + sinks.count;
        void** at = std::find(sinks.items, end, sink);
        if (at != end) {
            // Later sinks move down one place and keep their order: removing B from A, B, C leaves
            // A, C with a count of 2. The capacity and the storage stay as they are.
            std::copy(at + 1, end, at);
            --sinks.count;
        }
    }
    ReleaseGameLock(source.lock);
}

std::vector<ShaderTargetRecord*> World::ColorUpdateTargets() {
    std::vector<ShaderTargetRecord*> targets;
    if (colorSource_ == nullptr || colorSource_->dispatcher.sinks.items == nullptr) {
        return targets;
    }
    const vantory::GameArray& sinks = colorSource_->dispatcher.sinks;
    for (std::uint32_t i = 0; i < sinks.count; ++i) {
        targets.push_back(RecordOfColorSink(sinks.items[i]));
    }
    return targets;
}

std::size_t World::SendColorUpdate() {
    if (colorSource_ == nullptr) {
        return 0;
    }
    vantory::MenuOpenCloseEventSource& source = colorSource_->dispatcher;
    AcquireGameLock(source.lock);
    ++source.notifying;
    // Copies the array's header: its pointer, count and capacity. Comparing it after each receiver
    // shows whether the list was edited during the walk.
    const vantory::GameArray walked = source.sinks;
    // The pointers themselves are copied too, so the loop does not read the game's array after a
    // receiver has replaced it.
    const std::vector<void*> listed = walked.items != nullptr
                                          ? std::vector<void*>(walked.items, walked.items + walked.count)
                                          : std::vector<void*>();
    const int event = 0;  // the event's own fields are not read
    for (void* sink : listed) {
        // The first word of a sink is its table pointer, and slot 1 of that table is the receive
        // function, as laid out in kColorSinkTable.
        const auto receive =
            reinterpret_cast<ColorSinkReceiveFn>((*static_cast<void* const* const*>(sink))[1]);
        receive(sink, &event, colorSource_.get());
        if (source.sinks.items != walked.items || source.sinks.count != walked.count) {
            faults_.Record(FaultKind::kDispatchEdit,
                           "the colour-update event: the sink list was edited while the game walked it");
            break;
        }
    }
    // Reached after a break as well, so the count and the lock are given back on both ways out of
    // the loop.
    --source.notifying;
    ReleaseGameLock(source.lock);
    // The number listed when the event started, even if an edit cut the walk short.
    return listed.size();
}

void World::ReleaseColorUpdateStorage() {
    if (colorSource_ == nullptr) {
        return;
    }
    vantory::GameArray& sinks = colorSource_->dispatcher.sinks;
    if (sinks.items != nullptr) {
        heap_.Free(sinks.items, faults_);
    }
    // The header is reset so that nothing points at the freed block. The source itself stays, and
    // a later listing allocates a new array.
    sinks = vantory::GameArray{};
}

std::vector<std::string> World::HeldReferences() const {
    std::vector<const Reference*> held;
    for (void* handle : registry_->pluginHeld) {
        // Every handle in pluginHeld must also have an entry in refs; at() throws if one does not.
        held.push_back(&registry_->refs.at(handle));
    }
    // Sorting by serial gives the list an order that does not depend on the handles' values.
    std::sort(held.begin(), held.end(),
              [](const Reference* a, const Reference* b) { return a->serial < b->serial; });
    std::vector<std::string> lines;
    for (const Reference* ref : held) {
        lines.push_back(registry_->Describe(*ref));
    }
    return lines;
}

// An empty string means that no menu lists the target, which is also the answer when the world has
// no menus object. The deleting destructor tests for exactly that.
std::string World::MenuListing(const vantory::ShaderTarget* target) const {
    return menus_ != nullptr ? menus_->Listing(target) : std::string();
}

bool World::NoteReadLock(const vantory::ReadWriteLock* lock, bool taken) {
    std::lock_guard<std::mutex> guard(readLocksMutex_);
    // The first sight of a lock creates an entry of 0, so giving back a lock that was never noted
    // returns false and GameUnlockRead reports it. The count is kept per lock, not per thread.
    int& held = readLocks_[lock];
    if (taken) {
        ++held;
        return true;
    }
    if (held == 0) {
        return false;
    }
    --held;
    return true;
}

// Reads the state word of each lock ever noted, so those locks must still exist when this runs.
void World::CheckLocksFree(const std::string& what) {
    std::lock_guard<std::mutex> guard(readLocksMutex_);
    for (auto& [lock, held] : readLocks_) {
        // A reader may give the lock back by its own protocol, one reader
        // less in the state word, as the game's inline code does: what the
        // word still counts is what is held.
        const auto readers = static_cast<int>(lock->state.load() & ~kWriterBit);
        // The smaller of the two counts is taken. With one hold noted and a word of 0, the reader
        // gave it back by itself and there is no fault; with two noted and one in the word, one is
        // still held.
        held = std::min(held, readers);
        if (held == 0) {
            continue;
        }
        faults_.Record(FaultKind::kLock,
                       what + ": " +
                           (lock == &MenuTableLock() ? "the menu table's lock"
                            : lock == &FormMapLock() ? "the form map's lock"
                                                     : "a reader-writer lock of the game's") +
                           " is still read-locked");
        // Forgotten once reported, so the next check does not report the same hold again.
        held = 0;
    }
}

std::string World::Check() {
    // In the middle of a call the plugin may still hold references it is about to release, so
    // leaks are looked for only when no call is running.
    if (callDepth == 0) {
        registry_->ReportLeaks("the test", true);
    }
    return faults_.Report();
}

// Moves the array to a new block from the game's heap and frees the old one. The capacity must be
// at least the current count, or the copy would run past the new block. The count is left alone
// and the added slots are uninitialised. If the allocation fails the array is unchanged and the
// result is false.
bool GameResize(World& world, vantory::GameArray& array, std::uint32_t capacity) {
    auto** items = static_cast<void**>(world.heap().Allocate(std::size_t{capacity} * sizeof(void*)));
    if (items == nullptr) {
        return false;
    }
    if (array.items != nullptr) {
        std::copy(array.items, array.items + array.count, items);
        world.heap().Free(array.items, world.faults());
    }
    array.items = items;
    array.capacity = capacity;
    return true;
}

}  // namespace sim
