// Our INI reader and writer against the system's own profile functions
// (GetPrivateProfileStringA, WritePrivateProfileStringA): every key of every
// file in the tables reads the same through both, and a file our writer made
// reads back through the system as we meant it. Windows builds only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// <windows.h> maps this to the system's own win.ini function; ours is
// vantory::ini's.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini.h"

namespace vantory::ini {
namespace {

// The settings' buffer size; the hidden list is read whole, so its checks use
// a buffer larger than any file of the tables.
constexpr std::size_t kSettingBuffer = 4096;
constexpr DWORD kWholeBuffer = 1 << 20;
// No row has this value, so the system's answer tells "absent" from "empty".
constexpr const char* kAbsent = "<absent>";

struct Probe {
    std::string section;
    std::string key;
};

// A key where Wine's profile functions and real Windows part ways: our reader
// follows Windows, and `windows` is what Windows answers (nullopt: absent).
struct WineDifference {
    Probe probe;
    std::optional<std::string> windows;
};

// A folder of its own under the system's temp folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH];
        const DWORD length = ::GetTempPathA(MAX_PATH, base);
        EXPECT_GT(length, 0u);
        // Wine gives process IDs out again: a folder an earlier run left
        // behind may hold the name, so the next one is taken.
        static unsigned counter = 0;
        bool made = false;
        for (int attempt = 0; attempt < 100 && !made; ++attempt) {
            path_ = std::string(base) + "qv_ini_diff_" + std::to_string(::GetCurrentProcessId()) + "_" +
                    std::to_string(++counter);
            made = ::CreateDirectoryA(path_.c_str(), nullptr) != FALSE;
            if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) {
                break;
            }
        }
        EXPECT_TRUE(made) << path_;
    }
    ~TempFolder() {
        for (const std::string& file : files_) {
            ::DeleteFileA(file.c_str());
        }
        ::RemoveDirectoryA(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // An absolute path in the folder; every call gives a new name, since the
    // system caches profile files by name.
    std::string NewFile() {
        files_.push_back(path_ + "\\file" + std::to_string(files_.size()) + ".ini");
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(ok && put == bytes.size()) << path;
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    ::CloseHandle(file);
    return bytes;
}

// The system's answer, or nullopt when it falls back to the default.
std::optional<std::string> SystemValue(const std::string& path, const Probe& probe, DWORD bufferSize) {
    std::vector<char> buffer(bufferSize);
    const DWORD got = ::GetPrivateProfileStringA(probe.section.c_str(), probe.key.c_str(), kAbsent,
                                                 buffer.data(), bufferSize, path.c_str());
    std::string value(buffer.data(), got);
    if (value == kAbsent) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> OurValue(const IniFile& file, const Probe& probe, std::size_t bufferSize) {
    if (!file.Find(probe.section, probe.key).has_value()) {
        return std::nullopt;
    }
    return file.Get(probe.section, probe.key, bufferSize);
}

// A double-NUL-terminated list, as the system answers for a null section or
// key name.
std::vector<std::string> SplitNameList(const std::vector<char>& buffer, DWORD got) {
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; i < got; ++i) {
        if (buffer[i] == '\0') {
            names.push_back(name);
            name.clear();
        } else {
            name.push_back(buffer[i]);
        }
    }
    if (!name.empty()) {
        names.push_back(name);
    }
    return names;
}

// Every section and key that the system sees in the file.
std::vector<Probe> SystemKeys(const std::string& path) {
    std::vector<char> buffer(kWholeBuffer);
    const DWORD got =
        ::GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), kWholeBuffer, path.c_str());
    std::vector<Probe> keys;
    for (const std::string& section : SplitNameList(buffer, got)) {
        const DWORD keysGot = ::GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                         kWholeBuffer, path.c_str());
        for (const std::string& key : SplitNameList(buffer, keysGot)) {
            keys.push_back({section, key});
        }
    }
    return keys;
}

std::string Printable(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

std::string Describe(const std::optional<std::string>& value) {
    if (!value.has_value()) {
        return "absent";
    }
    if (value->size() > 80) {
        return "\"" + Printable(value->substr(0, 40)) + "...\" (" + std::to_string(value->size()) + " chars)";
    }
    return "\"" + Printable(*value) + "\"";
}

const WineDifference* FindDifference(const std::vector<WineDifference>& differences, const Probe& probe) {
    for (const WineDifference& difference : differences) {
        if (difference.probe.section == probe.section && difference.probe.key == probe.key) {
            return &difference;
        }
    }
    return nullptr;
}

// Every key the system sees in the file plus `extra`, read through both.
void ExpectSameReading(const std::string& path, const std::vector<Probe>& extra,
                       const std::vector<WineDifference>& differences = {}) {
    const IniFile ours(ReadBytes(path));
    std::vector<Probe> probes = SystemKeys(path);
    probes.insert(probes.end(), extra.begin(), extra.end());
    for (const WineDifference& difference : differences) {
        probes.push_back(difference.probe);
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const Probe& probe : probes) {
        if (!seen.insert({probe.section, probe.key}).second) {
            continue;
        }
        SCOPED_TRACE("[" + Printable(probe.section) + "] " + Printable(probe.key));
        const std::optional<std::string> mine = OurValue(ours, probe, kSettingBuffer);
        const std::optional<std::string> system = SystemValue(path, probe, kSettingBuffer);
        if (const WineDifference* difference = FindDifference(differences, probe)) {
            EXPECT_EQ(Describe(mine), Describe(difference->windows)) << "system says " << Describe(system);
            continue;
        }
        EXPECT_EQ(Describe(mine), Describe(system));
    }
}

struct ReaderRow {
    const char* name;
    std::string bytes;
    std::vector<Probe> probes;  // besides every key the system lists
    std::vector<WineDifference> wineDifferences = {};
};

std::string Repeat(char c, std::size_t count) {
    return std::string(count, c);
}

std::vector<ReaderRow> ReaderRows() {
    return {
        {"CrLf",
         "[Settings]\r\nfScale=1.5\r\niCount=2\r\n",
         {{"Settings", "fScale"}, {"Settings", "iMissing"}}},
        {"LfOnly", "[Settings]\nfScale=1.5\niCount=2\n", {{"Settings", "iCount"}, {"Other", "iCount"}}},
        {"NoFinalLineBreak", "[Settings]\r\niCount=7", {{"Settings", "iCount"}}},
        {"MixedLineEnds",
         "[S]\r\nA=1\nB=2\r\n\nC=3\n\r\nD=4",
         {{"S", "A"}, {"S", "B"}, {"S", "C"}, {"S", "D"}}},
        {"LoneCarriageReturns", "[S]\rA=1\rB=2\r\n", {{"S", "A"}, {"S", "B"}}},
        {"ByteOrderMark", "\xEF\xBB\xBF[Settings]\r\nbOn=1\r\n", {{"Settings", "bOn"}}},
        {"BlanksAndTabsTrimmed",
         "  \t[ Settings ]  \r\n\t fScale \t=\t 1 2 \t\r\n",
         {{"Settings", "fScale"}, {" Settings ", " fScale\t"}}},
        {"ControlBlanksTrimmed", "[S]\r\nA=1\x0B\x0C\x1A\r\n\x1A\x0B B = 2\r\n", {{"S", "A"}, {"S", "B"}}},
        {"BlankLinesIgnored", "\r\n\r\n[S]\r\n\r\n   \r\nA=1\r\n\r\n", {{"S", "A"}}},
        {"SectionCutAtLastBracket",
         "[S]x]junk\r\nA=1\r\n[T] ; note\r\nB=2\r\n",
         {{"S]x", "A"}, {"S", "A"}, {"T", "B"}}},
        {"OpenBracketWithoutCloseIsAKey", "[S]\r\n[noclose\r\nA=1\r\n", {{"S", "A"}, {"noclose", "A"}}},
        {"SplitAtFirstEquals", "[S]\r\nA=b=c\r\nD = = e\r\n", {{"S", "A"}, {"S", "D"}}},
        {"LineWithoutEqualsHasNoValue", "[S]\r\nFlag\r\nA=1\r\n", {{"S", "Flag"}, {"S", "A"}}},
        {"EmptyValues", "[S]\r\nA=\r\nB=   \r\n", {{"S", "A"}, {"S", "B"}}},
        {"NothingIsAComment",
         "[S]\r\n;A=1\r\nA=3 ; note\r\n#B=2\r\n",
         {{"S", ";A"}, {"S", "A"}, {"S", "#B"}, {"S", "B"}}},
        {"NamesIgnoreCase", "[settings]\r\nfooBar=1\r\n", {{"SETTINGS", "FOOBAR"}, {"Settings", "foobar"}}},
        {"KeyNamesKeepInnerBlanks", "[S]\r\nmy key = v\r\n", {{"S", "my key"}, {"S", "mykey"}}},
        {"OnlyTheFirstSectionIsSearched",
         "[S]\r\nA=1\r\n[T]\r\nA=9\r\n[s]\r\nA=2\r\nB=3\r\n",
         {{"S", "A"}, {"S", "B"}, {"T", "A"}}},
        {"FirstKeyWins", "[S]\r\nA=1\r\na=2\r\nA=3\r\n", {{"S", "A"}}},
        // Windows finds a section only by its "[name]" line, so keys above the
        // first header are nowhere; Wine files them under a nameless section.
        {"KeysBeforeAnySectionAreNeverFound",
         "A=0\r\n[S]\r\nB=1\r\n",
         {{"S", "A"}, {"S", "B"}},
         {{{"", "A"}, std::nullopt}}},
        {"MatchingQuotesRemoved",
         "[S]\r\nA=\"x y\"\r\nB='z'\r\nC=\" spaced \"\r\nD=\"\"\r\nE=''\r\n",
         {{"S", "A"}, {"S", "B"}, {"S", "C"}, {"S", "D"}, {"S", "E"}}},
        {"UnmatchedQuotesKept",
         "[S]\r\nA=\"mixed'\r\nB=\"\r\nC='\r\nD=\"a\"b\r\nE=a\"b\"\r\nF=\"a\"b\"\r\n",
         {{"S", "A"}, {"S", "B"}, {"S", "C"}, {"S", "D"}, {"S", "E"}, {"S", "F"}}},
        {"LongValueCut",
         "[S]\r\nA=" + Repeat('x', 5000) + "\r\nB=" + Repeat('y', 4095) + "\r\n",
         {{"S", "A"}, {"S", "B"}}},
        {"LongQuotedValueCut",
         "[S]\r\nA='" + Repeat('x', 5000) + "'\r\nB=\"" + Repeat('y', 4094) + "\"\r\n",
         {{"S", "A"}, {"S", "B"}}},
        {"HiddenListValue",
         "[Settings]\r\nsHiddenEffects=16777216, 42, 4294967295\r\n",
         {{"Settings", "sHiddenEffects"}}},
        {"BinaryJunk",
         std::string("[S]\r\nA=1\r\n\0\0\x01\xFF junk\r\nB=2\r\n", 26),
         {{"S", "A"}, {"S", "B"}}},
    };
}

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const ReaderRow& row, std::ostream* out) {
    *out << row.name;
}

class ReaderDiffTest : public ::testing::TestWithParam<ReaderRow> {};

TEST_P(ReaderDiffTest, EveryKeyReadsAsTheSystemReadsIt) {
    TempFolder folder;
    const std::string path = folder.NewFile();
    WriteBytes(path, GetParam().bytes);
    ExpectSameReading(path, GetParam().probes, GetParam().wineDifferences);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderDiffTest, ::testing::ValuesIn(ReaderRows()),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriterRow {
    const char* name;
    std::string before;  // empty: no file
    std::string section;
    std::string key;
    std::string value;
};

std::vector<WriterRow> WriterRows() {
    const std::string mcmFile =
        "; MCM settings\r\n[Settings]\r\nfScale=1.5\r\n\r\nsHiddenEffects=1, "
        "2\r\nbOn=0\r\n\r\n[Other]\r\nx=1\r\n";
    return {
        {"NewFile", "", "Settings", "sHiddenEffects", "16777216, 42"},
        {"ReplaceInMcmFile", mcmFile, "Settings", "sHiddenEffects", "3, 4, 5"},
        {"ReplaceWithEmpty", mcmFile, "Settings", "sHiddenEffects", ""},
        {"AppendToSectionBeforeNext", mcmFile, "Settings", "iNew", "7"},
        {"AppendToLastSection", mcmFile, "Other", "y", "2"},
        {"AppendSection", mcmFile, "Fresh", "k", "v"},
        {"NoFinalLineBreak", "[Settings]\nfScale=1.5", "Settings", "sHiddenEffects", "9"},
        {"KeyWithoutEquals", "[Settings]\r\nsHiddenEffects\r\n", "Settings", "sHiddenEffects", "1"},
        {"QuotedOldValue", "[Settings]\r\nsHiddenEffects=\"1, 2\"\r\n", "Settings", "sHiddenEffects", "8"},
        // Emptied between blanks: written as "", which must read as empty.
        {"EmptyBetweenBlanks", "[Settings]\r\nsHiddenEffects =  17   \r\n", "Settings", "sHiddenEffects", ""},
        {"KeyCaseKept", "[settings]\r\nSHIDDENEFFECTS=1\r\n", "Settings", "sHiddenEffects", "2"},
        {"ByteOrderMark", "\xEF\xBB\xBF[Settings]\r\nbOn=1\r\n", "Settings", "sHiddenEffects", "5"},
        {"KeyInLaterDuplicateSectionOnly", "[Settings]\r\na=1\r\n[Settings]\r\nsHiddenEffects=1\r\n",
         "Settings", "sHiddenEffects", "6"},
        {"LongList", "[Settings]\r\nsHiddenEffects=1\r\n", "Settings", "sHiddenEffects",
         [] {
             std::string list;
             for (int id = 0; id < 1000; ++id) {
                 list += (id == 0 ? "" : ", ") + std::to_string(16777216 + id);
             }
             return list;
         }()},
    };
}

void PrintTo(const WriterRow& row, std::ostream* out) {
    *out << row.name;
}

class WriterDiffTest : public ::testing::TestWithParam<WriterRow> {};

// What our writer made, the system reads back: the new value whole, and
// every other key as our reader reads it.
TEST_P(WriterDiffTest, OurWriteReadsBackThroughTheSystem) {
    const WriterRow& row = GetParam();
    const std::optional<std::string> after = WithValue(row.before, row.section, row.key, row.value);
    ASSERT_TRUE(after.has_value());
    TempFolder folder;
    const std::string path = folder.NewFile();
    WriteBytes(path, *after);
    EXPECT_EQ(Describe(SystemValue(path, {row.section, row.key}, kWholeBuffer)), Describe(row.value));
    ExpectSameReading(path, {{row.section, row.key}});
}

// The same through the file functions: WriteProfileString on a real file,
// over the old content when there is one.
TEST_P(WriterDiffTest, WriteProfileStringReadsBackThroughTheSystem) {
    const WriterRow& row = GetParam();
    TempFolder folder;
    const std::string path = folder.NewFile();
    if (!row.before.empty()) {
        WriteBytes(path, row.before);
    }
    ASSERT_TRUE(WriteProfileString(path.c_str(), row.section, row.key, row.value));
    EXPECT_EQ(Describe(SystemValue(path, {row.section, row.key}, kWholeBuffer)), Describe(row.value));
}

// And the other way: a file the system's own writer changed reads the same
// through ours (MCM and the user's tools may write the file).
TEST_P(WriterDiffTest, SystemWriteReadsTheSameThroughOurs) {
    const WriterRow& row = GetParam();
    TempFolder folder;
    const std::string path = folder.NewFile();
    if (!row.before.empty()) {
        WriteBytes(path, row.before);
    }
    ASSERT_TRUE(
        ::WritePrivateProfileStringA(row.section.c_str(), row.key.c_str(), row.value.c_str(), path.c_str()));
    // Written through to the file before anyone else reads it.
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    const IniFile ours(ReadBytes(path));
    EXPECT_EQ(Describe(ours.Find(row.section, row.key).has_value()
                           ? std::optional<std::string>(std::string(*ours.Find(row.section, row.key)))
                           : std::nullopt),
              Describe(row.value));
    ExpectSameReading(path, {{row.section, row.key}});
}

INSTANTIATE_TEST_SUITE_P(Files, WriterDiffTest, ::testing::ValuesIn(WriterRows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantory::ini
