// The menu open/close event sink: while the menu "HUDMenu" is open it keeps
// one game ShaderTarget for the mod's shaded HUD container, listed in the
// HUD menu's shader-target array, so the game shades that container too.
#pragma once

#include <cstdint>
#include <vector>

#include "host/addresses.h"
#include "host/function_handler.h"
#include "host/game.h"

namespace vantory {

// The game's event sink interface. The game calls it by slot, so its table
// has exactly these two slots on every compiler: no C++ virtual destructor.
// Neither slot lets an exception out into the game.
template <class Event>
class BSTEventSink {
public:
    virtual void* DeletingDestructor(unsigned int flags) noexcept = 0;  // 00
    // Called for every event; the answer is the game's "continue" code.
    virtual std::uint32_t ReceiveEvent(const Event* /*event*/, void* /*source*/) noexcept { return 0; }  // 01

protected:
    BSTEventSink() = default;
    ~BSTEventSink() = default;
};

class MenuOpenCloseEventSink final
    : public WithDeletingDestructor<MenuOpenCloseEventSink, BSTEventSink<MenuOpenCloseEvent>> {
public:
    MenuOpenCloseEventSink() = default;
    MenuOpenCloseEventSink(const MenuOpenCloseEventSink&) = delete;
    MenuOpenCloseEventSink& operator=(const MenuOpenCloseEventSink&) = delete;
    // At process end the game may still list the sink and the HUD menu its
    // target: both belong to a process that is going away, so neither is
    // touched.
    ~MenuOpenCloseEventSink() = default;

    // Always 0, the game's "continue", also when the work failed. Only
    // "HUDMenu" is acted on: opening creates the target, closing removes and
    // deletes it. Ignored without a host.
    std::uint32_t ReceiveEvent(const MenuOpenCloseEvent* event, void* source) noexcept override;  // 01

    // Takes the target out of the menu's array (keeping the order of the
    // others, shrinking storage that has become 10 entries too large), then
    // deletes it through its own destructor, which detaches it from the game.
    // Logs its two lines also without a target. Only for the menu and movie
    // the target was made in: a target is never deleted through another.
    void DeleteShaderTarget(Menu& menu);

    ShaderTarget* shaderTarget() const { return shaderTarget_; }

    // Takes the targets let go of while the colour-update source was
    // dispatching out of its list, where it no longer dispatches; the next
    // chance tries the others again.
    void TakeDroppedTargetsOut();
    bool targetsStillListed() const { return !stillListed_.empty(); }

private:
    std::uint32_t Handle(const MenuOpenCloseEvent* event, void* source);
    // Lets go of a target that `menu` (null: none found) is not the menu and
    // movie of: its parent display object may be gone with them, and its
    // destructor would call into it. A small leak is sound; that call is not.
    // What the destructor would have done first, taking the target out of
    // the colour-update source, the plugin does itself.
    void DropForeignTarget(Menu* menu);

    ShaderTarget* shaderTarget_ = nullptr;  // 08: owned; null when there is none
    Menu* targetMenu_ = nullptr;            // the menu it was made in, and that menu's movie then
    MovieView* targetMovie_ = nullptr;
    std::vector<ShaderTarget*> stillListed_;  // let go of, and still in the colour-update source
};

// The menu table's entry for `name`, or null. Every slot is looked at, as
// the script extender walks the table, so no hash of the game's is needed:
// a key matches when it is the same interned entry, or when its text is the
// name's text (the event's name need not be the table's own entry).
MenuTableEntry* FindMenu(const MenuTable& table, BSFixedString name);

extern MenuOpenCloseEventSink g_menuSink;

}  // namespace vantory
