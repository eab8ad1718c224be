// The catch-all of every function that the game or the script extender
// calls. Neither is built for C++ exceptions: one that unwinds into them ends
// the game. Each such function runs its work through Guarded and, when the
// work threw, gives its own failure answer instead.
#pragma once

#include <exception>
#include <utility>

#include "log/log.h"

namespace vantory {

// The plugin's in-memory state (the hidden list, the handler cache, the
// settings' preset offsets) has no locks: the game calls every ActionScript
// function, delivers every menu event and makes every movie on its UI
// thread. The first such call names that thread; a call on any other one
// is logged once, with one warning line (through the log's lock), and goes
// on.
void NoteCallingThread(const char* function) noexcept;

// Run at the start of every call of the plugin's ActionScript functions,
// once Load has set it: what the plugin left for the game's next chance
// (CatchUpWithGame, menus/register_scaleform_callback.h), which the layers
// the functions live in cannot name.
extern void (*g_atEachFunctionCall)() noexcept;

// Runs `work`. When it throws, logs one line naming `function` and answers
// false; true when it ran to its end.
template <class Work>
bool Guarded(const char* function, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& e) {
        LogMessage("ERROR: %s stopped by an exception: %s", function, e.what());
    } catch (...) {
        LogMessage("ERROR: %s stopped by an exception of unknown type.", function);
    }
    return false;
}

}  // namespace vantory
