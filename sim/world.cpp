// The world, and the image the game's main program exports: the addresses
// of the game's globals and routines, at fixed places.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "sim/internal.h"

namespace sim {

vantory::PlayerCharacter* g_playerRef = nullptr;
vantory::MenuManager* g_menuManager = nullptr;

namespace {

World* g_current = nullptr;

// The heap object the game passes to its heap routines.
struct HeapObject {
    std::uint64_t unused;
} g_heapObject{};

vantory::Form* LookupFormByIdSlot(std::uint32_t formID) {
    return g_current != nullptr ? g_current->forms().Lookup(formID) : nullptr;
}

void* HeapAllocateSlot(void* heap, std::size_t size, std::uint32_t alignment, bool aligned) {
    if (g_current == nullptr) {
        return nullptr;
    }
    if (heap != &g_heapObject) {
        g_current->faults().Record(FaultKind::kHeap, "allocation with another heap object than the game's");
    }
    if (alignment != 0 || aligned) {
        g_current->faults().Record(FaultKind::kHeap, "allocation asking for alignment");
    }
    return g_current->heap().Allocate(size);
}

void HeapFreeSlot(void* heap, void* block, bool aligned) {
    if (g_current == nullptr) {
        return;
    }
    if (heap != &g_heapObject) {
        g_current->faults().Record(FaultKind::kHeap, "free with another heap object than the game's");
    }
    if (aligned) {
        g_current->faults().Record(FaultKind::kHeap, "aligned free of an unaligned block");
    }
    g_current->heap().Free(block, g_current->faults());
}

ShaderTargetRecord* TargetRecord(void* target) {
    return reinterpret_cast<ShaderTargetRecord*>(target);
}

void* ShaderTargetDeletingDestructor(void* target, unsigned int flags) {
    ShaderTargetRecord* record = TargetRecord(target);
    if (record->deleted && g_current != nullptr) {
        g_current->faults().Record(FaultKind::kHeap, "a shader target deleted twice");
    }
    record->deleted = (flags & 1) != 0 || record->deleted;
    return target;
}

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

void CreateShaderTargetSlot(vantory::ShaderTarget** out, const GFxValue* displayObject) {
    if (g_current == nullptr || out == nullptr) {
        return;
    }
    std::uint64_t entity = 0;
    const std::uint32_t kind = displayObject != nullptr ? displayObject->kind() : GFxValue::kUndefined;
    if (displayObject == nullptr || !displayObject->IsManaged() ||
        (kind != GFxValue::kObject && kind != GFxValue::kArray && kind != GFxValue::kDisplayObject)) {
        g_current->faults().Record(FaultKind::kUnknownHandle,
                                   "CreateShaderTarget for a value that is no object");
    } else {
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
        }
    }
    *out = &g_current->MakeShaderTarget(entity)->target;
}

void ShaderTargetTeardownSlot(vantory::ShaderTarget* target) {
    if (g_current == nullptr || target == nullptr) {
        return;
    }
    ShaderTargetRecord* record = TargetRecord(target);
    if (record->tornDown || record->deleted) {
        g_current->faults().Record(FaultKind::kHeap, "a shader target torn down twice or after its deletion");
    }
    record->tornDown = true;
}

// The read side of the game's reader-writer lock: readers count up while no
// writer holds it.
void LockForReadSlot(vantory::ReadWriteLock* lock) {
    constexpr std::uint32_t kWritten = 0x80000000u;
    for (;;) {
        std::uint32_t state = lock->state.load(std::memory_order_acquire);
        if ((state & kWritten) == 0 && lock->state.compare_exchange_weak(state, state + 1)) {
            return;
        }
        std::this_thread::yield();
    }
}

std::uint32_t HashStringHandleSlot(const vantory::StringEntry* handle) {
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    return static_cast<std::uint32_t>((bits >> 4) ^ (bits >> 20)) * 0x9E3779B1u;
}

void* UnexpectedManagerCall(void* self) {
    if (g_current != nullptr) {
        g_current->faults().Record(FaultKind::kNotImplemented,
                                   "a virtual function of the MenuManager was called");
    }
    return self;
}
void* const kManagerTable[4] = {
    reinterpret_cast<void*>(&UnexpectedManagerCall), reinterpret_cast<void*>(&UnexpectedManagerCall),
    reinterpret_cast<void*>(&UnexpectedManagerCall), reinterpret_cast<void*>(&UnexpectedManagerCall)};

constexpr std::uint32_t kMenuBuckets = 8;

}  // namespace

}  // namespace sim

// The image, constant-initialised: the plugin reads it during its own static
// construction, before any dynamic initialisation of ours can be relied on.
#if defined(_WIN32)
#define SIM_IMAGE_EXPORT __declspec(dllexport)
#else
#define SIM_IMAGE_EXPORT __attribute__((visibility("default")))
#endif
// Each entry spelled out rather than made by a helper function: a call would
// make the initialisation dynamic.
#define SIM_ADDRESS(symbol) \
    { vantory::EntryKind::kAddress, 0, reinterpret_cast<const void*>(symbol) }
#define SIM_SLOT(number) \
    { vantory::EntryKind::kSlot, number, nullptr }
extern "C" SIM_IMAGE_EXPORT const vantory::HostImage GameImage = {
    vantory::kHostImageMagic,
    vantory::kHostEntryCount,
    {
        SIM_ADDRESS(&sim::g_playerRef),               // kEntryPlayerRef
        SIM_ADDRESS(&sim::g_menuManager),             // kEntryMenuManager
        SIM_ADDRESS(&sim::g_heapObject),              // kEntryGameHeap
        SIM_ADDRESS(&sim::LookupFormByIdSlot),        // kEntryLookupFormById
        SIM_ADDRESS(&sim::HeapAllocateSlot),          // kEntryHeapAllocate
        SIM_ADDRESS(&sim::HeapFreeSlot),              // kEntryHeapFree
        SIM_ADDRESS(&sim::CreateShaderTargetSlot),    // kEntryCreateShaderTarget
        SIM_ADDRESS(&sim::ShaderTargetTeardownSlot),  // kEntryShaderTargetTeardown
        SIM_ADDRESS(&sim::LockForReadSlot),           // kEntryLockForRead
        SIM_ADDRESS(&sim::HashStringHandleSlot),      // kEntryHashStringHandle
        SIM_SLOT(sim::kMovieCreateObjectSlot),        // kEntryMovieCreateObject
        SIM_SLOT(sim::kMovieCreateArraySlot),         // kEntryMovieCreateArray
        SIM_SLOT(sim::kMovieCreateFunctionSlot),      // kEntryMovieCreateFunction
        SIM_SLOT(sim::kMovieSetVariableSlot),         // kEntryMovieSetVariable
        SIM_SLOT(sim::kMovieGetVariableSlot),         // kEntryMovieGetVariable
        SIM_SLOT(sim::kMovieInvokeSlot),              // kEntryMovieInvoke
        SIM_SLOT(sim::kMovieInvokeFormattedSlot),     // kEntryMovieInvokeFormatted
        SIM_ADDRESS(&sim::ValueSetMember),            // kEntryValueSetMember
        SIM_ADDRESS(&sim::ValuePushBack),             // kEntryValuePushBack
        SIM_ADDRESS(&sim::ValueGetArraySize),         // kEntryValueGetArraySize
        SIM_ADDRESS(&sim::ValueGetElement),           // kEntryValueGetElement
        SIM_ADDRESS(&sim::ValueInvokeMethod),         // kEntryValueInvokeMethod
        SIM_ADDRESS(&sim::ValueReleaseManaged),       // kEntryValueReleaseManaged
        SIM_SLOT(sim::kFormGetDisplayNameSlot),       // kEntryFormGetDisplayName
        SIM_SLOT(sim::kEffectTargetListEffectsSlot),  // kEntryEffectTargetListEffects
        SIM_SLOT(sim::kShaderTargetDeletingSlot),     // kEntryShaderTargetDeleting
    },
};
#undef SIM_ADDRESS
#undef SIM_SLOT
static_assert(vantory::kHostEntryCount == 26, "every entry of the image is filled above, in entry order");

namespace sim {

// The slots' own types, checked against the plugin's view of them.
static_assert(std::is_same_v<decltype(&LookupFormByIdSlot), vantory::LookupFormByIdFn>);
static_assert(std::is_same_v<decltype(&HeapAllocateSlot), vantory::HeapAllocateFn>);
static_assert(std::is_same_v<decltype(&HeapFreeSlot), vantory::HeapFreeFn>);
static_assert(std::is_same_v<decltype(&CreateShaderTargetSlot), vantory::CreateShaderTargetFn>);
static_assert(std::is_same_v<decltype(&ShaderTargetTeardownSlot), vantory::ShaderTargetTeardownFn>);
static_assert(std::is_same_v<decltype(&LockForReadSlot), vantory::LockForReadFn>);
static_assert(std::is_same_v<decltype(&HashStringHandleSlot), vantory::HashStringHandleFn>);
static_assert(std::is_same_v<decltype(&ShaderTargetDeletingDestructor), vantory::DeletingDestructorFn>);

World::World() : registry_(std::make_unique<Registry>()) {
    if (g_current != nullptr) {
        throw std::logic_error("only one simulated world may exist at a time");
    }
    registry_->world = this;
    player_ = std::make_unique<Player>();
    menuManager_ = std::make_unique<vantory::MenuManager>();
    menuManager_->vtable = kManagerTable;
    menuBuckets_.assign(kMenuBuckets, nullptr);
    menuManager_->menuTable.capacity = kMenuBuckets;
    menuManager_->menuTable.buckets = menuBuckets_.data();
    g_current = this;
    g_playerRef = player_->record();
    g_menuManager = menuManager_.get();
}

World::~World() {
    g_playerRef = nullptr;
    g_menuManager = nullptr;
    g_current = nullptr;
}

World* World::Current() {
    return g_current;
}

Movie& World::CreateMovie(std::string url) {
    movies_.push_back(std::make_unique<Movie>(*this, std::move(url)));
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
    g_playerRef = nullptr;
}

Player& World::ResetPlayer() {
    player_ = std::make_unique<Player>();
    g_playerRef = player_->record();
    return *player_;
}

ShaderTargetRecord* World::MakeShaderTarget(std::uint64_t entity) {
    ShaderTargetRecord& record = shaderTargets_.emplace_back();
    record.target.vtable = kShaderTargetTable;
    record.displayObjectEntity = entity;
    return &record;
}

std::size_t World::liveShaderTargets() const {
    return static_cast<std::size_t>(std::count_if(shaderTargets_.begin(), shaderTargets_.end(),
                                                  [](const ShaderTargetRecord& r) { return !r.deleted; }));
}

std::vector<std::string> World::HeldReferences() const {
    std::vector<const Reference*> held;
    for (void* handle : registry_->pluginHeld) {
        held.push_back(&registry_->refs.at(handle));
    }
    std::sort(held.begin(), held.end(),
              [](const Reference* a, const Reference* b) { return a->serial < b->serial; });
    std::vector<std::string> lines;
    for (const Reference* ref : held) {
        lines.push_back(registry_->Describe(*ref));
    }
    return lines;
}

std::string World::Check() {
    if (callDepth == 0) {
        registry_->ReportLeaks("the test", true);
    }
    return faults_.Report();
}

}  // namespace sim
