// Runs one piece of the settings read a given number of times, for a count
// of instructions that no machine's disk or clock moves (see
// bench/count_instructions.sh, which runs it under callgrind):
//
//   settings_instructions pass COUNT    COUNT passes of getSettings' reads
//   settings_instructions files COUNT   COUNT reads of the two files' bytes
//
// The difference of two counts of each cancels the start-up; the difference
// of the two kinds leaves what the pass costs beyond reading the files. It
// also prints the heap blocks one of each takes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "game_folder.h"
#include "platform/platform.h"
#include "settings/setting.h"
#include "settings_files.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace vantory {
namespace {

std::string g_user;
std::string g_defaults;

double Pass() {
    const SettingsSnapshot snapshot;
    return bench::ReadAll(&snapshot);
}

double Files() {
    platform::ReadWholeFile(kUserIni, g_user);
    platform::ReadWholeFile(kDefaultIni, g_defaults);
    return static_cast<double>(g_user.size() + g_defaults.size());
}

}  // namespace
}  // namespace vantory

int main(int argc, char** argv) {
    const bool pass = argc == 3 && std::strcmp(argv[1], "pass") == 0;
    const bool files = argc == 3 && std::strcmp(argv[1], "files") == 0;
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if ((!pass && !files) || count <= 0) {
        std::fprintf(stderr, "usage: settings_instructions pass|files COUNT\n");
        return 2;
    }
    const vantory::bench::IniTexts texts = vantory::bench::RealisticIniTexts();
    const vantory::BenchGameFolder folder("qv_settings_instructions_", texts.defaults, texts.user);
    if (!vantory::bench::ReadsBothFiles()) {
        return 1;
    }
    double (*run)() = pass ? vantory::Pass : vantory::Files;
    // Once before counting, so that the strings that are reused have grown.
    double sum = run();
    const long before = g_allocations.load();
    sum += run();
    const long blocks = g_allocations.load() - before;
    for (long i = 2; i < count; ++i) {
        sum += run();
    }
    std::printf("%s: %ld runs, %ld heap blocks each (checksum %g)\n", argv[1], count, blocks, sum);
    return 0;
}
