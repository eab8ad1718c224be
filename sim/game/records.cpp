// The game's data and its side of the lock protocols.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/table.h"
#include "sim/game/routines.h"
#include "sim/world.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace sim {

namespace {

// Virtual functions of game records that the plugin has no business calling.
void* UnexpectedRecordCall(void* self) {
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented,
                               "an unexpected virtual function of a game record was called");
    }
    return self;
}

#define SIM_UNEXPECTED reinterpret_cast<void*>(&UnexpectedRecordCall)

// The target is a part inside the player record, so taking off its offset gives the record, and
// the Player is read from the address its constructor stored in unk008. Only a record set up by
// Player may carry the table with this function.
vantory::ActiveEffectList* ListEffectsSlot(vantory::EffectTarget* target) {
    auto* record = reinterpret_cast<vantory::PlayerCharacter*>(
        reinterpret_cast<char*>(target) - offsetof(vantory::PlayerCharacter, effectTarget));
    Player* player = nullptr;
    std::memcpy(&player, record->unk008, sizeof player);
    return player->ListEffects();
}

// Shared by the player record, effects, item stacks and full names: records whose fields are read
// but whose virtual functions should not be called.
void* const kRecordTable[8] = {SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
                               SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED};

// A form's own table: the plugin names forms through the run-time cast, never
// through a virtual function of theirs.
void* const kFormTable[0x40] = {
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED};

// MagicTarget's table, GetActiveEffectList in slot 7 as the game has it.
void* const kEffectTargetTable[13] = {
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, reinterpret_cast<void*>(&ListEffectsSlot),
    SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
    SIM_UNEXPECTED};
static_assert(kEffectTargetListEffectsSlot == 7, "kEffectTargetTable puts ListEffects there");

#undef SIM_UNEXPECTED

// How many sleeps of a millisecond AcquireGameLock makes before it turns to yielding, which is
// about the first ten seconds of a wait.
constexpr std::uint32_t kLongWaits = 9999;

}  // namespace

// ---------------------------------------------------------------- locks

std::uint32_t ThreadId() {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(::GetCurrentThreadId());
#else
    // A running thread's number is not 0, so 0 in a lock's owner field can stand for no holder.
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
#endif
}

// Takes the lock, or counts one hold more when this thread has it already. Two calls bring the
// count to 2, and it takes two releases to free the lock.
void AcquireGameLock(vantory::SpinLock& lock) {
    const std::uint32_t self = ThreadId();
    // A relaxed read is enough: only this thread ever stores its own number here, so another
    // thread's store cannot make the comparison true.
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        lock.count.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    std::uint32_t expected = 0;
    if (!lock.count.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        std::this_thread::yield();
        for (std::uint32_t waits = 0;; ++waits) {
            // A failed exchange writes the count it found into `expected`. Without this reset the
            // next try could match a held lock and take it as well.
            expected = 0;
            if (lock.count.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
                break;
            }
            if (waits < kLongWaits) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                std::this_thread::yield();
            }
        }
    }
    lock.owner.store(self, std::memory_order_relaxed);
}

void ReleaseGameLock(vantory::SpinLock& lock) {
    // A release by a thread that is not the holder is recorded and leaves the lock as it was.
    if (lock.owner.load(std::memory_order_relaxed) != ThreadId()) {
        if (World* world = World::Current()) {
            world->faults().Record(FaultKind::kLock, "the game released a SpinLock it does not own");
        }
        return;
    }
    if (lock.count.load(std::memory_order_relaxed) == 1) {
        // The owner is cleared before the count drops to 0. The other way round, a thread taking
        // the lock in between could have its number overwritten with 0.
        lock.owner.store(0, std::memory_order_relaxed);
        std::uint32_t expected = 1;
        lock.count.compare_exchange_strong(expected, 0, std::memory_order_release);
    } else {
        lock.count.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Waits until the state is exactly 0, then marks it written. Unlike the SpinLock this one does not
// count repeated holds: a thread that takes it twice waits for itself forever.
void AcquireGameWriteLock(vantory::ReadWriteLock& lock) {
    constexpr std::uint32_t kWritten = 0x80000001u;
    for (;;) {
        // The weak exchange may fail even on a free lock and changes `expected` when it finds
        // another value, so each round starts from 0.
        std::uint32_t expected = 0;
        if (lock.state.compare_exchange_weak(expected, kWritten, std::memory_order_acquire)) {
            break;
        }
        std::this_thread::yield();
    }
    lock.owner.store(ThreadId(), std::memory_order_relaxed);
}

void ReleaseGameWriteLock(vantory::ReadWriteLock& lock) {
    // As with the SpinLock, the owner goes first, since the next writer may store its own as soon
    // as the state is 0.
    lock.owner.store(0, std::memory_order_relaxed);
    lock.state.store(0, std::memory_order_release);
}

// Holds the lock from a thread of its own, so that the constructing thread meets it as held by
// another. The lock is captured by reference and must outlive the holder.
LockHolder::LockHolder(vantory::SpinLock& lock, std::chrono::milliseconds holdFor) {
    Start([&lock] { AcquireGameLock(lock); }, [&lock] { ReleaseGameLock(lock); }, holdFor);
}

LockHolder::LockHolder(vantory::ReadWriteLock& lock, std::chrono::milliseconds holdFor) {
    Start([&lock] { AcquireGameWriteLock(lock); }, [&lock] { ReleaseGameWriteLock(lock); }, holdFor);
}

// Returns only once the new thread has the lock. The caller must not hold that lock itself, or the
// two threads wait for each other.
void LockHolder::Start(std::function<void()> acquire, std::function<void()> release,
                       std::chrono::milliseconds holdFor) {
    thread_ = std::thread([this, acquire, release, holdFor] {
        // Taken before mutex_, so waiting for a busy lock does not keep other threads out of the
        // holder's own state.
        acquire();
        std::unique_lock<std::mutex> guard(mutex_);
        ownerThread_ = ThreadId();
        held_ = true;
        changed_.notify_all();
        // The longest duration means no time limit. It needs a wait without a deadline, because
        // adding it to the current time would overflow.
        if (holdFor == std::chrono::milliseconds::max()) {
            changed_.wait(guard, [this] { return releaseAsked_; });
        } else {
            changed_.wait_for(guard, holdFor, [this] { return releaseAsked_; });
        }
        // Done on this thread because a SpinLock can be released only by its owner. released_ is
        // set afterwards, so whoever sees it true finds that the holder has let go.
        release();
        released_ = true;
        changed_.notify_all();
    });
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [this] { return held_; });
}

LockHolder::~LockHolder() {
    // The thread may still be waiting for its time to run out, so it is asked to finish first; a
    // joinable std::thread must not be destroyed.
    Release();
    thread_.join();
}

// Returns when the lock has been let go, not merely when that was asked. It may be called again,
// or after the time ran out: released_ is then already true and the wait ends at once.
void LockHolder::Release() {
    std::unique_lock<std::mutex> guard(mutex_);
    releaseAsked_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return released_; });
}

bool LockHolder::released() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return released_;
}

// ---------------------------------------------------------------- player

Player::Player() {
    record_.vtable = kRecordTable;
    Player* self = this;
    // ListEffectsSlot reads this address back, so a Player must stay where it was constructed.
    std::memcpy(record_.unk008, &self, sizeof self);  // the game's own back pointer
    record_.effectTarget.vtable = kEffectTargetTable;
    record_.inventoryList = &inventory_;
    Sync();
}

Player::~Player() = default;

// Copies the address, capacity and count of both vectors into the game's arrays. Each change to a
// vector must be followed by this call, since growth can move its storage and leave the record
// with a stale address.
void Player::Sync() {
    effectList_.items = effectPointers_.data();
    effectList_.capacity = static_cast<std::uint32_t>(effectPointers_.capacity());
    effectList_.count = static_cast<std::uint32_t>(effectPointers_.size());
    inventory_.items = items_.data();
    inventory_.capacity = static_cast<std::uint32_t>(items_.capacity());
    inventory_.count = static_cast<std::uint32_t>(items_.size());
}

vantory::ActiveEffect* Player::AddEffect(const EffectSpec& desc) {
    vantory::EffectEntry* entry = nullptr;
    // Without an entry the effect's effectEntry stays null, and desc.setting is not used.
    if (desc.withEntry) {
        entry = &entries_.emplace_back();
        entry->effectSetting = desc.setting;
    }
    vantory::ActiveEffect& effect = effects_.emplace_back();
    effect.vtable = kRecordTable;
    effect.item = desc.item;
    effect.sourceItem = desc.sourceItem;
    effect.effectEntry = entry;
    effect.elapsed = desc.elapsed;
    effect.duration = desc.duration;
    effect.magnitude = desc.magnitude;
    effect.flags = desc.flags;
    // The list holds the address of the element, so effects_ must be a container that does not
    // move its elements when it grows.
    effectPointers_.push_back(&effect);
    Sync();
    return &effect;
}

void Player::AddNullEffect() {
    effectPointers_.push_back(nullptr);
    Sync();
}

void Player::ClearEffects() {
    // Only the list is emptied. The effects themselves stay in effects_, so pointers that
    // AddEffect returned remain valid.
    effectPointers_.clear();
    Sync();
}

vantory::ActiveEffectList* Player::ListEffects() {
    // Counted before the null case is decided, so calls answered with null count too.
    ++listEffectsCalls_;
    return listEffectsNull_ ? nullptr : &effectList_;
}

// Makes one stack per count and links them in the order given: {3, 2} becomes a stack of 3 whose
// next is a stack of 2, whose next is null. With no counts the item's stack pointer is null.
void Player::AddItem(vantory::Form* form, const std::vector<std::uint32_t>& stackCounts) {
    vantory::ItemStack* first = nullptr;
    vantory::ItemStack* last = nullptr;
    for (const std::uint32_t count : stackCounts) {
        vantory::ItemStack& stack = stacks_.emplace_back();
        stack.vtable = kRecordTable;
        stack.refCount = 1;
        stack.next = nullptr;
        stack.count = count;
        (last != nullptr ? last->next : first) = &stack;
        last = &stack;
    }
    items_.push_back(vantory::InventoryItem{form, first});
    Sync();
}

// ---------------------------------------------------------------- forms

struct Forms::Record {
    // First: its Form is what the plugin holds. Every record is laid out as
    // an effect setting, its full-name component where that class has it.
    vantory::EffectSetting setting{};
    std::string name;
    // When false, FullNameOf answers null although the component is still there in the record.
    bool hasFullName = true;
};

Forms::Forms() = default;
Forms::~Forms() = default;

namespace {
// Works only for forms made by Forms::Add, which stores the record's address in the form.
Forms::Record* RecordOf(const vantory::Form* form) {
    Forms::Record* record = nullptr;
    std::memcpy(&record, form->unk08,
                sizeof record);  // the sim's back pointer, in a field the plugin never reads
    return record;
}
}  // namespace

// Registers the form twice: in byId_ for Lookup and in map_ for the hashed walk. An ID used again
// leads to the new form in both, while the earlier record stays in records_.
vantory::Form* Forms::Add(std::uint32_t formID, std::uint8_t formType, std::string name) {
    Record& record = records_.emplace_back();
    vantory::Form& form = record.setting.form;
    form.vtable = kFormTable;
    Record* self = &record;
    // Must come before Rename, which finds the record through this pointer.
    std::memcpy(form.unk08, &self, sizeof self);
    form.formID = formID;
    form.formType = formType;
    record.setting.fullName.vtable = kRecordTable;
    Rename(&form, std::move(name));
    byId_[formID] = &form;
    map_.Set(formID, &form);
    return &form;
}

vantory::EffectSetting* Forms::AddEffectSetting(std::uint32_t formID, std::string name,
                                                std::uint32_t effectFlags) {
    vantory::Form* form = Add(formID, kEffectSettingType, std::move(name));
    // The cast holds because every record is laid out as an effect setting with its Form at the
    // start, whatever its form type.
    auto* setting = reinterpret_cast<vantory::EffectSetting*>(form);
    setting->effectFlags = effectFlags;
    return setting;
}

// Takes the ID out of both indexes but keeps the record, so a form pointer already held can still
// be read.
void Forms::Forget(std::uint32_t formID) {
    byId_.erase(formID);
    map_.Remove(formID);
}

void Forms::Rename(vantory::Form* form, std::string name) {
    Record* record = RecordOf(form);
    // The string is made before `name` is moved from. The text kept in record->name is what the
    // other name setters build their entries from, even after SetNameNull.
    record->setting.fullName.name.entry = strings_.Make(name);
    record->name = std::move(name);
}

void Forms::SetNameNull(vantory::Form* form) {
    RecordOf(form)->setting.fullName.name.entry = nullptr;
}

void Forms::SetNameWide(vantory::Form* form) {
    Record* record = RecordOf(form);
    record->setting.fullName.name.entry = strings_.Make(record->name, vantory::StringEntry::kWide);
}

void Forms::SetNameForwarded(vantory::Form* form, int hops) {
    Record* record = RecordOf(form);
    record->setting.fullName.name.entry = strings_.Forwarding(record->name, hops);
}

void Forms::SetNameForwardedNowhere(vantory::Form* form) {
    Record* record = RecordOf(form);
    record->setting.fullName.name.entry = strings_.ForwardingNowhere(record->name);
}

void Forms::RemoveFullName(vantory::Form* form) {
    RecordOf(form)->hasFullName = false;
}

vantory::Form* Forms::Lookup(std::uint32_t formID) const {
    // Misses are counted as well as hits.
    ++lookups_;
    const auto found = byId_.find(formID);
    return found != byId_.end() ? found->second : nullptr;
}

vantory::FullName* Forms::FullNameOf(vantory::Form* form) const {
    Record* record = RecordOf(form);
    return record->hasFullName ? &record->setting.fullName : nullptr;
}

const char* Forms::DisplayName(const vantory::Form* form) {
    const Record* record = RecordOf(form);
    const vantory::StringEntry* entry = record->setting.fullName.name.entry;
    return record->hasFullName && entry != nullptr ? StringPool::Text(entry) : "";
}

// ---------------------------------------------------------------- heap

void* GameHeap::Allocate(std::size_t size) {
    // refuseAfter_ is the number of blocks still to be given out: at 2, two calls succeed and the
    // ones after them get null. kNever stands for no limit and is not counted down.
    if (refuseAfter_ == 0) {
        ++refusals_;
        return nullptr;
    }
    if (refuseAfter_ != kNever) {
        --refuseAfter_;
    }
    // malloc may return null for a size of 0, which would look like a failure, so at least one
    // byte is asked for.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    blocks_.push_back(block);
    // sizes_ is a record of the requests served, and Free takes nothing out of it. Its positions
    // therefore stop matching those of blocks_ after the first Free.
    sizes_.push_back(size);
    ++allocations_;
    return block;
}

// Only an address found in blocks_ reaches std::free. A second free of the same block finds it
// gone from the list and is recorded as a fault; null is ignored and not counted.
void GameHeap::Free(void* block, FaultLog& faults) {
    if (block == nullptr) {
        return;
    }
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (*it == block) {
            blocks_.erase(it);
            std::free(block);
            ++frees_;
            return;
        }
    }
    faults.Record(FaultKind::kHeap, "free of a block the game heap did not give out (or gave and took back)");
}

// Compares start addresses only: a pointer into the middle of a block is not owned.
bool GameHeap::Owns(const void* block) const {
    for (const void* owned : blocks_) {
        if (owned == block) {
            return true;
        }
    }
    return false;
}

// Frees every block still out, so pointers to them must no longer be used, and lifts a refusal
// limit along with the counters.
void GameHeap::Reset() {
    for (void* block : blocks_) {
        std::free(block);
    }
    blocks_.clear();
    sizes_.clear();
    allocations_ = frees_ = refusals_ = 0;
    refuseAfter_ = kNever;
}

}  // namespace sim
