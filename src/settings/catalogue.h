// The mod's 66 settings, in the order in which they are constructed, which is
// the registry's order: the start-up log, getSettings and settingsPreset all
// follow it. Members are constructed in declaration order, so this table is
// that order.
#pragma once

#include <cfloat>
#include <climits>

#include "settings/setting.h"

namespace vantory {

// Each member hands its constructor its key, its bounds and its default. The key is a string of
// its own, separate from the member's name: sHiddenEffects, for one, is read from and written to
// the INI files under it, so renaming a member is harmless while changing its key leaves the
// player's stored value behind.
struct SettingsCatalogue {
    // clang-format off
    //           key                                                               minValue   maxValue      defaultValue
    IntSetting   iTicksPerSecond                        {"iTicksPerSecond",                        1,         30,           10};
    // This range ends at 2, while the visibility settings below go up to 3, so a value that is
    // valid for one of them can be out of range here.
    IntSetting   iVisibilityDefault                     {"iVisibilityDefault",                     0,         2,            1};
    IntSetting   iVisibilityInCombat1                   {"iVisibilityInCombat1",                   0,         3,            3};
    IntSetting   iVisibilityWeaponDrawn                 {"iVisibilityWeaponDrawn",                 0,         3,            3};
    IntSetting   iVisibilityInCombat2                   {"iVisibilityInCombat2",                   0,         3,            3};
    IntSetting   iVisibilityWorkshop                    {"iVisibilityWorkshop",                    0,         3,            0};
    IntSetting   iWidgetsContainerAnchor                {"iWidgetsContainerAnchor",                0,         3,            0};
    // The lower bound is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
    // most negative one; with FLT_MIN, zero and negative margins would fall outside the range.
    FloatSetting fWidgetsContainerMarginX               {"fWidgetsContainerMarginX",               -FLT_MAX,  FLT_MAX,      64.0f};
    // The Extended preset is relative to this default: 215 with the offset of -85 gives 130.
    // Changing the default shifts the preset by the same amount unless the offset in
    // ExtendedPreset is changed with it.
    FloatSetting fWidgetsContainerMarginY               {"fWidgetsContainerMarginY",               -FLT_MAX,  FLT_MAX,      215.0f};
    // Unlike the margins, spacing and paddings start at zero, so a negative value is out of range;
    // FLT_MAX leaves them without a practical upper limit.
    FloatSetting fWidgetsContainerSpacing               {"fWidgetsContainerSpacing",               0.0f,      FLT_MAX,      5.0f};
    BoolSetting  bWidgetsContainerUseShadedBackground   {"bWidgetsContainerUseShadedBackground",   false,     true,         true};
    FloatSetting fWidgetsContainerTopPadding            {"fWidgetsContainerTopPadding",            0.0f,      FLT_MAX,      3.0f};
    FloatSetting fWidgetsContainerBottomPadding         {"fWidgetsContainerBottomPadding",         0.0f,      FLT_MAX,      3.0f};
    FloatSetting fWidgetsContainerLeftPadding           {"fWidgetsContainerLeftPadding",           0.0f,      FLT_MAX,      5.0f};
    FloatSetting fWidgetsContainerRightPadding          {"fWidgetsContainerRightPadding",          0.0f,      FLT_MAX,      7.0f};
    // At least one is required, so zero cannot stand for "none" or "unlimited" within this range.
    // Extended adds 3 to the default: 4 + 3 = 7.
    IntSetting   iMaxVisibleWidgets                     {"iMaxVisibleWidgets",                     1,         INT_MAX,      4};
    BoolSetting  bShowNumberOfHiddenWidgets             {"bShowNumberOfHiddenWidgets",             false,     true,         true};
    // The font sizes in this table all share the range 5 to 50 and differ only in their defaults.
    IntSetting   iHiddenWidgetsCountFontSize            {"iHiddenWidgetsCountFontSize",            5,         50,           12};
    BoolSetting  bWidgetsContainerAlwaysVisible         {"bWidgetsContainerAlwaysVisible",         false,     true,         false};
    // Text has no order to bound it by, so this constructor takes just the key and the default.
    StringSetting sWidgetsContainerNoEffectsText        {"sWidgetsContainerNoEffectsText",                                  ""};
    IntSetting   iMinimizedContainerAnchor              {"iMinimizedContainerAnchor",              0,         3,            0};
    FloatSetting fMinimizedContainerMarginX             {"fMinimizedContainerMarginX",             -FLT_MAX,  FLT_MAX,      61.0f};
    // Default and offset match those of fWidgetsContainerMarginY, so both margins are 215 by
    // default and 130 in Extended; a change to one pair alone makes them drift apart.
    FloatSetting fMinimizedContainerMarginY             {"fMinimizedContainerMarginY",             -FLT_MAX,  FLT_MAX,      215.0f};
    BoolSetting  bMinimizedContainerUseShadedBackground {"bMinimizedContainerUseShadedBackground", false,     true,         false};
    FloatSetting fMinimizedContainerTopPadding          {"fMinimizedContainerTopPadding",          0.0f,      FLT_MAX,      0.0f};
    FloatSetting fMinimizedContainerBottomPadding       {"fMinimizedContainerBottomPadding",       0.0f,      FLT_MAX,      0.0f};
    FloatSetting fMinimizedContainerLeftPadding         {"fMinimizedContainerLeftPadding",         0.0f,      FLT_MAX,      0.0f};
    FloatSetting fMinimizedContainerRightPadding        {"fMinimizedContainerRightPadding",        0.0f,      FLT_MAX,      1.5f};
    IntSetting   iMinimizedContainerFontSize            {"iMinimizedContainerFontSize",            5,         50,           32};
    BoolSetting  bMinimizedContainerBoldFont            {"bMinimizedContainerBoldFont",            false,     true,         true};
    IntSetting   iMinimizedContainerMinDigits           {"iMinimizedContainerMinDigits",           1,         5,            3};
    BoolSetting  bMinimizedContainerAlwaysVisible       {"bMinimizedContainerAlwaysVisible",       false,     true,         false};
    // INT_MIN to INT_MAX admits every int, negative ones included. The bounds of this setting and
    // of iMaxEffectDuration are independent constants, so the table itself does not relate the two
    // values; the defaults, 0 and 10800, are in ascending order.
    IntSetting   iMinEffectDuration                     {"iMinEffectDuration",                     INT_MIN,   INT_MAX,      0};
    IntSetting   iMaxEffectDuration                     {"iMaxEffectDuration",                     INT_MIN,   INT_MAX,      10800};
    FloatSetting fWidgetWidth                           {"fWidgetWidth",                           25.0f,     250.0f,       80.0f};
    IntSetting   iWidgetMaxNameLen                      {"iWidgetMaxNameLen",                      5,         INT_MAX,      20};
    IntSetting   iWidgetNameFontSize                    {"iWidgetNameFontSize",                    5,         50,           12};
    BoolSetting  bShowRemainingTime                     {"bShowRemainingTime",                     false,     true,         true};
    IntSetting   iWidgetTimeFontSize                    {"iWidgetTimeFontSize",                    5,         50,           8};
    // Zero is a valid height, whereas fWidgetWidth has a floor of 25.
    FloatSetting fWidgetBarHeight                       {"fWidgetBarHeight",                       0.0f,      30.0f,        6.0f};
    BoolSetting  bEnableCrosshairChanges                {"bEnableCrosshairChanges",                false,     true,         false};
    BoolSetting  bShowCrosshairDefault                  {"bShowCrosshairDefault",                  false,     true,         true};
    BoolSetting  bShowCrosshairWeaponDrawn              {"bShowCrosshairWeaponDrawn",              false,     true,         true};
    BoolSetting  bShowCrosshairAiming1stPerson          {"bShowCrosshairAiming1stPerson",          false,     true,         true};
    BoolSetting  bShowCrosshairAiming3rdPerson          {"bShowCrosshairAiming3rdPerson",          false,     true,         true};
    BoolSetting  bShowCrosshairWorkshop                 {"bShowCrosshairWorkshop",                 false,     true,         true};
    BoolSetting  bAlwaysShowCommandCrosshair            {"bAlwaysShowCommandCrosshair",            false,     true,         false};
    BoolSetting  bAlwaysShowActivateCrosshair           {"bAlwaysShowActivateCrosshair",           false,     true,         false};
    BoolSetting  bCrosshairReplaceStandardWithDot       {"bCrosshairReplaceStandardWithDot",       false,     true,         false};
    BoolSetting  bCrosshairReplaceCommandWithDot        {"bCrosshairReplaceCommandWithDot",        false,     true,         false};
    BoolSetting  bCrosshairReplaceActivateWithDot       {"bCrosshairReplaceActivateWithDot",       false,     true,         false};
    // The floor is 0.1 rather than the 0.0 of the other scales, so this one cannot reach zero
    // within its range.
    FloatSetting fCrosshairScale                        {"fCrosshairScale",                        0.1f,      1.0f,         1.0f};
    FloatSetting fConditionBoyOffsetX                   {"fConditionBoyOffsetX",                   -FLT_MAX,  FLT_MAX,      0.0f};
    FloatSetting fConditionBoyOffsetY                   {"fConditionBoyOffsetY",                   -FLT_MAX,  FLT_MAX,      0.0f};
    // The default is also the maximum, which means a preset offset can only be zero or negative
    // here. Extended uses -0.5, and 1.0 - 0.5 = 0.5 stays inside the range.
    FloatSetting fConditionBoyScale                     {"fConditionBoyScale",                     0.0f,      1.0f,         1.0f};
    FloatSetting fFlashlightOffsetX                     {"fFlashlightOffsetX",                     -FLT_MAX,  FLT_MAX,      0.0f};
    // With a default of zero the Extended value equals its offset, 50. fFlashlightOffsetX gets no
    // offset, so the preset leaves the horizontal value at its default.
    FloatSetting fFlashlightOffsetY                     {"fFlashlightOffsetY",                     -FLT_MAX,  FLT_MAX,      0.0f};
    FloatSetting fFlashlightScale                       {"fFlashlightScale",                       0.0f,      1.0f,         1.0f};
    FloatSetting fExplosiveAmmoCountOffsetX             {"fExplosiveAmmoCountOffsetX",             -FLT_MAX,  FLT_MAX,      0.0f};
    FloatSetting fExplosiveAmmoCountOffsetY             {"fExplosiveAmmoCountOffsetY",             -FLT_MAX,  FLT_MAX,      0.0f};
    FloatSetting fExplosiveAmmoCountScale               {"fExplosiveAmmoCountScale",               0.0f,      1.0f,         1.0f};
    FloatSetting fAmmoCountOffsetX                      {"fAmmoCountOffsetX",                      -FLT_MAX,  FLT_MAX,      0.0f};
    FloatSetting fAmmoCountOffsetY                      {"fAmmoCountOffsetY",                      -FLT_MAX,  FLT_MAX,      0.0f};
    FloatSetting fAmmoCountScale                        {"fAmmoCountScale",                        0.0f,      1.0f,         1.0f};
    BoolSetting  bCompatibilityHUDPlusPlus              {"bCompatibilityHUDPlusPlus",              false,     true,         false};
    // These bounds apply to each ID in the list, not to its length: ReadHiddenEffectList clamps
    // every parsed ID to them. As 0 to 4294967295 is the whole range of a 32-bit unsigned integer,
    // that clamp currently changes nothing, but narrower bounds would turn an ID outside them into
    // the nearest bound, which is a different ID. No default is passed.
    HiddenListSetting sHiddenEffects                    {"sHiddenEffects",                         0,         4294967295u};
    // clang-format on
};

// The one catalogue that the hidden-effects functions use. The order of dynamic initialisation
// across source files is not fixed, so another global's initialiser must not count on these
// settings being constructed already.
extern SettingsCatalogue g_settings;

// The Extended preset: while an ExtendedPreset lives, the five settings that
// the preset moves away from their defaults hold their offsets; afterwards all
// five are zero again, whatever happened in between.
class ExtendedPreset {
public:
    // Assigns the offsets rather than adding to them, so a second object does not double them.
    // Keep to one at a time on the same catalogue, though: the first to be destroyed zeroes the
    // offsets while the other still lives. Preset values have to be read before this object goes
    // out of scope.
    explicit ExtendedPreset(SettingsCatalogue& settings);
    // Runs on an early return and when an exception unwinds the scope as well, so a later use of
    // the Default preset does not pick up Extended offsets.
    ~ExtendedPreset();
    // A copy would have a destructor of its own, and its end would zero the offsets while the
    // original was still in use.
    ExtendedPreset(const ExtendedPreset&) = delete;
    ExtendedPreset& operator=(const ExtendedPreset&) = delete;

private:
    // Borrowed, not owned: the catalogue must outlive this object, because the destructor writes
    // through the reference.
    SettingsCatalogue& settings_;
};

// Writes "%d registered settings:" and one "setting[%02d]: ..." line per
// registry entry with its raw stored text, from files already read.
void LogRegisteredSettings(const SettingsSnapshot& snapshot);

}  // namespace vantory
