/*
 * Loads one plugin library the way the script extender does and later calls back what the plugin
 * registered. A load sets up the game build and address database, fills the interface tables, then
 * follows one of two protocols: query and load, or version data checked from the file before the
 * library is opened. Success marks the plugin as running, which lets new movies reach its
 * Scaleform callbacks. The interface functions carry no context and find their extender through
 * one global, so one extender may exist at a time. Unloading drops the pointers into the library
 * before closing it.
 */
#include "sim/extender/script_extender.h"

#include "sim/game/routines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "sim/extender/library_file.h"
#include "sim/scaleform/registry.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sim {

namespace {

// The interface functions are plain function pointers without a context:
// they reach the extender that handed them out through this.
ScriptExtender* g_extender = nullptr;

void* QueryInterfaceThunk(std::uint32_t id) {
    // A plugin may still hold this pointer after the extender is gone; the destructor clears the
    // global, and the call then answers null.
    return g_extender != nullptr ? g_extender->QueryInterface(id) : nullptr;
}

bool RegisterScaleformThunk(const char* name, ScaleformCallback callback) {
    return g_extender != nullptr && g_extender->RegisterScaleform(name, callback);
}

bool RegisterPapyrusThunk(PapyrusCallback callback) {
    return g_extender != nullptr && g_extender->RegisterPapyrus(callback);
}

// The fake Papyrus virtual machine handed to the Papyrus callback: nothing
// behind it may be touched.
alignas(16) unsigned char g_fakeVirtualMachine[64];

void* LibrarySymbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return ::dlsym(library, name);
#endif
}

std::string FileName(const std::string& path) {
    // Accepts both separators on either platform: "Data/F4SE\x.dll" gives "x.dll".
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    // Pads to eight digits, so 0x70030 becomes "00070030".
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

const vantory::BuildTable& BuildOf(const ExtenderOptions& options) {
    // A build named in the options wins; otherwise each loader has a default build of its own.
    const std::string version = !options.build.empty()
                                    ? options.build
                                    : (options.loader == Loader::kQueryThenLoad ? "1.10.163" : "1.11.221");
    const vantory::BuildTable* build = FindBuildNamed(version);
    if (build == nullptr) {
        // LoadPlugin catches this and turns it into its error text; other callers get the
        // exception.
        throw std::invalid_argument("no game build " + version + " (the builds: " + BuildNames() + ")");
    }
    return *build;
}

std::uint32_t RuntimeVersionOf(const ExtenderOptions& options) {
    // The argument of value_or is evaluated even when a runtime version is set, so an unknown
    // build name throws here either way.
    return options.runtimeVersion.value_or(BuildOf(options).runtimeVersion);
}

std::uint32_t ExtenderVersionOf(const ExtenderOptions& options) {
    // An explicit version is taken as it stands, even one that does not belong to the runtime.
    if (options.extenderVersion) {
        return *options.extenderVersion;
    }
    if (options.loader == Loader::kQueryThenLoad) {
        return kExtender_0_6_23;
    }
    // Each release's own runtime (f4se_version.h at its tag); the store in
    // the low bits does not choose it.
    switch (RuntimeVersionOf(options) >> 4) {
        // The labels are packed versions without their low four bits: 01 is the major, 0A the
        // minor and 3D4 the build, 980. So 0x010A3D40 and 0x010A3D41 both land here.
        case 0x010A3D4:  // 1.10.980
            return kExtender_0_7_1;
        case 0x010A3D8:  // 1.10.984
            return 0x00070030;
        case 0x010B089:  // 1.11.137
            return kExtender_0_7_4;
        case 0x010B09F:  // 1.11.159
            return kExtender_0_7_5;
        case 0x010B0A9:  // 1.11.169
            return 0x00070060;
        case 0x010B0BF:  // 1.11.191
            return 0x00070070;
        default:
            // Taken by every runtime without a case above, such as 1.11.221.
            return kExtender_0_7_8;
    }
}

std::filesystem::path ExtenderDatabasePath(const std::filesystem::path& gameFolder, std::uint32_t extender,
                                           std::uint32_t runtimeVersion) {
    if (extender >= kExtender_0_7_1) {
        return AddressDatabasePath(gameFolder, runtimeVersion);
    }
    // 0.7.0 looks under Data\SKSE\Plugins for a "versionlib-" name (its
    // PluginManager.cpp:552), where the Address Library for this game never
    // installs anything: with its bit current, it refuses the plugin
    // whatever the player installed.
    char name[64];
    // Unpacks the runtime version: 0x010A3D80 gives 1, 10 and 984, so "versionlib-1-10-984-0.bin".
    // The low four bits are dropped and the last part is a fixed 0.
    std::snprintf(name, sizeof name, "versionlib-%u-%u-%u-0.bin", runtimeVersion >> 24,
                  (runtimeVersion >> 16) & 0xFF, (runtimeVersion >> 4) & 0xFFF);
    return gameFolder / "Data" / "SKSE" / "Plugins" / name;
}

ScriptExtender::ScriptExtender(World& world, ExtenderOptions options)
    : world_(world), options_(options), standins_(world) {
    // Tested before the global is overwritten. A constructor that throws runs no destructor, so
    // the existing extender keeps its place and its hooks.
    if (g_extender != nullptr) {
        throw std::logic_error("only one script extender may exist at a time");
    }
    g_extender = this;
    standins_.pluginRunning = [this] { return running_; };
    // As the script extender hooks the game's making of movies: the mod's
    // stand-ins answer a new movie's loaders, then the movie callback runs.
    GameUi& ui = world_.ui();
    ui.onMovieMade = [this](Movie& movie) { standins_.Attach(movie); };
    ui.onMovieAnnounced = [this](Movie& movie) { AnnounceMovie(movie); };
}

ScriptExtender::~ScriptExtender() {
    // Comes first, while the global is still set, so library code that runs during the close can
    // still reach the extender.
    UnloadPlugin();
    // The world can outlive this object, and the hooks hold a pointer to it.
    world_.ui().onMovieMade = nullptr;
    world_.ui().onMovieAnnounced = nullptr;
    g_extender = nullptr;
}

// ---------------------------------------------------------------- the plugin

bool ScriptExtender::LoadPlugin(const std::string& path) {
    error_.clear();
    // Also refuses after a query or load that answered false under the older protocol, since that
    // library stays open until UnloadPlugin.
    if (library_ != nullptr) {
        error_ = "a plugin is loaded already: " + path_;
        return false;
    }
    try {
        // Comes before any plugin code runs and before VersionDataThenLoad looks for a database
        // file under the same current folder.
        LayOutBuild(BuildOf(options_), options_.layout);
        InstallAddressDatabase(std::filesystem::current_path(), RuntimeVersionOf(options_), BuildOf(options_),
                               options_.addressLibrary);
    } catch (const std::exception& refused) {
        error_ = refused.what();
        return false;
    }
    path_ = path;
    turnedDown_ = false;
    queryCalled_ = false;
    loadCalled_ = false;
    errorBox_ = false;
    extenderLog_.clear();
    versionData_.reset();
    // Filled before either protocol starts: the plugin gets the address of this member, and
    // VersionDataThenLoad takes its runtime and extender versions from it.
    interface_ =
        F4SEInterface{ExtenderVersionOf(options_), RuntimeVersionOf(options_), 0, 0, &QueryInterfaceThunk};
    scaleformInterface_ = F4SEScaleformInterface{1, &RegisterScaleformThunk};
    papyrusInterface_ = F4SEPapyrusInterface{1, &RegisterPapyrusThunk};
    info_ = PluginInfo{};
    const bool loaded =
        options_.loader == Loader::kQueryThenLoad ? QueryThenLoad(path) : VersionDataThenLoad(path);
    if (!loaded) {
        return false;
    }
    // Set before the Papyrus callbacks, so that anything they set off already sees a running
    // plugin.
    running_ = true;
    CallPapyrusCallbacks();
    return true;
}

bool ScriptExtender::OpenLibrary(const std::string& path) {
#if defined(_WIN32)
    library_ = ::LoadLibraryA(path.c_str());
    if (library_ == nullptr) {
        error_ =
            "cannot load " + path + ": LoadLibraryA failed with error " + std::to_string(::GetLastError());
        return false;
    }
#else
    // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in the middle of
    // a later call. RTLD_LOCAL keeps the plugin's symbols out of other libraries' lookups.
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        // dlerror may return null, which must not be added to a string.
        const char* reason = ::dlerror();
        error_ = "cannot load " + path + ": " + (reason != nullptr ? reason : "dlopen failed");
        return false;
    }
#endif
    return true;
}

bool ScriptExtender::QueryThenLoad(const std::string& path) {
    if (!OpenLibrary(path)) {
        return false;
    }
    using QueryFn = bool (*)(const F4SEInterface*, PluginInfo*);
    using LoadFn = bool (*)(const F4SEInterface*);
    // The export is an untyped address; the cast has to match the plugin's real signature, as
    // nothing checks it.
    const auto query = reinterpret_cast<QueryFn>(LibrarySymbol(library_, "F4SEPlugin_Query"));
    const auto load = reinterpret_cast<LoadFn>(LibrarySymbol(library_, "F4SEPlugin_Load"));
    if (query == nullptr || load == nullptr) {
        error_ = path + " does not export F4SEPlugin_Query and F4SEPlugin_Load";
        // Closes the library again so that the next LoadPlugin is not refused as a second one.
        UnloadPlugin();
        return false;
    }

    queryCalled_ = true;
    // The plugin fills info_ here; the name it leaves is a pointer, which UnloadPlugin clears.
    queryResult_ = query(&interface_, &info_);
    if (!queryResult_) {
        // The library stays loaded, as a refused plugin's log stays open,
        // until UnloadPlugin; the game just never calls Load.
        error_ = "F4SEPlugin_Query answered false: the plugin will not run";
        return false;
    }
    loadCalled_ = true;
    loadResult_ = load(&interface_);
    if (!loadResult_) {
        // The library stays open here too. Callbacks it has registered remain listed, but
        // AnnounceMovie passes them over because running_ is still false.
        error_ = "F4SEPlugin_Load answered false";
        return false;
    }
    return true;
}

void ScriptExtender::Reject(const std::string& reason, bool box) {
    // The real line goes on with a status code and the plugin's handle,
    // which the sim leaves out.
    F4SEPluginVersionData shown = versionData_.value_or(F4SEPluginVersionData{});
    // Ends the name on a copy, leaving the stored record alone. Before a record has been read the
    // copy is all zeros, and the line shows "(00000000  00000000)" with an empty name.
    shown.name[sizeof shown.name - 1] = '\0';
    extenderLog_.push_back("plugin " + FileName(path_) + " (" + Hex8(shown.dataVersion) + " " + shown.name +
                           " " + Hex8(shown.pluginVersion) + ") " + reason);
    // Once a box has been shown it stays noted until the next load resets it.
    errorBox_ = errorBox_ || box;
    error_ = "the script extender: " + reason;
}

bool ScriptExtender::VersionDataThenLoad(const std::string& path) {
    // Reads the file as data; no code of the plugin runs until its record has passed the checks
    // below.
    const LibraryFile file = ReadLibraryFile(path);
    switch (file.status) {
        case LibraryFile::kUnreadable:
            Reject("couldn't load plugin: " + file.reason, true);
            // Replaces the text Reject has just set, so the log keeps the loader's wording while
            // the error names the full path.
            error_ = "cannot load " + path + ": " + file.reason;
            return false;
        case LibraryFile::kNot64Bit:
            turnedDown_ = true;
            Reject("32-bit plugins can never work", true);
            return false;
        case LibraryFile::kNoVersionData:
            turnedDown_ = true;
            Reject("no version data", false);
            return false;
        case LibraryFile::kFound:
            break;
    }
    versionData_ = file.data;
    // The loader forces the strings' last bytes to zero.
    F4SEPluginVersionData& data = *versionData_;
    // The name is used as a C string below and in Reject, so it must end inside its array.
    data.name[sizeof data.name - 1] = '\0';
    data.author[sizeof data.author - 1] = '\0';

    const std::uint32_t runtime = interface_.runtimeVersion;
    const std::uint32_t extender = interface_.f4seVersion;
    // Only one address bit and one structure bit count as current: that of
    // 1.11.137 from 0.7.5 on, that of 1.10.980 before.
    const std::uint32_t current =
        extender >= kExtender_0_7_5 ? kIndependence_1_11_137 : kIndependence_1_10_980;
    // Both fields need a bit that counts, and the reserved field must be zero. A plugin with the
    // current address bit but no structure bit is not independent and has to list the runtime
    // instead.
    const bool independent =
        (data.addressIndependence & (kIndependenceScanOrNoStructures | current)) != 0 &&
        (data.structureIndependence & (kIndependenceScanOrNoStructures | current)) != 0 &&
        data.reservedBreaking == 0;
    bool listed = false;
    // The first zero ends the list, so a version after it is not seen; the bound on i stops a full
    // list that has no zero.
    for (std::size_t i = 0; i < kMaxCompatibleVersions && data.compatibleVersions[i] != 0; ++i) {
        listed = listed || data.compatibleVersions[i] == runtime;
    }
    // The first test that applies gives the reason. A plugin that lists the runtime is still
    // refused when it claims the current address bit and the database file is absent, because that
    // test comes earlier.
    std::string reason;
    if (data.dataVersion == 0) {
        reason = "disabled, bad version data";
    } else if (data.name[0] == '\0') {
        reason = "disabled, no name specified";
    } else if ((data.addressIndependence & current) != 0 &&
               !std::filesystem::is_regular_file(
                   ExtenderDatabasePath(std::filesystem::current_path(), extender, runtime))) {
        // Only whether the file is there: what is in it is the plugin's to check.
        reason = "disabled, address library needs to be updated";
    } else if (!independent && !listed) {
        reason = "disabled, incompatible with current version of the game";
    } else if (data.seVersionRequired > extender) {
        reason = "disabled, requires newer script extender";
    }
    if (!reason.empty()) {
        turnedDown_ = true;
        Reject(reason, true);
        return false;
    }

    if (!OpenLibrary(path)) {
        // The message is built from OpenLibrary's error before Reject overwrites error_ with it.
        // From here on a failure leaves turnedDown_ false, as the record itself was accepted.
        Reject("couldn't load plugin: " + error_, true);
        return false;
    }
    using LoadFn = bool (*)(const F4SEInterface*);
    const auto load = reinterpret_cast<LoadFn>(LibrarySymbol(library_, "F4SEPlugin_Load"));
    if (load == nullptr) {
        Reject("does not appear to be an F4SE plugin", true);
        UnloadPlugin();
        return false;
    }
    loadCalled_ = true;
    loadResult_ = load(&interface_);
    if (!loadResult_) {
        // A plugin that fails is unloaded and dropped from the list.
        Reject("reported as incompatible during load", true);
        UnloadPlugin();
        return false;
    }
    // After all loads the plugin's info is filled from its version data.
    info_ = PluginInfo{1, data.name, data.pluginVersion};
    return true;
}

void ScriptExtender::CallPapyrusCallbacks() {
    // The script extender calls the Papyrus callbacks once the virtual
    // machine exists.
    for (PapyrusCallback callback : papyrus_) {
        // Counted before the call, so the callback in progress is included.
        ++papyrusCalls_;
        callback(g_fakeVirtualMachine);
    }
}

void* ScriptExtender::PluginSymbol(const char* name) const {
    return library_ != nullptr ? LibrarySymbol(library_, name) : nullptr;
}

std::string ScriptExtender::pluginName() const {
    return info_.name != nullptr && library_ != nullptr ? info_.name : "";
}

void ScriptExtender::UnloadPlugin() {
    // Lets the destructor call this after a failed load that has already closed the library.
    if (library_ == nullptr) {
        return;
    }
    // The plugin's sink would dangle once its library is gone.
    vantory::MenuOpenCloseEventSource& source = world_.menuManager().menuOpenCloseSource;
    // Held until the new count is stored, so code that takes the same lock does not see a
    // half-moved list.
    AcquireGameLock(source.lock);
    vantory::GameArray& list = source.sinks;
    if (list.items != nullptr) {
        std::uint32_t kept = 0;
        // Closes the gaps in place and keeps the order: game, plugin, game becomes game, game with
        // a count of 2. kept does not pass i, so no entry is overwritten before it is read.
        for (std::uint32_t i = 0; i < list.count; ++i) {
            if (world_.ui().IsGameSink(list.items[i])) {
                list.items[kept++] = list.items[i];
            }
        }
        list.count = kept;
    }
    ReleaseGameLock(source.lock);

    running_ = false;
    // The entries stay as a record of what was registered, but their callbacks point into library
    // code about to go; AnnounceMovie skips null ones.
    for (ScaleformRegistration& registration : scaleform_) {
        registration.callback = nullptr;
    }
    papyrus_.clear();
#if defined(_WIN32)
    ::FreeLibrary(static_cast<HMODULE>(library_));
#else
    ::dlclose(library_);
#endif
    // Makes room for another LoadPlugin.
    library_ = nullptr;
    info_.name = nullptr;  // it pointed into the library
}

void* ScriptExtender::QueryInterface(std::uint32_t id) {
    // Records refused ids too, in the order asked.
    lookups_.push_back(id);
    // An interface switched off in the options gets the same null answer as an unknown id.
    if (id == kInterface_Scaleform && options_.offerScaleform) {
        return &scaleformInterface_;
    }
    if (id == kInterface_Papyrus && options_.offerPapyrus) {
        return &papyrusInterface_;
    }
    return nullptr;
}

bool ScriptExtender::RegisterScaleform(const char* name, ScaleformCallback callback) {
    // A registration without a callback is recorded as well, though the answer is false; a null
    // name is kept as an empty one.
    scaleform_.push_back(ScaleformRegistration{name != nullptr ? name : "", callback});
    return callback != nullptr;
}

bool ScriptExtender::RegisterPapyrus(PapyrusCallback callback) {
    // Unlike a Scaleform registration, a null one is not kept, so CallPapyrusCallbacks needs no
    // test.
    if (callback == nullptr) {
        return false;
    }
    papyrus_.push_back(callback);
    return true;
}

// ---------------------------------------------------------------- movies

void ScriptExtender::AnnounceMovie(Movie& movie) {
    // Cleared before the running test, so a movie made with no running plugin leaves no results
    // from an earlier one.
    lastResults_.clear();
    if (!running_) {
        return;
    }
    for (const ScaleformRegistration& registration : scaleform_) {
        if (registration.callback == nullptr) {
            continue;
        }
        // Made anew for each callback and ended before the next one starts, so its label names the
        // callback and movie concerned.
        PluginCallScope scope(world_, "the movie callback of " + registration.name + " for " + movie.url());
        GFxValue plugin = scope.Lend(movie, movie.pluginObject(), "the plugin object of " + movie.url());
        // Results follow the order of registration. Skipped entries add none, so an index here
        // need not match one in scaleform_.
        lastResults_.push_back(registration.callback(movie.view(), &plugin));
    }
}

}  // namespace sim
