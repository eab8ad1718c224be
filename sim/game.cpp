// The game's data and its side of the lock protocols.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/table.h"
#include "sim/image.h"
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
    // Without a current world there is nowhere to record the fault, and the call just returns the
    // object it was given.
    if (World* world = World::Current()) {
        world->faults().Record(FaultKind::kNotImplemented,
                               "an unexpected virtual function of a game record was called");
    }
    return self;
}

#define SIM_UNEXPECTED reinterpret_cast<void*>(&UnexpectedRecordCall)

const char* DisplayNameSlot(const vantory::Form* form) {
    return Forms::DisplayName(form);
}

// The slot receives only the address of the embedded effectTarget, so it steps back by that
// member's offset to the PlayerCharacter, then reads the Player pointer that Player's constructor
// stored in unk008.
vantory::ActiveEffectList* ListEffectsSlot(vantory::EffectTarget* target) {
    auto* record = reinterpret_cast<vantory::PlayerCharacter*>(
        reinterpret_cast<char*>(target) - offsetof(vantory::PlayerCharacter, effectTarget));
    Player* player = nullptr;
    std::memcpy(&player, record->unk008, sizeof player);
    return player->ListEffects();
}

void* const kRecordTable[8] = {SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED,
                               SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED, SIM_UNEXPECTED};

// The slot index is the position in this list, so a changed kFormGetDisplayNameSlot stops the
// build at the assertion below until the entry is moved with it.
void* const kFormTable[8] = {SIM_UNEXPECTED,
                             SIM_UNEXPECTED,
                             SIM_UNEXPECTED,
                             SIM_UNEXPECTED,
                             SIM_UNEXPECTED,
                             SIM_UNEXPECTED,
                             reinterpret_cast<void*>(&DisplayNameSlot),
                             SIM_UNEXPECTED};
static_assert(kFormGetDisplayNameSlot == 6, "kFormTable puts GetDisplayName there");

void* const kEffectTargetTable[4] = {SIM_UNEXPECTED, SIM_UNEXPECTED,
                                     reinterpret_cast<void*>(&ListEffectsSlot), SIM_UNEXPECTED};
static_assert(kEffectTargetListEffectsSlot == 2, "kEffectTargetTable puts ListEffects there");

#undef SIM_UNEXPECTED

// Failed attempts that sleep 1 ms each before AcquireGameLock goes over to yielding only, so
// roughly ten seconds of waiting or more.
constexpr std::uint32_t kLongWaits = 9999;

}  // namespace

// ---------------------------------------------------------------- locks

std::uint32_t ThreadId() {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(::GetCurrentThreadId());
#else
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
#endif
}

// Takes the lock re-entrantly: count 0 means free, and the owner's nested calls only raise count.
// Each acquire needs its own ReleaseGameLock on the same thread.
void AcquireGameLock(vantory::SpinLock& lock) {
    const std::uint32_t self = ThreadId();
    // A relaxed read is enough, because only this thread ever stores its own id here; a stale
    // value of another thread can't match it.
    if (lock.owner.load(std::memory_order_relaxed) == self) {
        lock.count.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    std::uint32_t expected = 0;
    if (!lock.count.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        std::this_thread::yield();
        for (std::uint32_t waits = 0;; ++waits) {
            // A failed exchange writes the count it saw into expected. Without the reset, the next
            // try could succeed against a held lock, say by swapping 2 for 1.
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
    // Ownership goes by thread, so a release from any other thread is recorded as a fault and
    // leaves the lock as it was.
    if (lock.owner.load(std::memory_order_relaxed) != ThreadId()) {
        if (World* world = World::Current()) {
            world->faults().Record(FaultKind::kLock, "the game released a SpinLock it does not own");
        }
        return;
    }
    if (lock.count.load(std::memory_order_relaxed) == 1) {
        // The owner is cleared while count is still 1. Were count dropped to 0 first, another
        // thread could take the lock and store its id, which this store would then wipe out.
        lock.owner.store(0, std::memory_order_relaxed);
        std::uint32_t expected = 1;
        lock.count.compare_exchange_strong(expected, 0, std::memory_order_release);
    } else {
        // A nested release, such as count 2 to 1, keeps the owner, and the lock stays held.
        lock.count.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Returns only once the new thread holds the lock, so the caller can count on contention from then
// on. It blocks for as long as another thread keeps the lock, and forever if the calling thread
// itself holds it.
LockHolder::LockHolder(vantory::SpinLock& lock, std::chrono::milliseconds holdFor) : lock_(lock) {
    thread_ = std::thread([this, holdFor] {
        AcquireGameLock(lock_);
        std::unique_lock<std::mutex> guard(mutex_);
        ownerThread_ = ThreadId();
        held_ = true;
        changed_.notify_all();
        // The maximum means no time limit. It gets a plain wait because wait_for adds the duration
        // to the current time, which would overflow.
        if (holdFor == std::chrono::milliseconds::max()) {
            changed_.wait(guard, [this] { return releaseAsked_; });
        } else {
            changed_.wait_for(guard, holdFor, [this] { return releaseAsked_; });
        }
        // The release has to happen on this thread, since ReleaseGameLock turns down a thread that
        // isn't the owner.
        ReleaseGameLock(lock_);
        released_ = true;
        changed_.notify_all();
    });
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [this] { return held_; });
}

LockHolder::~LockHolder() {
    Release();
    thread_.join();
}

// Returns once the lock has really been given up, not merely asked for. After holdFor has run out,
// or on a second call, released_ is already true and the wait ends at once.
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
    std::memcpy(record_.unk008, &self, sizeof self);  // the game's own back pointer
    record_.effectTarget.vtable = kEffectTargetTable;
    record_.inventoryList = &inventory_;
    Sync();
}

Player::~Player() = default;

// The records point straight into the vectors' storage, which a push_back may move. Every change
// to effectPointers_ or items_ must therefore be followed by this call, or the plugin would read a
// stale pointer or count.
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
    if (desc.withEntry) {
        entry = &entries_.emplace_back();
        entry->magnitude = desc.magnitude;
        // The entry's whole seconds; a NaN, negative or endless duration has
        // none that a 32-bit count can hold, and converting it would be undefined.
        const float seconds = desc.duration;
        // The test is written as !(seconds > 0) so that NaN also lands on 0. 12.9 gives 12;
        // 4294967040 is the largest float below 2^32, so from there up, infinity included, the
        // result is 4294967295.
        entry->duration = !(seconds > 0.0f)          ? 0u
                          : seconds >= 4294967040.0f ? std::numeric_limits<std::uint32_t>::max()
                                                     : static_cast<std::uint32_t>(seconds);
        entry->effectSetting = desc.setting;
    }
    // The list and the caller keep this element's address, as the effect keeps its entry's, so
    // effects_ and entries_ must be containers that don't move elements as they grow.
    vantory::ActiveEffect& effect = effects_.emplace_back();
    effect.vtable = kRecordTable;
    effect.refCount = 1;
    effect.item = desc.item;
    effect.sourceItem = desc.sourceItem;
    effect.effectEntry = entry;
    effect.elapsed = desc.elapsed;
    effect.duration = desc.duration;
    effect.magnitude = desc.magnitude;
    effect.flags = desc.flags;
    effectPointers_.push_back(&effect);
    Sync();
    return &effect;
}

// Puts a null pointer in the list that still counts as an item, so a walk over the list has to
// cope with it.
void Player::AddNullEffect() {
    effectPointers_.push_back(nullptr);
    Sync();
}

void Player::ClearEffects() {
    // Only the list is emptied; the effects and entries stay stored, so pointers from AddEffect
    // remain valid.
    effectPointers_.clear();
    Sync();
}

vantory::ActiveEffectList* Player::ListEffects() {
    // Counted before the null case is decided, so calls answered with null are included.
    ++listEffectsCalls_;
    return listEffectsNull_ ? nullptr : &effectList_;
}

void Player::AddItem(vantory::Form* form, const std::vector<std::uint32_t>& stackCounts) {
    // Links the stacks in the order given: counts {3, 5} make first the stack of 3, whose next is
    // the stack of 5. With no counts, first stays null and the item is listed without stacks.
    vantory::ItemStack* first = nullptr;
    vantory::ItemStack* last = nullptr;
    for (const std::uint32_t count : stackCounts) {
        vantory::ItemStack& stack = stacks_.emplace_back();
        stack.vtable = kRecordTable;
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
    vantory::EffectSetting setting{};  // first: its Form is what the plugin holds
    std::string name;
    bool nameNull = false;
};

Forms::Forms() = default;
Forms::~Forms() = default;

vantory::Form* Forms::Add(std::uint32_t formID, std::uint8_t formType, std::string name) {
    Record& record = records_.emplace_back();
    vantory::Form& form = record.setting.form;
    form.vtable = kFormTable;
    Record* self = &record;
    std::memcpy(&form.unk08, &self, sizeof self);  // the game's own back pointer
    form.formID = formID;
    form.formType = formType;
    record.name = std::move(name);
    // A repeated formID makes Lookup find the newer form; the older record stays in records_, and
    // pointers to it still work.
    byId_[formID] = &form;
    return &form;
}

vantory::EffectSetting* Forms::AddEffectSetting(std::uint32_t formID, std::string name,
                                                std::uint32_t effectFlags) {
    vantory::Form* form = Add(formID, kEffectSettingType, std::move(name));
    // The cast holds because Add places every form at the start of a full EffectSetting inside its
    // Record, whatever the form type.
    auto* setting = reinterpret_cast<vantory::EffectSetting*>(form);
    setting->effectFlags = effectFlags;
    return setting;
}

void Forms::Forget(std::uint32_t formID) {
    // Only Lookup stops finding the form. Its record lives on, so pointers already handed out can
    // still be used.
    byId_.erase(formID);
}

void Forms::Rename(vantory::Form* form, std::string name) {
    Record* record = nullptr;
    std::memcpy(&record, &form->unk08, sizeof record);
    // Replacing the string can invalidate a pointer that DisplayName returned earlier.
    record->name = std::move(name);
    record->nameNull = false;
}

void Forms::SetNameNull(vantory::Form* form) {
    Record* record = nullptr;
    std::memcpy(&record, &form->unk08, sizeof record);
    // The stored name is kept but hidden: DisplayName answers null, which differs from an empty
    // name, until Rename clears the flag.
    record->nameNull = true;
}

vantory::Form* Forms::Lookup(std::uint32_t formID) const {
    // Misses are counted as well as hits.
    ++lookups_;
    const auto found = byId_.find(formID);
    return found != byId_.end() ? found->second : nullptr;
}

const char* Forms::DisplayName(const vantory::Form* form) {
    const Record* record = nullptr;
    std::memcpy(&record, &form->unk08, sizeof record);
    return record->nameNull ? nullptr : record->name.c_str();
}

// ---------------------------------------------------------------- heap

void* GameHeap::Allocate(std::size_t size) {
    // refuseAfter_ is the number of allocations still to be granted: at 2, two succeed and the
    // third and later ones return null. kNever switches the countdown off.
    if (refuseAfter_ == 0) {
        ++refusals_;
        return nullptr;
    }
    if (refuseAfter_ != kNever) {
        --refuseAfter_;
    }
    // malloc(0) may return null, which would look like exhausted memory, so one byte is requested
    // while sizes_ records the 0.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        // Real exhaustion throws, which keeps it apart from the staged refusal that returns null.
        throw std::bad_alloc();
    }
    blocks_.push_back(block);
    sizes_.push_back(size);
    ++allocations_;
    return block;
}

void GameHeap::Free(void* block, FaultLog& faults) {
    if (block == nullptr) {
        return;
    }
    // The block must be found in the list before std::free sees it, so an unknown pointer becomes
    // a recorded fault instead of undefined behaviour in the real heap.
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

bool GameHeap::Owns(const void* block) const {
    for (const void* owned : blocks_) {
        if (owned == block) {
            return true;
        }
    }
    return false;
}

// Frees whatever is still live, so block pointers held elsewhere dangle afterwards, and also ends
// any staged refusal.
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
