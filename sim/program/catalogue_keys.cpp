/*
 * Holds the mod's setting names and answers whether a key is one of them. The lookup works on a
 * set of the names' KeyOf forms, built from the array, so the array is the one list to edit. Its
 * count stands here and in the header and must equal the number of names: a name too many does not
 * compile, and one too few leaves a null pointer at the end for the loop to pass to KeyOf.
 */
#include "sim/program/catalogue_keys.h"

#include <set>

#include "sim/program/ini_text.h"

namespace sim::play {

// clang-format off
const std::array<const char*, 66> kCatalogueKeys = {
    "iTicksPerSecond", "iVisibilityDefault", "iVisibilityInCombat1", "iVisibilityWeaponDrawn",
    "iVisibilityInCombat2", "iVisibilityWorkshop", "iWidgetsContainerAnchor", "fWidgetsContainerMarginX",
    "fWidgetsContainerMarginY", "fWidgetsContainerSpacing", "bWidgetsContainerUseShadedBackground",
    "fWidgetsContainerTopPadding", "fWidgetsContainerBottomPadding", "fWidgetsContainerLeftPadding",
    "fWidgetsContainerRightPadding", "iMaxVisibleWidgets", "bShowNumberOfHiddenWidgets",
    "iHiddenWidgetsCountFontSize", "bWidgetsContainerAlwaysVisible", "sWidgetsContainerNoEffectsText",
    "iMinimizedContainerAnchor", "fMinimizedContainerMarginX", "fMinimizedContainerMarginY",
    "bMinimizedContainerUseShadedBackground", "fMinimizedContainerTopPadding",
    "fMinimizedContainerBottomPadding", "fMinimizedContainerLeftPadding", "fMinimizedContainerRightPadding",
    "iMinimizedContainerFontSize", "bMinimizedContainerBoldFont", "iMinimizedContainerMinDigits",
    "bMinimizedContainerAlwaysVisible", "iMinEffectDuration", "iMaxEffectDuration", "fWidgetWidth",
    "iWidgetMaxNameLen", "iWidgetNameFontSize", "bShowRemainingTime", "iWidgetTimeFontSize",
    "fWidgetBarHeight", "bEnableCrosshairChanges", "bShowCrosshairDefault", "bShowCrosshairWeaponDrawn",
    "bShowCrosshairAiming1stPerson", "bShowCrosshairAiming3rdPerson", "bShowCrosshairWorkshop",
    "bAlwaysShowCommandCrosshair", "bAlwaysShowActivateCrosshair", "bCrosshairReplaceStandardWithDot",
    "bCrosshairReplaceCommandWithDot", "bCrosshairReplaceActivateWithDot", "fCrosshairScale",
    "fConditionBoyOffsetX", "fConditionBoyOffsetY", "fConditionBoyScale", "fFlashlightOffsetX",
    "fFlashlightOffsetY", "fFlashlightScale", "fExplosiveAmmoCountOffsetX", "fExplosiveAmmoCountOffsetY",
    "fExplosiveAmmoCountScale", "fAmmoCountOffsetX", "fAmmoCountOffsetY", "fAmmoCountScale",
    "bCompatibilityHUDPlusPlus", "sHiddenEffects"
};
// clang-format on

bool IsCatalogueKey(const std::string& key) {
    // Built on the first call and kept; C++ runs this initialisation once even with several
    // threads.
    static const std::set<std::string> kKeys = [] {
        std::set<std::string> keys;
        for (const char* name : kCatalogueKeys) {
            keys.insert(KeyOf(name));
        }
        return keys;
    }();
    // The key goes through the same KeyOf as the stored names; looked up raw, it would miss a name
    // that differs from it in case alone.
    return kKeys.count(KeyOf(key)) != 0;
}

}  // namespace sim::play
