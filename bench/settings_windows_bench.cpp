// getSettings' reads on Windows, where players run the plugin, side by side
// on the same two files (a full DefaultIni and a UserIni as MCM writes it):
//
//   - our one pass: both files read once through a SettingsSnapshot;
//   - the platform's way, as a plugin written the usual way reads them: one
//     GetPrivateProfileStringA per key, the UserIni first and the DefaultIni
//     when it yields nothing;
//   - reading the two files' bytes once, the floor of any reader.
//
// Then what a save of the hidden list costs the game's UI thread, which
// waits for it: on a file that nobody else has open, and on one that another
// program holds open without delete sharing (an editor, a virus scanner),
// where the save gives up after its short wait and leaves the file as it was,
// and while another thread holds the turn that the plugin's saves of the
// file take (any program of the session can), which the save waits for
// within the same budget.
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
// Ours, not the system's macro of that name.
#undef WriteProfileString

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "game_folder.h"
#include "platform/platform.h"
#include "platform/win32/save_turn.h"
#include "ratio_line.h"
#include "settings/ini.h"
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

// Milliseconds one save of the hidden list blocks its caller; `saved` says
// whether it replaced the file.
double TimeOneSave(bool& saved) {
    using Clock = std::chrono::steady_clock;
    std::string reason;
    const auto start = Clock::now();
    saved = ini::WriteProfileString(kUserIni, kSettingsSection, "sHiddenEffects", "1, 20, 300", &reason);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The shortest and longest of `count` saves, and how many replaced the file.
void TimeSaves(const char* name, int count) {
    double shortest = 0;
    double longest = 0;
    int saved = 0;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const double ms = TimeOneSave(ok);
        shortest = i == 0 ? ms : std::min(shortest, ms);
        longest = std::max(longest, ms);
        saved += ok ? 1 : 0;
    }
    std::printf("%-40s %9.2f ms shortest, %9.2f ms longest  (%d of %d saved)\n", name, shortest, longest,
                saved, count);
}

// Reported only, as every figure here: a save held up is the other program's
// doing, and the machine's load moves both.
void ReportSaveBlocking() {
    TimeSaves("save, the file free", 20);
    std::string before;
    platform::ReadWholeFile(kUserIni, before);
    HANDLE holder = ::CreateFileA(kUserIni, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) {
        std::printf("save, the file held: could not hold the file (error %lu)\n", ::GetLastError());
        return;
    }
    TimeSaves("save, the file held by another program", 5);
    ::CloseHandle(holder);
    std::string after;
    platform::ReadWholeFile(kUserIni, after);
    std::printf("%-40s %s\n", "the held file after those saves", after == before ? "untouched" : "CHANGED");

    std::string turn;
    if (!platform::SaveTurnName(kUserIni, turn)) {
        std::printf("save, its turn held: the file has no turn name (error %lu)\n", ::GetLastError());
        return;
    }
    // A mutex is its taker thread's: another thread holds it.
    HANDLE taken = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread turnHolder([&] {
        HANDLE mutex = ::CreateMutexA(nullptr, TRUE, turn.c_str());
        ::SetEvent(taken);
        ::WaitForSingleObject(letGo, INFINITE);
        if (mutex != nullptr) {
            ::ReleaseMutex(mutex);
            ::CloseHandle(mutex);
        }
    });
    ::WaitForSingleObject(taken, INFINITE);
    TimeSaves("save, its turn held by another thread", 5);
    ::SetEvent(letGo);
    turnHolder.join();
    ::CloseHandle(taken);
    ::CloseHandle(letGo);
    platform::ReadWholeFile(kUserIni, after);
    std::printf("%-40s %s\n", "the file after those saves", after == before ? "untouched" : "CHANGED");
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
    ReportSaveBlocking();
    return 0;
}
