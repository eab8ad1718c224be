// The game's routines and virtual slots behind the one table's entries: the
// slots are the game's own, the same numbers as in every build's table, and
// each routine is reached at its build's offset through a jump the main
// program's layout puts there (sim/game/build_image.h). Both kinds are used,
// so the plugin's dispatch is exercised either way.
#pragma once

#include <cstdint>

#include "host/scaleform.h"
#include "host/table.h"

namespace sim {

// The sim's routine behind an entry the builds give as an address of code
// (LookupFormByID, the heap's, the locks', the dynamic cast, the value
// operations); null for globals and slots.
const void* GameRoutine(vantory::HostEntry entry);

// Slots of the records' virtual tables.
inline constexpr std::uint32_t kEffectTargetListEffectsSlot = 0x07;  // MagicTarget::GetActiveEffectList
inline constexpr std::uint32_t kShaderTargetDeletingSlot = 0x00;     // ~BSGFxShaderFXTarget

// The movie operations: slots of the movie root's virtual table.
inline constexpr std::uint32_t kMovieCreateObjectSlot = 0x2E;
inline constexpr std::uint32_t kMovieCreateArraySlot = 0x2F;
inline constexpr std::uint32_t kMovieCreateFunctionSlot = 0x30;
inline constexpr std::uint32_t kMovieSetVariableSlot = 0x31;
inline constexpr std::uint32_t kMovieGetVariableSlot = 0x32;
inline constexpr std::uint32_t kMovieInvokeFormattedSlot = 0x38;
inline constexpr std::uint32_t kMovieInvokeSlot = 0x39;
inline constexpr std::uint32_t kMovieSlotCount = 0x3B;

// The value operations: routines, given the value's object interface.
bool ValueSetMember(vantory::ObjectInterface* self, void* data, const char* name,
                    const vantory::GFxValue* value, bool isDisplayObject);
bool ValuePushBack(vantory::ObjectInterface* self, void* data, const vantory::GFxValue* value);
std::uint32_t ValueGetArraySize(vantory::ObjectInterface* self, void* data);
bool ValueGetElement(vantory::ObjectInterface* self, void* data, std::uint32_t index, vantory::GFxValue* out);
bool ValueInvokeMethod(vantory::ObjectInterface* self, void* data, vantory::GFxValue* result,
                       const char* name, const vantory::GFxValue* args, std::size_t count,
                       bool isDisplayObject);
void ValueReleaseManaged(vantory::ObjectInterface* self, vantory::GFxValue* value, void* data);

}  // namespace sim
