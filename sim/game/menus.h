// The game's menus as its UI keeps them: interned menu names, the menu
// table with its menus, the menu open/close event source with its list of
// sinks, and the delivery of menu events to those sinks.
//
// A test makes one Menus for its world (after the world, so that it goes
// first) and builds what it needs:
//
//   sim::Menus menus(world);
//   vantory::Menu* hud = menus.AddMenu("HUDMenu", &hudMovie);
//   menus.GiveSinkStorage(10);
//   ... register the plugin's sink ...
//   menus.Send("HUDMenu", true);
//   EXPECT_EQ(hud->shaderTargets.count, 1u);
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/game.h"

namespace sim {

class Movie;
class World;

// A sink of the game's own: it records the names of the events it hears.
struct RecordingSink {
    RecordingSink();
    void* const* vtable;  // 00: slot 1 ReceiveEvent
    std::vector<std::pair<std::string, bool>> heard;
    std::string name;  // to tell the game's sinks apart in a report
};

class Menus {
public:
    explicit Menus(World& world);
    // Takes its entries out of the menu table again.
    ~Menus();
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    // The interned handle of `text`: the same text gives the same handle.
    vantory::BSFixedString Name(const std::string& text);
    // A new handle (not the interned one) whose entry forwards, over `hops`
    // entries, to the entry holding `text`; the forwarding entries' own
    // characters are "" .
    vantory::BSFixedString ForwardingName(const std::string& text, int hops = 1);

    // A menu in the table under `name`'s handle, showing `movie` (its view
    // held by the Menu), with a shader-target array without storage.
    vantory::Menu* AddMenu(const std::string& name, Movie* movie);
    vantory::Menu* AddMenu(vantory::BSFixedString name, Movie* movie);
    // An entry whose menu does not exist (yet).
    void AddEntryWithoutMenu(const std::string& name);
    void AddEntryWithoutMenu(vantory::BSFixedString name);
    // Takes every entry whose key reads `name` out of the table.
    void RemoveEntry(const std::string& name);
    // The menu the entry of `name`'s interned handle holds (null: none, as
    // for a menu the game has not made yet or has destroyed); false when the
    // table has no such entry.
    bool SetEntryMenu(const std::string& name, vantory::Menu* menu);
    // The name of a menu of these whose shader-target array lists `target`,
    // or "".
    std::string Listing(const vantory::ShaderTarget* target) const;

    // Storage on the game heap for a game array, holding `entries` (the
    // count set to their number).
    void GiveStorage(vantory::GameArray& array, std::uint32_t capacity,
                     const std::vector<void*>& entries = {});
    // The same for the event source's list of sinks.
    void GiveSinkStorage(std::uint32_t capacity, const std::vector<void*>& sinks = {});
    vantory::GameArray& sinks();
    std::vector<void*> SinkList();
    static std::vector<void*> Entries(const vantory::GameArray& array);

    // One event for `name` to every listed sink in list order, through slot 1
    // of its table, as one call into the plugin. As the game dispatches: the
    // event source's lock held throughout and its "notifying" flag raised.
    // `during`, when given, runs inside the dispatch on this thread after
    // the first sink has heard the event (at once when none is listed), as
    // a sink of the game's that makes a movie would. Faults: a sink that
    // answers other than 0, the event source's lock or a lock of the game's
    // left held, and any edit of the sink list before the dispatch ends.
    void Send(const std::string& name, bool opening, const std::function<void()>& during = {});
    void Send(vantory::BSFixedString name, bool opening, const std::function<void()>& during = {});

private:
    World& world_;
    std::deque<std::pair<std::string, vantory::Menu>> menus_;
    std::vector<vantory::StringEntry*> keys_;  // the table's keys these added
};

}  // namespace sim
