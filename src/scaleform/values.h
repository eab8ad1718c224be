// The value operations as the handlers use them: on an Object or Array that
// the runtime made, through its own object interface. A value without one
// (a creation that gave nothing) takes no member and no element.
#pragma once

#include <cstdint>

#include "host/operations.h"
#include "host/scaleform.h"

namespace vantory {

inline Movie* MovieOf(const FunctionArgs& args) {
    return args.movie != nullptr ? args.movie->movieRoot : nullptr;
}

inline bool HasObjectInterface(const GFxValue& value) {
    return value.objectInterface != nullptr;
}

inline bool SetMember(GFxValue& target, const char* name, const GFxValue& value) {
    if (!HasObjectInterface(target)) {
        return false;
    }
    return host::SetMember(target.objectInterface, target.payload.data, name, value,
                           target.IsDisplayObject());
}

inline bool PushBack(GFxValue& array, const GFxValue& value) {
    if (!HasObjectInterface(array)) {
        return false;
    }
    return host::PushBack(array.objectInterface, array.payload.data, value);
}

inline std::uint32_t GetArraySize(GFxValue& array) {
    return HasObjectInterface(array) ? host::GetArraySize(array.objectInterface, array.payload.data) : 0;
}

inline bool GetElement(GFxValue& array, std::uint32_t index, GFxValue* out) {
    return HasObjectInterface(array) &&
           host::GetElement(array.objectInterface, array.payload.data, index, out);
}

// Sets `name` through a temporary that is released once the member holds it.
inline bool SetMemberThrough(GFxValue& target, const char* name, const GFxValue& value) {
    ScopedValue temporary;
    temporary.get() = value;
    return SetMember(target, name, temporary.get());
}

}  // namespace vantory
