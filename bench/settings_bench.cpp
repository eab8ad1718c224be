// Reading every typed setting: key by key (one or two file reads per key, as
// the plugin did originally), in one pass through a SettingsSnapshot, and the
// floor of that pass, which is reading the two files' bytes once (and, to
// show where the pass spends its time, the snapshot alone). The game
// folder is a temporary one holding a full DefaultIni and a UserIni as MCM
// writes it. At the end the ratios key-by-key / one-pass and one-pass / floor
// are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game_folder.h"
#include "platform/platform.h"
#include "ratio_reporter.h"
#include "settings/hidden_effects.h"
#include "settings/setting.h"
#include "support/profile_reads.h"

namespace vantory {
namespace {

std::string FormatFloat(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// The value a file holds for a setting; `user` picks MCM's way of writing.
std::string ValueText(const Setting& setting, bool user) {
    switch (KindOf(setting)) {
        case SettingKind::Bool: {
            const auto& s = static_cast<const BoolSetting&>(setting);
            return (user ? !s.defaultValue : s.defaultValue) ? "1" : "0";
        }
        case SettingKind::Int: {
            const auto& s = static_cast<const IntSetting&>(setting);
            return std::to_string(user && s.defaultValue < s.maxValue ? s.defaultValue + 1 : s.defaultValue);
        }
        case SettingKind::Float: {
            const auto& s = static_cast<const FloatSetting&>(setting);
            return user ? FormatFloat("%f", s.defaultValue * 1.25f) : FormatFloat("%.1f", s.defaultValue);
        }
        case SettingKind::String:
            return user ? "Nothing active right now" : "No active effects";
        case SettingKind::Other: {
            std::mt19937 rng(66);
            std::vector<std::uint32_t> ids(user ? 24 : 0);
            for (auto& id : ids) {
                id = rng();
            }
            return FormatIdList(ids);
        }
    }
    return {};
}

// A realistic DefaultIni holding every key, and a UserIni as MCM writes it
// holding about a third of them, the hidden list among them.
struct IniTexts {
    std::string defaults = "; QorVantory: the shipped defaults\r\n[Settings]\r\n";
    std::string user = "[Settings]\r\n";
    std::size_t userKeys = 0;
};

IniTexts RealisticIniTexts() {
    IniTexts texts;
    std::size_t index = 0;
    for (const Setting* setting : g_settingsRegistry) {
        texts.defaults += setting->name + "=" + ValueText(*setting, false) + "\r\n";
        if (index++ % 3 == 0 || KindOf(*setting) == SettingKind::Other) {
            texts.user += setting->name + "=" + ValueText(*setting, true) + "\r\n";
            ++texts.userKeys;
        }
    }
    return texts;
}

// One typed value: through the snapshot, or key by key without one.
template <class T>
T TypedValue(const PrimitiveSetting<T, void>& setting, const SettingsSnapshot* snapshot) {
    return snapshot != nullptr ? setting.GetValue(*snapshot) : test::ValueKeyByKey(setting);
}

// Every typed value and string, read through `snapshot`, or key by key when
// there is none. Returns a checksum so nothing is optimised away.
double ReadAll(const SettingsSnapshot* snapshot = nullptr) {
    double sum = 0;
    for (const Setting* setting : g_settingsRegistry) {
        switch (KindOf(*setting)) {
            case SettingKind::Bool:
                sum += TypedValue(*static_cast<const BoolSetting*>(setting), snapshot);
                break;
            case SettingKind::Int:
                sum += TypedValue(*static_cast<const IntSetting*>(setting), snapshot);
                break;
            case SettingKind::Float:
                sum += TypedValue(*static_cast<const FloatSetting*>(setting), snapshot);
                break;
            case SettingKind::String:
                sum += static_cast<double>((snapshot != nullptr ? setting->ReadRawValue(*snapshot)
                                                                : test::RawValueKeyByKey(*setting))
                                               .size());
                break;
            case SettingKind::Other:
                break;
        }
    }
    return sum;
}

void BM_KeyByKey(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAll());
    }
}
BENCHMARK(BM_KeyByKey)->Unit(benchmark::kMicrosecond);

void BM_OnePass(benchmark::State& state) {
    for (auto _ : state) {
        const SettingsSnapshot snapshot;
        benchmark::DoNotOptimize(ReadAll(&snapshot));
    }
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMicrosecond);

// The snapshot alone: the files read and parsed, no value looked up; the
// share of the one pass that belongs to the INI reader.
void BM_SnapshotOnly(benchmark::State& state) {
    for (auto _ : state) {
        const SettingsSnapshot snapshot;
        benchmark::DoNotOptimize(&snapshot);
    }
}
BENCHMARK(BM_SnapshotOnly)->Unit(benchmark::kMicrosecond);

void BM_ReadFilesOnly(benchmark::State& state) {
    std::string user;
    std::string defaults;
    for (auto _ : state) {
        platform::ReadWholeFile(kUserIni, user);
        platform::ReadWholeFile(kDefaultIni, defaults);
        benchmark::DoNotOptimize(user.data());
        benchmark::DoNotOptimize(defaults.data());
    }
}
BENCHMARK(BM_ReadFilesOnly)->Unit(benchmark::kMicrosecond);

// A benchmark of readers that read nothing would measure nothing: the
// snapshot must see the UserIni's values and agree with the per-key reads.
bool ReadsBothFiles() {
    const SettingsSnapshot snapshot;
    std::size_t fromUser = 0;
    for (const Setting* setting : g_settingsRegistry) {
        const std::string raw = setting->ReadRawValue(snapshot);
        const std::string alone = test::RawValueKeyByKey(*setting);
        if (raw != alone) {
            std::fprintf(stderr, "%s: the snapshot reads \"%s\", the key alone \"%s\"\n",
                         setting->name.c_str(), raw.c_str(), alone.c_str());
            return false;
        }
        fromUser += raw == ValueText(*setting, true) && raw != ValueText(*setting, false);
    }
    if (fromUser == 0) {
        std::fprintf(stderr, "no value read comes from the UserIni\n");
        return false;
    }
    return ReadAll() == ReadAll(&snapshot);
}

}  // namespace
}  // namespace vantory

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const vantory::IniTexts texts = vantory::RealisticIniTexts();
    const vantory::BenchGameFolder folder("qv_settings_bench_", texts.defaults, texts.user);
    if (!vantory::ReadsBothFiles()) {
        return 1;
    }
    std::printf("%zu settings, %zu of them in the UserIni\n", vantory::g_settingsRegistry.size(),
                texts.userKeys);

    vantory::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.PrintRatio("key by key / one pass", "BM_KeyByKey", "BM_OnePass", "target: at least 20x");
    reporter.PrintRatio("one pass / reading the files", "BM_OnePass", "BM_ReadFilesOnly",
                        "target: at most 2x");
    reporter.PrintRatio("snapshot / reading the files", "BM_SnapshotOnly", "BM_ReadFilesOnly",
                        "the INI parse");
    return 0;
}
