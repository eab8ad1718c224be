// settingsPreset against the simulated main menu with MCM: the setter calls
// in registry order with their kinds and values, the three closing calls,
// the preset offsets, and the calls it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scaleform/get_settings.h"
#include "scaleform/settings_preset.h"
#include "settings/catalogue.h"
#include "support/capture_stdout.h"
#include "support/catalogue_table.h"
#include "support/game_folder.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using test::CaptureStdout;
using test::Class;
using test::kCatalogue;
using test::SplitLines;

// Calls the preset handler from a simulated main menu and checks what it asks of MCM, using the
// movie's record of calls and the simulated MCM's own state. The expected values come from
// kCatalogue: a default, plus the row's offset when the preset is Extended. The offsets live in
// the global g_settings, so the tests also check that a call leaves them at zero. Call order
// matters throughout: the setters follow the catalogue, then come the refresh, the event and the
// message box.
class SettingsPreset : public test::SimTest {
protected:
    SettingsPreset() : menu_(world().CreateMainMenu()) {}

    // The call, and what it wrote to the log.
    std::vector<std::string> Call(const std::vector<sim::Value>& args) {
        CaptureStdout capture;
        const sim::Snapshot result = menu_.CallHandler(&handler_, args, "settingsPreset");
        EXPECT_TRUE(result.Is(GFxValue::kUndefined)) << "settingsPreset sets no result";
        return SplitLines(capture.Stop());
    }

    // The five settings that Extended moves. Their offsets must read zero after an Extended run
    // just as after a Default or a refused one, because g_settings outlives the call.
    static void ExpectOffsetsZero() {
        EXPECT_EQ(g_settings.fWidgetsContainerMarginY.presetOffset, 0.0f);
        EXPECT_EQ(g_settings.iMaxVisibleWidgets.presetOffset, 0);
        EXPECT_EQ(g_settings.fMinimizedContainerMarginY.presetOffset, 0.0f);
        EXPECT_EQ(g_settings.fConditionBoyScale.presetOffset, 0.0f);
        EXPECT_EQ(g_settings.fFlashlightOffsetY.presetOffset, 0.0f);
    }

    test::GameFolder folder_;
    sim::Movie& menu_;
    Scaleform_SettingsPreset handler_;
};

// An argument and the preset it must select. In the cases below the sign decides: numbers above
// zero give Extended, zero and negative ones give Default, so 9 means the same as 1 and -3 the
// same as 0.
struct PresetCase {
    std::int32_t argument;
    bool extended;
};

class SettingsPresetRun : public SettingsPreset, public testing::WithParamInterface<PresetCase> {};

TEST_P(SettingsPresetRun, WritesEverySettingThenRefreshesAnnouncesAndTellsThePlayer) {
    const PresetCase& preset = GetParam();
    const std::vector<std::string> log = Call({sim::Int(preset.argument)});
    // The same sentence is expected twice: as the only log line and as the text of the message box
    // at the end.
    const std::string message =
        std::string("Settings reset to ") + (preset.extended ? "Extended" : "Default") + " preset.";
    EXPECT_EQ(log, std::vector<std::string>{message});
    ExpectOffsetsZero();

    const std::vector<sim::CallRecord>& calls = menu_.calls();
    // Counts recorded calls apart from the catalogue rows. List rows have no setter call, so after
    // the first of them row and call positions no longer agree.
    std::size_t next = 0;
    for (const test::CatalogueRow& row : kCatalogue) {
        if (row.type == Class::List) {
            continue;
        }
        SCOPED_TRACE(row.key);
        // Stops before reading past the record if the handler made too few calls; an EXPECT would
        // carry on into an invalid index.
        ASSERT_LT(next, calls.size());
        const sim::CallRecord& call = calls[next++];
        EXPECT_FALSE(call.resultRequested);
        ASSERT_EQ(call.args.size(), 3u);
        EXPECT_EQ(call.args[0].text, "QorVantory");
        EXPECT_EQ(call.args[1].text, std::string(row.key) + ":Settings");
        // Worked out as a double for every type and narrowed in the branches below: a Bool is true
        // when it is not zero, an Int is cut to 32 bits.
        const double value = row.defaultValue + (preset.extended ? row.extendedOffset : 0.0);
        switch (row.type) {
            case Class::Bool:
                EXPECT_EQ(call.path, "root.mcm.SetModSettingBool");
                // The Bool setter is called with ready-made values and has no format, unlike the
                // other three setters, which pass through the formatted call.
                EXPECT_EQ(call.kind, sim::CallRecord::kInvoke);
                ASSERT_TRUE(call.args[2].Is(GFxValue::kBool));
                EXPECT_EQ(call.args[2].boolean, value != 0);
                break;
            case Class::Int:
                EXPECT_EQ(call.path, "root.mcm.SetModSettingInt");
                EXPECT_EQ(call.kind, sim::CallRecord::kInvokeFormatted);
                EXPECT_EQ(call.format, "%s%s%d");
                ASSERT_TRUE(call.args[2].Is(GFxValue::kInt));
                EXPECT_EQ(call.args[2].int32, static_cast<std::int32_t>(value));
                break;
            case Class::Float:
                EXPECT_EQ(call.path, "root.mcm.SetModSettingFloat");
                EXPECT_EQ(call.kind, sim::CallRecord::kInvokeFormatted);
                EXPECT_EQ(call.format, "%s%s%hf");
                ASSERT_TRUE(call.args[2].Is(GFxValue::kNumber));
                // The value passes through a float on its way to the movie, so the expectation
                // does the same. A value of 0.1, for example, would arrive as about 0.100000001,
                // and comparing it with the double 0.1 would fail.
                EXPECT_EQ(call.args[2].number, static_cast<double>(static_cast<float>(value)));
                break;
            case Class::String:
                EXPECT_EQ(call.path, "root.mcm.SetModSettingString");
                EXPECT_EQ(call.kind, sim::CallRecord::kInvokeFormatted);
                EXPECT_EQ(call.format, "%s%s%s");
                ASSERT_TRUE(call.args[2].Is(GFxValue::kString));
                EXPECT_EQ(call.args[2].text, "");
                break;
            // Not reached, as these rows are skipped at the top of the loop; it keeps the switch
            // complete.
            case Class::List:
                break;
        }
    }
    // The number of settings written for either preset. It is fixed here so that a row lost from
    // the catalogue is noticed, which the loop alone would miss; a new setting that is not a list
    // needs this number raised, along with the totals in the tests below.
    EXPECT_EQ(next, 65u);
    ASSERT_EQ(calls.size(), next + 3);

    // The refresh comes after the last setter, so that it follows every new value.
    const sim::CallRecord& refresh = calls[next];
    EXPECT_EQ(refresh.path, "root.mcm_loader.content.RefreshMCM");
    EXPECT_EQ(refresh.kind, sim::CallRecord::kInvoke);
    EXPECT_TRUE(refresh.args.empty());
    EXPECT_FALSE(refresh.resultRequested);

    // Names the mod twice, once within the event's name and once as its own argument, followed by
    // an empty text.
    const sim::CallRecord& event = calls[next + 1];
    EXPECT_EQ(event.path, "root.f4se.SendExternalEvent");
    EXPECT_EQ(event.kind, sim::CallRecord::kInvokeFormatted);
    EXPECT_EQ(event.format, "%s%s%s");
    ASSERT_EQ(event.args.size(), 3u);
    EXPECT_EQ(event.args[0].text, "OnMCMSettingChange|QorVantory");
    EXPECT_EQ(event.args[1].text, "QorVantory");
    EXPECT_EQ(event.args[2].text, "");
    EXPECT_FALSE(event.resultRequested);

    // The message box comes last, when the settings are written and the event is sent.
    const sim::CallRecord& box = calls[next + 2];
    EXPECT_EQ(box.path, "root.mcm.CallGlobalFunction");
    EXPECT_EQ(box.kind, sim::CallRecord::kInvokeFormatted);
    EXPECT_EQ(box.format, "%s%s%s");
    ASSERT_EQ(box.args.size(), 3u);
    EXPECT_EQ(box.args[0].text, "Debug");
    EXPECT_EQ(box.args[1].text, "MessageBox");
    EXPECT_EQ(box.args[2].text, message);
    EXPECT_FALSE(box.resultRequested);

    // The record above shows only what was asked for. This shows that the simulated MCM acted on
    // it, once each.
    EXPECT_EQ(world().mcm().messageBoxes(), std::vector<std::string>{message});
    EXPECT_EQ(world().mcm().refreshes(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Presets, SettingsPresetRun,
                         testing::Values(PresetCase{0, false}, PresetCase{1, true}, PresetCase{-3, false},
                                         PresetCase{9, true}, PresetCase{INT32_MIN, false},
                                         PresetCase{INT32_MAX, true}),
                         [](const testing::TestParamInfo<PresetCase>& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // minus sign is spelled out. The negation is done in 64 bits because
                             // INT32_MIN has no positive counterpart in 32: it becomes
                             // minus2147483648.
                             const std::int32_t v = info.param.argument;
                             return (v < 0 ? "minus" + std::to_string(-static_cast<std::int64_t>(v))
                                           : std::to_string(v));
                         });

TEST_F(SettingsPreset, TheExtendedValuesAreTheFiveOffsetsAddedToTheDefaults) {
    Call({sim::Int(1)});
    struct Expected {
        const char* id;
        double value;
    };
    // Written out as final numbers and not computed from the catalogue, so a wrong default or
    // offset there fails here, while the run above would agree with it.
    const std::vector<Expected> moved = {
        {"fWidgetsContainerMarginY:Settings", 130.0}, {"fMinimizedContainerMarginY:Settings", 130.0},
        {"iMaxVisibleWidgets:Settings", 7.0},         {"fConditionBoyScale:Settings", 0.5},
        {"fFlashlightOffsetY:Settings", 50.0},
    };
    for (const Expected& e : moved) {
        SCOPED_TRACE(e.id);
        bool found = false;
        for (const sim::CallRecord& call : menu_.calls()) {
            // The size is tested first because the refresh call has no arguments and args[1] would
            // not exist. The event and the message box also have three, but their second argument
            // is never a setting's ID.
            if (call.args.size() == 3 && call.args[1].text == e.id) {
                found = true;
                // Both branches become a double, so the one Int setting among the five can be
                // compared with the same field.
                EXPECT_EQ(call.args[2].Is(GFxValue::kInt) ? call.args[2].int32 : call.args[2].number,
                          e.value);
            }
        }
        // Without this a setting that was never sent would pass, as the comparison inside the loop
        // would not run.
        EXPECT_TRUE(found);
    }
}

TEST_F(SettingsPreset, InvalidArgumentsGiveOneLogLineAndNothingElse) {
    struct Case {
        const char* what;
        std::vector<sim::Value> args;
    };
    // Only a single Int will do. A Number is refused even when it is whole, and a UInt even when
    // its value would fit, so nothing is converted.
    const std::vector<Case> cases = {
        {"no argument", {}},
        {"two arguments", {sim::Int(1), sim::Int(1)}},
        {"a Number", {sim::Number(1.5)}},
        {"a whole Number", {sim::Number(1.0)}},
        {"a UInt", {sim::UInt(1)}},
        {"a String", {sim::String("1")}},
        {"a Managed String", {sim::ManagedString("1")}},
        {"a Bool", {sim::Bool(true)}},
        {"Undefined", {sim::Undefined()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call(c.args), std::vector<std::string>{"SettingsPreset called with invalid arguments"});
        // Refused before any work is done: not even the refresh or the message box is sent.
        EXPECT_TRUE(menu_.calls().empty());
        EXPECT_TRUE(world().mcm().writes().empty());
        ExpectOffsetsZero();
    }
}

TEST_F(SettingsPreset, WhatMcmWroteReadsBackThroughGetSettings) {
    sim::Movie& hud = world().CreateMovie("Interface/HUDMenu.swf");
    hud.DefineClass("qor.vantory.Settings");
    Scaleform_GetSettings getSettings;

    // Extended goes first so that the Default run would show any offset left over from it.
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "Extended" : "Default");
        // Empties the simulated MCM between the runs, so the count of writes and the values read
        // back belong to this run alone.
        world().mcm().Clear();
        Call({sim::Int(extended ? 1 : 0)});
        EXPECT_EQ(world().mcm().writes().size(), 65u);
        // Asked from another movie than the one that set the preset, so the values can only have
        // travelled through what was stored.
        const sim::Snapshot settings = hud.CallHandler(&getSettings, {}, "getSettings");
        for (const test::CatalogueRow& row : kCatalogue) {
            if (row.type == Class::List) {
                continue;
            }
            SCOPED_TRACE(row.key);
            // The catalogue key and the member name in the movie differ, so the name is derived
            // with the same function for every row.
            const sim::Snapshot& value = settings[SettingsMemberName(row.key)];
            const double expected = row.defaultValue + (extended ? row.extendedOffset : 0.0);
            switch (row.type) {
                case Class::Bool:
                    EXPECT_EQ(value.boolean, expected != 0);
                    break;
                case Class::Int:
                    EXPECT_EQ(value.int32, static_cast<std::int32_t>(expected));
                    break;
                case Class::Float:
                    EXPECT_EQ(value.number, static_cast<double>(static_cast<float>(expected)));
                    break;
                // Only String rows get here, since lists were skipped above; their default is an
                // empty text under both presets.
                default:
                    EXPECT_EQ(value.text, "");
                    break;
            }
        }
    }
}

TEST_F(SettingsPreset, WithoutMcmInTheMovieEveryCallIsStillMade) {
    sim::Movie& bare = world().CreateMovie("Interface/MainMenu.swf");
    // Captured by hand because Call() always uses the menu that has MCM.
    CaptureStdout capture;
    bare.CallHandler(&handler_, {sim::Int(0)}, "settingsPreset");
    EXPECT_EQ(SplitLines(capture.Stop()), std::vector<std::string>{"Settings reset to Default preset."});
    // 65 setters and the three closing calls: the handler does not stop at the first call that
    // fails.
    ASSERT_EQ(bare.calls().size(), 68u);
    EXPECT_EQ(bare.calls().back().path, "root.mcm.CallGlobalFunction");
    for (const sim::CallRecord& call : bare.calls()) {
        // No call found its target, yet the log line still reports the reset, so that line is no
        // proof that MCM stored anything.
        EXPECT_FALSE(call.answered) << call.path;
    }
}

}  // namespace
}  // namespace vantory
