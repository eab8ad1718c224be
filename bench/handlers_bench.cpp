// The ActionScript functions against the simulated game.
//
// getVantory with 200 active effects of ingestibles while the hidden list
// holds 10 IDs and then 10,000: showOnHUD is asked for every effect, so a
// search that grows with the list shows here (target: the long list at most
// 1.5x the short one).
//
// getSettings per call, which reads each INI file once, against reading the
// same values key by key through each setting's own reads (target: at least
// 20x faster). The game folder is a temporary one with both INI files.
//
// getHiddenEffects for 100 hidden items on a build served by its database,
// where the forms are found in the game's map of 1,000,000: by their hash,
// and, on a game whose map hashes otherwise, by the one pass over every slot
// that the hash's misses cost; side by side, for information.
//
// Each is timed twice: against a bare host whose movie and value operations
// (put in the plugin's table in place of the simulated ones) do nothing but
// answer, which leaves the handler's own work (the targets
// are about that), and against the simulated runtime, whose reference
// accounting and stored objects cost far more than the game's would. The
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game_folder.h"
#include "host/addresses.h"
#include "host/operations.h"
#include "platform/platform.h"
#include "ratio_reporter.h"
#include "scaleform/get_active_effects.h"
#include "scaleform/get_hidden_effects.h"
#include "scaleform/get_settings.h"
#include "settings/hidden_effects.h"
#include "settings/setting.h"
#include "sim/game/build_image.h"
#include "sim/game/routines.h"
#include "sim/game/unknown_build.h"
#include "sim/sim.h"
#include "support/bind_plugin.h"
#include "support/profile_reads.h"

namespace vantory {
namespace {

constexpr std::uint32_t kEffects = 200;
constexpr std::uint32_t kFirstItem = 0x10000;
constexpr std::uint32_t kMapForms = 1000000;
constexpr std::uint32_t kFirstMapForm = 0x01000000;
constexpr std::uint32_t kHiddenInMap = 100;

// A full DefaultIni and a UserIni with every third key, in a game folder
// that is the current directory while the object lives.
class GameFolder {
public:
    GameFolder() : folder_("qv_handlers_bench_", Ini(false), Ini(true)) {}

private:
    static std::string Ini(bool user) {
        std::string text = "[Settings]\r\n";
        std::size_t index = 0;
        for (const Setting* setting : g_settingsRegistry) {
            const std::string value = KindOf(*setting) == SettingKind::String ? "No effects" : "1";
            if (!user || index++ % 3 == 0) {
                text += setting->name + "=" + value + "\r\n";
            }
        }
        return text;
    }

    BenchGameFolder folder_;
};

// A host that builds nothing: every object and array is the same handle,
// members and elements are accepted and dropped. No value is Managed. It
// takes the place of the simulated runtime's movie and value operations in
// the one table; the game records stay the simulated game's.
ObjectInterface g_bareObjects{nullptr};

void Make(GFxValue* out, GFxValue::Kind kind) {
    *out = GFxValue();
    out->objectInterface = &g_bareObjects;
    out->type = kind;
    out->payload.data = &g_bareObjects;
}
void BareCreateObject(Movie*, GFxValue* out, const char*, const GFxValue*, std::uint32_t) {
    Make(out, GFxValue::kObject);
}
void BareCreateArray(Movie*, GFxValue* out) {
    Make(out, GFxValue::kArray);
}
void BareCreateFunction(Movie*, GFxValue* out, GFxFunctionHandler*, void*) {
    Make(out, GFxValue::kObject);
}
bool BareSetVariable(Movie*, const char*, const GFxValue*, std::uint32_t) {
    return false;
}
bool BareGetVariable(Movie*, GFxValue*, const char*) {
    return false;
}
bool BareInvoke(Movie*, const char*, GFxValue*, const GFxValue*, std::uint32_t) {
    return false;
}
bool BareInvokeFormatted(Movie*, const char*, GFxValue*, const char*, ...) {
    return false;
}
bool BareSetMember(ObjectInterface*, void*, const char* name, const GFxValue* value, bool) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(value->payload.data);
    return true;
}
bool BarePushBack(ObjectInterface*, void*, const GFxValue* value) {
    benchmark::DoNotOptimize(value->payload.data);
    return true;
}
std::uint32_t BareGetArraySize(ObjectInterface*, void*) {
    return 0;
}
bool BareGetElement(ObjectInterface*, void*, std::uint32_t, GFxValue*) {
    return false;
}
bool BareInvokeMethod(ObjectInterface*, void*, GFxValue*, const char*, const GFxValue*, std::size_t, bool) {
    return false;
}
void BareReleaseManaged(ObjectInterface*, GFxValue*, void*) {}

// The simulated game's build with the bare operations in it.
BuildTable BareTable(const BuildTable& build) {
    BuildTable table = build;
    const auto set = [&table](HostEntry entry, const void* address) {
        table.entries[entry] = test::EntryAt(address);
    };
    set(kEntryMovieCreateObject, reinterpret_cast<const void*>(&BareCreateObject));
    set(kEntryMovieCreateArray, reinterpret_cast<const void*>(&BareCreateArray));
    set(kEntryMovieCreateFunction, reinterpret_cast<const void*>(&BareCreateFunction));
    set(kEntryMovieSetVariable, reinterpret_cast<const void*>(&BareSetVariable));
    set(kEntryMovieGetVariable, reinterpret_cast<const void*>(&BareGetVariable));
    set(kEntryMovieInvoke, reinterpret_cast<const void*>(&BareInvoke));
    set(kEntryMovieInvokeFormatted, reinterpret_cast<const void*>(&BareInvokeFormatted));
    set(kEntryValueSetMember, reinterpret_cast<const void*>(&BareSetMember));
    set(kEntryValuePushBack, reinterpret_cast<const void*>(&BarePushBack));
    set(kEntryValueGetArraySize, reinterpret_cast<const void*>(&BareGetArraySize));
    set(kEntryValueGetElement, reinterpret_cast<const void*>(&BareGetElement));
    set(kEntryValueInvokeMethod, reinterpret_cast<const void*>(&BareInvokeMethod));
    set(kEntryValueReleaseManaged, reinterpret_cast<const void*>(&BareReleaseManaged));
    return table;
}

// The bare operations in the plugin's table while the object lives.
class BareHost {
public:
    BareHost() : BareHost(*sim::LaidOutBuild(), kDatabaseOnlyEntries) {}
    // On `build`, doing without the entries in `without`.
    BareHost(const BuildTable& build, std::uint32_t without) : saved_(g_hostAddresses) {
        if (!g_hostAddresses.Resolve(BareTable(build), g_moduleBase, without)) {
            std::fprintf(stderr, "the bare table does not resolve\n");
            std::abort();
        }
    }
    ~BareHost() { g_hostAddresses = saved_; }
    BareHost(const BareHost&) = delete;
    BareHost& operator=(const BareHost&) = delete;

    MovieView* view() { return &view_; }

private:
    HostAddresses saved_;
    Movie movie_{nullptr};
    MovieView view_{nullptr, 0, nullptr, &movie_};
};

// The build without a table laid out, and the plugin bound to it as its
// database binds it (no LookupFormByID, no read unlock), while the object
// lives.
class ServedByDatabase {
public:
    static constexpr std::uint32_t kWithout = (1u << kEntryLookupFormById) | (1u << kEntryUnlockRead);
    ServedByDatabase() : saved_(g_hostAddresses), table_(sim::AsLaidOut(sim::kUnknownBuild)) {
        table_.entries[kEntryLookupFormById] = {};
        table_.entries[kEntryUnlockRead] = {};
        sim::LayOutBuild(sim::kUnknownBuild);
        if (!g_hostAddresses.Resolve(table_, g_moduleBase, kWithout)) {
            std::fprintf(stderr, "the build without a table does not resolve\n");
            std::abort();
        }
    }
    ~ServedByDatabase() {
        g_hostAddresses = saved_;
        sim::LayOutBuild(*sim::FindBuildNamed(test::kTestBuild));
    }
    ServedByDatabase(const ServedByDatabase&) = delete;
    ServedByDatabase& operator=(const ServedByDatabase&) = delete;

    const BuildTable& table() const { return table_; }

private:
    HostAddresses saved_;
    BuildTable table_;
};

// The game's singletons, which it makes after the plugin's start: the
// handlers are called here as by the game that has made both.
sim::World& MadeGame(sim::World& world) {
    world.MakeUiObject();
    world.MakePlayerObject();
    return world;
}

// One world for the whole run: a HUD movie with the mod's classes, a player
// with kEffects effects, each of its own item, and kMapForms other forms.
struct Session {
    Session() : hud(MadeGame(world).CreateMovie("Interface/HUDMenu.swf")) {
        hud.DefineClass("qor.vantory.ActiveEffect");
        hud.DefineClass("qor.vantory.HiddenEffect");
        hud.DefineClass("qor.vantory.Settings");
        for (std::uint32_t i = 0; i < kMapForms; ++i) {
            world.forms().Add(kFirstMapForm + i, 48, "Form");
        }
        EffectSetting* setting = world.forms().AddEffectSetting(0x100, "Restore Health", 0);
        for (std::uint32_t i = 0; i < kEffects; ++i) {
            sim::EffectSpec desc;
            desc.item = world.forms().Add(kFirstItem + i, 48, "Item");
            desc.setting = setting;
            desc.duration = 60.0f;
            world.player()->AddEffect(desc);
        }
    }

    sim::World world;
    sim::Movie& hud;
    Scaleform_GetActiveEffects getVantory;
    Scaleform_GetHiddenEffects getHiddenEffects;
    Scaleform_GetSettings getSettings;
};

Session* g_session = nullptr;

// One call without arguments, the result dropped at once: what is timed is
// the handler and the host operations it asks for, not a copy of the answer.
void InvokeBare(BareHost& host, GFxFunctionHandler& handler) {
    GFxValue result;
    FunctionArgs args{&result, host.view(), nullptr, nullptr, nullptr, 0};
    handler.Invoke(&args);
    ReleaseValue(result);
}

void InvokeSim(GFxFunctionHandler& handler, const char* name) {
    sim::PluginCallScope scope(g_session->world, name);
    GFxValue result;
    FunctionArgs args{&result, g_session->hud.view(), nullptr, nullptr, nullptr, 0};
    handler.Invoke(&args);
    ReleaseValue(result);
}

// `count` IDs, every twentieth one among the player's items.
std::vector<std::uint32_t> HiddenIds(std::uint32_t count) {
    std::vector<std::uint32_t> ids;
    std::mt19937 rng(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.push_back(i % 20 == 0 ? kFirstItem + (i / 20) % kEffects : 0x01000000 + rng() % 0x00FFFFFF);
    }
    return ids;
}

void BM_GetVantory(benchmark::State& state) {
    g_hiddenEffects.Replace(HiddenIds(static_cast<std::uint32_t>(state.range(0))));
    BareHost host;
    for (auto _ : state) {
        InvokeBare(host, g_session->getVantory);
    }
    g_hiddenEffects.Replace({});
}
BENCHMARK(BM_GetVantory)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_GetVantorySim(benchmark::State& state) {
    g_hiddenEffects.Replace(HiddenIds(static_cast<std::uint32_t>(state.range(0))));
    for (auto _ : state) {
        InvokeSim(g_session->getVantory, "getVantory");
    }
    g_hiddenEffects.Replace({});
}
BENCHMARK(BM_GetVantorySim)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// kHiddenInMap IDs of the map's forms, spread over it.
std::vector<std::uint32_t> MapHiddenIds() {
    std::vector<std::uint32_t> ids;
    std::mt19937 rng(kHiddenInMap);
    for (std::uint32_t i = 0; i < kHiddenInMap; ++i) {
        ids.push_back(kFirstMapForm + rng() % kMapForms);
    }
    return ids;
}

// `fullPass`: the game's map placed by another hash than the plugin's.
void BM_GetHiddenEffects(benchmark::State& state, bool fullPass) {
    sim::FormMapStore& map = g_session->world.forms().map();
    map.HashOtherwise(fullPass);
    g_hiddenEffects.Replace(MapHiddenIds());
    {
        const ServedByDatabase served;
        BareHost host(served.table(), ServedByDatabase::kWithout);
        for (auto _ : state) {
            InvokeBare(host, g_session->getHiddenEffects);
        }
    }
    g_hiddenEffects.Replace({});
    map.HashOtherwise(false);
}
BENCHMARK_CAPTURE(BM_GetHiddenEffects, byHash, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetHiddenEffects, fullPass, true)->Unit(benchmark::kMicrosecond);

void BM_GetSettings(benchmark::State& state) {
    BareHost host;
    for (auto _ : state) {
        InvokeBare(host, g_session->getSettings);
    }
}
BENCHMARK(BM_GetSettings)->Unit(benchmark::kMicrosecond);

void BM_GetSettingsSim(benchmark::State& state) {
    for (auto _ : state) {
        InvokeSim(g_session->getSettings, "getSettings");
    }
}
BENCHMARK(BM_GetSettingsSim)->Unit(benchmark::kMicrosecond);

// The same values, each setting reading the files for itself.
void BM_SettingsKeyByKey(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (const Setting* setting : g_settingsRegistry) {
            switch (KindOf(*setting)) {
                case SettingKind::Bool:
                    sum += test::ValueKeyByKey(*static_cast<const BoolSetting*>(setting));
                    break;
                case SettingKind::Int:
                    sum += test::ValueKeyByKey(*static_cast<const IntSetting*>(setting));
                    break;
                case SettingKind::Float:
                    sum += test::ValueKeyByKey(*static_cast<const FloatSetting*>(setting));
                    break;
                case SettingKind::String:
                    sum += static_cast<double>(test::RawValueKeyByKey(*setting).size());
                    break;
                case SettingKind::Other:
                    break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SettingsKeyByKey)->Unit(benchmark::kMicrosecond);

// The runs must measure real work: every effect reported, with showOnHUD
// false for the hidden ones, and every setting read.
bool AnswersAreRight() {
    g_hiddenEffects.Replace(HiddenIds(10000));
    const sim::Snapshot effects = g_session->hud.CallHandler(&g_session->getVantory, {}, "getVantory");
    g_hiddenEffects.Replace({});
    std::size_t hidden = 0;
    for (const sim::Snapshot& effect : effects.elements) {
        hidden += effect["showOnHUD"].boolean ? 0 : 1;
    }
    if (effects.size() != kEffects || hidden != kEffects) {
        std::fprintf(stderr, "getVantory answered %zu effects, %zu of them hidden\n", effects.size(), hidden);
        return false;
    }
    const sim::Snapshot settings = g_session->hud.CallHandler(&g_session->getSettings, {}, "getSettings");
    if (settings.members.size() != g_settingsRegistry.size() - 1 ||
        settings["widgetsContainerNoEffectsText"].text != "No effects") {
        std::fprintf(stderr, "getSettings answered %s\n", settings.Describe().c_str());
        return false;
    }
    // Every hidden item of the map listed, by its hash and by the pass.
    g_hiddenEffects.Replace(MapHiddenIds());
    for (const bool fullPass : {false, true}) {
        g_session->world.forms().map().HashOtherwise(fullPass);
        const ServedByDatabase served;
        const sim::Snapshot hidden =
            g_session->hud.CallHandler(&g_session->getHiddenEffects, {}, "getHiddenEffects");
        if (hidden.size() != kHiddenInMap || hidden[0]["itemName"].text != "Form" ||
            hidden[0]["itemFormID"].uint32 != g_hiddenEffects[0]) {
            std::fprintf(stderr, "getHiddenEffects answered %zu items%s\n", hidden.size(),
                         fullPass ? " by the full pass" : "");
            return false;
        }
    }
    g_session->world.forms().map().HashOtherwise(false);
    g_hiddenEffects.Replace({});
    const std::string faults = g_session->world.Check();
    if (!faults.empty()) {
        std::fprintf(stderr, "the simulated game reports:\n%s", faults.c_str());
        return false;
    }
    return true;
}

}  // namespace
}  // namespace vantory

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!vantory::test::BindPluginToSim()) {
        std::fprintf(stderr, "the plugin does not bind to the simulated game\n");
        return 1;
    }
    const vantory::GameFolder folder;
    auto session = std::make_unique<vantory::Session>();
    vantory::g_session = session.get();
    if (!vantory::AnswersAreRight()) {
        return 1;
    }

    vantory::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("getVantory, 10,000 hidden / 10 hidden", "BM_GetVantory/10000", "BM_GetVantory/10",
                        "target: at most 1.5x");
    reporter.PrintRatio("settings key by key / getSettings", "BM_SettingsKeyByKey", "BM_GetSettings",
                        "target: at least 20x");
    reporter.PrintRatio("getVantory in the simulated runtime", "BM_GetVantorySim/10000",
                        "BM_GetVantorySim/10", "10,000 / 10 hidden, for information");
    reporter.PrintRatio("key by key / getSettings, simulated", "BM_SettingsKeyByKey", "BM_GetSettingsSim",
                        "for information");
    reporter.PrintRatio("getHiddenEffects, 100 of 1,000,000 forms: full pass / by hash",
                        "BM_GetHiddenEffects/fullPass", "BM_GetHiddenEffects/byHash", "for information");
    const std::string faults = session->world.Check();
    if (!faults.empty()) {
        std::fprintf(stderr, "the simulated game reports:\n%s", faults.c_str());
        return 1;
    }
    return 0;
}
