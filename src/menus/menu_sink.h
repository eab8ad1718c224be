// The menu open/close event sink: while the menu "HUDMenu" is open it keeps
// one game ShaderTarget for the mod's shaded HUD container, listed in the
// HUD menu's shader-target array, so the game shades that container too.
#pragma once

#include <cstdint>

#include "host/addresses.h"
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
    // others, shrinking storage that has become 10 entries too large), tears
    // it down and deletes it. Logs its two lines also without a target.
    void DeleteShaderTarget(Menu& menu);

    ShaderTarget* shaderTarget() const { return shaderTarget_; }

private:
    std::uint32_t Handle(const MenuOpenCloseEvent* event, void* source);

    ShaderTarget* shaderTarget_ = nullptr;  // 08: owned; null when there is none
};

// The menu table's entry for the interned name `name` (compared by handle),
// or null. The table is hashed with the game's own routine.
MenuTableEntry* FindMenu(const MenuTable& table, BSFixedString name, HashStringHandleFn hash);

extern MenuOpenCloseEventSink g_menuSink;

}  // namespace vantory
