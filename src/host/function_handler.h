// The plugin's way of giving its game-facing classes their one-slot
// deleting destructor (the layout itself is the game's, host/scaleform.h).
#pragma once

#include "host/scaleform.h"

namespace vantory {

// T must be final, so that deleting it through its own type is exact.
template <class T, class Base>
class WithDeletingDestructor : public Base {
public:
    void* DeletingDestructor(unsigned int flags) noexcept final {
        T* self = static_cast<T*>(this);
        if ((flags & 1) != 0) {
            delete self;
        } else {
            self->~T();
        }
        return self;
    }
};

// The base of each of the plugin's native functions.
template <class T>
using FunctionHandler = WithDeletingDestructor<T, GFxFunctionHandler>;

}  // namespace vantory
