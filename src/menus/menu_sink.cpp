#include "menus/menu_sink.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/operations.h"
#include "host/spin_lock.h"
#include "log/boundary.h"
#include "log/log.h"
#include "menus/game_array.h"

namespace vantory {

namespace {

constexpr char kHudMenuName[8] = "HUDMenu";  // with its terminating zero: exactly 8 bytes
constexpr std::uint32_t kShrinkSlack = 10;

// A pointer as the game's C runtime prints "%p": sixteen upper-case hex
// digits and no prefix, so the log reads the same on every platform.
struct PointerText {
    char text[17];
};
PointerText FormatPointer(const void* pointer) {
    PointerText out{};
    std::snprintf(out.text, sizeof out.text, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return out;
}

// Looks the HUD menu up under the table's read lock; null, after one
// warning, when the game does not have it.
Menu* FindHudMenu(MenuManager& manager, BSFixedString name) {
    const MenuTableEntry* entry = nullptr;
    Menu* menu = nullptr;
    {
        // The game's global lock of the table, not a member of the UI object.
        GameReadLock lock(*g_hostAddresses.menuTableLock);
        entry = FindMenu(manager.menuTable, name);
        menu = entry != nullptr ? entry->menu : nullptr;
    }

    if (entry == nullptr) {
        LogMessage("WARNING: HUDMenu not found in the menu table.");
    } else if (menu == nullptr) {
        LogMessage("WARNING: HUDMenu is in the menu table but has no menu.");
    }
    return menu;
}

// Keeps the order of the others, and shrinks storage that has become 10
// entries too large.
void RemoveFromArray(GameArray& array, const void* entry) {
    if (array.items == nullptr) {
        return;
    }
    for (std::uint32_t i = 0; i < array.count; ++i) {
        if (array.items[i] != entry) {
            continue;
        }
        std::memmove(&array.items[i], &array.items[i + 1], std::size_t{array.count - i - 1} * sizeof(void*));
        --array.count;
        if (array.capacity > array.count + kShrinkSlack) {
            Shrink(array);
        }
        return;
    }
}

// What the target's own destructor would do first: its colour sink out of
// the colour-update source's list, under the source's lock, as the script
// extender takes a target out (FACTS Q2, Q4). False, the list left alone,
// while the source dispatches: on this thread the re-entrant lock lets an
// edit through under the game's walk. True where the game has not made the
// source yet: nothing lists the target then.
bool LeaveColorUpdateSource(ShaderTarget* target) {
    ColorUpdateSource* source =
        g_hostAddresses.colorUpdateSource != nullptr ? *g_hostAddresses.colorUpdateSource : nullptr;
    if (source == nullptr) {
        return true;
    }
    MenuOpenCloseEventSource& dispatcher = source->dispatcher;
    SpinLockGuard guard(dispatcher.lock);
    if (dispatcher.notifying != 0) {
        return false;
    }
    RemoveFromArray(dispatcher.sinks, &target->colorSinkTable);
    return true;
}

}  // namespace

MenuTableEntry* FindMenu(const MenuTable& table, BSFixedString name) {
    if (table.entries == nullptr || name.entry == nullptr) {
        return nullptr;
    }
    // The same entry first: it is the game's own key wherever another entry
    // holds the same text.
    for (std::uint32_t i = 0; i < table.capacity; ++i) {
        MenuTableEntry& slot = table.entries[i];
        if (slot.next != nullptr && slot.name.entry == name.entry) {
            return &slot;
        }
    }
    const char* wanted = EntryText(name.entry);
    if (wanted == nullptr) {
        return nullptr;
    }
    for (std::uint32_t i = 0; i < table.capacity; ++i) {
        MenuTableEntry& slot = table.entries[i];
        if (slot.next == nullptr) {
            continue;  // an empty slot
        }
        const char* key = EntryText(slot.name.entry);
        if (key != nullptr && std::strcmp(key, wanted) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

std::uint32_t MenuOpenCloseEventSink::ReceiveEvent(const MenuOpenCloseEvent* event, void* source) noexcept {
    NoteCallingThread("MenuOpenCloseEventSink::ReceiveEvent");
    std::uint32_t answer = 0;  // "continue", also when the work threw
    Guarded("MenuOpenCloseEventSink::ReceiveEvent", [&] { answer = Handle(event, source); });
    return answer;
}

std::uint32_t MenuOpenCloseEventSink::Handle(const MenuOpenCloseEvent* event, void* /*source*/) {
    if (event == nullptr || !g_hostAddresses.shadedBackground()) {
        return 0;
    }
    TakeDroppedTargetsOut();
    // A name of which "HUDMenu" is only a prefix differs in its eighth byte;
    // the compare stops at a shorter name's end, reading nothing past it.
    const char* name = EntryText(event->menuName.entry);
    if (name == nullptr || std::strncmp(name, kHudMenuName, sizeof kHudMenuName) != 0) {
        return 0;
    }
    MenuManager* manager = GetMenuManager();
    if (manager == nullptr) {
        LogMessage("WARNING: the game has no menu manager; HUDMenu event ignored.");
        return 0;
    }
    Menu* menu = FindHudMenu(*manager, event->menuName);
    DropForeignTarget(menu);
    if (menu == nullptr) {
        return 0;
    }

    if (!event->opening) {
        // A test build alone (tests/CMakeLists.txt) keeps the target, to show
        // that the game holds it against the plugin.
#if !defined(QV_TEST_KEEPS_SHADER_TARGET_ON_CLOSE)
        DeleteShaderTarget(*menu);
#endif
        return 0;
    }

    // Whether the lookup succeeded does not matter: a container that is not
    // there leaves the value of another kind. The game makes targets for
    // display objects; a plain Object or Array has no display list to shade.
    ScopedValue container;
    if (menu->movieView != nullptr && menu->movieView->movieRoot != nullptr) {
        host::GetVariable(*menu->movieView->movieRoot, container.ptr(),
                          "root.qorVantory.shadedContainerParent");
    }
    if (container.get().kind() != GFxValue::kDisplayObject) {
        LogMessage("ERROR: failed to retrieve HUDMain::shadedContainerParent Scaleform instance.");
        return 0;
    }

    if (shaderTarget_ != nullptr) {
        LogMessage("WARNING: shaderTarget instance already exists");
        DeleteShaderTarget(*menu);
    }
    LogMessage("Creating the shaderTarget instance...");
    g_hostAddresses.createShaderTarget(&shaderTarget_, container.ptr());
    targetMenu_ = menu;
    targetMovie_ = menu->movieView;

    // Unlisted when the array cannot grow: the sink still owns the target
    // and deletes it at the next closing. A null pointer is never listed.
    GameArray& targets = menu->shaderTargets;
    if (shaderTarget_ != nullptr &&
        ((targets.items != nullptr && targets.count < targets.capacity) || Grow(targets))) {
        targets.items[targets.count++] = shaderTarget_;
    }
    LogMessage("Done, shaderTarget instance created: 0x%s", FormatPointer(shaderTarget_).text);
    return 0;
}

void MenuOpenCloseEventSink::DropForeignTarget(Menu* menu) {
    if (shaderTarget_ == nullptr ||
        (menu != nullptr && menu == targetMenu_ && menu->movieView == targetMovie_)) {
        return;
    }
    LogMessage(
        "WARNING: shaderTarget instance 0x%s dropped, not deleted: the menu or movie it was made in is gone",
        FormatPointer(shaderTarget_).text);
    // The same menu, showing another movie, is alive: it must not keep
    // drawing a target whose display object may be gone. Another menu's
    // array (or a menu that is gone) is not the plugin's to touch.
    if (menu != nullptr && menu == targetMenu_) {
        RemoveFromArray(menu->shaderTargets, shaderTarget_);
    }
    // Nor may a colour update reach it: that too would call into the dead
    // display object. While the source dispatches, it waits for the next
    // chance; the target is never freed, so its pointer stays good.
    // A test build alone (tests/CMakeLists.txt) leaves it listed, to show
    // what the next colour update does then.
#if !defined(QV_TEST_LEAVES_DROPPED_TARGET_LISTED)
    if (!LeaveColorUpdateSource(shaderTarget_)) {
        stillListed_.push_back(shaderTarget_);
    }
#endif
    shaderTarget_ = nullptr;
    targetMenu_ = nullptr;
    targetMovie_ = nullptr;
}

void MenuOpenCloseEventSink::TakeDroppedTargetsOut() {
    if (stillListed_.empty()) {
        return;
    }
    std::vector<ShaderTarget*> listed;
    for (ShaderTarget* target : stillListed_) {
        if (!LeaveColorUpdateSource(target)) {
            listed.push_back(target);
        }
    }
    stillListed_.swap(listed);
}

void MenuOpenCloseEventSink::DeleteShaderTarget(Menu& menu) {
    LogMessage("Deleting the shaderTarget instance: %s", FormatPointer(shaderTarget_).text);
    if (shaderTarget_ == nullptr) {
        LogMessage("Done, shaderTarget instance deleted.");
        return;
    }

    RemoveFromArray(menu.shaderTargets, shaderTarget_);

    // Nothing in between: the destructor itself unregisters the target and
    // detaches it from its parent.
    DestroyShaderTarget(shaderTarget_);
    shaderTarget_ = nullptr;
    targetMenu_ = nullptr;
    targetMovie_ = nullptr;
    LogMessage("Done, shaderTarget instance deleted.");
}

}  // namespace vantory
