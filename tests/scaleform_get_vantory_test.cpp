// getVantory against the simulated game: argument rules, the record tests,
// the filter and duration bounds, the members of each object and showOnHUD.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "scaleform/get_active_effects.h"
#include "settings/hidden_effects.h"
#include "support/sim_fixture.h"

namespace vantory {
namespace {

using Ids = std::vector<std::uint32_t>;

// Fills the simulated player's effect list, calls the getVantory handler through a simulated HUD
// movie and checks the array it answers. AddEffect puts complete effects on the list, while tests
// that need a damaged or unusual one build the spec themselves. Call runs the handler, and ItemIds
// reduces the answer to item IDs, so selection and order can be compared in one step. The hidden
// list is a global that the handler reads for showOnHUD, so it outlives a test and has to be
// emptied after each.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class GetVantory : public test::SimTest {
protected:
    // The class must be defined before a call, or the handler leaves the effects out. The one
    // effect setting serves every effect that AddEffect makes, because an effect without a setting
    // is skipped.
    GetVantory() : hud_(world().CreateMovie("Interface/HUDMenu.swf")) {
        hud_.DefineClass("qor.vantory.ActiveEffect");
        setting_ = forms().AddEffectSetting(0x100, "Restore Health", 0x11);
    }
    void TearDown() override {
        // Without this an ID hidden by one test, such as 0x77, would still be hidden in the tests
        // that run after it in the same process.
        g_hiddenEffects.Replace({});
        SimTest::TearDown();
    }

    sim::Snapshot Call(const std::vector<sim::Value>& args = {}) {
        return hud_.CallHandler(&handler_, args, "getVantory");
    }

    // An effect whose item has this ID and form type.
    ActiveEffect* AddEffect(std::uint32_t itemID, std::uint8_t formType, float duration = 30.0f,
                            std::uint32_t flags = 0) {
        // A form is added on each call, so tests that need two effects of one item add the form
        // once and build the specs by hand.
        Form* item = forms().Add(itemID, formType, "Item " + std::to_string(itemID));
        sim::EffectSpec desc;
        desc.item = item;
        desc.setting = setting_;
        desc.duration = duration;
        desc.flags = flags;
        return player().AddEffect(desc);
    }

    // Keeps the order of the array. The answer may also be a Bool, so callers first check that it
    // is an array.
    static Ids ItemIds(const sim::Snapshot& array) {
        Ids ids;
        for (const sim::Snapshot& object : array.elements) {
            ids.push_back(object["itemFormID"].uint32);
        }
        return ids;
    }

    sim::Movie& hud_;
    Scaleform_GetActiveEffects handler_;
    EffectSetting* setting_ = nullptr;
};

// One table for what the arguments select and what they reject. The list
// holds items 1 to 6 of form types 48, 48, 10, 48, 48 and 48 with durations
// 10, 20, 30, NaN, the largest float and infinity.
TEST_F(GetVantory, ArgumentsSelectByFormTypeAndDurationOrAreRejected) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    AddEffect(1, 48, 10.0f);
    AddEffect(2, 48, 20.0f);
    AddEffect(3, 10, 30.0f);
    // An ordered comparison with NaN is false, so no bound turns item 4 away. With minimum 30 and
    // maximum 10 it is the only item left.
    AddEffect(4, 48, kNaN);
    AddEffect(5, 48, kLargest);
    AddEffect(6, 48, std::numeric_limits<float>::infinity());

    // For a rejected row the expected IDs are not looked at.
    struct Case {
        const char* what;
        std::vector<sim::Value> args;
        bool rejected;
        Ids expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    // Round to nearest takes a double to infinity from half a unit in the
    // last place above the largest float on; the next double down still
    // gives the largest float.
    const double overflow = double{kLargest} + 0x1p103;
    // In numbers, the largest float is 2^128 - 2^104, and half a unit more gives 2^128 - 2^103, a
    // tie that rounds to infinity. Doubles of this size are 2^75 apart, so this is the next one
    // down and narrows to the largest float. As a maximum it therefore still passes item 5 but not
    // the infinite item 6.
    const double belowOverflow = overflow - 0x1p75;
    const Ids all = {1, 2, 3, 4, 5, 6};
    // The arguments are form type, minimum and maximum duration, in that order and each optional.
    // Bounds are inclusive: minimum 20 drops item 1 with its 10 seconds but keeps item 2 with
    // exactly 20. A filter of 0 and bounds that are zero, negative or NaN switch that test off.
    // One argument that is no number, or a fourth argument, rejects the whole call.
    const std::vector<Case> cases = {
        {"no arguments", {}, false, all},
        {"filter 0", {sim::Int(0)}, false, all},
        {"filter Int 48", {sim::Int(48)}, false, {1, 2, 4, 5, 6}},
        {"filter UInt 10", {sim::UInt(10)}, false, {3}},
        {"filter Number 48.9 reads as 48", {sim::Number(48.9)}, false, {1, 2, 4, 5, 6}},
        {"filter Int -1 matches nothing", {sim::Int(-1)}, false, {}},
        {"filter 304 is not 48 in 8 bits", {sim::UInt(48 + 256)}, false, {}},
        {"minimum 20", {sim::Int(0), sim::Number(20.0)}, false, {2, 3, 4, 5, 6}},
        {"maximum 20", {sim::Int(0), sim::Int(-1), sim::Int(20)}, false, {1, 2, 4}},
        {"equal bounds pass", {sim::Int(0), sim::UInt(20), sim::Number(20.0)}, false, {2, 4}},
        {"minimum above maximum", {sim::Int(0), sim::Int(30), sim::Int(10)}, false, {4}},
        {"bounds of 0 are none", {sim::Int(0), sim::Int(0), sim::Number(0.0)}, false, all},
        {"negative bounds are none", {sim::Int(0), sim::Number(-5.0), sim::Int(-7)}, false, all},
        {"NaN bounds are none", {sim::Int(0), sim::Number(nan), sim::Number(nan)}, false, all},
        {"NaN minimum, maximum 15", {sim::Int(0), sim::Number(nan), sim::Number(15.0)}, false, {1, 4}},
        // Narrowed to single precision first: 20.000001 is 20.0f, the duration passes.
        {"bounds compared as floats", {sim::Int(0), sim::Number(20.0000001)}, false, {2, 3, 4, 5, 6}},
        {"filter and bounds together", {sim::Int(48), sim::Int(15), sim::Int(25)}, false, {2, 4}},
        // Past float's range a bound is an infinity, as IEEE narrowing gives.
        {"huge maximum is no upper limit", {sim::Int(0), sim::Int(0), sim::Number(huge)}, false, all},
        {"maximum at the overflow point", {sim::Int(0), sim::Int(0), sim::Number(overflow)}, false, all},
        {"maximum just below it",
         {sim::Int(0), sim::Int(0), sim::Number(belowOverflow)},
         false,
         {1, 2, 3, 4, 5}},
        {"huge minimum passes nothing finite", {sim::Int(0), sim::Number(huge)}, false, {4, 6}},
        {"minimum just below the overflow point",
         {sim::Int(0), sim::Number(belowOverflow)},
         false,
         {4, 5, 6}},
        {"huge negative bounds are none",
         {sim::Int(0), sim::Number(-huge), sim::Number(-overflow)},
         false,
         all},
        {"four arguments", {sim::Int(0), sim::Int(0), sim::Int(0), sim::Int(0)}, true, {}},
        {"String filter", {sim::String("48")}, true, {}},
        {"Managed String filter", {sim::ManagedString("48")}, true, {}},
        {"Bool filter", {sim::Bool(true)}, true, {}},
        {"Null filter", {sim::Null()}, true, {}},
        {"Undefined filter", {sim::Undefined()}, true, {}},
        {"Object minimum", {sim::Int(0), hud_.NewObject()}, true, {}},
        {"String maximum", {sim::Int(0), sim::Int(1), sim::String("5")}, true, {}},
        {"Array maximum", {sim::Int(0), sim::Int(1), hud_.NewArray()}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::Snapshot result = Call(c.args);
        // A rejected call answers Bool false, which a script can tell from the empty array that
        // means nothing matched.
        if (c.rejected) {
            ASSERT_TRUE(result.Is(GFxValue::kBool));
            EXPECT_FALSE(result.boolean);
        } else {
            ASSERT_TRUE(result.Is(GFxValue::kArray)) << result.Describe();
            EXPECT_EQ(ItemIds(result), c.expected);
        }
    }
}

TEST_F(GetVantory, SkipsIncompleteAndIgnoredEntriesAndKeepsTheRestInListOrder) {
    Form* item = forms().Add(7, 48, "Stimpak");
    // Gives a complete spec with the given flags. Each damaged entry below then removes a single
    // part, so only that part can be the reason it is skipped.
    auto desc = [&](std::uint32_t flags) {
        sim::EffectSpec s;
        s.item = item;
        s.setting = setting_;
        s.flags = flags;
        return s;
    };
    // Null entries stand at the start and again between the two good effects, so the walk has to
    // go past them and not end there.
    player().AddNullEffect();
    player().AddEffect(desc(ActiveEffect::kIgnored));
    // A second bit beside kIgnored shows that the flag is tested with a mask and not by equality.
    player().AddEffect(desc(ActiveEffect::kIgnored | 0x1));
    sim::EffectSpec noItem = desc(0);
    noItem.item = nullptr;
    player().AddEffect(noItem);
    sim::EffectSpec noEntry = desc(0);
    noEntry.withEntry = false;
    player().AddEffect(noEntry);
    sim::EffectSpec noSetting = desc(0);
    noSetting.setting = nullptr;
    player().AddEffect(noSetting);
    // Every other flag bit is kept.
    AddEffect(8, 48, 1.0f, ~ActiveEffect::kIgnored);
    player().AddNullEffect();
    AddEffect(9, 10, 2.0f);

    const sim::Snapshot result = Call();
    ASSERT_TRUE(result.Is(GFxValue::kArray));
    // Item 7 belongs to the entries to be dropped, so a 7 here would mean that one got through.
    EXPECT_EQ(ItemIds(result), (Ids{8, 9}));
}

TEST_F(GetVantory, ObjectCarriesThirteenMembersInOrderWithTheirKinds) {
    // The value has its top bit set, so it would turn negative if it were passed as a signed
    // integer.
    EffectSetting* setting = forms().AddEffectSetting(0xABC, "Fortify Strength", 0xDEADBEEF);
    Form* item = forms().Add(0x1234, 48, "Buffout");
    Form* source = forms().Add(0x55, 200, "Chem Station");
    sim::EffectSpec desc;
    desc.item = item;
    desc.sourceItem = source;
    desc.setting = setting;
    desc.elapsed = 12.5f;
    desc.duration = 0.1f;
    desc.magnitude = -3.25f;
    player().AddEffect(desc);

    const sim::Snapshot result = Call();
    ASSERT_TRUE(result.Is(GFxValue::kArray));
    ASSERT_EQ(result.size(), 1u);
    const sim::Snapshot& effect = result[0];
    EXPECT_EQ(effect.className, "qor.vantory.ActiveEffect");
    EXPECT_TRUE(effect.constructorArgs.empty());

    struct Member {
        const char* name;
        std::uint32_t kind;
    };
    const std::vector<Member> members = {
        {"effectName", GFxValue::kString},       {"effectFormID", GFxValue::kUInt},
        {"effectFlags", GFxValue::kUInt},        {"itemName", GFxValue::kString},
        {"itemFormID", GFxValue::kUInt},         {"itemFormType", GFxValue::kUInt},
        {"sourceItemName", GFxValue::kString},   {"sourceItemFormID", GFxValue::kUInt},
        {"sourceItemFormType", GFxValue::kUInt}, {"duration", GFxValue::kNumber},
        {"magnitude", GFxValue::kNumber},        {"elapsed", GFxValue::kNumber},
        {"showOnHUD", GFxValue::kBool},
    };
    // The loop below indexes both lists together, so a shorter object has to stop the test here.
    ASSERT_EQ(effect.members.size(), members.size()) << effect.Describe();
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(effect.members[i].first, members[i].name);
        EXPECT_EQ(effect.members[i].second.kind, members[i].kind) << members[i].name;
    }
    EXPECT_EQ(effect["effectName"].text, "Fortify Strength");
    // The effect's ID and flags are those of its setting. The spec's own flags are never set in
    // this test, so 0xDEADBEEF can only come from there.
    EXPECT_EQ(effect["effectFormID"].uint32, 0xABCu);
    EXPECT_EQ(effect["effectFlags"].uint32, 0xDEADBEEFu);
    EXPECT_EQ(effect["itemName"].text, "Buffout");
    EXPECT_EQ(effect["itemFormID"].uint32, 0x1234u);
    EXPECT_EQ(effect["itemFormType"].uint32, 48u);
    EXPECT_EQ(effect["sourceItemName"].text, "Chem Station");
    EXPECT_EQ(effect["sourceItemFormID"].uint32, 0x55u);
    EXPECT_EQ(effect["sourceItemFormType"].uint32, 200u);  // zero-extended, not sign-extended
    // Single-precision values widened, not rounded to their decimal form.
    EXPECT_EQ(effect["duration"].number, static_cast<double>(0.1f));
    EXPECT_NE(effect["duration"].number, 0.1);
    // This value and the next are exact in binary, so widening leaves them as written.
    EXPECT_EQ(effect["magnitude"].number, -3.25);
    EXPECT_EQ(effect["elapsed"].number, 12.5);
    EXPECT_TRUE(effect["showOnHUD"].boolean);
}

// The three source members are absent, not present with null or zero values, and the other ten
// keep their order.
TEST_F(GetVantory, WithoutSourceItemTheObjectHasTenMembers) {
    AddEffect(0x20, 48);
    const sim::Snapshot result = Call();
    ASSERT_EQ(result.size(), 1u);
    const std::vector<std::string> expected = {"effectName", "effectFormID", "effectFlags", "itemName",
                                               "itemFormID", "itemFormType", "duration",    "magnitude",
                                               "elapsed",    "showOnHUD"};
    EXPECT_EQ(result[0].MemberNames(), expected);
}

TEST_F(GetVantory, ShowOnHudOnlyForType48ItemsNotInTheHiddenList) {
    struct Case {
        std::uint8_t formType;
        bool hidden;
        bool shown;
    };
    const std::vector<Case> cases = {
        {48, false, true}, {48, true, false},  {10, false, false},
        {10, true, false}, {49, false, false}, {0, false, false},
    };
    // Each case takes a new ID. An unhidden case still has a filled list with the neighbouring id
    // + 1 in it, so the item shows because its own ID is missing, not because the list is empty.
    std::uint32_t id = 0x1000;
    for (const Case& c : cases) {
        // The braces turn the 8-bit type into an int, which would otherwise print as a character.
        SCOPED_TRACE(testing::Message() << "type " << int{c.formType} << (c.hidden ? ", hidden" : ""));
        ++id;
        // Takes away the effect of the case before, so the array holds just one object.
        player().ClearEffects();
        AddEffect(id, c.formType);
        // The ID among others, not at either end of the list.
        g_hiddenEffects.Replace(c.hidden ? Ids{5, id, 0xFFFFFFFF} : Ids{5, id + 1, 0xFFFFFFFF});
        const sim::Snapshot result = Call();
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0]["showOnHUD"].boolean, c.shown);
    }
}

// The effect stays as it is and only the global list changes, so an answer remembered from an
// earlier call would fail.
TEST_F(GetVantory, AChangedHiddenListShowsAtTheNextCall) {
    AddEffect(0x77, 48);
    EXPECT_TRUE(Call()[0]["showOnHUD"].boolean);
    g_hiddenEffects.Replace({0x77});
    EXPECT_FALSE(Call()[0]["showOnHUD"].boolean);
    g_hiddenEffects.Replace({});
    EXPECT_TRUE(Call()[0]["showOnHUD"].boolean);
}

// Effects are not merged by item: both are listed, in list order, and here only the duration tells
// them apart.
TEST_F(GetVantory, TheSameItemAppearsOncePerEffect) {
    Form* item = forms().Add(0x42, 48, "Jet");
    for (float duration : {5.0f, 6.0f}) {
        sim::EffectSpec desc;
        desc.item = item;
        desc.setting = setting_;
        desc.duration = duration;
        player().AddEffect(desc);
    }
    const sim::Snapshot result = Call();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]["duration"].number, 5.0);
    EXPECT_EQ(result[1]["duration"].number, 6.0);
}

TEST_F(GetVantory, EmptyListOrNothingToListAnswersAnEmptyArray) {
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the world is passed in.
        void (*prepare)(sim::World&);
    };
    const std::vector<Case> cases = {
        {"empty list", [](sim::World&) {}},
        {"list of null entries", [](sim::World& w) { w.player()->AddNullEffect(); }},
        {"ListEffects answers null", [](sim::World& w) { w.player()->SetListEffectsNull(true); }},
        {"no player", [](sim::World& w) { w.RemovePlayer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the case before did to the player, so each one starts from the same state.
        world().ResetPlayer();
        c.prepare(world());
        const sim::Snapshot result = Call({sim::Int(48)});
        ASSERT_TRUE(result.Is(GFxValue::kArray)) << result.Describe();
        // An empty array, so a script can loop over the answer without a special case for a
        // missing player or list.
        EXPECT_EQ(result.size(), 0u);
        // Rejected arguments still answer false, with or without a list.
        const sim::Snapshot rejected = Call({sim::String("x")});
        ASSERT_TRUE(rejected.Is(GFxValue::kBool));
        EXPECT_FALSE(rejected.boolean);
    }
}

TEST_F(GetVantory, TheListIsTakenBeforeTheArgumentsAreLookedAt) {
    AddEffect(1, 48);
    Call({sim::String("rejected")});
    // The call was rejected, yet the list was asked for once. If the arguments were checked first,
    // this would be 0.
    EXPECT_EQ(player().listEffectsCalls(), 1u);
    Call();
    // One more for the accepted call, so a call asks for the list exactly once.
    EXPECT_EQ(player().listEffectsCalls(), 2u);
}

TEST_F(GetVantory, ClassNotDefinedInTheMovieLeavesTheEffectsOut) {
    AddEffect(1, 48);
    hud_.UndefineClass("qor.vantory.ActiveEffect");
    const sim::Snapshot result = Call();
    ASSERT_TRUE(result.Is(GFxValue::kArray));
    EXPECT_EQ(result.size(), 0u);
    // Shows that creating the object was attempted, so the array is empty because of the class and
    // not because the effect was filtered out.
    EXPECT_FALSE(hud_.undefinedClasses().empty());
}

TEST_F(GetVantory, RefusedMembersStillGiveTheObject) {
    AddEffect(1, 48);
    // effectName is the first member set and showOnHUD the last, so finding the last one proves
    // that a refusal does not end the sequence.
    hud_.RefuseMember("effectName");
    const sim::Snapshot result = Call();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0].Has("effectName"));
    EXPECT_TRUE(result[0].Has("showOnHUD"));
}

}  // namespace
}  // namespace vantory
