// Growing and shrinking the game's pointer arrays (GameArray) on the game
// heap. The plugin edits two of them: the menu event sinks and the HUD
// menu's shader targets.
#pragma once

#include "host/addresses.h"
#include "host/game.h"

namespace vantory {

// The heap routines an array's storage comes from. The host's are the real
// ones; tests hand in their own.
struct GameHeap {
    void* heap = nullptr;
    HeapAllocateFn allocate = nullptr;
    HeapFreeFn free = nullptr;
};

// The game's own heap, as the host addresses give it.
GameHeap HostGameHeap();

// Without storage: 10 entries, count 0. Otherwise 10 entries more, the old
// ones copied over. False, and the array unchanged, when the heap refuses.
bool Grow(GameArray& array, const GameHeap& heap);
bool Grow(GameArray& array);

// Storage for exactly `count` entries. False, and nothing done, without
// storage, when the array is already exact, or when the heap refuses.
bool Shrink(GameArray& array, const GameHeap& heap);
bool Shrink(GameArray& array);

}  // namespace vantory
