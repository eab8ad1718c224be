// The simulated game's data, in the layouts of host/game.h: forms with their
// display names, effect settings and entries, the player with its active
// effects and inventory, the game heap, the game's side of its lock
// protocols, and minimal shader targets.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/game.h"
#include "sim/game/form_map.h"
#include "sim/game/strings.h"

namespace sim {

class FaultLog;

// The thread ID that the game's locks store (the same as the plugin's).
std::uint32_t ThreadId();

// The game's own side of the SpinLock protocol: recursion by count, the
// owner stored after the count is taken, released by the owner only.
void AcquireGameLock(vantory::SpinLock& lock);
void ReleaseGameLock(vantory::SpinLock& lock);
// The game writing under its reader-writer lock: the writer bit and one
// count, while no reader holds it.
void AcquireGameWriteLock(vantory::ReadWriteLock& lock);
void ReleaseGameWriteLock(vantory::ReadWriteLock& lock);

// Holds a game lock from another thread, as the game's own threads do (a
// reader-writer lock for writing): the constructor returns once the lock is
// held; it is released after `holdFor` (when given) or at Release() /
// destruction, whichever comes first.
class LockHolder {
public:
    explicit LockHolder(vantory::SpinLock& lock,
                        std::chrono::milliseconds holdFor = std::chrono::milliseconds::max());
    explicit LockHolder(vantory::ReadWriteLock& lock,
                        std::chrono::milliseconds holdFor = std::chrono::milliseconds::max());
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void Release();
    bool released() const;
    std::uint32_t ownerThread() const { return ownerThread_; }

private:
    void Start(std::function<void()> acquire, std::function<void()> release,
               std::chrono::milliseconds holdFor);
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool releaseAsked_ = false;
    bool released_ = false;
    std::uint32_t ownerThread_ = 0;
    std::thread thread_;
};

// One active effect as a test describes it. A null setting with
// `withEntry` makes an entry without an EffectSetting.
struct EffectSpec {
    vantory::Form* item = nullptr;
    vantory::Form* sourceItem = nullptr;
    vantory::EffectSetting* setting = nullptr;
    bool withEntry = true;  // false: the ActiveEffect has no EffectEntry
    float elapsed = 0.0f;
    float duration = 0.0f;
    float magnitude = 0.0f;
    std::uint32_t flags = 0;
};

// The player: the PlayerCharacter record the plugin reads, with its
// EffectTarget (ListEffects at kEffectTargetListEffectsSlot) and its
// InventoryList, whose items its reader-writer lock guards.
class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    vantory::PlayerCharacter* record() { return &record_; }

    // Appends an active effect (its EffectEntry made here) and returns it.
    vantory::ActiveEffect* AddEffect(const EffectSpec& desc);
    // Appends a null entry to the list.
    void AddNullEffect();
    void ClearEffects();
    vantory::ActiveEffectList& effects() { return effectList_; }
    // ListEffects answers null from now on (or again the list).
    void SetListEffectsNull(bool null) { listEffectsNull_ = null; }
    std::size_t listEffectsCalls() const { return listEffectsCalls_; }

    // Appends an inventory item with stacks of these counts (none: no stack).
    void AddItem(vantory::Form* form, const std::vector<std::uint32_t>& stackCounts);
    // The player has no InventoryList from now on.
    void RemoveInventory() { record_.inventoryList = nullptr; }
    vantory::InventoryList* inventory() { return record_.inventoryList; }
    vantory::ReadWriteLock& inventoryLock() { return inventory_.lock; }

    // Called by the game's ListEffects slot.
    vantory::ActiveEffectList* ListEffects();

private:
    void Sync();
    vantory::PlayerCharacter record_{};
    vantory::ActiveEffectList effectList_{};
    vantory::InventoryList inventory_{};
    std::vector<vantory::ActiveEffect*> effectPointers_;
    std::deque<vantory::ActiveEffect> effects_;
    std::deque<vantory::EffectEntry> entries_;
    std::vector<vantory::InventoryItem> items_;
    std::deque<vantory::ItemStack> stacks_;
    bool listEffectsNull_ = false;
    std::size_t listEffectsCalls_ = 0;
};

// Forms by ID, each with a display name in its full-name component, which
// the game's run-time cast finds; found by LookupFormByID and in the game's
// form map alike.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    // The form type the sim gives effect settings.
    static constexpr std::uint8_t kEffectSettingType = 0x22;

    vantory::Form* Add(std::uint32_t formID, std::uint8_t formType, std::string name);
    vantory::EffectSetting* AddEffectSetting(std::uint32_t formID, std::string name,
                                             std::uint32_t effectFlags);
    // A form that LookupFormById and the form map do not find (as if deleted
    // from the game).
    void Forget(std::uint32_t formID);
    void Rename(vantory::Form* form, std::string name);
    // The form's name entry is null.
    void SetNameNull(vantory::Form* form);
    // The name is an entry of wide characters.
    void SetNameWide(vantory::Form* form);
    // The name entry forwards to the one holding the text, over `hops`.
    void SetNameForwarded(vantory::Form* form, int hops);
    // The name entry is marked as forwarding but its forward is null.
    void SetNameForwardedNowhere(vantory::Form* form);
    // The form has no full-name component: the cast finds none.
    void RemoveFullName(vantory::Form* form);
    vantory::Form* Lookup(std::uint32_t formID) const;
    std::size_t lookups() const { return lookups_; }
    // The game's form map, holding every form Lookup finds.
    FormMapStore& map() { return map_; }

    // The form's full-name component, or null: what the game's cast answers.
    vantory::FullName* FullNameOf(vantory::Form* form) const;
    // The name as the game holds it (for reports); "" without one.
    static const char* DisplayName(const vantory::Form* form);

    struct Record;

private:
    StringPool strings_;
    std::deque<Record> records_;
    std::map<std::uint32_t, vantory::Form*> byId_;
    FormMapStore map_;
    mutable std::size_t lookups_ = 0;
};

// The game heap: counts blocks, and refuses when told to.
class GameHeap {
public:
    void* Allocate(std::size_t size);
    void Free(void* block, FaultLog& faults);
    // Every allocation from now on fails (or succeeds again).
    void Refuse(bool refuse) { refuseAfter_ = refuse ? 0 : kNever; }
    // The next `count` allocations succeed, later ones fail.
    void RefuseAfter(std::size_t count) { refuseAfter_ = count; }

    std::size_t liveBlocks() const { return blocks_.size(); }
    std::size_t allocations() const { return allocations_; }
    std::size_t frees() const { return frees_; }
    std::size_t refusals() const { return refusals_; }
    const std::vector<std::size_t>& sizes() const { return sizes_; }  // of every allocation made
    bool Owns(const void* block) const;
    // Frees what is left (the end of a world).
    void Reset();
    ~GameHeap() { Reset(); }

private:
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
    std::vector<void*> blocks_;
    std::vector<std::size_t> sizes_;
    std::size_t allocations_ = 0;
    std::size_t frees_ = 0;
    std::size_t refusals_ = 0;
    std::size_t refuseAfter_ = kNever;
};

// Shader targets the game made for display objects, minimal for now: made
// and deleted, each step recorded.
struct ShaderTargetRecord {
    vantory::ShaderTarget target;  // first: the game hands out its address
    std::uint64_t displayObjectEntity = 0;
    bool deleted = false;
    std::string name;                   // the game's own targets: to tell them apart in a report
    const void* parentMovie = nullptr;  // the movie (a sim::Movie) of its display object
    // Its display object was destroyed with its movie while the plugin could
    // not reach the menu to delete it: a leak the plugin cannot help.
    bool orphaned = false;
};

}  // namespace sim
