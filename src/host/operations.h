// The movie and value operations as the plugin calls them: each goes through
// its entry of the resolved table, never through a layout of our own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/addresses.h"
#include "host/scaleform.h"

namespace vantory::host {

inline void CreateObject(Movie& movie, GFxValue* out, const char* className, const GFxValue* args = nullptr,
                         std::uint32_t count = 0) {
    g_hostAddresses.createObject.On<CreateObjectFn> (&movie)(&movie, out, className, args, count);
}
inline void CreateArray(Movie& movie, GFxValue* out) {
    g_hostAddresses.createArray.On<CreateArrayFn> (&movie)(&movie, out);
}
inline void CreateFunction(Movie& movie, GFxValue* out, GFxFunctionHandler* handler,
                           void* userData = nullptr) {
    g_hostAddresses.createFunction.On<CreateFunctionFn> (&movie)(&movie, out, handler, userData);
}
inline bool SetVariable(Movie& movie, const char* path, const GFxValue& value, std::uint32_t mode = 0) {
    return g_hostAddresses.setVariable.On<SetVariableFn>(&movie)(&movie, path, &value, mode);
}
inline bool GetVariable(Movie& movie, GFxValue* out, const char* path) {
    return g_hostAddresses.getVariable.On<GetVariableFn>(&movie)(&movie, out, path);
}
inline bool Invoke(Movie& movie, const char* path, GFxValue* result, const GFxValue* args,
                   std::uint32_t count) {
    return g_hostAddresses.invoke.On<InvokeFn>(&movie)(&movie, path, result, args, count);
}
// The arguments follow `format`, one per conversion ("%s", "%d", "%u", "%f", "%hf").
template <class... Args>
bool InvokeFormatted(Movie& movie, const char* path, GFxValue* result, const char* format, Args... args) {
    return g_hostAddresses.invokeFormatted.On<InvokeFormattedFn>(&movie)(&movie, path, result, format,
                                                                         args...);
}

// On an Object, Array or DisplayObject that the runtime made, through the
// object interface it carries.
inline bool SetMember(ObjectInterface* self, void* data, const char* name, const GFxValue& value,
                      bool isDisplayObject) {
    return g_hostAddresses.setMember.On<SetMemberFn>(self)(self, data, name, &value, isDisplayObject);
}
inline bool PushBack(ObjectInterface* self, void* data, const GFxValue& value) {
    return g_hostAddresses.pushBack.On<PushBackFn>(self)(self, data, &value);
}
inline std::uint32_t GetArraySize(ObjectInterface* self, void* data) {
    return g_hostAddresses.getArraySize.On<GetArraySizeFn>(self)(self, data);
}
inline bool GetElement(ObjectInterface* self, void* data, std::uint32_t index, GFxValue* out) {
    return g_hostAddresses.getElement.On<GetElementFn>(self)(self, data, index, out);
}
inline bool InvokeMethod(ObjectInterface* self, void* data, GFxValue* result, const char* name,
                         const GFxValue* args, std::size_t count, bool isDisplayObject) {
    return g_hostAddresses.invokeMethod.On<InvokeMethodFn>(self)(self, data, result, name, args, count,
                                                                 isDisplayObject);
}
inline void ReleaseManaged(ObjectInterface* self, GFxValue* value, void* data) {
    g_hostAddresses.releaseManaged.On<ReleaseManagedFn>(self)(self, value, data);
}

}  // namespace vantory::host

namespace vantory {

// Releasing a value: a Managed one gives up its reference; every value ends
// Undefined. Safe on a value that holds nothing.
inline void ReleaseValue(GFxValue& value) {
    if (value.IsManaged() && value.objectInterface != nullptr) {
        host::ReleaseManaged(value.objectInterface, &value, value.payload.data);
    }
    value.objectInterface = nullptr;
    value.type = GFxValue::kUndefined;
    value.payload.data = nullptr;
}

inline void SetBool(GFxValue& value, bool b) {
    ReleaseValue(value);
    value.type = GFxValue::kBool;
    value.payload.boolean = b;
}

inline void SetInt(GFxValue& value, std::int32_t i) {
    ReleaseValue(value);
    value.type = GFxValue::kInt;
    value.payload.int32 = i;
}

// Releases a value when the scope ends, whatever the path out.
class ScopedValue {
public:
    ScopedValue() = default;
    ~ScopedValue() { ReleaseValue(value_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    GFxValue* ptr() { return &value_; }
    GFxValue& get() { return value_; }
    const GFxValue& get() const { return value_; }

private:
    GFxValue value_;
};

}  // namespace vantory
