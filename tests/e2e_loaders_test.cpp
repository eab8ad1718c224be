// The built library under both loaders of the script extender. The older
// (0.6.x) calls Query and then Load; the newer (0.7.x) reads the version
// data from the file, loads only a plugin that lists the game's runtime,
// and calls Load alone, which then starts the plugin itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/builds.h"
#include "sim/extender/library_file.h"
#include "support/catalogue_table.h"
#include "support/e2e_game.h"

namespace vantory::test {
namespace {

// The runtimes the plugin has a table for, in table order.
std::vector<std::uint32_t> TableRuntimes() {
    std::vector<std::uint32_t> runtimes;
    for (const BuildTable* table = kBuildTables; table->runtimeVersion != 0; ++table) {
        runtimes.push_back(table->runtimeVersion);
    }
    return runtimes;
}

class Loaders : public E2eTest {
protected:
    void UseNewerLoader(std::uint32_t runtime) {
        f4se().options().loader = sim::Loader::kVersionData;
        f4se().options().runtimeVersion = runtime;
    }

    // The start's log under Load alone: Query's line is not there.
    void ExpectStartLogWithoutQuery() {
        const std::vector<std::string> log = LogLines();
        ASSERT_EQ(log.size(), 2u + kCatalogue.size());
        EXPECT_EQ(log[0], "F4SEPlugin_Load");
        EXPECT_EQ(log[1], "66 registered settings:");
    }
};

TEST_F(Loaders, TheVersionDataListsExactlyTheRuntimesOfTheTables) {
    const sim::LibraryFile file = sim::ReadLibraryFile(PluginPath());
    ASSERT_EQ(file.status, sim::LibraryFile::kFound) << file.reason;
    const F4SEPluginVersionData& data = file.data;
    EXPECT_EQ(data.dataVersion, 1u);
    EXPECT_EQ(data.pluginVersion, 0x01000000u) << "the version Query reports";
    EXPECT_STREQ(data.name, "QorVantory");
    EXPECT_NE(data.author[0], '\0');
    // The bits of 1.11.137 alone, which 0.7.5 and later check: 0.7.0 to 0.7.4
    // take the plugin through its list, without a database.
    EXPECT_EQ(data.addressIndependence, 0x4u) << "bound through the Address Library where no table serves";
    EXPECT_EQ(data.structureIndependence, 0x4u) << "the layout of 1.11.137";
    std::vector<std::uint32_t> listed;
    std::size_t i = 0;
    for (; i < 16 && data.compatibleVersions[i] != 0; ++i) {
        listed.push_back(data.compatibleVersions[i]);
    }
    EXPECT_EQ(listed, TableRuntimes());
    for (; i < 16; ++i) {
        EXPECT_EQ(data.compatibleVersions[i], 0u) << "slot " << i << " after the list's end";
    }
    EXPECT_EQ(data.seVersionRequired, 0u);
    EXPECT_EQ(data.reservedNonBreaking, 0u);
    EXPECT_EQ(data.reservedBreaking, 0u);
    for (unsigned char byte : data.reserved) {
        ASSERT_EQ(byte, 0);
    }
    EXPECT_EQ(std::string(data.name, sizeof data.name).find_first_not_of('\0', 10), std::string::npos)
        << "nothing after the name";

    // The record in the file is the record the library holds once loaded:
    // nothing of it is made at run time.
    Start();
    const void* loaded = f4se().PluginSymbol(kVersionDataSymbol);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::memcmp(loaded, &file.data, sizeof file.data), 0);
    EXPECT_EQ(f4se().info().version, data.pluginVersion);
}

// Query and Load, as before: a clean start that plays.
TEST_F(Loaders, TheOlderLoaderCallsQueryThenLoad) {
    Start();
    EXPECT_TRUE(f4se().queryCalled());
    EXPECT_FALSE(f4se().versionData().has_value()) << "the older loader never reads it";
    EXPECT_FALSE(f4se().errorBox());
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "F4SEPlugin_Query");
    EXPECT_EQ(log[1], "F4SEPlugin_Load");
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_EQ(mod().Functions(hud), EffectFunctions());
}

std::string PluginFileName() {
    const std::string path = PluginPath();
    return path.substr(path.find_last_of("/\\") + 1);
}

// Without the player's Address Library database, none of the plugin's code
// runs under 0.7.5 and later on any runtime, listed or not: the loader wants
// the file before it looks at the list, so the library is never loaded and
// writes no log.
TEST_F(Loaders, TheNewerLoaderNeverLoadsThePluginWithoutTheAddressLibrary) {
    f4se().options().addressLibrary = sim::AddressDatabase::kMissing;
    for (const std::uint32_t runtime :
         {0x010C0000u, sim::kRuntime_1_11_221 | 1u, sim::kRuntime_1_11_221, 0x0u}) {
        SCOPED_TRACE(runtime);
        UseNewerLoader(runtime);
        // On Windows the documents folder is the Wine user's, with the logs
        // of earlier tests in it.
        std::error_code ignored;
        std::filesystem::remove(folder().LogFile(), ignored);
        EXPECT_FALSE(f4se().LoadPlugin(PluginPath()));
        EXPECT_EQ(f4se().extenderLog(), std::vector<std::string>{"plugin " + PluginFileName() +
                                                                 " (00000001 QorVantory 01000000) disabled, "
                                                                 "address library needs to be updated"});
        EXPECT_TRUE(f4se().errorBox());
        EXPECT_FALSE(f4se().loadCalled());
        EXPECT_FALSE(f4se().libraryLoaded());
        EXPECT_FALSE(std::filesystem::exists(folder().LogFile()));
    }
}

// The script extender loads its plugins before the game's WinMain makes the
// player and the UI object: both globals hold null at Load. The UI object
// comes before the first movie, the player before the mod's first call.
TEST_F(Loaders, TheGameMakesItsSingletonsAfterLoad) {
    Start();
    EXPECT_EQ(*sim::UiGlobal(), nullptr);
    EXPECT_EQ(*sim::PlayerGlobal(), nullptr);
    sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
    EXPECT_EQ(*sim::UiGlobal(), &world().menuManager());
    EXPECT_EQ(*sim::PlayerGlobal(), nullptr);
    mod().Call(hud, "getVantory");
    EXPECT_EQ(*sim::PlayerGlobal(), player().record());
}

// 0.7.0 to 0.7.4 check the bit of 1.10.980, which the plugin leaves clear:
// they take it through its list, with no database at all (0.7.0 would look
// for one where the Address Library never installs it).
TEST_F(Loaders, TheLoadersBefore075NeedNoDatabase) {
    f4se().options().addressLibrary = sim::AddressDatabase::kMissing;
    for (const auto& [build, extender] :
         {std::pair{"1.10.980", sim::kExtender_0_7_0}, std::pair{"1.10.980", sim::kExtender_0_7_1},
          std::pair{"1.11.137", sim::kExtender_0_7_4}}) {
        SCOPED_TRACE(build);
        f4se().options().build = build;
        f4se().options().extenderVersion = extender;
        f4se().options().loader = sim::Loader::kVersionData;
        ASSERT_TRUE(f4se().LoadPlugin(PluginPath())) << f4se().error();
        EXPECT_TRUE(f4se().extenderLog().empty());
        EXPECT_FALSE(f4se().errorBox());
        ExpectStartLogWithoutQuery();
        f4se().UnloadPlugin();
    }
    f4se().options().extenderVersion.reset();
}

// Every runtime listed loads the plugin on its build, which starts itself in
// Load and plays through that build's table; without an interface Load
// answers false, and the loader unloads the plugin with its box. (Each build
// of the tables, whatever their count.)
TEST_F(Loaders, TheNewerLoaderLoadsThePluginOnEveryRuntimeListed) {
    ui().AddGameSinks(2);
    for (const BuildTable* build = kBuildTables; build->runtimeVersion != 0; ++build) {
        SCOPED_TRACE(build->name);
        f4se().options().build = build->name;
        UseNewerLoader(build->runtimeVersion);
        ASSERT_TRUE(f4se().LoadPlugin(PluginPath())) << f4se().error();
        EXPECT_FALSE(f4se().queryCalled());
        EXPECT_TRUE(f4se().extenderLog().empty());
        EXPECT_FALSE(f4se().errorBox());
        EXPECT_EQ(f4se().pluginName(), "QorVantory");
        ExpectStartLogWithoutQuery();
        sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
        EXPECT_EQ(mod().Functions(hud), EffectFunctions());
        EXPECT_EQ(mod().Call(hud, "getInventoryItemCount", {sim::UInt(0x200)}).int32, 0)
            << "a call through the build's routines";
        ui().OpenMenu("HUDMenu");
        EXPECT_EQ(world().liveShaderTargets(), 1u);
        ui().CloseMenu("HUDMenu");
        EXPECT_EQ(world().liveShaderTargets(), 0u);
        f4se().UnloadPlugin();

        f4se().options().offerPapyrus = false;
        EXPECT_FALSE(f4se().LoadPlugin(PluginPath()));
        EXPECT_TRUE(f4se().loadCalled());
        EXPECT_EQ(
            f4se().extenderLog(),
            std::vector<std::string>{"plugin " + PluginFileName() +
                                     " (00000001 QorVantory 01000000) reported as incompatible during load"});
        EXPECT_TRUE(f4se().errorBox());
        EXPECT_FALSE(f4se().libraryLoaded()) << "a plugin whose Load fails is unloaded";
        EXPECT_EQ(LogLines(),
                  (std::vector<std::string>{"F4SEPlugin_Load",
                                            "ERROR: failed to retrieve all required F4SE interfaces."}));
        f4se().options().offerPapyrus = true;
    }
}

}  // namespace
}  // namespace vantory::test
