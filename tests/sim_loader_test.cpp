// The simulated script extender's newer loader (0.7.x) against stand-in
// plugins whose version data is made to meet one check each: the line it
// logs, whether its error box comes up, and whether the plugin's code ran at
// all. Its reader of library files against files that are not libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/extender/library_file.h"
#include "sim/extender/script_extender.h"
#include "sim/sim.h"
#include "support/game_folder.h"

namespace vantory::test {
namespace {

// Runs the simulated extender's loaders on prepared plugin libraries and checks the outcome from
// outside: the return value, the log line, the error box and which of the plugin's functions ran.
// A table drives the newer loader, each row pairing a fixture with a game and an extender version,
// and the older loader gets one of the same fixtures as a contrast. The last tests skip the loader
// and hand the library reader bytes made by hand or taken from a fixture and damaged. FixturePath
// does not check that the file exists, and one test relies on that.
std::string FixturePath(const std::string& name) {
    std::string path = std::string(QV_FIXTURE_DIR) + "/" + name + QV_FIXTURE_SUFFIX;
#if defined(_WIN32)
    // A path that starts with a slash names no drive on Windows; Z: is where Wine maps the root of
    // the host's files.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
#endif
    return path;
}

struct LoaderCase {
    const char* name;
    const char* fixture;
    std::uint32_t runtime;
    std::uint32_t extender;
    const char* reason;  // the line's reason; null: no line
    bool box;
    bool loadCalled;
    bool running;
    // The player's Address Library database in the game folder.
    sim::AddressDatabase database = sim::AddressDatabase::kInstalled;
    friend void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }
};

// Versions are packed as major, minor, build and a last nibble: 0x01, 0x0A, 0x3D4 and 0 make
// 1.10.980. The StoreNibbleCounts row sets that nibble to show that it takes part in the
// comparison.
constexpr std::uint32_t k1_10_980 = 0x010A3D40;
constexpr std::uint32_t k0_7_4 = 0x00070040;

const LoaderCase kLoaderCases[] = {
    {"Listed", "fixture_listed", sim::kRuntime_1_11_221, sim::kExtender_0_7_8, nullptr, false, true, true},
    {"LoadAnswersFalse", "fixture_load_false", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     "reported as incompatible during load", true, true, false},
    {"NoVersionData", "fixture_no_version_data", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     "no version data", false, false, false},
    {"FilledAtRunTime", "fixture_filled_at_run_time", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     "disabled, bad version data", true, false, false},
    {"DataVersionZero", "fixture_data_version_zero", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     "disabled, bad version data", true, false, false},
    {"NoName", "fixture_no_name", sim::kRuntime_1_11_221, sim::kExtender_0_7_8, "disabled, no name specified",
     true, false, false},
    {"RuntimeNotListed", "fixture_listed", k1_10_980, sim::kExtender_0_7_8,
     "disabled, incompatible with current version of the game", true, false, false},
    {"StoreNibbleCounts", "fixture_listed", sim::kRuntime_1_11_221 | 1, sim::kExtender_0_7_8,
     "disabled, incompatible with current version of the game", true, false, false},
    {"NewerExtenderRequired", "fixture_newer_extender", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     "disabled, requires newer script extender", true, false, false},
    {"ExactExtenderRequired", "fixture_newer_extender", sim::kRuntime_1_11_221, 0x00070090, nullptr, false,
     true, true},
    // Independent of the build: the list is not consulted.
    {"Independent", "fixture_independent", k1_10_980, sim::kExtender_0_7_8, nullptr, false, true, true},
    // Bit 2 is the current Address Library only from 0.7.5 on; before, the
    // plugin is not independent and its list decides.
    // With the bit current, the loader wants the database file, and only
    // that it is there: what it holds is the plugin's to judge.
    {"AddressLibraryMissing", "fixture_address_library", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     "disabled, address library needs to be updated", true, false, false, sim::AddressDatabase::kMissing},
    {"AddressLibraryInstalled", "fixture_address_library", sim::kRuntime_1_11_221, sim::kExtender_0_7_8,
     nullptr, false, true, true},
    {"AddressLibraryInstalledOnARuntimeNotListed", "fixture_address_library", sim::kRuntime_1_11_221 | 1,
     sim::kExtender_0_7_8, nullptr, false, true, true},
    {"AddressLibraryBroken", "fixture_address_library", sim::kRuntime_1_11_221, sim::kExtender_0_7_8, nullptr,
     false, true, true, sim::AddressDatabase::kTruncated},
    {"AddressLibraryBitNotCurrent", "fixture_address_library", sim::kRuntime_1_11_221, k0_7_4, nullptr, false,
     true, true},
    // 0.7.0 checks bit 1 and looks for the database under Data\SKSE, where
    // the Address Library never puts it: a plugin with bit 1 is refused
    // there whatever the player installed, one with bit 2 alone is taken
    // through its list with no database at all.
    {"BitOneUnder070WithTheDatabase", "fixture_address_library_1_10_980", k1_10_980, sim::kExtender_0_7_0,
     "disabled, address library needs to be updated", true, false, false},
    {"BitOneUnder070WithoutTheDatabase", "fixture_address_library_1_10_980", k1_10_980, sim::kExtender_0_7_0,
     "disabled, address library needs to be updated", true, false, false, sim::AddressDatabase::kMissing},
    {"BitOneUnder071WithTheDatabase", "fixture_address_library_1_10_980", k1_10_980, sim::kExtender_0_7_1,
     nullptr, false, true, true},
};

class NewerLoader : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(NewerLoader, ChecksTheVersionDataBeforeAnyCodeRuns) {
    const LoaderCase& c = GetParam();
    // The game folder is the current directory: the database goes in it.
    test::GameFolder folder;
    sim::World world;
    sim::ExtenderOptions options;
    options.loader = sim::Loader::kVersionData;
    options.runtimeVersion = c.runtime;
    options.extenderVersion = c.extender;
    options.addressLibrary = c.database;
    sim::ScriptExtender f4se(world, options);

    EXPECT_EQ(f4se.LoadPlugin(FixturePath(c.fixture)), c.running) << f4se.error();
    EXPECT_FALSE(f4se.queryCalled());
    EXPECT_EQ(f4se.loadCalled(), c.loadCalled);
    EXPECT_EQ(f4se.lookups(), c.loadCalled ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
    EXPECT_EQ(f4se.running(), c.running);
    EXPECT_EQ(f4se.libraryLoaded(), c.running) << "a plugin turned down or failing is not left loaded";
    EXPECT_EQ(f4se.errorBox(), c.box);
    if (c.reason == nullptr) {
        EXPECT_TRUE(f4se.extenderLog().empty());
    } else {
        ASSERT_EQ(f4se.extenderLog().size(), 1u);
        const std::string& line = f4se.extenderLog()[0];
        const std::string file = std::string(c.fixture) + QV_FIXTURE_SUFFIX;
        EXPECT_EQ(line.rfind("plugin " + file + " (", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - std::string(c.reason).size() - 1), std::string(" ") + c.reason)
            << line;
    }
    if (c.running) {
        EXPECT_EQ(f4se.pluginName(), "Fixture");
        EXPECT_EQ(f4se.info().version, 0x00020030u);
    }
    f4se.UnloadPlugin();
    world.ui().ReleaseGameStorage();
}

// The case name becomes part of the test's name, so it has to be unique and may hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(, NewerLoader, ::testing::ValuesIn(kLoaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewerLoaderLine, NamesTheRecordItRead) {
    test::GameFolder folder;
    sim::World world;
    sim::ExtenderOptions options;
    options.loader = sim::Loader::kVersionData;
    options.runtimeVersion = k1_10_980;
    sim::ScriptExtender f4se(world, options);
    EXPECT_FALSE(f4se.LoadPlugin(FixturePath("fixture_listed")));
    EXPECT_EQ(f4se.extenderLog(),
              std::vector<std::string>{std::string("plugin fixture_listed") + QV_FIXTURE_SUFFIX +
                                       " (00000001 Fixture 00020030) disabled, incompatible with current "
                                       "version of the game"});
}

// The older loader calls Query, which the stand-in lacks: it never reads the
// version data, and the library does not load as a plugin.
TEST(OlderLoader, NeverReadsTheVersionData) {
    test::GameFolder folder;
    sim::World world;
    sim::ScriptExtender f4se(world);
    EXPECT_FALSE(f4se.LoadPlugin(FixturePath("fixture_listed")));
    EXPECT_FALSE(f4se.versionData().has_value());
    EXPECT_TRUE(f4se.extenderLog().empty());
    EXPECT_FALSE(f4se.errorBox());
    EXPECT_FALSE(f4se.loadCalled());
}

// Binary mode keeps the bytes unchanged on Windows too. A file that cannot be opened gives an
// empty vector, so the caller has to check for that.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whatever the bytes, the reader answers, reads nothing past them, and
// finds the record only where a whole library holds it.
TEST(LibraryFile, FilesThatAreNoLibrary) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        sim::LibraryFile::Status status;
    };
    // The fifth byte of an ELF file is its class, and 1 means 32-bit. Filling up to 64 bytes, the
    // size of a 64-bit header, lets the class decide and not the length.
    std::vector<unsigned char> elf32 = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
    elf32.resize(64);
    std::vector<unsigned char> pe32 = {'M', 'Z'};
    pe32.resize(0x100);
    // The field at 0x3C holds the offset of the PE signature. The signature takes 4 bytes and the
    // file header 20, so the optional header starts at 0x80 + 24 = 0x98. The signature's last two
    // bytes are zeros left by resize.
    pe32[0x3C] = 0x80;
    pe32[0x80] = 'P';
    pe32[0x81] = 'E';
    pe32[0x98] = 0x0B;  // optional header magic 0x10B
    pe32[0x99] = 0x01;
    const Case cases[] = {
        {"empty", {}, sim::LibraryFile::kUnreadable},
        {"text", {'h', 'e', 'l', 'l', 'o'}, sim::LibraryFile::kUnreadable},
        {"an ELF magic alone", {0x7F, 'E', 'L', 'F'}, sim::LibraryFile::kUnreadable},
        {"a 32-bit ELF header", elf32, sim::LibraryFile::kNot64Bit},
        {"an MZ header alone", {'M', 'Z'}, sim::LibraryFile::kUnreadable},
        {"a 32-bit PE header", pe32, sim::LibraryFile::kNot64Bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sim::ReadLibraryImage(c.bytes).status, c.status);
    }
    EXPECT_EQ(sim::ReadLibraryFile(FixturePath("no_such_fixture")).status, sim::LibraryFile::kUnreadable);
}

// A library cut anywhere, or with any byte of its headers broken, is read
// without a crash (the sanitizers watch); the record found is the whole one.
TEST(LibraryFile, CutAndBrokenLibrariesAreReadSafely) {
    const std::vector<unsigned char> whole = FileBytes(FixturePath("fixture_listed"));
    ASSERT_FALSE(whole.empty());
    const sim::LibraryFile intact = sim::ReadLibraryImage(whole);
    ASSERT_EQ(intact.status, sim::LibraryFile::kFound);
    EXPECT_EQ(intact.data.dataVersion, 1u);
    EXPECT_STREQ(intact.data.name, "Fixture");
    EXPECT_EQ(intact.data.compatibleVersions[0], sim::kRuntime_1_11_221);

    // Keeps the cuts near a thousand whatever the file's size: 99700 bytes give steps of 100.
    // Below 997 bytes the division gives 0, and without the minimum of 1 the loop would not
    // advance.
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 997);
    for (std::size_t size = 0; size < whole.size(); size += step) {
        const std::vector<unsigned char> cut(whole.begin(),
                                             whole.begin() + static_cast<std::ptrdiff_t>(size));
        const sim::LibraryFile read = sim::ReadLibraryImage(cut);
        // A cut behind the record may still let it be found, so either answer passes, but a record
        // that is found must equal the intact one byte for byte.
        if (read.status == sim::LibraryFile::kFound) {
            EXPECT_EQ(std::memcmp(&read.data, &intact.data, sizeof read.data), 0) << "cut at " << size;
        }
    }
    for (std::size_t at = 0; at < std::min<std::size_t>(whole.size(), 1024); ++at) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            // A fresh copy each time, so that no more than one byte is wrong. The answer is not
            // checked, since the byte may or may not matter to the reader.
            std::vector<unsigned char> broken = whole;
            broken[at] = value;
            (void)sim::ReadLibraryImage(broken);
        }
    }
}

}  // namespace
}  // namespace vantory::test
