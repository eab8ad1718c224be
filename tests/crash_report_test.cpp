// A crash report as the crash loggers players run write one: the DLL loaded
// from the release archive and started as the script extender starts it, in
// a process laid out as a game build, and addresses inside it named, with
// their source lines, by Windows' debug-help library from the PDB beside the
// DLL. Without that PDB, or with one of another build, they are not named.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/f4se.h"
#include "sim/game/build_image.h"

namespace vantory::test {
namespace {

namespace fs = std::filesystem;

// Built on the host: under Wine its root is drive Z:.
std::wstring WindowsPath(const fs::path& path) {
    std::wstring text = path.wstring();
    for (auto& c : text) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return text.rfind(L"\\", 0) == 0 ? L"Z:" + text : text;
}

// The line of the source file that holds TEXT, counted from 1; 0 when none.
unsigned LineOf(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        if (line.find(text) != std::string::npos) {
            return number;
        }
    }
    return 0;
}

struct Named {
    bool found = false;
    std::string name;
    DWORD64 displacement = 0;
    bool hasLine = false;
    std::string file;
    DWORD line = 0;
};

enum class Beside { kItsPdb, kNoPdb, kAnotherBuildsPdb };

void PrintTo(Beside beside, std::ostream* out) {
    *out << (beside == Beside::kItsPdb  ? "its PDB"
             : beside == Beside::kNoPdb ? "no PDB"
                                        : "another build's PDB");
}

const char kBuild[] = "1.11.221";

// Before any test, as the game's executable is laid out before it loads a
// plugin.
class LaidOutAsTheBuild : public ::testing::Environment {
public:
    void SetUp() override { sim::LayOutBuild(*sim::FindBuildNamed(kBuild)); }
};
[[maybe_unused]] ::testing::Environment* const g_laidOut =
    ::testing::AddGlobalTestEnvironment(new LaidOutAsTheBuild);

// The script extender's side: the stack the plugin first calls it from, and
// the Papyrus callback the plugin hands it.
std::vector<void*> g_stack;
PapyrusCallback g_papyrusCallback = nullptr;

bool RecordScaleform(const char* /*name*/, ScaleformCallback /*callback*/) {
    return true;
}

bool RecordPapyrus(PapyrusCallback callback) {
    g_papyrusCallback = callback;
    return true;
}

F4SEScaleformInterface g_scaleform{1, RecordScaleform};
F4SEPapyrusInterface g_papyrus{1, RecordPapyrus};

void* LookUp(std::uint32_t id) {
    if (g_stack.empty()) {
        void* frames[32] = {};
        const USHORT count = ::RtlCaptureStackBackTrace(0, 32, frames, nullptr);
        g_stack.assign(frames, frames + count);
    }
    return id == kInterface_Scaleform ? static_cast<void*>(&g_scaleform)
           : id == kInterface_Papyrus ? static_cast<void*>(&g_papyrus)
                                      : nullptr;
}

class CrashReport : public ::testing::Test {
protected:
    // The release's two files, or the DLL alone, or the DLL asking for a PDB
    // of another build, in a folder of this test's own.
    void Install(Beside beside) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(QV_CRASH_REPORT_DIR) / test->name();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        fs::create_directories(folder_);
        const fs::path release = QV_RELEASE_PLUGINS_DIR;
        fs::copy_file(release / "QorVantory.dll", folder_ / "QorVantory.dll");
        if (beside != Beside::kNoPdb) {
            fs::copy_file(release / "QorVantory.pdb", folder_ / "QorVantory.pdb");
        }
        if (beside == Beside::kAnotherBuildsPdb) {
            AskForAnotherPdb(folder_ / "QorVantory.dll");
        }
    }

    // Changes the GUID of the CodeView record ("RSDS", GUID, age, name) in
    // the DLL's file, as another link of the same sources would have it.
    static void AskForAnotherPdb(const fs::path& dll) {
        std::fstream file(dll, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t record = bytes.find("RSDS");
        ASSERT_NE(record, std::string::npos) << "no CodeView record in " << dll;
        file.seekp(static_cast<std::streamoff>(record + 4));
        const char guid = static_cast<char>(bytes[record + 4] ^ 0x5A);
        file.write(&guid, 1);
        ASSERT_TRUE(file.good());
    }

    // Loads the DLL and its symbols as a crash logger does: the DLL's folder
    // on the symbol path, names undecorated, lines loaded.
    void LoadAndSymbolise() {
        module_ = ::LoadLibraryW(WindowsPath(folder_ / "QorVantory.dll").c_str());
        ASSERT_NE(module_, nullptr) << "LoadLibraryW failed: " << ::GetLastError();
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module_);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(reinterpret_cast<const char*>(module_) +
                                                                     dos->e_lfanew);
        base_ = reinterpret_cast<DWORD64>(module_);
        size_ = nt->OptionalHeader.SizeOfImage;

        process_ = ::GetCurrentProcess();
        ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
        ASSERT_TRUE(::SymInitializeW(process_, WindowsPath(folder_).c_str(), FALSE))
            << "SymInitializeW failed: " << ::GetLastError();
        symbols_ = true;
        const std::wstring path = WindowsPath(folder_ / "QorVantory.dll");
        ASSERT_NE(::SymLoadModuleExW(process_, nullptr, path.c_str(), nullptr, base_, size_, nullptr, 0), 0u)
            << "SymLoadModuleExW failed: " << ::GetLastError();
        IMAGEHLP_MODULEW64 info{};
        info.SizeOfStruct = sizeof info;
        ASSERT_TRUE(::SymGetModuleInfoW64(process_, base_, &info));
        symType_ = info.SymType;
    }

    void TearDown() override {
        if (symbols_) {
            ::SymCleanup(process_);
        }
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }

    Named Name(DWORD64 address) const {
        Named named;
        alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME] = {};
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        if (::SymFromAddr(process_, address, &named.displacement, symbol)) {
            named.found = true;
            named.name = symbol->Name;
        }
        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof line;
        DWORD column = 0;
        if (::SymGetLineFromAddr64(process_, address, &column, &line)) {
            named.hasLine = true;
            named.file = line.FileName;
            named.line = line.LineNumber;
        }
        return named;
    }

    bool InPlugin(const void* address) const {
        const auto at = reinterpret_cast<DWORD64>(address);
        return at >= base_ && at < base_ + size_;
    }

    DWORD64 Export(const char* name) const {
        return reinterpret_cast<DWORD64>(::GetProcAddress(module_, name));
    }

    // Query and Load, as the older script extender calls them; afterwards
    // g_stack holds the frames of the plugin's first call into the extender
    // and g_papyrusCallback its Papyrus callback.
    void Start() {
        g_stack.clear();
        g_papyrusCallback = nullptr;
        F4SEInterface f4se{0x00060170u, sim::FindBuildNamed(kBuild)->runtimeVersion, 0, 0, LookUp};
        PluginInfo info{};
        using QueryFn = bool (*)(const F4SEInterface*, PluginInfo*);
        using LoadFn = bool (*)(const F4SEInterface*);
        ASSERT_TRUE(reinterpret_cast<QueryFn>(Export("F4SEPlugin_Query"))(&f4se, &info));
        ASSERT_TRUE(reinterpret_cast<LoadFn>(Export("F4SEPlugin_Load"))(&f4se));
        ASSERT_NE(g_papyrusCallback, nullptr);
    }

    // The frames of g_stack inside the DLL, innermost first: return addresses.
    std::vector<DWORD64> PluginFrames() const {
        std::vector<DWORD64> frames;
        for (void* frame : g_stack) {
            if (InPlugin(frame)) {
                frames.push_back(reinterpret_cast<DWORD64>(frame));
            }
        }
        return frames;
    }

    fs::path folder_;
    HMODULE module_ = nullptr;
    HANDLE process_ = nullptr;
    bool symbols_ = false;
    DWORD64 base_ = 0;
    DWORD size_ = 0;
    SYM_TYPE symType_ = SymNone;
};

const std::string kSourceRoot = "C:\\QorVantory\\src\\";

TEST_F(CrashReport, NamesTheEntryPointAndTheLineItStartsOn) {
    ASSERT_NO_FATAL_FAILURE(Install(Beside::kItsPdb));
    ASSERT_NO_FATAL_FAILURE(LoadAndSymbolise());
    EXPECT_EQ(symType_, SymPdb);

    const Named query = Name(Export("F4SEPlugin_Query"));
    ASSERT_TRUE(query.found);
    EXPECT_EQ(query.name, "F4SEPlugin_Query");
    EXPECT_EQ(query.displacement, 0u);
    ASSERT_TRUE(query.hasLine);
    EXPECT_EQ(query.file, kSourceRoot + "plugin\\main.cpp");
    const unsigned defined =
        LineOf(fs::path(QV_SOURCE_DIR) / "src/plugin/main.cpp", "bool F4SEPlugin_Query(");
    ASSERT_NE(defined, 0u);
    EXPECT_EQ(query.line, defined);
}

// A function of internal linkage, by the address the plugin handed the
// script extender.
TEST_F(CrashReport, NamesAFunctionOfInternalLinkageAndItsLine) {
    ASSERT_NO_FATAL_FAILURE(Install(Beside::kItsPdb));
    ASSERT_NO_FATAL_FAILURE(LoadAndSymbolise());
    ASSERT_NO_FATAL_FAILURE(Start());

    const Named callback = Name(reinterpret_cast<DWORD64>(g_papyrusCallback));
    ASSERT_TRUE(callback.found);
    EXPECT_EQ(callback.name, "vantory::`anonymous namespace'::RegisterPapyrusFunctions");
    EXPECT_EQ(callback.displacement, 0u);
    ASSERT_TRUE(callback.hasLine);
    EXPECT_EQ(callback.file, kSourceRoot + "plugin\\main.cpp");
    // Its first instruction is on the line it is defined on, or on its first
    // statement's when it has no prologue.
    const fs::path source = fs::path(QV_SOURCE_DIR) / "src/plugin/main.cpp";
    const unsigned defined = LineOf(source, "bool RegisterPapyrusFunctions(");
    ASSERT_NE(defined, 0u);
    EXPECT_TRUE(callback.line == defined || callback.line == defined + 1)
        << callback.line << ", defined on " << defined;
}

// Every frame inside the plugin, as a crash logger walks the stack, is named
// with a line of the plugin's sources, up to the entry point the script
// extender called.
TEST_F(CrashReport, NamesEveryFrameOfTheCallStackInsideThePlugin) {
    ASSERT_NO_FATAL_FAILURE(Install(Beside::kItsPdb));
    ASSERT_NO_FATAL_FAILURE(LoadAndSymbolise());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<DWORD64> frames = PluginFrames();
    ASSERT_FALSE(frames.empty()) << "the stack holds no call from inside the plugin";

    std::string report;
    for (DWORD64 frame : frames) {
        // A return address: the call is the byte before it.
        const Named named = Name(frame - 1);
        report += "  " + named.name + "+" + std::to_string(named.displacement) + " " + named.file + ":" +
                  std::to_string(named.line) + "\n";
        EXPECT_TRUE(named.found) << "unnamed frame";
        EXPECT_GT(named.displacement, 0u) << named.name;
        EXPECT_TRUE(named.hasLine && named.file.rfind(kSourceRoot, 0) == 0 && named.line > 0)
            << named.name << " has no line of the plugin's sources";
    }
    EXPECT_EQ(Name(frames.back() - 1).name, "F4SEPlugin_Query") << report;
}

// What a player who kept the DLL and lost the PDB (or mixed two releases)
// reports: the entry points by their exports at most, no line, and nothing
// of the functions inside.
class CrashReportWithoutItsPdb : public CrashReport, public ::testing::WithParamInterface<Beside> {};

TEST_P(CrashReportWithoutItsPdb, NamesNoLineAndNoFunctionInside) {
    ASSERT_NO_FATAL_FAILURE(Install(GetParam()));
    ASSERT_NO_FATAL_FAILURE(LoadAndSymbolise());
    EXPECT_NE(symType_, SymPdb);
    ASSERT_NO_FATAL_FAILURE(Start());

    EXPECT_FALSE(Name(Export("F4SEPlugin_Query")).hasLine);
    const Named callback = Name(reinterpret_cast<DWORD64>(g_papyrusCallback));
    EXPECT_FALSE(callback.hasLine) << callback.file << ":" << callback.line;
    EXPECT_EQ(callback.name.find("RegisterPapyrusFunctions"), std::string::npos) << callback.name;
}

INSTANTIATE_TEST_SUITE_P(Files, CrashReportWithoutItsPdb,
                         ::testing::Values(Beside::kNoPdb, Beside::kAnotherBuildsPdb),
                         [](const ::testing::TestParamInfo<Beside>& info) {
                             return info.param == Beside::kNoPdb ? std::string("NoPdb")
                                                                 : std::string("AnotherBuildsPdb");
                         });

}  // namespace
}  // namespace vantory::test
