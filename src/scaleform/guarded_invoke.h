// The boundary of every native function: the runtime calls Invoke, and no
// exception may go back into it.
#pragma once

#include <utility>

#include "host/operations.h"
#include "host/scaleform.h"
#include "log/boundary.h"

namespace vantory {

// Runs one call's work. When it throws, the movie gets Undefined: whatever
// the work had put in the result is released, since a half-built answer is
// none. A handler that answers nothing leaves an untouched result Undefined.
template <class Work>
void GuardedInvoke(const char* function, FunctionArgs* args, Work&& work) noexcept {
    NoteCallingThread(function);
    if (g_atEachFunctionCall != nullptr) {
        g_atEachFunctionCall();
    }
    if (!Guarded(function, std::forward<Work>(work)) && args != nullptr && args->result != nullptr) {
        ReleaseValue(*args->result);
    }
}

}  // namespace vantory
