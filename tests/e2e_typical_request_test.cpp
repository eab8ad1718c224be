// The HUD's typical request from start to finish, through the built library:
// the game makes the HUD movie, the plugin injects the mod's HUD movie, the
// HUD opens and gets its shader target, the mod's movie asks for settings
// and effects, the player hides an item, and the next answer shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/e2e_game.h"

namespace vantory::test {
namespace {

constexpr std::uint32_t kStimpak = 0x00023736;
constexpr std::uint32_t kJet = 0x00033364;
constexpr std::uint32_t kBuffout = 0x00033353;
constexpr std::uint8_t kConsumable = 48;

class TypicalRequest : public E2eTest {
protected:
    void SetUp() override {
        folder().WriteUserIni(SettingsIni({{"iTicksPerSecond", "12"}, {"sHiddenEffects", ""}}));
        sim::Forms& forms = world().forms();
        vantory::Form* stimpak = forms.Add(kStimpak, kConsumable, "Stimpak");
        vantory::Form* jet = forms.Add(kJet, kConsumable, "Jet");
        vantory::Form* buffout = forms.Add(kBuffout, kConsumable, "Buffout");
        vantory::EffectSetting* heal = forms.AddEffectSetting(0x000A0001, "Restore Health", 0x1);
        vantory::EffectSetting* slow = forms.AddEffectSetting(0x000A0002, "Slow Time", 0x2);
        vantory::EffectSetting* strength = forms.AddEffectSetting(0x000A0003, "Strength", 0x4);
        player().AddEffect({stimpak, nullptr, heal, true, 1.0f, 10.0f, 5.0f, 0});
        player().AddEffect({jet, nullptr, slow, true, 2.0f, 10.0f, 0.5f, 0});
        player().AddEffect({buffout, nullptr, strength, true, 30.0f, 3600.0f, 2.0f, 0});
        f4se().AddGameSinks(2);
    }

    static std::vector<std::string> ItemNames(const sim::Snapshot& effects) {
        std::vector<std::string> names;
        for (const sim::Snapshot& effect : effects.elements) {
            names.push_back(effect["itemName"].text);
        }
        return names;
    }
};

TEST_F(TypicalRequest, FromTheHudMovieToAHiddenItem) {
    Start();
    ASSERT_EQ(f4se().scaleformRegistrations().size(), 1u);
    EXPECT_EQ(f4se().scaleformRegistrations()[0].name, "QorVantory");
    EXPECT_EQ(f4se().papyrusCalls(), 1u);
    const std::vector<void*> gameSinks = SinkList();

    // 1-2: the game makes the HUD movie; the plugin attaches six functions
    // and has the mod's HUD movie loaded into the game movie's own domain.
    sim::Movie& hud = f4se().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_TRUE(f4se().lastCallbackResult());
    EXPECT_EQ(mod().Functions(hud), EffectFunctions());
    ASSERT_EQ(mod().LoadsIn(hud).size(), 1u);
    EXPECT_EQ(mod().LoadsIn(hud)[0]->url, sim::kHudSwf);
    EXPECT_TRUE(mod().LoadsIn(hud)[0]->sharedDomain);
    EXPECT_TRUE(hud.IsClassDefined("qor.vantory.ActiveEffect"));
    const std::vector<void*> sinks = SinkList();
    ASSERT_EQ(sinks.size(), 3u);
    EXPECT_FALSE(f4se().IsGameSink(sinks[0]));
    EXPECT_EQ(std::vector<void*>(sinks.begin() + 1, sinks.end()), gameSinks);

    // The HUD opens: its shader target appears.
    f4se().OpenMenu("HUDMenu");
    ASSERT_EQ(HudTargets().count, 1u);
    EXPECT_EQ(world().liveShaderTargets(), 1u);
    EXPECT_EQ(world().shaderTargets().back().displayObjectEntity,
              hud.SnapPath(sim::kShadedContainerPath).entityId);

    // 3: settings, read anew at each call.
    const sim::Snapshot settings = mod().Call(hud, "getSettings");
    EXPECT_EQ(settings.className, "qor.vantory.Settings");
    EXPECT_EQ(settings["ticksPerSecond"].int32, 12);
    EXPECT_FALSE(settings.Has("hiddenEffects"));

    // 4: the consumables' effects, within the HUD's duration bounds.
    sim::Snapshot effects =
        mod().Call(hud, "getVantory", {sim::Int(kConsumable), sim::Number(0), sim::Number(60)});
    ASSERT_TRUE(effects.Is(vantory::GFxValue::kArray));
    EXPECT_EQ(ItemNames(effects), (std::vector<std::string>{"Stimpak", "Jet"}));
    EXPECT_EQ(effects[0].className, "qor.vantory.ActiveEffect");
    EXPECT_EQ(effects[0]["effectName"].text, "Restore Health");
    EXPECT_TRUE(effects[1]["showOnHUD"].boolean);

    // 5: the player hides Jet; the list reaches the UserIni.
    mod().Call(hud, "saveHiddenEffects", {hud.NewArray({sim::UInt(kJet)})});
    const std::string ini = ReadFile(folder().UserIniPath());
    EXPECT_NE(ini.find("sHiddenEffects=" + std::to_string(kJet)), std::string::npos) << ini;
    EXPECT_NE(ini.find("iTicksPerSecond=12"), std::string::npos) << ini;

    // 6: the next answer reflects it.
    effects = mod().Call(hud, "getVantory", {sim::Int(kConsumable)});
    ASSERT_EQ(effects.size(), 3u);
    EXPECT_TRUE(effects[0]["showOnHUD"].boolean);
    EXPECT_FALSE(effects[1]["showOnHUD"].boolean);
    const sim::Snapshot hidden = mod().Call(hud, "getHiddenEffects");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0]["itemName"].text, "Jet");

    // The HUD closes: the target goes.
    f4se().CloseMenu("HUDMenu");
    EXPECT_EQ(HudTargets().count, 0u);
    EXPECT_EQ(world().liveShaderTargets(), 0u);

    const std::vector<std::string> log = LogLines();
    for (const char* line :
         {"F4SEPlugin_Query", "F4SEPlugin_Load", "RegisterScaleformCallback",
          "root.loaderInfo.url: Interface/HUDMenu.swf",
          "Successfully created the loader for QorVantoryHUD.swf menu.",
          "Creating the shaderTarget instance...", "Done, shaderTarget instance deleted."}) {
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
}

TEST_F(TypicalRequest, UnloadingTakesThePluginsSinkOutAndStopsTheCalls) {
    Start();
    sim::Movie& hud = f4se().CreateMovie("Interface/HUDMenu.swf");
    const std::vector<void*> listed = SinkList();
    const std::vector<void*> gameSinks(listed.begin() + 1, listed.end());
    f4se().UnloadPlugin();
    EXPECT_EQ(SinkList(), gameSinks);
    EXPECT_THROW(mod().Call(hud, "getSettings"), std::runtime_error);
    // The game's own sinks still hear the menus.
    f4se().OpenMenu("HUDMenu");
    EXPECT_EQ(world().liveShaderTargets(), 0u);
}

}  // namespace
}  // namespace vantory::test
