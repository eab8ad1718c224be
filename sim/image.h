// The simulated game build's side of the one table: which entries are slots
// of an object's virtual table and which are routines. Both kinds are used,
// so the plugin's dispatch is exercised either way.
#pragma once

#include <cstdint>

#include "host/scaleform.h"

namespace sim {

// Slots of the records' virtual tables.
inline constexpr std::uint32_t kFormGetDisplayNameSlot = 6;
inline constexpr std::uint32_t kEffectTargetListEffectsSlot = 2;
inline constexpr std::uint32_t kShaderTargetDeletingSlot = 0;

// The movie operations: slots of the movie's virtual table.
inline constexpr std::uint32_t kMovieCreateObjectSlot = 0;
inline constexpr std::uint32_t kMovieCreateArraySlot = 1;
inline constexpr std::uint32_t kMovieCreateFunctionSlot = 2;
inline constexpr std::uint32_t kMovieSetVariableSlot = 3;
inline constexpr std::uint32_t kMovieGetVariableSlot = 4;
inline constexpr std::uint32_t kMovieInvokeSlot = 5;
inline constexpr std::uint32_t kMovieInvokeFormattedSlot = 6;
inline constexpr std::uint32_t kMovieSlotCount = 7;

// The value operations: routines, given the value's object interface.
bool ValueSetMember(vantory::ObjectInterface* self, void* data, const char* name,
                    const vantory::GFxValue* value, bool isDisplayObject);
bool ValuePushBack(vantory::ObjectInterface* self, void* data, const vantory::GFxValue* value);
std::uint32_t ValueGetArraySize(vantory::ObjectInterface* self, void* data);
bool ValueGetElement(vantory::ObjectInterface* self, void* data, std::uint32_t index, vantory::GFxValue* out);
bool ValueInvokeMethod(vantory::ObjectInterface* self, void* data, vantory::GFxValue* result,
                       const char* name, const vantory::GFxValue* args, std::uint32_t count,
                       bool isDisplayObject);
void ValueReleaseManaged(vantory::ObjectInterface* self, vantory::GFxValue* value, void* data);

}  // namespace sim
