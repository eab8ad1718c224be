// The mod's 66 settings as the catalogue lists them, written out here
// independently of the plugin's own table so that the two check each other.
#pragma once

#include <array>
#include <cfloat>
#include <climits>

namespace vantory::test {

// Gives tests a compile-time table of expected settings, one row for each key with its type,
// range, default and offset. The type in a row tells a reader how to take the numbers beside it,
// since they are all stored as double. The array's size is fixed at 66, so a surplus row does not
// compile, while a missing one leaves a last row that is all zero with a null key. A setting added
// or dropped therefore needs the size changed along with its row.
enum class Class { Int, Float, Bool, String, List };

// Rows are filled by position, so the field order here is the column order of the table. The last
// four fields share one type, and swapping two of them would still compile while changing what
// each row means. Double is wide enough to hold every int, float and 32-bit unsigned bound
// exactly; a float would round INT_MAX, 2147483647, up to 2147483648.
struct CatalogueRow {
    // Points to a string literal, so it stays valid for the whole run and needs no freeing.
    // Compare it by its text, not by its address, because equal literals need not share one. No
    // key occurs twice, so a lookup by key finds at most one row.
    const char* key;
    // Cannot be worked out from the key's first letter alone: i, f and b each match one type, but
    // s stands before both the String row and the List row.
    Class type;
    // Numbers as written in the catalogue: bools as 0/1, floats as their
    // single-precision values (every one of them is exact in a double).
    double minValue;
    // The range includes both ends, as defaults sit on them: iVisibilityInCombat1 has maximum 3
    // and default 3. Floats without a real limit run from -FLT_MAX to FLT_MAX; FLT_MIN would be
    // wrong as a lower end, being a tiny positive number. The List row's 4294967295 is the largest
    // 32-bit unsigned value and does not fit an int, so do not cast this field to int for every
    // row. The String row has 0 at both ends, which says nothing about its text.
    double maxValue;
    // Lies within the row's own minimum and maximum throughout the table, and an edited row should
    // keep to that. For the String row the 0 is only a filler, as a number cannot hold text.
    double defaultValue;
    // A signed difference rather than a setting value, so the row's range does not apply to it:
    // fConditionBoyScale has -0.5 here although its minimum is 0. Added to the defaults, the
    // offsets turn 215 into 130 for both MarginY rows, 4 into 7 for iMaxVisibleWidgets, 1.0 into
    // 0.5 for fConditionBoyScale and 0 into 50 for fFlashlightOffsetY. Zero, as in the other rows,
    // means no difference.
    double extendedOffset;
};

// clang-format off
inline constexpr std::array<CatalogueRow, 66> kCatalogue{{
    {"iTicksPerSecond",                        Class::Int,    1,        30,           10,     0},
    {"iVisibilityDefault",                     Class::Int,    0,        2,            1,      0},
    {"iVisibilityInCombat1",                   Class::Int,    0,        3,            3,      0},
    {"iVisibilityWeaponDrawn",                 Class::Int,    0,        3,            3,      0},
    {"iVisibilityInCombat2",                   Class::Int,    0,        3,            3,      0},
    {"iVisibilityWorkshop",                    Class::Int,    0,        3,            0,      0},
    {"iWidgetsContainerAnchor",                Class::Int,    0,        3,            0,      0},
    {"fWidgetsContainerMarginX",               Class::Float,  -FLT_MAX, FLT_MAX,      64.0,   0},
    {"fWidgetsContainerMarginY",               Class::Float,  -FLT_MAX, FLT_MAX,      215.0,  -85.0},
    {"fWidgetsContainerSpacing",               Class::Float,  0.0,      FLT_MAX,      5.0,    0},
    {"bWidgetsContainerUseShadedBackground",   Class::Bool,   0,        1,            1,      0},
    {"fWidgetsContainerTopPadding",            Class::Float,  0.0,      FLT_MAX,      3.0,    0},
    {"fWidgetsContainerBottomPadding",         Class::Float,  0.0,      FLT_MAX,      3.0,    0},
    {"fWidgetsContainerLeftPadding",           Class::Float,  0.0,      FLT_MAX,      5.0,    0},
    {"fWidgetsContainerRightPadding",          Class::Float,  0.0,      FLT_MAX,      7.0,    0},
    {"iMaxVisibleWidgets",                     Class::Int,    1,        INT_MAX,      4,      3},
    {"bShowNumberOfHiddenWidgets",             Class::Bool,   0,        1,            1,      0},
    {"iHiddenWidgetsCountFontSize",            Class::Int,    5,        50,           12,     0},
    {"bWidgetsContainerAlwaysVisible",         Class::Bool,   0,        1,            0,      0},
    {"sWidgetsContainerNoEffectsText",         Class::String, 0,        0,            0,      0},
    {"iMinimizedContainerAnchor",              Class::Int,    0,        3,            0,      0},
    {"fMinimizedContainerMarginX",             Class::Float,  -FLT_MAX, FLT_MAX,      61.0,   0},
    {"fMinimizedContainerMarginY",             Class::Float,  -FLT_MAX, FLT_MAX,      215.0,  -85.0},
    {"bMinimizedContainerUseShadedBackground", Class::Bool,   0,        1,            0,      0},
    {"fMinimizedContainerTopPadding",          Class::Float,  0.0,      FLT_MAX,      0.0,    0},
    {"fMinimizedContainerBottomPadding",       Class::Float,  0.0,      FLT_MAX,      0.0,    0},
    {"fMinimizedContainerLeftPadding",         Class::Float,  0.0,      FLT_MAX,      0.0,    0},
    {"fMinimizedContainerRightPadding",        Class::Float,  0.0,      FLT_MAX,      1.5,    0},
    {"iMinimizedContainerFontSize",            Class::Int,    5,        50,           32,     0},
    {"bMinimizedContainerBoldFont",            Class::Bool,   0,        1,            1,      0},
    {"iMinimizedContainerMinDigits",           Class::Int,    1,        5,            3,      0},
    {"bMinimizedContainerAlwaysVisible",       Class::Bool,   0,        1,            0,      0},
    {"iMinEffectDuration",                     Class::Int,    INT_MIN,  INT_MAX,      0,      0},
    {"iMaxEffectDuration",                     Class::Int,    INT_MIN,  INT_MAX,      10800,  0},
    {"fWidgetWidth",                           Class::Float,  25.0,     250.0,        80.0,   0},
    {"iWidgetMaxNameLen",                      Class::Int,    5,        INT_MAX,      20,     0},
    {"iWidgetNameFontSize",                    Class::Int,    5,        50,           12,     0},
    {"bShowRemainingTime",                     Class::Bool,   0,        1,            1,      0},
    {"iWidgetTimeFontSize",                    Class::Int,    5,        50,           8,      0},
    {"fWidgetBarHeight",                       Class::Float,  0.0,      30.0,         6.0,    0},
    {"bEnableCrosshairChanges",                Class::Bool,   0,        1,            0,      0},
    {"bShowCrosshairDefault",                  Class::Bool,   0,        1,            1,      0},
    {"bShowCrosshairWeaponDrawn",              Class::Bool,   0,        1,            1,      0},
    {"bShowCrosshairAiming1stPerson",          Class::Bool,   0,        1,            1,      0},
    {"bShowCrosshairAiming3rdPerson",          Class::Bool,   0,        1,            1,      0},
    {"bShowCrosshairWorkshop",                 Class::Bool,   0,        1,            1,      0},
    {"bAlwaysShowCommandCrosshair",            Class::Bool,   0,        1,            0,      0},
    {"bAlwaysShowActivateCrosshair",           Class::Bool,   0,        1,            0,      0},
    {"bCrosshairReplaceStandardWithDot",       Class::Bool,   0,        1,            0,      0},
    {"bCrosshairReplaceCommandWithDot",        Class::Bool,   0,        1,            0,      0},
    {"bCrosshairReplaceActivateWithDot",       Class::Bool,   0,        1,            0,      0},
    {"fCrosshairScale",                        Class::Float,  0.1f,     1.0,          1.0,    0},
    {"fConditionBoyOffsetX",                   Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fConditionBoyOffsetY",                   Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fConditionBoyScale",                     Class::Float,  0.0,      1.0,          1.0,    -0.5},
    {"fFlashlightOffsetX",                     Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fFlashlightOffsetY",                     Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    50.0},
    {"fFlashlightScale",                       Class::Float,  0.0,      1.0,          1.0,    0},
    {"fExplosiveAmmoCountOffsetX",             Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fExplosiveAmmoCountOffsetY",             Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fExplosiveAmmoCountScale",               Class::Float,  0.0,      1.0,          1.0,    0},
    {"fAmmoCountOffsetX",                      Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fAmmoCountOffsetY",                      Class::Float,  -FLT_MAX, FLT_MAX,      0.0,    0},
    {"fAmmoCountScale",                        Class::Float,  0.0,      1.0,          1.0,    0},
    {"bCompatibilityHUDPlusPlus",              Class::Bool,   0,        1,            0,      0},
    {"sHiddenEffects",                         Class::List,   0,        4294967295.0, 0,      0},
}};
// clang-format on

}  // namespace vantory::test
