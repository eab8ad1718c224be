// The player's Address Library database as the plugin reads it: every check
// before anything in it is used, and a lookup that answers only for the
// exact ID.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/address_library.h"
#include "platform/platform.h"
#include "support/game_folder.h"

namespace vantory {
namespace {

using Records = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Appends the value as eight bytes, least significant first, whatever the byte order of the
// machine: 0x1000 becomes 00 10 followed by six zero bytes.
void PutU64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The count comes first, then 16 bytes a record, so four records make 8 + 4 * 16 = 72 bytes.
// Records are written in the order given, unsorted or repeated IDs included, and extraCount raises
// the stated count without adding any record.
std::string Database(const Records& records, std::uint64_t extraCount = 0) {
    std::string bytes;
    PutU64(bytes, records.size() + extraCount);
    for (const auto& [id, offset] : records) {
        PutU64(bytes, id);
        PutU64(bytes, offset);
    }
    return bytes;
}

// Must stay in ascending ID order to be accepted. The refusal messages below also depend on there
// being four records, and the last ID is the largest 64 bits can hold.
const Records kRecords = {
    {5, 0x1000}, {84112, 0x2936C62}, {548587, 0x58D0898}, {0xFFFFFFFFFFFFFFFFull, 0x20}};

TEST(AddressDatabase, FindsExactlyTheIdsItHolds) {
    AddressDatabase database;
    ASSERT_TRUE(database.Parse(Database(kRecords))) << database.reason();
    EXPECT_EQ(database.size(), 4u);
    for (const auto& [id, offset] : kRecords) {
        EXPECT_EQ(database.Find(id), offset) << id;
    }
    // A lower bound would answer these with the next record's offset.
    for (const std::uint64_t missing : {0ull, 4ull, 6ull, 84111ull, 548588ull, 0xFFFFFFFFFFFFFFFEull}) {
        // The missing IDs lie below the first record and right beside held ones, where an inexact
        // search would slip.
        EXPECT_EQ(database.Find(missing), std::nullopt) << missing;
    }
}

// Eight zero bytes, a count of 0, are a valid database; a file of no bytes at all is refused.
TEST(AddressDatabase, AnEmptyOneHoldsNothing) {
    AddressDatabase database;
    ASSERT_TRUE(database.Parse(Database({})));
    EXPECT_EQ(database.Find(5), std::nullopt);
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The reason need only be the start of the message.
struct BadCase {
    const char* name;
    std::string bytes;
    const char* reason;
};

std::vector<BadCase> BadCases() {
    std::string cut = Database(kRecords);
    // 71 bytes less the 8 of the count leave 63, room for three whole records where the count says
    // four.
    cut.resize(cut.size() - 1);
    return {
        {"Empty", "", "it is 0 bytes long, too short to hold its count"},
        {"ShorterThanACount", std::string(7, '\0'), "it is 7 bytes long, too short to hold its count"},
        {"CutInsideTheLastRecord", cut, "its count of 4 records runs past its end (71 bytes hold 3)"},
        {"CountPastTheEnd", Database(kRecords, 1),
         "its count of 5 records runs past its end (72 bytes hold 4)"},
        {"HugeCount", Database(kRecords, 0xFFFFFFFFFFFFFFF0ull),
         "its count of 18446744073709551604 records runs past its end"},
        {"Unsorted", Database({{5, 1}, {548587, 2}, {84112, 3}}),
         "its IDs are not in ascending order (ID 84112 follows ID 548587)"},
        {"SameIdTwice", Database({{5, 1}, {7, 2}, {7, 3}}),
         "its IDs are not in ascending order (ID 7 follows ID 7)"},
    };
}

class AddressDatabaseRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(AddressDatabaseRefuses, SayingWhyAndKeepingNothing) {
    AddressDatabase database;
    // A good database is loaded first, so the checks below also show that a refusal drops what was
    // held before. ID 5 is in it, and would be found if anything were left.
    ASSERT_TRUE(database.Parse(Database(kRecords)));
    EXPECT_FALSE(database.Parse(GetParam().bytes));
    EXPECT_EQ(database.reason().rfind(GetParam().reason, 0), 0u) << database.reason();
    EXPECT_EQ(database.size(), 0u);
    EXPECT_EQ(database.Find(5), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(, AddressDatabaseRefuses, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two uppercase digits a byte, high half first, 128 in all.
std::string HexSha512(const std::string& bytes) {
    unsigned char digest[64];
    EXPECT_TRUE(platform::Sha512(bytes.data(), bytes.size(), digest));
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// A known bad release is refused by its hash, however sound it looks; a
// file that differs from it by one byte is not that release.
TEST(AddressDatabase, AKnownBadReleaseIsRefusedByItsHash) {
    const std::string bytes = Database(kRecords);
    const std::string hash = HexSha512(bytes);
    const KnownBadDatabase knownBad[] = {{hash.c_str(), "the test's bad release"}};
    AddressDatabase database;
    EXPECT_FALSE(database.Parse(bytes, knownBad));
    EXPECT_EQ(database.reason(), "it is a known bad release, the test's bad release");
    std::string other = bytes;
    // Byte 9 is the second byte of the first ID, which turns from 5 into 261. That is still below
    // 84112, so the order holds and only the hash tells the two apart.
    other[9] ^= 1;
    EXPECT_TRUE(database.Parse(other, knownBad)) << database.reason();
    // The releases the plugin ships with are refused the same way; this one
    // is none of them.
    EXPECT_TRUE(database.Parse(bytes)) << database.reason();
}

TEST(AddressDatabase, AFileThatCannotBeReadSaysWhy) {
    test::GameFolder folder;
    const std::filesystem::path absent = folder.root() / "version-1-11-900-0.bin";
    AddressDatabase database;
    EXPECT_FALSE(database.Read(absent.string().c_str()));
    EXPECT_EQ(database.reason().rfind("it cannot be read: ", 0), 0u) << database.reason();
    // Now the path exists but is a directory, which must fail as a missing file does.
    std::filesystem::create_directories(absent);
    EXPECT_FALSE(database.Read(absent.string().c_str()));
    EXPECT_EQ(database.reason().rfind("it cannot be read: ", 0), 0u) << database.reason();

    const std::filesystem::path file = folder.root() / "version-1-11-221-0.bin";
    test::WriteFile(file, Database(kRecords));
    // The same object reads a good file after two failures, so an earlier refusal must not stick.
    ASSERT_TRUE(database.Read(file.string().c_str())) << database.reason();
    EXPECT_EQ(database.Find(548587), 0x58D0898u);
}

}  // namespace
}  // namespace vantory
