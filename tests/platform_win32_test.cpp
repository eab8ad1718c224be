// The Windows side of the platform layer against the system itself: the
// sharing rules of the log and of the INI files, the atomic replace with a
// reader in the way, and the folders. Windows builds only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <share.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/save_turn.h"
#include "support/file_link.h"

namespace vantory::platform {
namespace {

// Sharing read, write and delete lets this open succeed beside a handle that is still writing,
// which is how the log tests look at a file before it is closed. A failed open returns a marker
// text, so that it can't be mistaken for an empty file.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<cannot open>";
    }
    char chunk[4096];
    DWORD got = 0;
    // At the end of the file ReadFile still succeeds but reports zero bytes, so both conditions
    // are needed to stop. Appending by count keeps embedded nulls.
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    ::CloseHandle(file);
    return bytes;
}

// Creates the file or empties an existing one, then closes it before returning, so a test can open
// it again with whatever sharing it wants.
void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT returns from the function it stands in, which must therefore return void. It leaves
    // this helper, not the test that called it.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    ::CloseHandle(file);
    ASSERT_EQ(put, bytes.size());
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // check a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder of its own under the system's temp folder, emptied and removed
// afterwards.
class Win32PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH];
        ASSERT_GT(::GetTempPathA(MAX_PATH, base), 0u);
        // Wine gives process IDs out again, and a folder an earlier run could
        // not remove (a link left dangling) may hold the name: the next one.
        static unsigned counter = 0;
        bool made = false;
        for (int attempt = 0; attempt < 100 && !made; ++attempt) {
            folder_ = std::string(base) + "qv_platform_" + std::to_string(::GetCurrentProcessId()) + "_" +
                      std::to_string(++counter);
            made = ::CreateDirectoryA(folder_.c_str(), nullptr) != FALSE;
            if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) {
                break;
            }
        }
        ASSERT_TRUE(made) << folder_;
    }
    void TearDown() override { RemoveTree(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

    // The names in the folder, for spotting a temporary file left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA entry;
        HANDLE find = ::FindFirstFileA((folder_ + "\\*").c_str(), &entry);
        // An empty folder still lists "." and "..", so a failure here means the folder could not
        // be listed. The caller gets an empty list in both cases.
        if (find == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        } while (::FindNextFileA(find, &entry));
        ::FindClose(find);
        return names;
    }

    // Works depth first, because RemoveDirectory refuses a folder that still has entries. Files
    // are set back to normal attributes before deletion, since DeleteFile refuses a read-only one
    // and a test below leaves such a file behind. Results are not checked, so what can't be
    // deleted stays without failing the test.
    static void RemoveTree(const std::string& path) {
        WIN32_FIND_DATAA entry;
        HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                if (name == "." || name == "..") {
                    // In a do-while loop, continue goes to the condition, so FindNextFile still
                    // moves on. Following these two entries would recurse into the same folder or
                    // climb to its parent.
                    continue;
                }
                const std::string child = path + "\\" + name;
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    RemoveTree(child);
                } else {
                    ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileA(child.c_str());
                }
            } while (::FindNextFileA(find, &entry));
            ::FindClose(find);
        }
        ::RemoveDirectoryA(path.c_str());
    }

    std::string folder_;
};

// Written with CR LF because the comparison is on raw bytes. The holder that writes through a
// text-mode stream passes a bare "\n" and ends up with these same bytes.
constexpr const char* kHolderLines = "the other writer's lines\r\n";

// Someone else holding the log file when the plugin starts: `hold` opens it
// and returns what lets it go again, or nothing when it could not open.
struct Holder {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    std::function<std::function<void()>(const std::string&)> hold;
    bool weOpen;  // whether our writer gets the file
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Without it, a
// failure would show the struct as raw bytes.
void PrintTo(const Holder& holder, std::ostream* out) {
    *out << holder.name;
}

// OPEN_EXISTING neither creates nor truncates, so a holder opened this way leaves the content as
// WriteBytes put it.
HANDLE OpenWith(const std::string& path, DWORD access, DWORD share) {
    return ::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Nothing is opened here: the path exists only once the fixture has made its folder, so the access
// and share modes are captured for later. The function that `hold` returns carries the open
// handle, and calling it closes the file.
Holder HandleHolder(const char* name, DWORD access, DWORD share, bool weOpen) {
    return {name,
            [access, share](const std::string& path) -> std::function<void()> {
                HANDLE file = OpenWith(path, access, share);
                if (file == INVALID_HANDLE_VALUE) {
                    // An empty std::function tests as false, which is what the ASSERT on `release`
                    // looks for.
                    return {};
                }
                return [file] { ::CloseHandle(file); };
            },
            weOpen};
}

class ExclusiveWriterTest : public Win32PlatformTest, public ::testing::WithParamInterface<Holder> {};

// A refused open must leave the holder's file whole: "w" may truncate only
// once the share check has let us in.
TEST_P(ExclusiveWriterTest, OtherWritersShutOutReadersAdmitted) {
    const std::string path = Path("QorVantory.log");
    // The file must exist before the holder comes, as the handle-based holders open existing files
    // only.
    WriteBytes(path, kHolderLines);
    const std::function<void()> release = GetParam().hold(path);
    ASSERT_TRUE(release) << ::GetLastError();

    std::FILE* ours = OpenExclusiveWriter(path.c_str());
    if (GetParam().weOpen) {
        ASSERT_NE(ours, nullptr);
        // The holder's lines are gone: an admitted open truncates at once, before anything is
        // written.
        EXPECT_EQ(ReadBytes(path), "");
        std::fputs("F4SEPlugin_Query\n", ours);
        // Without the flush the line could still sit in the stream's buffer, where a second handle
        // can't see it.
        std::fflush(ours);
        EXPECT_EQ(ReadBytes(path), "F4SEPlugin_Query\r\n");  // text mode
    } else {
        EXPECT_EQ(ours, nullptr);
        EXPECT_EQ(ReadBytes(path), kHolderLines);
    }
    if (ours != nullptr) {
        std::fclose(ours);
    }
    release();
}

// Windows checks sharing both ways: each side's access must be allowed by the other's share mode.
// WriterSharingEverything would let us in, but its write access conflicts with our refusal of
// other writers. ReaderSharingReadOnly fails the other way round, as it does not allow our write
// access. The two admitted readers share writing and ask only to read.
INSTANTIATE_TEST_SUITE_P(Holders, ExclusiveWriterTest,
                         ::testing::Values(
                             // A second copy of the plugin, or another program, opening as we do.
                             Holder{"AnotherPluginInstance",
                                    [](const std::string& path) -> std::function<void()> {
                                        // _SH_DENYWR lets others read but not write. "w" empties
                                        // the file, so the lines are written anew below for the
                                        // test to find.
                                        std::FILE* other = ::_fsopen(path.c_str(), "w", _SH_DENYWR);
                                        if (other == nullptr) {
                                            return {};
                                        }
                                        std::fputs("the other writer's lines\n", other);
                                        std::fflush(other);
                                        return [other] { std::fclose(other); };
                                    },
                                    false},
                             HandleHolder("WriterSharingRead", GENERIC_WRITE, FILE_SHARE_READ, false),
                             HandleHolder("WriterSharingEverything", GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false),
                             HandleHolder("ReaderSharingWrite", GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, true),
                             HandleHolder("TailingViewer", GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true),
                             // A reader that lets no one write: the open is refused, the file kept.
                             HandleHolder("ReaderSharingReadOnly", GENERIC_READ, FILE_SHARE_READ, false)),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32PlatformTest, OurLogIsReadableWhileOpenButRefusesASecondWriter) {
    const std::string path = Path("QorVantory.log");
    std::FILE* ours = OpenExclusiveWriter(path.c_str());
    ASSERT_NE(ours, nullptr);
    std::fputs("line\n", ours);
    std::fflush(ours);

    std::string read;
    EXPECT_TRUE(ReadWholeFile(path.c_str(), read));
    EXPECT_EQ(read, "line\r\n");
    // This open offers to share writing itself, so the refusal has to come from our handle. Had it
    // shared reading only, it would clash with our write access whatever our handle allowed.
    HANDLE writer = OpenWith(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) {
        ::CloseHandle(writer);
    }
    std::fclose(ours);
}

TEST_F(Win32PlatformTest, ReadWholeFileIsBinaryAndAbsentIsFalse) {
    // The length is given because the text holds a null, where a plain C string would stop after
    // 14 bytes: 3 for the mark, 3 for "[S]", 2, 3 for "A=1", 2 and the 0x1A. The null and "tail"
    // make 19. Text mode would also turn CR LF into LF and take 0x1A as the end of the file.
    const std::string bytes("\xEF\xBB\xBF[S]\r\nA=1\r\n\x1A\0tail", 19);
    WriteBytes(Path("a.ini"), bytes);
    // Old content shows that the result is replaced, not appended to. Further down it shows that a
    // failed read empties it.
    std::string read = "stale";
    EXPECT_TRUE(ReadWholeFile(Path("a.ini").c_str(), read));
    EXPECT_EQ(read, bytes);

    read = "stale";
    EXPECT_FALSE(ReadWholeFile(Path("missing.ini").c_str(), read));
    EXPECT_EQ(read, "");
}

TEST_F(Win32PlatformTest, ReplaceCreatesAndReplacesExactBytesLeavingNoTemporary) {
    const std::string path = Path("QorVantory.ini");
    // The file does not exist yet, so this call has to create it; the next one finds it and has to
    // replace it.
    ASSERT_TRUE(ReplaceFileAtomically(path.c_str(), "[Settings]\r\nsHiddenEffects=1\r\n"));
    EXPECT_EQ(ReadBytes(path), "[Settings]\r\nsHiddenEffects=1\r\n");
    // Bytes as given: no CR added before a bare LF.
    ASSERT_TRUE(ReplaceFileAtomically(path.c_str(), "[Settings]\nsHiddenEffects=2\n"));
    EXPECT_EQ(ReadBytes(path), "[Settings]\nsHiddenEffects=2\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"QorVantory.ini"});
}

// An editor or scanner that opened the file without delete sharing and lets
// go a moment later: the write waits it out.
TEST_F(Win32PlatformTest, ReplaceWaitsOutABriefReader) {
    const std::string path = Path("QorVantory.ini");
    WriteBytes(path, "old");
    HANDLE reader = OpenWith(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread release([reader] {
        ::Sleep(10);
        ::CloseHandle(reader);
    });
    const bool replaced = ReplaceFileAtomically(path.c_str(), "new");
    release.join();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"QorVantory.ini"});
}

// The game's UI thread waits for a save: one held up by another program
// gives up after a short wait (about 100 ms), far from a stall.
TEST_F(Win32PlatformTest, ReplaceThatCannotRenameGivesUpSoonAndKeepsTheOldFileWhole) {
    const std::string path = Path("QorVantory.ini");
    WriteBytes(path, "old content");
    HANDLE reader = OpenWith(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(ReplaceFileAtomically(path.c_str(), "new"));
    const ULONGLONG blocked = ::GetTickCount64() - start;
    ::CloseHandle(reader);
    // Room for a loaded machine, none for a wait of seconds.
    EXPECT_LT(blocked, 1000u);
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"QorVantory.ini"});
}

TEST_F(Win32PlatformTest, ReplaceIntoAMissingFolderFails) {
    EXPECT_FALSE(ReplaceFileAtomically(Path("absent\\QorVantory.ini").c_str(), "new"));
    // The absent folder is not created on the way, and no temporary file lands in its parent.
    EXPECT_TRUE(Names().empty());
}

// FormatMessage's own text for a code, without its line break.
std::string SystemText(DWORD code) {
    char text[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                     sizeof text, nullptr);
    std::string line = text;
    // The empty check comes first because back() on an empty string is undefined.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// Holds the turn of a file's saves on a thread of its own, as another
// program of the session may: a mutex belongs to the thread that took it.
class TurnHolder {
public:
    explicit TurnHolder(const std::string& name) {
        taken_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        letGo_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, name] {
            HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
            held_ = mutex != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS;
            ::SetEvent(taken_);
            ::WaitForSingleObject(letGo_, INFINITE);
            if (mutex != nullptr) {
                ::ReleaseMutex(mutex);
                ::CloseHandle(mutex);
            }
        });
        ::WaitForSingleObject(taken_, INFINITE);
    }
    ~TurnHolder() { LetGo(); }
    TurnHolder(const TurnHolder&) = delete;
    TurnHolder& operator=(const TurnHolder&) = delete;

    bool held() const { return held_; }
    void LetGo() {
        if (thread_.joinable()) {
            ::SetEvent(letGo_);
            thread_.join();
            ::CloseHandle(taken_);
            ::CloseHandle(letGo_);
        }
    }

private:
    HANDLE taken_ = nullptr;
    HANDLE letGo_ = nullptr;
    bool held_ = false;
    std::thread thread_;
};

// The turn's name can be computed, so any program can hold it: the save
// waits for it within its own budget of about 100 ms, then fails with the
// system's reason and leaves the file as it was; the next save, the turn
// free again, goes through.
TEST_F(Win32PlatformTest, ASaveWhoseTurnIsHeldElsewhereGivesUpWithinItsBudget) {
    const std::string path = Path("QorVantory.ini");
    WriteBytes(path, "old content");
    std::string name;
    ASSERT_TRUE(SaveTurnName(path.c_str(), name));
    EXPECT_EQ(name.rfind("Local\\QorVantory.save.", 0), 0u) << name;
    TurnHolder holder(name);
    ASSERT_TRUE(holder.held());

    std::string reason;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(ReplaceFileAtomically(path.c_str(), "new", &reason));
    const ULONGLONG blocked = ::GetTickCount64() - start;
    // Room for a loaded machine, none for the 2 s the turn once waited.
    EXPECT_LT(blocked, 1000u);
    EXPECT_EQ(reason, SystemText(ERROR_TIMEOUT));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"QorVantory.ini"});

    holder.LetGo();
    EXPECT_TRUE(ReplaceFileAtomically(path.c_str(), "new", &reason)) << reason;
    EXPECT_EQ(ReadBytes(path), "new");
}

// The turn is the file's, named for its full path without case: saves of
// one file by another spelling of it take the same turn.
TEST_F(Win32PlatformTest, TheTurnIsTheFileItselfWhateverItIsCalled) {
    const std::string path = Path("QorVantory.ini");
    WriteBytes(path, "old");
    std::string direct;
    std::string other;
    ASSERT_TRUE(SaveTurnName(path.c_str(), direct));
    ASSERT_TRUE(SaveTurnName((folder_ + "\\.\\QORVANTORY.INI").c_str(), other));
    EXPECT_EQ(direct, other);
    ASSERT_TRUE(SaveTurnName(Path("another.ini").c_str(), other));
    EXPECT_NE(direct, other);
}

TEST_F(Win32PlatformTest, ReadOnlyFileIsNeverReplacedAndTheReasonIsTheSystems) {
    const std::string path = Path("QorVantory.ini");
    WriteBytes(path, "[Settings]\r\nsHiddenEffects=1\r\n");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string reason;
    EXPECT_FALSE(ReplaceFileAtomically(path.c_str(), "new", &reason));
    EXPECT_EQ(reason, SystemText(ERROR_ACCESS_DENIED));
    // SystemText is empty when the lookup fails, and two empty strings would pass the comparison
    // above.
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadBytes(path), "[Settings]\r\nsHiddenEffects=1\r\n");
    // The attribute must survive too: clearing it to force the write through would show here.
    EXPECT_NE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"QorVantory.ini"});
    std::string read;
    EXPECT_TRUE(ReadWholeFile(path.c_str(), read));
}

TEST_F(Win32PlatformTest, FailuresSayWhyOnOneLine) {
    std::string reason;
    EXPECT_FALSE(ReplaceFileAtomically(Path("absent\\QorVantory.ini").c_str(), "new", &reason));
    // The folder is what is missing here, which Windows reports differently from a missing file in
    // a folder that exists, as in the read below.
    EXPECT_EQ(reason, SystemText(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos);

    std::string read;
    EXPECT_FALSE(ReadWholeFile(Path("missing.ini").c_str(), read, &reason));
    EXPECT_EQ(reason, SystemText(ERROR_FILE_NOT_FOUND));
}

// A device or a folder where the file should be: nothing is read from it,
// and no file takes its place.
TEST_F(Win32PlatformTest, OnlyFilesOnADiskAreReadOrReplaced) {
    std::string read = "stale";
    std::string reason;
    // NUL opens without trouble and reads as empty, so success with no bytes would be the natural
    // result. The refusal has to come from looking at what kind of file was opened, which is why
    // the reason is the platform layer's own text and not a system message.
    EXPECT_FALSE(ReadWholeFile("NUL", read, &reason));
    EXPECT_EQ(read, "");
    EXPECT_EQ(reason, "Not a regular file");

    const std::string folder = Path("QorVantory.ini");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(ReadWholeFile(folder.c_str(), read, &reason));
    EXPECT_FALSE(ReplaceFileAtomically(folder.c_str(), "new", &reason));
    EXPECT_EQ(reason, "Not a regular file");
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_EQ(Names(), std::vector<std::string>{"QorVantory.ini"});
}

// A crashed writer's temporary is gone after the next write; a live
// writer's, open to readers only as ours are, and anything not named as
// ours stay.
TEST_F(Win32PlatformTest, NextWriteRemovesStaleTemporariesOnly) {
    const std::string path = Path("QorVantory.ini");
    WriteBytes(path, "old");
    // Six characters stand between the dash and ".tmp" here and in "LiveOn", but five in "Ab12C",
    // which is enough to make that one somebody else's file.
    WriteBytes(Path("QorVantory.ini.qorvantory-Ab12Cd.tmp"), "stale");
    WriteBytes(Path("QorVantory.ini.qorvantory-Ab12C.tmp"), "the player's");
    WriteBytes(Path("QorVantory.ini.bak"), "the player's");
    WriteBytes(Path("QorVantory.ini.qorvantory-LiveOn.tmp"), "half written");
    // Sharing reading only means that nobody else can delete the file while this handle is open,
    // and that is what marks the writer as alive.
    HANDLE live = ::CreateFileA(Path("QorVantory.ini.qorvantory-LiveOn.tmp").c_str(), GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(ReplaceFileAtomically(path.c_str(), "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ReadBytes(Path("QorVantory.ini.qorvantory-Ab12C.tmp")), "the player's");
    EXPECT_EQ(ReadBytes(Path("QorVantory.ini.bak")), "the player's");
    EXPECT_EQ(::GetFileAttributesA(Path("QorVantory.ini.qorvantory-Ab12Cd.tmp").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesA(Path("QorVantory.ini.qorvantory-LiveOn.tmp").c_str()),
              INVALID_FILE_ATTRIBUTES);
    ::CloseHandle(live);
    // With its handle closed, the "LiveOn" file counts as stale, so this second write removes it
    // and the four names left become three.
    ASSERT_TRUE(ReplaceFileAtomically(path.c_str(), "newer"));
    EXPECT_EQ(Names().size(), 3u);  // the file and the player's two
}

// The path the system opens for `path`, links followed.
std::string FinalPath(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    char name[MAX_PATH * 4] = {};
    if (file != INVALID_HANDLE_VALUE) {
        ::GetFinalPathNameByHandleA(file, name, sizeof name, VOLUME_NAME_DOS);
        ::CloseHandle(file);
    }
    return name;
}

TEST_F(Win32PlatformTest, ALinkIsWrittenThroughAndStaysALink) {
    ASSERT_TRUE(::CreateDirectoryA(Path("profile").c_str(), nullptr));
    const std::string real = Path("profile\\QorVantory.ini");
    WriteBytes(real, "old");
    const std::string link = Path("QorVantory.ini");
    const test::LinkRemover removeLink(link);
    // Windows may refuse to create links without a privilege or developer mode, so the test is
    // skipped there instead of failing. The target is relative to the link's own folder.
    if (!test::MakeFileLink(link, "profile/QorVantory.ini")) {
        GTEST_SKIP() << "no file links here";
    }
    const std::string resolved = FinalPath(link);
    // The link must lead to the real file beforehand, or the same comparison after the write would
    // prove nothing.
    ASSERT_EQ(resolved, FinalPath(real));

    ASSERT_TRUE(ReplaceFileAtomically(link.c_str(), "new"));
    EXPECT_EQ(ReadBytes(real), "new");
    // Had the new file been renamed over the link, this would give the link's own path instead of
    // the one inside "profile".
    EXPECT_EQ(FinalPath(link), resolved) << "the link was replaced by a file";
    std::string read;
    EXPECT_TRUE(ReadWholeFile(link.c_str(), read));
    EXPECT_EQ(read, "new");
}

TEST_F(Win32PlatformTest, DirectoriesAlongEitherSeparatorButNotTheFile) {
    // Mixes both separators, as a path put together from several sources may. The last part is the
    // file's name and must not become a folder.
    const std::string path = Path("My Games/Fallout4\\F4SE\\QorVantory.log");
    CreateDirectoriesAlong(path.c_str());
    EXPECT_TRUE(IsDirectory(Path("My Games")));
    EXPECT_TRUE(IsDirectory(Path("My Games\\Fallout4")));
    EXPECT_TRUE(IsDirectory(Path("My Games\\Fallout4\\F4SE")));
    EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // Again, with everything there: nothing to do and nothing breaks.
    CreateDirectoriesAlong(path.c_str());
    EXPECT_TRUE(IsDirectory(Path("My Games\\Fallout4\\F4SE")));
}

TEST(Win32Platform, DocumentsFolderIsTheShellsAndExists) {
    char ours[kMaxPath];
    FolderError error;
    ASSERT_TRUE(GetDocumentsFolder(ours, error)) << std::hex << error.result << " " << error.lastError;
    char shell[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder as it is now, so a Documents folder the user has
    // moved is compared at its real place.
    ASSERT_EQ(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shell), S_OK);
    EXPECT_STREQ(ours, shell);
    EXPECT_TRUE(IsDirectory(ours));
}

TEST(Win32Platform, MainModuleAndThreadIds) {
    EXPECT_EQ(MainModule(), static_cast<void*>(::GetModuleHandleA(nullptr)));
    // The program's own constant data is in its image; another module's
    // headers, and a stack variable, are not.
    static const char kInTheImage[] = "in the image";
    EXPECT_TRUE(MainModuleContains(kInTheImage, sizeof kInTheImage));
    const int onTheStack = 0;
    EXPECT_FALSE(MainModuleContains(&onTheStack, sizeof onTheStack));
    EXPECT_FALSE(MainModuleContains(::GetModuleHandleA("kernel32.dll"), 2));

    const std::uint32_t mine = CurrentThreadId();
    std::uint32_t other = mine;
    std::thread([&other] { other = CurrentThreadId(); }).join();
    EXPECT_EQ(mine, ::GetCurrentThreadId());
    EXPECT_NE(other, mine);
}

}  // namespace
}  // namespace vantory::platform
