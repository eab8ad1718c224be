// The player's settings file in odd but real states, through the built
// library: saveHiddenEffects keeps a read-only file, writes through a link,
// refuses what is not a file without blocking the game, says why a write
// failed, clears a crashed write's temporary, and moves no blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_game.h"
#include "support/file_link.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vantory::test {
namespace {

namespace fs = std::filesystem;

// In decimal, as the ini holds them, Jet is 209764 and Stimpak 145206, so Stimpak is the lower
// number.
constexpr std::uint32_t kJet = 0x00033364;
constexpr std::uint32_t kStimpak = 0x00023736;
// The start of the one log line a refused save must give. SystemText supplies the rest, and the
// two joined are compared with the whole line, so a changed word or path on either side fails the
// test.
constexpr const char* kFailure =
    "ERROR: failed to write sHiddenEffects to .\\Data\\MCM\\Settings\\QorVantory.ini: ";
// The line before sHiddenEffects shows whether a save leaves other settings alone, and the CRLF
// ends show whether line ends survive.
const std::string kUserIni =
    "[Settings]\r\nbShowOnHud=1\r\nsHiddenEffects=" + std::to_string(kStimpak) + "\r\n";

// The system's words for what a refused write meets.
enum class Refusal { kNoRight, kIsFolder, kNotAFile };

// Returns the reason expected after kFailure. System errors are asked from the system at run time,
// since their wording can differ between machines; the refusal of a non-file has fixed words.
std::string SystemText(Refusal refusal) {
#ifdef _WIN32
    if (refusal == Refusal::kNotAFile) {
        return "Not a regular file";
    }
    char text[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                     0, text, sizeof text, nullptr);
    // System messages end in a line break, which the log line must not have. If no message was
    // found, text is still all zeros and line is empty, which the loop's first test allows for.
    std::string line = text;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
#else
    switch (refusal) {
        case Refusal::kNoRight:
            return std::strerror(EACCES);
        case Refusal::kIsFolder:
            return std::strerror(EISDIR);
        case Refusal::kNotAFile:
            break;
    }
    return "Not a regular file";
#endif
}

class UserIniStates : public E2eTest {
protected:
    void SetUp() override {
        world().forms().Add(kJet, 48, "Jet");
        world().forms().Add(kStimpak, 48, "Stimpak");
    }

    // Whatever stands at the ini's path must be put there before this call, because the start-up
    // reads the list from it. Taking the log lines here leaves only later ones for the test's next
    // NewLogLines.
    sim::Movie& StartWithHud() {
        Start();
        sim::Movie& hud = ui().CreateMovie("Interface/HUDMenu.swf");
        NewLogLines();
        return hud;
    }

    // Asks the plugin through the movie, as the HUD would, so the answer is the list in use and
    // can differ from the file after a refused save.
    std::vector<std::uint32_t> Hidden(sim::Movie& hud) {
        std::vector<std::uint32_t> ids;
        for (const sim::Snapshot& item : mod().Call(hud, "getHiddenEffects").elements) {
            ids.push_back(item["itemFormID"].uint32);
        }
        return ids;
    }

    // The ids go as one array argument. An empty list still sends an array, which is how a test
    // clears the list.
    void Save(sim::Movie& hud, std::vector<std::uint32_t> ids) {
        std::vector<sim::Value> elements;
        for (const std::uint32_t id : ids) {
            elements.push_back(sim::UInt(id));
        }
        mod().Call(hud, "saveHiddenEffects", {hud.NewArray(elements)});
    }
};

// What stands at the UserIni's place, the refusal it earns and what it must
// still be afterwards.
struct RefusedCase {
    const char* label;
    // Runs once the parent folder exists and before the game starts.
    std::function<void(const fs::path& userIni)> make;
    Refusal refusal;
    bool readable;  // the start-up reads the list from it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RefusedCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.label;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from E2eTest.
class RefusedUserIni : public UserIniStates, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedUserIni, IsKeptAndTheErrorSaysWhy) {
    const RefusedCase& c = GetParam();
    const fs::path userIni = folder().UserIniPath();
    fs::create_directories(userIni.parent_path());
    c.make(userIni);
    // symlink_status looks at the link itself, so LinkToADevice is compared as a link and not as
    // the device behind it.
    const fs::file_status before = fs::symlink_status(userIni);
    // Only a regular file is read: opening a FIFO with no writer can block, and /dev/zero has no
    // end.
    const std::string bytes = fs::is_regular_file(before) ? ReadFile(userIni) : "";

    sim::Movie& hud = StartWithHud();  // a FIFO here would have blocked the start
    EXPECT_EQ(Hidden(hud), c.readable ? std::vector<std::uint32_t>{kStimpak} : std::vector<std::uint32_t>{});
    Save(hud, {kJet});
    // Comparing the whole vector also proves that the refusal is logged once and nothing else is.
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{kFailure + SystemText(c.refusal)});
    // The game goes on with the list the player chose.
    EXPECT_EQ(Hidden(hud), std::vector<std::uint32_t>{kJet});

    const fs::file_status after = fs::symlink_status(userIni);
    EXPECT_EQ(after.type(), before.type());
    EXPECT_EQ(after.permissions(), before.permissions());
    if (fs::is_regular_file(after)) {
        EXPECT_EQ(ReadFile(userIni), bytes);
    }
    EXPECT_TRUE(folder().FilesNamed("QorVantory.ini.").empty()) << "a temporary was left";
    // Gives the owner the write right back, as a read-only file can't be deleted on Windows. This
    // is tidying, so an error here must not fail the test.
    std::error_code ignored;
    fs::permissions(userIni, fs::perms::owner_all, fs::perm_options::add, ignored);
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores.
// Windows runs the first two cases and expects the access-denied text for the folder too.
INSTANTIATE_TEST_SUITE_P(
    E2e, RefusedUserIni,
    ::testing::Values(RefusedCase{"ReadOnly",
                                  [](const fs::path& path) {
                                      // The content must go in first, since the next call replaces
                                      // the permissions with read rights alone.
                                      WriteFile(path, kUserIni);
                                      fs::permissions(path, fs::perms::owner_read | fs::perms::group_read |
                                                                fs::perms::others_read);
                                  },
                                  Refusal::kNoRight, true},
                      RefusedCase{"Folder", [](const fs::path& path) { fs::create_directory(path); },
#ifdef _WIN32
                                  Refusal::kNoRight,
#else
                                  Refusal::kIsFolder,
#endif
                                  false}
#ifndef _WIN32
                      ,
                      RefusedCase{"Fifo", [](const fs::path& path) { ::mkfifo(path.c_str(), 0666); },
                                  Refusal::kNotAFile, false},
                      RefusedCase{"LinkToADevice",
                                  [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
                                  Refusal::kNotAFile, false}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UserIniStates, ALinkedUserIniIsWrittenThroughTheLink) {
    const fs::path userIni = folder().UserIniPath();
    const fs::path real = folder().root() / "profiles" / "Survival" / "QorVantory.ini";
    WriteFile(real, kUserIni);
    fs::create_directories(userIni.parent_path());
    // Declared before the link is made, so its destructor runs on each way out, the skip included.
    const LinkRemover removeLink(userIni.string());
    if (!MakeFileLink(userIni.string(), real.string())) {
        GTEST_SKIP() << "no symbolic links here";
    }
    sim::Movie& hud = StartWithHud();
    EXPECT_EQ(Hidden(hud), std::vector<std::uint32_t>{kStimpak});
    // Jet is passed first, but the file must list Stimpak first: "145206, 209764".
    Save(hud, {kJet, kStimpak});

    EXPECT_TRUE(NewLogLines().empty());
    const std::string saved = "[Settings]\r\nbShowOnHud=1\r\nsHiddenEffects=" + std::to_string(kStimpak) +
                              ", " + std::to_string(kJet) + "\r\n";
    // Had the link been replaced by a file, the file it names would be old.
    EXPECT_EQ(ReadFile(real), saved);
    EXPECT_EQ(ReadFile(userIni), saved);
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(userIni)));
    EXPECT_EQ(fs::read_symlink(userIni), real);
#endif
    // The count of one covers the real file's folder, where a write through the link could have
    // left a temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

// Two neighbours share the ini's name as a prefix. Only the one with the plugin's own temporary
// pattern may go, so a wider match in the cleanup would delete the player's backup and fail here.
TEST_F(UserIniStates, ACrashedWritesTemporaryGoesWithTheNextSaveAndNothingElse) {
    folder().WriteUserIni(kUserIni);
    const fs::path settings = folder().UserIniPath().parent_path();
    WriteFile(settings / "QorVantory.ini.qorvantory-x7Yq2Z.tmp", "[Settings]\r\nsHiddenEffects=1, 2");
    WriteFile(settings / "QorVantory.ini.bak", "the player's copy");
    sim::Movie& hud = StartWithHud();
    Save(hud, {kJet});
    EXPECT_TRUE(NewLogLines().empty());
    EXPECT_FALSE(fs::exists(settings / "QorVantory.ini.qorvantory-x7Yq2Z.tmp"));
    EXPECT_EQ(ReadFile(settings / "QorVantory.ini.bak"), "the player's copy");
    // The two entries left are the ini and the .bak, so this save left no temporary of its own
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()), 2);
}

// The value 17 has two blanks before it and three after. Saving an empty list and then Jet must
// give "sHiddenEffects =  209764   ", with the same two and three, although no value stood between
// them in the meantime.
TEST_F(UserIniStates, BlanksStayWhereThePlayerPutThem) {
    folder().WriteUserIni("[Settings]\r\nsHiddenEffects =  17   \r\nbShowOnHud=1\r\n");
    sim::Movie& hud = StartWithHud();
    Save(hud, {});
    EXPECT_TRUE(Hidden(hud).empty());
    Save(hud, {kJet});
    EXPECT_EQ(ReadFile(folder().UserIniPath()),
              "[Settings]\r\nsHiddenEffects =  " + std::to_string(kJet) + "   \r\nbShowOnHud=1\r\n");
    EXPECT_TRUE(NewLogLines().empty());
}

}  // namespace
}  // namespace vantory::test
