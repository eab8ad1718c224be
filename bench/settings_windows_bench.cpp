// getSettings' reads on Windows, where players run the plugin, side by side
// on the same two files (a full DefaultIni and a UserIni as MCM writes it):
//
//   - our one pass: both files read once through a SettingsSnapshot;
//   - the platform's way, as a plugin written the usual way reads them: one
//     GetPrivateProfileStringA per key, the UserIni first and the DefaultIni
//     when it yields nothing;
//   - reading the two files' bytes once, the floor of any reader.
//
// Google Benchmark is not built for MinGW, so this is a small timing
// harness: each is run in batches of at least kBatchSeconds, and the best
// time per run of kBatches batches counts. It prints the ratios against
// their targets and never fails a build (its status is 1 only when the two
// ways of reading disagree, which would make the times meaningless).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "game_folder.h"
#include "platform/platform.h"
#include "ratio_line.h"
#include "settings/setting.h"
#include "settings_files.h"

namespace vantory {
namespace {

constexpr double kBatchSeconds = 0.05;
constexpr int kBatches = 7;

// The raw text of one setting as the platform's own profile function reads it.
std::string PlatformRawValue(const Setting& setting) {
    char buffer[kRawValueBuffer];
    ::GetPrivateProfileStringA(kSettingsSection, setting.name.c_str(), "", buffer, sizeof buffer, kUserIni);
    if (buffer[0] == '\0') {
        ::GetPrivateProfileStringA(kSettingsSection, setting.name.c_str(), "", buffer, sizeof buffer,
                                   kDefaultIni);
    }
    return buffer;
}

// Every typed value and string the platform's way; a checksum as ReadAll's.
double PlatformReadAll() {
    double sum = 0;
    for (const Setting* setting : g_settingsRegistry) {
        switch (KindOf(*setting)) {
            case SettingKind::Bool:
                sum += static_cast<const BoolSetting*>(setting)->ValueOf(PlatformRawValue(*setting));
                break;
            case SettingKind::Int:
                sum += static_cast<const IntSetting*>(setting)->ValueOf(PlatformRawValue(*setting));
                break;
            case SettingKind::Float:
                sum += static_cast<const FloatSetting*>(setting)->ValueOf(PlatformRawValue(*setting));
                break;
            case SettingKind::String:
                sum += static_cast<double>(PlatformRawValue(*setting).size());
                break;
            case SettingKind::Other:
                break;
        }
    }
    return sum;
}

double OnePass() {
    const SettingsSnapshot snapshot;
    return bench::ReadAll(&snapshot);
}

double ReadFiles() {
    static std::string user;
    static std::string defaults;
    platform::ReadWholeFile(kUserIni, user);
    platform::ReadWholeFile(kDefaultIni, defaults);
    return static_cast<double>(user.size() + defaults.size());
}

volatile double g_sink = 0;

// The best seconds per run of `work`.
double Time(const char* name, double (*work)()) {
    using Clock = std::chrono::steady_clock;
    long runs = 1;
    for (;;) {
        const auto start = Clock::now();
        for (long i = 0; i < runs; ++i) {
            g_sink = g_sink + work();
        }
        if (std::chrono::duration<double>(Clock::now() - start).count() >= kBatchSeconds) {
            break;
        }
        runs *= 2;
    }
    double best = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto start = Clock::now();
        for (long i = 0; i < runs; ++i) {
            g_sink = g_sink + work();
        }
        const double each =
            std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(runs);
        best = batch == 0 || each < best ? each : best;
    }
    std::printf("%-40s %12.2f us  (%ld runs a batch)\n", name, best * 1e6, runs);
    return best;
}

}  // namespace
}  // namespace vantory

int main() {
    using namespace vantory;
    const bench::IniTexts texts = bench::RealisticIniTexts();
    const BenchGameFolder folder("qv_settings_windows_bench_", texts.defaults, texts.user);
    if (!bench::ReadsBothFiles()) {
        return 1;
    }
    const SettingsSnapshot snapshot;
    if (PlatformReadAll() != bench::ReadAll(&snapshot)) {
        std::fprintf(stderr, "GetPrivateProfileStringA and our reader disagree on these files\n");
        return 1;
    }
    std::printf("%zu settings, %zu of them in the UserIni\n", g_settingsRegistry.size(), texts.userKeys);

    const double ours = Time("one pass", OnePass);
    const double platform = Time("GetPrivateProfileStringA per key", PlatformReadAll);
    const double floor = Time("reading the files", ReadFiles);

    PrintRatioLine("one pass / reading the files", ours / floor, "target: at most 1.5x");
    PrintRatioLine("GetPrivateProfileStringA / one pass", platform / ours, "target: at least 40x");
    PrintRatioLine("GetPrivateProfileStringA / reading", platform / floor, "the most any reader can gain");
    return 0;
}
