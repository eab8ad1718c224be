// The game's main program laid out as one build of the game: at the
// program's own module base plus that build's offsets (the tables the plugin
// carries, host/builds.h) lie the globals holding the player, the UI
// object, the colour-update source and the form map, the heap and the locks
// of the menu table and the form map as objects in place, the TESForm and
// TESFullName type descriptors, and at each routine's offset a jump to the
// sim's routine. The plugin then binds as it does in the game: the module
// base, the table for the runtime version reported, the type information
// checked, every call made at base plus an offset.
//
// The room for it is reserved in the program's image (image_region.cpp);
// nothing else of the sim lies there. One build is laid out at a time, for
// the whole process; the objects live outside the image until the first.
//
//   sim::LayOutBuild(*sim::FindBuildNamed("1.11.221"));
//   *sim::PlayerGlobal() = player.record();  // what g_player now holds
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/game.h"
#include "host/table.h"

namespace sim {

// A type descriptor as the MSVC run-time lays it out: its table pointer, a
// cached name, then the decorated name.
struct TypeDescriptor {
    const void* vtable;  // 00
    void* spare;         // 08
    char name[24];       // 10
};

// What makes a layout another executable's than the build's own.
struct LayoutChanges {
    // The type descriptors, at the build's offsets, hold other names.
    bool otherTypeNames = false;
    // One entry put `shift` bytes away from where the build has it.
    std::optional<vantory::HostEntry> moved;
    std::int64_t shift = 0;
};

// The build of this game version ("1.11.221"), or null.
const vantory::BuildTable* FindBuildNamed(std::string_view version);
// The versions of every build, in table order, joined by ", ".
std::string BuildNames();

// The build as the sim lays it out: the entries its table leaves out (those
// only a database gives) at the sim's own places for them.
vantory::BuildTable AsLaidOut(const vantory::BuildTable& build);

// Lays the program out as `build`, taking away the layout before; what the
// globals held stays held. Throws std::runtime_error, with nothing changed,
// naming the entry when the build does not fit this program: an offset
// outside the reserved room, two entries overlapping, or a slot or a kind
// of entry other than the sim's.
void LayOutBuild(const vantory::BuildTable& build, const LayoutChanges& changes = {});
// The build laid out now, or null.
const vantory::BuildTable* LaidOutBuild();

// The main program's module base, as the plugin finds it, and the reserved
// room, as offsets from it.
std::uintptr_t ModuleBase();
std::uint64_t ReservedBegin();
std::uint64_t ReservedEnd();
// Where the room's code section ends and its data section begins: the
// routines lie below, the globals and type descriptors above.
std::uint64_t DataRoomBegin();

// Another global of the game's, in every layout, at this offset: it holds a
// pointer to a plain block of data, no record with a virtual table. A
// database that puts a record's global there leads the plugin astray.
std::uint64_t OtherGlobalOffset();
// One more beside it, which holds 0x10: no address at all.
std::uint64_t WildGlobalOffset();

// The game's objects, where the layout put them.
vantory::PlayerCharacter** PlayerGlobal();         // g_player
vantory::MenuManager** UiGlobal();                 // g_ui
vantory::ColorUpdateSource** ColorUpdateGlobal();  // g_colorUpdateDispatcher: null until a target is made
void* HeapObject();                                // g_mainHeap
vantory::ReadWriteLock& MenuTableLock();           // g_menuTableLock
vantory::FormMap** FormMapGlobal();                // the global holding the form map
vantory::ReadWriteLock& FormMapLock();             // the form map's lock
const TypeDescriptor& FormTypeDescriptor();
const TypeDescriptor& FullNameTypeDescriptor();

}  // namespace sim
