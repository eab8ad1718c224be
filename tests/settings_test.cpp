// The settings registry as static construction leaves it, enrolment and
// removal of settings, and the typed reading of values from real INI files.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "settings/catalogue.h"
#include "settings/setting.h"
#include "support/catalogue_table.h"
#include "support/game_folder.h"
#include "support/profile_reads.h"

namespace vantory {
namespace {

using namespace std::string_literals;

using test::CatalogueRow;
using test::Class;
using test::GameFolder;
using test::kCatalogue;
using test::RawValueKeyByKey;
using test::ValueKeyByKey;

template <class T>
void ExpectPrimitive(const Setting& setting, const CatalogueRow& row, SettingKind kind, double offset) {
    EXPECT_EQ(KindOf(setting), kind);
    EXPECT_EQ(setting.ValueType(), typeid(T));
    const auto* typed = dynamic_cast<const PrimitiveSetting<T, void>*>(&setting);
    ASSERT_NE(typed, nullptr) << "not the class its value type names";
    EXPECT_EQ(typed->minValue, static_cast<T>(row.minValue));
    EXPECT_EQ(typed->maxValue, static_cast<T>(row.maxValue));
    EXPECT_EQ(typed->defaultValue, static_cast<T>(row.defaultValue));
    EXPECT_EQ(typed->presetOffset, static_cast<T>(offset));
}

// Checks every registry entry against the catalogue; `extended` expects the
// Extended preset's offsets, otherwise all offsets are zero.
void ExpectRegistryIsCatalogue(bool extended) {
    ASSERT_EQ(g_settingsRegistry.size(), kCatalogue.size());
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        const CatalogueRow& row = kCatalogue[i];
        SCOPED_TRACE(testing::Message() << "entry " << i << " " << row.key);
        const Setting& setting = *g_settingsRegistry[i];
        EXPECT_EQ(setting.name, row.key);
        const double offset = extended ? row.extendedOffset : 0.0;
        switch (row.type) {
            case Class::Int:
                ExpectPrimitive<int>(setting, row, SettingKind::Int, offset);
                break;
            case Class::Float:
                ExpectPrimitive<float>(setting, row, SettingKind::Float, offset);
                break;
            case Class::Bool:
                ExpectPrimitive<bool>(setting, row, SettingKind::Bool, offset);
                break;
            case Class::String: {
                EXPECT_EQ(KindOf(setting), SettingKind::String);
                const auto* typed = dynamic_cast<const StringSetting*>(&setting);
                ASSERT_NE(typed, nullptr);
                EXPECT_EQ(typed->defaultValue, "");
                break;
            }
            case Class::List: {
                // Matches none of the four, so getSettings and settingsPreset skip it.
                EXPECT_EQ(KindOf(setting), SettingKind::Other);
                EXPECT_EQ(setting.ValueType(), typeid(std::vector<unsigned long>));
                const auto* typed = dynamic_cast<const HiddenListSetting*>(&setting);
                ASSERT_NE(typed, nullptr);
                EXPECT_EQ(typed->minValue, 0u);
                EXPECT_EQ(typed->maxValue, 4294967295u);
                break;
            }
        }
    }
}

TEST(SettingsRegistry, HoldsTheCatalogueInOrderAfterStaticConstruction) {
    ExpectRegistryIsCatalogue(false);
}

TEST(SettingsRegistry, ExtendedPresetMovesExactlyItsFiveOffsetsAndRestoresThem) {
    {
        ExtendedPreset preset(g_settings);
        ExpectRegistryIsCatalogue(true);
    }
    ExpectRegistryIsCatalogue(false);
}

// A setting's value as a double, read through the class its value type names.
double ReadAsNumber(const Setting& setting) {
    switch (KindOf(setting)) {
        case SettingKind::Int:
            return ValueKeyByKey(static_cast<const IntSetting&>(setting));
        case SettingKind::Float:
            return ValueKeyByKey(static_cast<const FloatSetting&>(setting));
        case SettingKind::Bool:
            return ValueKeyByKey(static_cast<const BoolSetting&>(setting)) ? 1.0 : 0.0;
        default:
            ADD_FAILURE() << setting.name << " has no number";
            return 0.0;
    }
}

bool IsNumber(const CatalogueRow& row) {
    return row.type == Class::Int || row.type == Class::Float || row.type == Class::Bool;
}

TEST(SettingsCatalogue, WithoutIniFilesEverySettingReadsItsFallback) {
    GameFolder folder;
    const auto expectAll = [](bool extended) {
        for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
            const CatalogueRow& row = kCatalogue[i];
            SCOPED_TRACE(row.key);
            const Setting& setting = *g_settingsRegistry[i];
            EXPECT_EQ(RawValueKeyByKey(setting), "");
            if (IsNumber(row)) {
                const double expected = row.defaultValue + (extended ? row.extendedOffset : 0.0);
                EXPECT_EQ(ReadAsNumber(setting),
                          row.type == Class::Float ? double(float(expected)) : expected);
            }
        }
    };
    expectAll(false);
    {
        // The five Extended values: 130, 130, 7, 0.5 and 50.
        ExtendedPreset preset(g_settings);
        expectAll(true);
    }
    expectAll(false);
}

// Stored values outside a catalogue setting's limits read as the nearer limit.
TEST(SettingsCatalogue, StoredValuesAreClampedToEachSettingsLimits) {
    struct Case {
        const char* key;
        const char* text;
        double expected;
    };
    const std::vector<Case> cases = {
        {"iTicksPerSecond", "100", 30},
        {"fCrosshairScale", "0.05", double(0.1f)},
        {"iMaxVisibleWidgets", "0", 1},
        {"iMaxVisibleWidgets", "2147483647", INT_MAX},
        {"iMinEffectDuration", "-2147483648", INT_MIN},
        {"iMaxEffectDuration", "-7", -7},
        {"iVisibilityDefault", "3", 2},
        {"iVisibilityWorkshop", "3", 3},
        {"fWidgetWidth", "10", 25},
        {"fWidgetBarHeight", "31", 30},
        {"fWidgetsContainerMarginX", "-3.4e38", double(-3.4e38f)},
        {"fWidgetsContainerSpacing", "-1", 0},
        {"bShowRemainingTime", "0", 0},
    };
    GameFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.text);
        folder.WriteUserIni(test::SettingsIni({{c.key, c.text}}));
        const Setting* setting = nullptr;
        for (const Setting* entry : g_settingsRegistry) {
            if (entry->name == c.key) {
                setting = entry;
            }
        }
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(ReadAsNumber(*setting), c.expected);
    }
}

class RegistryEnrolment : public ::testing::Test {
protected:
    static std::vector<Setting*> Entries() {
        return std::vector<Setting*>(g_settingsRegistry.begin(), g_settingsRegistry.end());
    }
    static std::vector<Setting*> Plus(std::vector<Setting*> entries, std::initializer_list<Setting*> more) {
        entries.insert(entries.end(), more);
        return entries;
    }

    const std::vector<Setting*> before_ = Entries();
};

TEST_F(RegistryEnrolment, NewSettingsAppendAndLeaveKeepingTheOthersOrder) {
    auto a = std::make_unique<IntSetting>("iLocalA", 0, 9, 1);
    auto b = std::make_unique<FloatSetting>("fLocalB", 0.0f, 1.0f, 0.5f);
    auto c = std::make_unique<StringSetting>("sLocalC", "text");
    EXPECT_EQ(Entries(), Plus(before_, {a.get(), b.get(), c.get()}));

    b.reset();
    EXPECT_EQ(Entries(), Plus(before_, {a.get(), c.get()}));

    c.reset();
    a.reset();
    EXPECT_EQ(Entries(), before_);
}

TEST_F(RegistryEnrolment, DestroyingInReverseLeavesTheRegistryAsItWas) {
    {
        IntSetting a("iLocalA", 0, 9, 1);
        BoolSetting b("bLocalB", false, true, true);
        HiddenListSetting c("sLocalC", 0, 10);
        EXPECT_EQ(Entries(), Plus(before_, {&a, &b, &c}));
    }
    EXPECT_EQ(Entries(), before_);
}

TEST_F(RegistryEnrolment, RemovalGoesByObjectNotByKey) {
    // Same key as a catalogue setting: leaving must take this object out,
    // not the first entry of that name.
    auto twin = std::make_unique<IntSetting>("iTicksPerSecond", 1, 30, 10);
    EXPECT_EQ(Entries(), Plus(before_, {twin.get()}));
    twin.reset();
    EXPECT_EQ(Entries(), before_);
    EXPECT_EQ(g_settingsRegistry[0], &g_settings.iTicksPerSecond);
}

// Typed reading through real INI files. Each case stores the key in the
// UserIni and the DefaultIni (nullptr leaves it out of that file, "" stores it
// with an empty value) and expects both read paths to agree on the value.
struct StoredText {
    const char* user;
    const char* defaults;
};

class TypedRead : public ::testing::Test {
protected:
    void Store(const std::string& key, const StoredText& text) {
        // An unrelated key keeps the files and the section present, so that
        // only the key itself is absent.
        test::IniKeys user = {{"iUnrelated", "5"}};
        test::IniKeys defaults = {{"iUnrelated", "6"}};
        if (text.user != nullptr) {
            user.emplace_back(key, text.user);
        }
        if (text.defaults != nullptr) {
            defaults.emplace_back(key, text.defaults);
        }
        folder_.WriteUserIni(test::SettingsIni(user));
        folder_.WriteDefaultIni(test::SettingsIni(defaults));
    }

    template <class T>
    void ExpectValue(const PrimitiveSetting<T, void>& setting, const StoredText& text, T expected) {
        SCOPED_TRACE(testing::Message() << setting.name << ": user " << (text.user ? text.user : "<absent>")
                                        << ", defaults " << (text.defaults ? text.defaults : "<absent>"));
        Store(setting.name, text);
        EXPECT_EQ(ValueKeyByKey(setting), expected) << "read key by key";
        const SettingsSnapshot snapshot;
        EXPECT_EQ(setting.GetValue(snapshot), expected) << "read through a snapshot";
    }

    GameFolder folder_;
};

TEST_F(TypedRead, IntParsesClampsOrFallsBack) {
    struct Case {
        StoredText text;
        int expected;
    };
    // iTicksPerSecond: limits 1 and 30, default 10.
    const std::vector<Case> cases = {
        {{"45", nullptr}, 30},
        {{"0", nullptr}, 1},
        {{"-3", nullptr}, 1},
        {{"abc", nullptr}, 10},
        {{nullptr, nullptr}, 10},
        {{"", nullptr}, 10},
        {{"7xyz", nullptr}, 7},
        {{"7.9", nullptr}, 7},
        {{"+12", nullptr}, 12},
        // Out of 32 bits is unreadable, not clamped.
        {{"99999999999", nullptr}, 10},
        {{"2147483648", nullptr}, 10},
        {{"-2147483649", nullptr}, 10},
        {{"2147483647", nullptr}, 30},
        {{"-2147483648", nullptr}, 1},
        // The UserIni wins; an empty or absent UserIni value falls through.
        {{"12", "20"}, 12},
        {{"", "20"}, 20},
        {{nullptr, "20"}, 20},
        {{nullptr, "abc"}, 10},
        // An unreadable UserIni value is still the UserIni's: no fall-through.
        {{"abc", "20"}, 10},
    };
    for (const Case& c : cases) {
        ExpectValue(g_settings.iTicksPerSecond, c.text, c.expected);
    }
}

TEST_F(TypedRead, BoolReadsOnlyZeroAndOne) {
    struct Case {
        StoredText text;
        std::optional<bool> expected;  // none: the setting's fallback
    };
    const std::vector<Case> cases = {
        {{"1", nullptr}, true},    {{"0", nullptr}, false}, {{"1.0", nullptr}, true},
        {{"0x1", nullptr}, false}, {{"true", nullptr}, {}}, {{"yes", nullptr}, {}},
        {{"2", nullptr}, {}},      {{"-1", nullptr}, {}},   {{"", nullptr}, {}},
        {{nullptr, nullptr}, {}},  {{"0", "1"}, false},     {{"", "0"}, false},
        {{"1", "0"}, true},        {{"", "1"}, true},
    };
    // One setting of each default, so that a fallback differs from a wrong read
    // (a clamped 2 or -1, or a word read as a truth value) in one of them.
    for (const BoolSetting* setting : {&g_settings.bWidgetsContainerUseShadedBackground,  // default true
                                       &g_settings.bCompatibilityHUDPlusPlus}) {          // default false
        for (const Case& c : cases) {
            ExpectValue(*setting, c.text, c.expected.value_or(setting->defaultValue));
        }
    }
}

TEST_F(TypedRead, FloatParsesClampsOrFallsBack) {
    struct Case {
        StoredText text;
        float expected;
    };
    // fCrosshairScale: limits 0.1 and 1.0, default 1.0.
    const std::vector<Case> cases = {
        {{"0.05", nullptr}, 0.1f},
        {{"1.5", nullptr}, 1.0f},
        {{"0.5", nullptr}, 0.5f},
        {{"5e-1", nullptr}, 0.5f},
        {{".25", nullptr}, 0.25f},
        {{"0.25xyz", nullptr}, 0.25f},
        {{"-0.5", nullptr}, 0.1f},
        {{"abc", nullptr}, 1.0f},
        // Beyond a 32-bit float: the fallback, where a clamp would give 0.1.
        {{"-1e999", nullptr}, 1.0f},
        {{"1e999", nullptr}, 1.0f},
        {{"-1e39", nullptr}, 1.0f},
        {{"0.3", "0.6"}, 0.3f},
        {{"", "0.6"}, 0.6f},
    };
    for (const Case& c : cases) {
        ExpectValue(g_settings.fCrosshairScale, c.text, c.expected);
    }
}

TEST_F(TypedRead, CrossedLimitsGiveTheMinimumForEveryReadableText) {
    IntSetting crossed("iCrossedLimits", 20, 5, 10);
    for (const char* text : {"1", "5", "10", "20", "100", "-100"}) {
        ExpectValue(crossed, {text, nullptr}, 20);
    }
    // Nothing readable: the fallback, which is not clamped either.
    ExpectValue(crossed, {"abc", nullptr}, 10);
    ExpectValue(crossed, {nullptr, nullptr}, 10);

    FloatSetting crossedFloat("fCrossedLimits", 2.0f, 1.0f, 0.5f);
    ExpectValue(crossedFloat, {"1.5", nullptr}, 2.0f);
    ExpectValue(crossedFloat, {"abc", nullptr}, 0.5f);
}

TEST_F(TypedRead, FallbackIsDefaultPlusOffsetUnclamped) {
    IntSetting count("iLocalCount", 0, 10, 8);
    count.presetOffset = 5;
    ExpectValue(count, {nullptr, nullptr}, 13);
    ExpectValue(count, {"abc", nullptr}, 13);
    ExpectValue(count, {"13", nullptr}, 10);  // a stored value is clamped as always
    ExpectValue(count, {"4", nullptr}, 4);

    FloatSetting scale("fLocalScale", 0.0f, 1.0f, 0.75f);
    scale.presetOffset = 0.5f;
    ExpectValue(scale, {nullptr, nullptr}, 1.25f);

    struct BoolCase {
        bool defaultValue;
        bool offset;
        bool fallback;
    };
    for (const BoolCase& c : std::vector<BoolCase>{
             {false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}}) {
        BoolSetting flag("bLocalFlag", false, true, c.defaultValue);
        flag.presetOffset = c.offset;
        ExpectValue(flag, {nullptr, nullptr}, c.fallback);
        ExpectValue(flag, {"0", nullptr}, false);
    }

    // The Extended preset's offsets feed the fallback of the real settings.
    ExtendedPreset preset(g_settings);
    ExpectValue(g_settings.iMaxVisibleWidgets, {"abc", nullptr}, 7);
    ExpectValue(g_settings.iMaxVisibleWidgets, {"2", nullptr}, 2);
    ExpectValue(g_settings.fConditionBoyScale, {"1e999", nullptr}, 0.5f);
}

TEST_F(TypedRead, RawTextIsTheStoredTextCutAt4095Characters) {
    struct Case {
        StoredText text;
        std::string expected;
    };
    const std::string longest(4095, 'x');
    const std::string tooLong = std::string(4095, 'y') + "zzzzz";
    const std::vector<Case> cases = {
        {{"No effects right now", nullptr}, "No effects right now"},
        {{"", "Shipped text"}, "Shipped text"},
        {{nullptr, "Shipped text"}, "Shipped text"},
        {{"Mine", "Shipped text"}, "Mine"},
        {{nullptr, nullptr}, ""},  // the string setting's default does not stand in
        {{longest.c_str(), nullptr}, longest},
        {{tooLong.c_str(), nullptr}, std::string(4095, 'y')},
        {{nullptr, tooLong.c_str()}, std::string(4095, 'y')},
    };
    const StringSetting& setting = g_settings.sWidgetsContainerNoEffectsText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 40));
        Store(setting.name, c.text);
        EXPECT_EQ(RawValueKeyByKey(setting), c.expected);
        EXPECT_EQ(setting.ReadRawValue(SettingsSnapshot()), c.expected);
    }
}

// A registered key is found by the walk over each file, any other key by
// an index of each file: both must read a file as the profile functions do.
TEST_F(TypedRead, RegisteredAndOtherKeysReadAsKeyByKey) {
    struct Case {
        const char* label;
        std::string user;
        std::string defaults;
    };
    const std::vector<Case> cases = {
        {"Plain", "[Settings]\r\niTicksPerSecond=7\r\niOther=1\r\n", "[Settings]\r\niTicksPerSecond=9\r\n"},
        {"EmptyUserValueFallsBack", "[Settings]\niTicksPerSecond=\niOther= \n",
         "[Settings]\niTicksPerSecond=9\niOther=2\n"},
        {"NoEqualFallsBack", "[Settings]\niTicksPerSecond\niOther\n",
         "[Settings]\niTicksPerSecond=9\niOther=2\n"},
        {"NoEqualFirstHidesALaterLine", "[Settings]\niTicksPerSecond\niTicksPerSecond=3\n",
         "[Settings]\niTicksPerSecond\niTicksPerSecond=4\n"},
        {"FirstLineOfAnyCase", "[Settings]\nITICKSPERSECOND=5\niTicksPerSecond=6\nIOTHER=1\niOther=2\n", ""},
        {"FirstSectionOfTheNameOnly",
         "[settings]\nx=1\n[Other]\niTicksPerSecond=5\n[Settings]\niTicksPerSecond=6\n",
         "iTicksPerSecond=8\n[ Settings ]\niTicksPerSecond=\"9\"\niOther='3'\n"},
        {"NulsAndBlanks", "[Settings]\n  iTicksPerSecond\0x = 5\0 6\t\n\x1aiOther\t=\t' 7 '\n"s,
         "[Settings\0]\niOther=2\n"s},
        {"NoFiles", "", ""},
    };
    const std::vector<std::string> keys = {"iTicksPerSecond", "iOther", "iTicksPerSecondX", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        folder_.WriteUserIni(c.user);
        folder_.WriteDefaultIni(c.defaults);
        const SettingsSnapshot snapshot;
        for (const std::string& key : keys) {
            std::string alone = test::ProfileString(kUserIni, kSettingsSection, key, kRawValueBuffer);
            if (alone.empty()) {
                alone = test::ProfileString(kDefaultIni, kSettingsSection, key, kRawValueBuffer);
            }
            EXPECT_EQ(snapshot.RawValue(key), alone) << key;
        }
        EXPECT_EQ(g_settings.iTicksPerSecond.ReadRawValue(snapshot), snapshot.RawValue("iTicksPerSecond"));
        // A setting made after the snapshot is looked up as any other key.
        const StringSetting late("iOther", "");
        EXPECT_EQ(late.ReadRawValue(snapshot), snapshot.RawValue("iOther"));
    }
}

}  // namespace
}  // namespace vantory
