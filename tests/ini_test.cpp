/*
 * Checks the settings reader and writer first on byte strings in memory, then on real files in a
 * folder made for each test. The reading table goes through both the index of IniFile and the walk
 * of FindAll, which must agree; the writing table goes through WithValue, and IniFile reads the
 * result back. The disk tests call WriteProfileString and often compare the folder's listing as
 * well as the file's bytes, so that a leftover temporary shows. Attempts that need another user, a
 * size limit or a time limit run in a child process under EXPECT_EXIT, and the child's exit status
 * carries the verdict.
 */
#include "settings/ini.h"
#include "support/file_link.h"
// Ours, not the system's macro of this name.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantory::ini {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------- reading

struct ReadCase {
    // Also becomes the test's name in GoogleTest, so it must be unique within its table and made
    // of letters, digits or underscores.
    const char* label;
    // A std::string and not a plain pointer, because some cases hold NUL bytes; those rows need
    // the s suffix, or the literal would end at its first NUL.
    std::string bytes;
    std::string section;
    std::string key;
    // Counts the terminating character too, as the profile functions do: a size of 4 leaves room
    // for 3 characters, so "abcdef" is answered as "abc", and sizes 1 and 0 both give an empty
    // answer.
    std::size_t bufferSize;
    std::optional<std::string> expected;  // what Get answers; nullopt: absent
};

// GoogleTest finds this overload by the argument's namespace and prints the label for a failing
// case instead of a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.label;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, AnswersAsTheProfileFunctions) {
    const ReadCase& c = GetParam();
    const IniFile file(c.bytes);
    const auto found = file.Find(c.section, c.key);
    // Get answers "" both for an absent key and for an empty value, so only Find can tell the two
    // apart. The message may dereference found because GoogleTest evaluates it only when the
    // expectation fails, which here means that found holds a value.
    if (!c.expected) {
        EXPECT_FALSE(found.has_value()) << "found \"" << *found << "\"";
        EXPECT_EQ(file.Get(c.section, c.key, c.bufferSize), "");
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(file.Get(c.section, c.key, c.bufferSize), *c.expected);
    // Find never cuts: the whole value starts with what Get answered.
    EXPECT_EQ(found->substr(0, c.expected->size()), *c.expected);
    // With room for the whole value and its terminator nothing may be cut, so both answers must be
    // equal: size 7 holds the 6 characters of "abcdef" and is checked here, while size 4 is not.
    if (c.bufferSize > found->size()) {
        EXPECT_EQ(*found, *c.expected);
    }
}

TEST_P(IniRead, WalkForKnownNamesAnswersAsTheIndex) {
    const ReadCase& c = GetParam();
    NameSet names;
    // A second name goes in ahead of the wanted one, so the test also shows that results are
    // sorted by name and that the number Add returned is the right index into values.
    names.Add(IniName("another"));
    const std::uint32_t number = names.Add(IniName(c.key));
    // One element for each name, made after the last Add: FindAll gets only a bare pointer and no
    // length of this array, so its size has to follow names.size().
    std::vector<FoundValue> values(names.size());
    FindAll(c.bytes, c.section, names, values.data());
    const FoundValue& value = values[number];
    // A name without a value becomes nullopt, so the comparison covers presence as well as text:
    // an empty value and an absent key must not pass for each other.
    const auto walked = value.hasValue ? std::optional<std::string_view>(value.text()) : std::nullopt;
    EXPECT_EQ(walked, IniFile(c.bytes).Find(c.section, c.key));
}

// Some rules are easy to break. A line without '=' still claims its key, so "key" ahead of "key=v"
// leaves the key without a value. A semicolon starts no comment. Only the first section of a name
// is searched, even when the key stands only in a later one. Blanks and the byte 0x1A go from the
// ends but stay inside a value. One outer pair of equal quotes is removed. A NUL cuts the text
// before the quotes are looked at, so "v followed by NUL and a quote keeps its opening quote.
const std::vector<ReadCase> kReadCases = {
    {"Basic", "[Settings]\nkey=value\n", "Settings", "key", 4096, "value"},
    {"Crlf", "[Settings]\r\na=1\r\nkey=value\r\n", "Settings", "key", 4096, "value"},
    {"LoneCr", "[Settings]\ra=1\rkey=value\r", "Settings", "key", 4096, "value"},
    {"MixedBreaks", "[A]\r\nx=1\n[Settings]\rkey=value\n\rb=2", "Settings", "key", 4096, "value"},
    {"NoFinalBreak", "[Settings]\nkey=value", "Settings", "key", 4096, "value"},
    {"BomSkipped", "\xEF\xBB\xBF[Settings]\r\nkey=value\r\n", "Settings", "key", 4096, "value"},
    {"BomOnlyAtStart", "[Settings]\n\xEF\xBB\xBFkey=value\n", "Settings", "key", 4096, std::nullopt},
    {"TrimmedEverywhere", " \t[ Settings ]\t \r\n \v key \f=\x1a value \x1a\t\r\n", "Settings", "key", 4096,
     "value"},
    {"CtrlZAtEnd", "[Settings]\nkey=value\x1a", "Settings", "key", 4096, "value"},
    {"CtrlZInsideKept", "[Settings]\nkey=a\x1a b\n", "Settings", "key", 4096, "a\x1a b"},
    {"BlankLinesIgnored", "\n\n[Settings]\n\n   \n\t\nkey=value\n\n", "Settings", "key", 4096, "value"},
    {"InnerSpacesKept", "[Settings]\nkey=a  b\tc\n", "Settings", "key", 4096, "a  b\tc"},
    {"SectionNameWithSpace", "[My Section]\nkey=v\n", "My Section", "key", 4096, "v"},
    {"HeaderCutAtLastBracket", "[Set]tings]\nkey=v\n", "Set]tings", "key", 4096, "v"},
    {"TextAfterHeaderIgnored", "[Settings] ; the mod's\nkey=v\n", "Settings", "key", 4096, "v"},
    {"BracketWithoutCloseIsNoHeader", "[Settings\nkey=v\n", "Settings", "key", 4096, std::nullopt},
    {"BracketLineIsAKey", "[Settings]\n[odd=3\n", "Settings", "[odd", 4096, "3"},
    {"BracketLineKeepsSection", "[Settings]\n[odd\nkey=v\n", "Settings", "key", 4096, "v"},
    {"SplitAtFirstEqual", "[Settings]\nkey=a=b\n", "Settings", "key", 4096, "a=b"},
    {"EmptyValueIsPresent", "[Settings]\nkey=\n", "Settings", "key", 4096, ""},
    {"BlankValueIsPresent", "[Settings]\nkey =  \t\n", "Settings", "key", 4096, ""},
    {"NoEqualHasNoValue", "[Settings]\nkey\n", "Settings", "key", 4096, std::nullopt},
    {"NoEqualLineStillWinsFirst", "[Settings]\nkey\nkey=v\n", "Settings", "key", 4096, std::nullopt},
    {"SemicolonIsNoComment", "[Settings]\n;key=v\n", "Settings", "key", 4096, std::nullopt},
    {"SemicolonLineIsAKey", "[Settings]\n;key=v\n", "Settings", ";key", 4096, "v"},
    {"TrailingNoteIsValue", "[Settings]\nkey=3 ; note\n", "Settings", "key", 4096, "3 ; note"},
    {"CaseInsensitive", "[sEtTiNgS]\nKEY=v\n", "Settings", "key", 4096, "v"},
    {"NonAsciiCaseNotFolded", "[Settings]\n\xC4=v\n", "Settings", "\xE4", 4096, std::nullopt},
    {"QueryNamesTrimmed", "[Settings]\nkey=v\n", " Settings\t", " key ", 4096, "v"},
    {"FirstSectionOnly", "[Settings]\na=1\n[Settings]\nkey=2\n", "Settings", "key", 4096, std::nullopt},
    {"FirstSectionAnswers", "[Settings]\nkey=1\n[Other]\n[SETTINGS]\nkey=2\n", "Settings", "key", 4096, "1"},
    {"FirstKeyWins", "[Settings]\nkey=1\nKey=2\n", "Settings", "key", 4096, "1"},
    {"OtherSection", "[A]\nkey=1\n[B]\nkey=2\n", "B", "key", 4096, "2"},
    {"SectionAbsent", "[A]\nkey=1\n", "B", "key", 4096, std::nullopt},
    {"KeyAbsent", "[A]\nkey=1\n", "A", "other", 4096, std::nullopt},
    {"KeyPrefixIsNoMatch", "[A]\nkeys=1\n", "A", "key", 4096, std::nullopt},
    {"BeforeFirstSection", "key=v\n[Settings]\n", "Settings", "key", 4096, std::nullopt},
    {"EmptySectionNameNeverMatches", "[]\nkey=v\n", "", "key", 4096, std::nullopt},
    {"EmptyFile", "", "Settings", "key", 4096, std::nullopt},
    {"DoubleQuotes", "[S]\nkey=\"v\"\n", "S", "key", 4096, "v"},
    {"SingleQuotes", "[S]\nkey='v'\n", "S", "key", 4096, "v"},
    {"QuotesAfterTrim", "[S]\nkey = \" a b \" \n", "S", "key", 4096, " a b "},
    {"EmptyQuotes", "[S]\nkey=\"\"\n", "S", "key", 4096, ""},
    {"OneQuoteKept", "[S]\nkey=\"\n", "S", "key", 4096, "\""},
    {"MixedQuotesKept", "[S]\nkey=\"v'\n", "S", "key", 4096, "\"v'"},
    {"OnlyOuterPairRemoved", "[S]\nkey='\"v\"'\n", "S", "key", 4096, "\"v\""},
    {"QuoteOnOneEndKept", "[S]\nkey=\"v\n", "S", "key", 4096, "\"v"},
    {"NulEndsValue", "[S]\nkey=ab\0cd\n"s, "S", "key", 4096, "ab"},
    {"NulEndsKey", "[S]\nkey\0junk=1\n"s, "S", "key", 4096, "1"},
    {"NulEndsSection", "[S\0x]\nkey=1\n"s, "S", "key", 4096, "1"},
    {"NulBeforeQuote", "[S]\nkey=\"v\0\"\n"s, "S", "key", 4096, "\"v"},
    {"CutToBuffer", "[S]\nkey=abcdef\n", "S", "key", 4, "abc"},
    {"BufferFitsExactly", "[S]\nkey=abcdef\n", "S", "key", 7, "abcdef"},
    {"BufferOfOne", "[S]\nkey=abcdef\n", "S", "key", 1, ""},
    {"BufferOfZero", "[S]\nkey=abcdef\n", "S", "key", 0, ""},
    {"CutAfterUnquoting", "[S]\nkey=\"abcdef\"\n", "S", "key", 4, "abc"},
};

// The third argument names each test by its label, so a failure reads as Table/IniRead with the
// label at the end rather than a bare index.
INSTANTIATE_TEST_SUITE_P(Table, IniRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The value has 5000 characters. A buffer of 4096 keeps one place for the terminator, so Get
// answers the first 4095, while Find has no buffer and answers all 5000.
TEST(IniReadLimits, GetStopsAt4095CharactersButFindKeepsAll) {
    const std::string value(5000, '7');
    const IniFile file("[Settings]\r\nsHiddenEffects=" + value + "\r\n");
    EXPECT_EQ(file.Get("Settings", "sHiddenEffects", 4096), value.substr(0, 4095));
    ASSERT_TRUE(file.Find("Settings", "sHiddenEffects"));
    EXPECT_EQ(*file.Find("Settings", "sHiddenEffects"), value);
}

TEST(IniReadLimits, LineOfMegabytesReadsWhole) {
    // 3 << 20 is 3145728 characters. The text stands once as a line without '=' and once as a
    // value, and the short key after both shows that the reader went on past them.
    const std::string value(3 << 20, 'x');
    const IniFile file("[S]\n" + value + "\nkey=" + value + "\nafter=1");
    ASSERT_TRUE(file.Find("S", "key"));
    EXPECT_EQ(file.Find("S", "key")->size(), value.size());
    EXPECT_EQ(file.Get("S", "after", 4096), "1");
}

TEST(IniReadLimits, BinaryJunkReadsWithoutHarm) {
    // A fixed seed gives the generator the same sequence on each run, so the round number in a
    // failure message is enough to repeat it.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 4095, so an empty stretch of junk can come up as well.
        std::string junk(static_cast<std::size_t>(random() % 4096), '\0');
        for (char& c : junk) {
            c = static_cast<char>(byte(random));
        }
        // A known key after the junk is still found when a header precedes it.
        const IniFile file(junk + "\n[Known]\nkey=v\n");
        // The line break put in front of the header ends whatever line the junk left open. Without
        // it "[Known]" could become the tail of a junk line and would be no header.
        EXPECT_EQ(file.Get("Known", "key", 4096), "v") << "round " << round;
        // What this finds depends on the junk, so no answer is checked; the call only has to come
        // back.
        file.Find("S", "k");
    }
    // Ten thousand NUL bytes hold no line break and no header, so there is no section in which a
    // key could be found.
    const IniFile nuls(std::string(10000, '\0'));
    EXPECT_FALSE(nuls.Find("S", "k"));
}

// Many sections and keys, with duplicates in both, make the index grow many
// times; every answer must stay the first one.
TEST(IniReadIndex, ManyKeysAnswerTheirFirstLine) {
    std::string bytes;
    for (int s = 0; s < 20; ++s) {
        bytes += "[Section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 300; ++k) {
            // The value names its place: section 3, key 7 holds 3007. As k stays below 300, no two
            // pairs share a value, and an answer taken from the wrong section or key shows.
            bytes += "Key" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\n";
        }
        // The same name as Key7 in other letters and later in the section, so it must lose to the
        // first line.
        bytes += "KEY7=duplicate\n";
    }
    // Section3 a second time, in capitals: Key1 must still answer 3001 from the first one, and
    // Extra, which stands only here, must stay absent.
    bytes += "[SECTION3]\nKey1=late\nExtra=late\n";
    const IniFile file(bytes);
    for (int s = 0; s < 20; ++s) {
        for (int k = 0; k < 300; ++k) {
            const std::string section = "section" + std::to_string(s);
            const std::string key = "key" + std::to_string(k);
            ASSERT_EQ(file.Get(section, key, 4096), std::to_string(s * 1000 + k)) << section << "/" << key;
        }
    }
    EXPECT_FALSE(file.Find("Section3", "Extra"));
    // The sections made above end at Section19, so this one never existed.
    EXPECT_FALSE(file.Find("Section20", "Key1"));
}

TEST(IniReadIndex, AnswersSurviveMoveAndCopy) {
    // A short file lives inside the string object itself; answers must not
    // point at the object the file came from.
    IniFile original("[S]\nk=v\n");
    IniFile copy = original;
    IniFile moved = std::move(original);
    // Puts other bytes into the object the copy and the move were made from. A copy or a moved
    // object that still looked into it would now answer from "[T]" or from freed storage, not with
    // "v".
    original = IniFile("[T]\nother=1\n");
    EXPECT_EQ(copy.Get("S", "k", 16), "v");
    EXPECT_EQ(moved.Get("S", "k", 16), "v");
    EXPECT_EQ(original.Get("T", "other", 16), "1");
}

// ---------------------------------------------------------------- writing

struct WriteCase {
    const char* label;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    // The whole file expected afterwards, byte for byte, so a change to a neighbouring line, a
    // blank or a line break fails the case as well.
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.label;
}

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheKey) {
    const WriteCase& c = GetParam();
    // Works on bytes in memory and returns the new content, or nullopt for a name or value it
    // refuses; the cases of this table must all be accepted.
    const auto result = WithValue(c.before, c.section, c.key, c.value);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.after);
    // Reads the result with the same section, key and value. For " padded " the file holds the
    // value in double quotes, and the reader takes that pair off again, so the two sides still
    // match.
    EXPECT_EQ(IniFile(*result).Find(c.section, c.key), std::optional<std::string_view>(c.value));
}

// A new key goes after the last line of its section that is not blank, ahead of the blank lines
// before the next header. It goes into the first section of the name even when a later duplicate
// already has the key, since the reader looks only at the first. The file's first line break sets
// the style, and a file without a break gets CR LF. In AppendLoneCrBeforeBlankLf the new line ends
// in CR LF, because a lone CR would join the LF of the blank line into a single break.
const std::vector<WriteCase> kWriteCases = {
    {"ReplaceValue", "[Settings]\nsHiddenEffects=1, 2\nb=3\n", "Settings", "sHiddenEffects", "5",
     "[Settings]\nsHiddenEffects=5\nb=3\n"},
    {"ReplaceKeepsSpellingAndSpacing", "[S]\r\n  Key \t=\t old value  \r\nb=3\r\n", "S", "key", "new",
     "[S]\r\n  Key \t=\t new  \r\nb=3\r\n"},
    {"ReplaceQuotedValue", "[S]\nk = \"old\" \n", "S", "k", "new", "[S]\nk = new \n"},
    {"ReplaceTrailingNote", "[S]\nk=3 ; note\n", "S", "k", "4", "[S]\nk=4\n"},
    {"ReplaceEmptyValue", "[S]\nk=\nz=1\n", "S", "k", "v", "[S]\nk=v\nz=1\n"},
    {"ReplaceBlankValue", "[S]\nk=   \nz=1\n", "S", "k", "v", "[S]\nk=v   \nz=1\n"},
    {"ReplaceWithEmpty", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"},
    // Blanks after an emptied value would join those before it; "" keeps
    // them apart, and the next value takes its place.
    {"EmptyBeforeBlanksQuoted", "[S]\nk =  17   \n", "S", "k", "", "[S]\nk =  \"\"   \n"},
    {"EmptyBeforeTabQuoted", "[S]\r\nk\t=\t1\t\r\n", "S", "k", "", "[S]\r\nk\t=\t\"\"\t\r\n"},
    {"ValueReplacesQuotedEmpty", "[S]\nk =  \"\"   \n", "S", "k", "5", "[S]\nk =  5   \n"},
    {"ReplaceKeepsCtrlZ", "[S]\nk = 1 \x1a\n", "S", "k", "2", "[S]\nk = 2 \x1a\n"},
    {"ReplaceLastLineWithoutBreak", "[S]\nk=1", "S", "k", "2", "[S]\nk=2"},
    {"KeyWithoutEqualGetsValue", "[S]\n  k  \nx=1\n", "S", "k", "v", "[S]\n  k=v  \nx=1\n"},
    {"CaseInsensitiveMatch", "[settings]\nSHIDDENEFFECTS=1\n", "Settings", "sHiddenEffects", "2",
     "[settings]\nSHIDDENEFFECTS=2\n"},
    {"FirstOfDuplicateKeys", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
    {"FirstOfDuplicateSections", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "3", "[S]\nk=3\n[S]\nk=2\n"},
    {"KeyInLaterDuplicateOnly", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "k", "3", "[S]\na=1\nk=3\n[T]\n[S]\nk=2\n"},
    {"KeyNulCutMatches", "[S]\nk\0x=1\n"s, "S", "k", "2", "[S]\nk\0x=2\n"s},
    {"BomKept", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "2", "\xEF\xBB\xBF[S]\r\nk=2\r\n"},
    {"AppendBeforeBlankLines", "[S]\na=1\n\n[T]\nb=2\n", "S", "k", "v", "[S]\na=1\nk=v\n\n[T]\nb=2\n"},
    {"AppendAfterHeaderOnly", "[S]\n\n\n", "S", "k", "v", "[S]\nk=v\n\n\n"},
    {"AppendAfterOddBracketLine", "[S]\n[note\n[T]\n", "S", "k", "v", "[S]\n[note\nk=v\n[T]\n"},
    {"AppendAtEndWithoutBreak", "[S]\na=1", "S", "k", "v", "[S]\na=1\nk=v\n"},
    {"AppendCrlf", "[S]\r\na=1\r\n\r\n[T]\r\n", "S", "k", "v", "[S]\r\na=1\r\nk=v\r\n\r\n[T]\r\n"},
    {"AppendLoneCrBeforeBlankLf", "[S]\ra=1\n\n[T]\r", "S", "k", "v", "[S]\ra=1\nk=v\r\n\n[T]\r"},
    {"AppendLoneCr", "[S]\ra=1\r", "S", "k", "v", "[S]\ra=1\rk=v\r"},
    {"HeaderWithoutBreakGetsCrlf", "[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
    {"CommentsAndBlanksKept", "; top\n\n[S]\n; about a\na = 1\n\n; last\n\n[T]\n", "S", "b", "2",
     "; top\n\n[S]\n; about a\na = 1\n\n; last\nb=2\n\n[T]\n"},
    {"KeyBeforeFirstSectionUntouched", "k=0\n[S]\n", "S", "k", "v", "k=0\n[S]\nk=v\n"},
    {"NewSectionCrlf", "[A]\r\nx=1\r\n", "Settings", "k", "v", "[A]\r\nx=1\r\n[Settings]\r\nk=v\r\n"},
    {"NewSectionLf", "[A]\nx=1\n\n", "Settings", "k", "v", "[A]\nx=1\n\n[Settings]\nk=v\n"},
    {"NewSectionFirstBreakDecides", "[A]\r\nx=1\n", "Settings", "k", "v",
     "[A]\r\nx=1\n[Settings]\r\nk=v\r\n"},
    {"NewSectionAfterLineWithoutBreak", "[A]\r\nx=1", "Settings", "k", "v",
     "[A]\r\nx=1\r\n[Settings]\r\nk=v\r\n"},
    {"NewSectionAfterComment", "; only a comment", "Settings", "k", "v",
     "; only a comment\r\n[Settings]\r\nk=v\r\n"},
    {"NewSectionWhenBracketLineUnclosed", "[Settings\n", "Settings", "k", "v",
     "[Settings\n[Settings]\nk=v\n"},
    {"EmptyFile", "", "Settings", "sHiddenEffects", "1, 20, 300",
     "[Settings]\r\nsHiddenEffects=1, 20, 300\r\n"},
    {"BomOnlyFile", "\xEF\xBB\xBF", "Settings", "k", "v", "\xEF\xBB\xBF[Settings]\r\nk=v\r\n"},
    {"PaddedValueQuoted", "[S]\nk=1\n", "S", "k", " padded ", "[S]\nk=\" padded \"\n"},
    {"QuotedLookingValueQuoted", "[S]\nk=1\n", "S", "k", "'x'", "[S]\nk=\"'x'\"\n"},
    {"LoneQuoteAsIs", "[S]\nk=1\n", "S", "k", "\"", "[S]\nk=\"\n"},
    {"SectionWithOpenBracket", "", "[S", "k", "v", "[[S]\r\nk=v\r\n"},
    {"ValueWithSpecials", "[S]\nk=1\n", "S", "k", "a=b ]; [c]", "[S]\nk=a=b ]; [c]\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, IniWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusedCase {
    const char* label;
    std::string section;
    std::string key;
    std::string value;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.label;
}

class IniWriteRefused : public ::testing::TestWithParam<RefusedCase> {};

// Each case is tried on a file that has a section and a key and on an empty one, so the refusal
// has to come from the name or value and not from what the file holds.
TEST_P(IniWriteRefused, WritesNothing) {
    const RefusedCase& c = GetParam();
    EXPECT_FALSE(WithValue("[S]\nk=1\n", c.section, c.key, c.value).has_value());
    EXPECT_FALSE(WithValue("", c.section, c.key, c.value).has_value());
}

// A line break or a NUL would end the text early when read, and '=' in a key would move the split.
// A key opening with '[' would turn its line into a header once the value held a ']'. The writer
// is stricter than the reader here: Find trims the names it is asked for and can match a section
// with ']' inside, but WithValue refuses both.
const std::vector<RefusedCase> kRefusedCases = {
    {"LfInValue", "S", "k", "a\nb"},         {"CrInValue", "S", "k", "a\rb"},
    {"NulInValue", "S", "k", "a\0b"s},       {"LfInKey", "S", "k\nx", "v"},
    {"CrInSection", "S\r", "k", "v"},        {"NulInSection", "S\0T"s, "k", "v"},
    {"BracketInSection", "S]", "k", "v"},    {"EqualInKey", "S", "k=x", "v"},
    {"KeyOpeningBracket", "S", "[k", "v"},   {"EmptyKey", "S", "", "v"},
    {"EmptySection", "", "k", "v"},          {"LeadingBlankKey", "S", " k", "v"},
    {"TrailingTabKey", "S", "k\t", "v"},     {"TrailingCtrlZKey", "S", "k\x1a", "v"},
    {"LeadingBlankSection", " S", "k", "v"}, {"TrailingFormFeedSection", "S\f", "k", "v"},
};

INSTANTIATE_TEST_SUITE_P(Table, IniWriteRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Saves in a row, an empty list among them: the blanks around the value stay
// where the player put them.
TEST(IniWriteBlanks, StayAroundTheValueAcrossSaves) {
    std::string bytes = "[Settings]\r\nsHiddenEffects =  17   \r\nbOther=1\r\n";
    // Two empty values follow each other, so emptying a value that is already stored as a pair of
    // quotes must leave one pair and not wrap it again.
    for (const std::string value : {"", "5", "", "", "1, 20, 300", "7"}) {
        // Each round starts from the bytes of the one before, so a blank lost or added in one save
        // would show in the saves after it. A refusal would make value() throw and fail the test.
        bytes = WithValue(bytes, "Settings", "sHiddenEffects", value).value();
        // Three blanks follow the value in this file, so an empty one is written as a pair of
        // quotes; with nothing between them, the blanks before and after would run together.
        const std::string written = value.empty() ? "\"\"" : value;
        EXPECT_EQ(bytes, "[Settings]\r\nsHiddenEffects =  " + written + "   \r\nbOther=1\r\n");
        EXPECT_EQ(IniFile(bytes).Get("Settings", "sHiddenEffects", 4096), value);
    }
}

// Whatever the file and the value, reading the written key gives the value
// back, and every other key keeps its answer.
TEST(IniWriteReadBack, ValueReadsBackAndOthersKeepTheirs) {
    // The files differ in what the writer has to do: make the section, replace a value, give a
    // value to a key without '=', add a section after a last line without a break, and add a key
    // behind a byte order mark and blank lines.
    const std::vector<std::string> files = {
        "",
        "[Settings]\r\nsHiddenEffects=1\r\nbOther=1\r\n",
        "[Settings]\nsHiddenEffects\n[Other]\nsHiddenEffects=9\n",
        "x=1\n[Other]\nsHiddenEffects=9",
        "\xEF\xBB\xBF[settings]\r\n\r\nbOther = 1 \r\n\r\n[Other]\r\nsHiddenEffects=9\r\n",
    };
    // Values the reader would change if they were written bare, such as those with blanks, a tab
    // or 0x1A at an end or with a pair of quotes around them, stand beside ones that only look
    // special, such as "]" and ";c".
    const std::vector<std::string> values = {
        "",   "1, 20, 300",           " x", "x ", "'x'", "\"\"", "\"", "a=b", "]", "x\x1a", ";c",
        "\t", std::string(5000, '9'),
    };
    for (const auto& before : files) {
        // The answers before the write are the measure for the untouched keys. Where bOther or the
        // section Other does not exist, both sides are nullopt, so a write that invented one would
        // fail too.
        const IniFile old(before);
        for (const auto& value : values) {
            const auto after = WithValue(before, "Settings", "sHiddenEffects", value);
            ASSERT_TRUE(after) << before;
            const IniFile now(*after);
            EXPECT_EQ(now.Find("Settings", "sHiddenEffects"), std::optional<std::string_view>(value))
                << *after;
            EXPECT_EQ(now.Find("Settings", "bOther"), old.Find("Settings", "bOther")) << *after;
            // The same key name in another section, which a search that ignored the section would
            // change by mistake.
            EXPECT_EQ(now.Find("Other", "sHiddenEffects"), old.Find("Other", "sHiddenEffects")) << *after;
        }
    }
}

// ------------------------------------------------------ files on the disk

class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');  // a parameterised test's name
        // The random number keeps two runs of the same test apart when they go on at once. The
        // slash had to be replaced before this, or it would have split the name into a folder and
        // a subfolder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qv_ini_test_" + name + "_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // A test that stops early may leave the folder without its write permission, and then the
        // files in it could not be removed. The owner's rights are added back first, and the error
        // code keeps a failed cleanup from throwing.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    // Binary mode keeps CR LF as two bytes on Windows too. A file that cannot be opened reads as
    // "", so a comparison with non-empty text also shows that the file exists.
    static std::string Slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces the whole content. The stream closes when the function returns, so the bytes are
    // handed over before the next call opens the file.
    static void Put(const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The order of a directory's entries is not specified. Comparing this list directly is sound
    // only when one name is expected; with more names the tests compare a set or just the count.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path folder_;
};

TEST_F(IniFileOnDisk, CreatesTheFile) {
    const auto path = (folder_ / "QorVantory.ini").string();
    ASSERT_TRUE(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", "1, 20, 300"));
    EXPECT_EQ(Slurp(path), "[Settings]\r\nsHiddenEffects=1, 20, 300\r\n");
    EXPECT_EQ(IniFile::Load(path.c_str()).Get("Settings", "sHiddenEffects", 4096), "1, 20, 300");
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});  // no temporary left behind
}

TEST_F(IniFileOnDisk, ReplacesTheFileKeepingTheRest) {
    const auto path = (folder_ / "QorVantory.ini").string();
    Put(path, "; MCM\n[Settings]\nbShow=1\nsHiddenEffects=7\n\n[Other]\nx=2\n");
    ASSERT_TRUE(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", ""));
    // Nothing follows the old value on its line, so the empty value is written bare. The pair of
    // quotes is needed only where blanks come after it.
    EXPECT_EQ(Slurp(path), "; MCM\n[Settings]\nbShow=1\nsHiddenEffects=\n\n[Other]\nx=2\n");
    ASSERT_TRUE(WriteProfileString(path.c_str(), "Settings", "sNew", "a"));
    // The new key stands ahead of the blank line and ends in LF, the break this file already uses.
    EXPECT_EQ(Slurp(path), "; MCM\n[Settings]\nbShow=1\nsHiddenEffects=\nsNew=a\n\n[Other]\nx=2\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});
}

TEST_F(IniFileOnDisk, RefusedValueLeavesTheFile) {
    const auto path = (folder_ / "QorVantory.ini").string();
    Put(path, "[Settings]\nk=1\n");
    EXPECT_FALSE(WriteProfileString(path.c_str(), "Settings", "k", "a\nb"));
    EXPECT_EQ(Slurp(path), "[Settings]\nk=1\n");
}

TEST_F(IniFileOnDisk, MissingFolderFails) {
    const auto path = (folder_ / "missing" / "QorVantory.ini").string();
    EXPECT_FALSE(WriteProfileString(path.c_str(), "Settings", "k", "v"));
    // The writer must not create the folder on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(IniFileOnDisk, ParentIsAFileFails) {
    const auto parent = folder_ / "plain";
    Put(parent, "[Settings]\nk=1\n");
    const auto path = (parent / "QorVantory.ini").string();
    EXPECT_FALSE(WriteProfileString(path.c_str(), "Settings", "k", "v"));
    // The path runs through a regular file as if it were a folder. That file must come out of the
    // failed write with its bytes unchanged.
    EXPECT_EQ(Slurp(parent), "[Settings]\nk=1\n");
}

TEST_F(IniFileOnDisk, ReadOnlyFolderFailsAndKeepsTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's read-only mark does not stop writes on Windows";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores permissions";
    }
    const auto path = (folder_ / "QorVantory.ini").string();
    const std::string old = "[Settings]\r\nsHiddenEffects=1, 2\r\n";
    Put(path, old);
    // Reading and searching stay allowed, but no entry can be created or renamed in the folder.
    // The file itself is still writable, so a writer that fell back to overwriting it in place
    // would be caught by the comparison of the bytes below.
    std::filesystem::permissions(folder_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", "3"));
    // Given back before the expectations below and the cleanup, which has to delete entries from
    // this folder.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});
#endif
}

// A settings file that exists but cannot be read must not be replaced by a
// file holding only the written key: the player's other settings would go.
TEST_F(IniFileOnDisk, FileThatCannotBeReadIsNotReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "a file Windows cannot read cannot be replaced either";
#else
    const auto path = (folder_ / "QorVantory.ini").string();
    const std::string old = "[Settings]\r\nbShow=1\r\nsHiddenEffects=1, 2\r\n";
    Put(path, old);
    // Leaves the owner the right to write but not to read, so the writer can tell that the file
    // exists but cannot learn the settings it would have to keep.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write);
    // Runs in a child process because giving up root cannot be undone, and the tests after this
    // one need the rights they started with. The exit status is 0 when the write was refused and 1
    // when it went through.
    const auto attempt = [&] {
        if (::geteuid() == 0) {
            // Root reads every file; the writer runs as an ordinary user here.
            constexpr uid_t kNobody = 65534;
            // The order matters: the owner is changed while the process is still root, and the
            // group is set before the user, since an ordinary user may no longer do either. The
            // folder is handed over too, so that the unreadable file, and not a locked folder, is
            // what stops the write.
            if (::chown(folder_.c_str(), kNobody, kNobody) != 0 ||
                ::chown(path.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 ||
                ::setuid(kNobody) != 0) {
                // A status of its own, so that failing to change the user is not mistaken for a
                // refused write (0) or a finished one (1).
                std::_Exit(2);
            }
        }
        std::_Exit(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", "3") ? 1 : 0);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
    // The file has to be readable again before its bytes can be compared.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});
#endif
}

// A reason is the system's words, on one line; the Windows texts are
// compared against FormatMessage in the Windows platform test.
void ExpectReason(const std::string& reason, [[maybe_unused]] int code) {
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
#ifndef _WIN32
    EXPECT_EQ(reason, std::strerror(code));
#endif
}

// The player marked the file read-only (mode without write bits, or the
// Windows attribute): it is read as before and never replaced, even by root.
TEST_F(IniFileOnDisk, ReadOnlyFileIsReadButNeverReplaced) {
    const auto path = (folder_ / "QorVantory.ini").string();
    const std::string old = "[Settings]\r\nbShow=1\r\nsHiddenEffects = 1, 2 \r\n";
    Put(path, old);
    namespace fs = std::filesystem;
    // Replaces the whole mode, so no write bit is left for anyone.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string reason;
    EXPECT_FALSE(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", "3", &reason));
    // Replacing a file by a rename needs rights on the folder and not on the file, and this folder
    // is writable. The refusal therefore has to come from the writer looking at the file's own
    // mark.
    ExpectReason(reason, EACCES);
    EXPECT_EQ(IniFile::Load(path.c_str()).Get("Settings", "sHiddenEffects", 4096), "1, 2");
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
    // Windows does not delete a file marked read-only, so the mark goes before TearDown removes
    // the folder. The add option leaves the other bits as they are.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(IniFileOnDisk, FailureSaysWhy) {
    const auto path = (folder_ / "missing" / "QorVantory.ini").string();
    std::string reason;
    EXPECT_FALSE(WriteProfileString(path.c_str(), "Settings", "k", "v", &reason));
    ExpectReason(reason, ENOENT);
}

// Links as players and mod managers make them: the file the link names gets
// the value, in its own folder, and the link stays as it was.
struct LinkCase {
    const char* label;
    // Whether the link's text is a full path. A relative text counts from the folder the link lies
    // in, not from the working directory of the process.
    bool absolute;
    bool chained;   // a link to a link to the file
    bool dangling;  // the file does not exist yet
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.label;
}

class IniFileThroughLink : public IniFileOnDisk, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(IniFileThroughLink, WritesTheFileItNamesAndKeepsTheLink) {
    namespace fs = std::filesystem;
    const LinkCase& c = GetParam();
    fs::create_directories(folder_ / "profile");
    const fs::path real = folder_ / "profile" / "QorVantory.ini";
    const std::string old = "[Settings]\nbShow=1\nsHiddenEffects=1\n";
    if (!c.dangling) {
        Put(real, old);
    }
#ifdef _WIN32
    if (c.dangling) {
        GTEST_SKIP() << "Windows cannot open a dangling link to learn what it names";
    }
#endif
    const std::string named = c.absolute ? real.string() : "profile/QorVantory.ini";
    const fs::path link = folder_ / "QorVantory.ini";
    const test::LinkRemover removeLink(link.string());
    const test::LinkRemover removeMiddle((folder_ / "middle.ini").string());
    // In the chained case QorVantory.ini names middle.ini, and middle.ini names the file in
    // profile, so the writer has to follow two steps to reach it.
    const bool made = c.chained ? test::MakeFileLink((folder_ / "middle.ini").string(), named) &&
                                      test::MakeFileLink(link.string(), "middle.ini")
                                : test::MakeFileLink(link.string(), named);
    if (!made) {
        GTEST_SKIP() << "no symbolic links here";
    }
#ifndef _WIN32
    // The link's own text before the write. Comparing it afterwards catches a link that was made
    // anew with another target, which is_symlink alone would let pass.
    const fs::path linkTarget = fs::read_symlink(link);
#endif

    std::string reason;
    ASSERT_TRUE(WriteProfileString(link.string().c_str(), "Settings", "sHiddenEffects", "5, 6", &reason))
        << reason;
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), linkTarget);
#endif
    // A dangling link leads to a new file, which gets CR LF; the existing file uses LF and keeps
    // it along with its other setting.
    EXPECT_EQ(Slurp(real), c.dangling ? "[Settings]\r\nsHiddenEffects=5, 6\r\n"
                                      : "[Settings]\nbShow=1\nsHiddenEffects=5, 6\n");
    EXPECT_EQ(IniFile::Load(link.string().c_str()).Get("Settings", "sHiddenEffects", 4096), "5, 6");
    // Looks into the folder of the real file as well, since a temporary left there would not
    // appear in the listing of the folder that holds the link.
    std::vector<std::string> besideReal;
    for (const auto& entry : fs::directory_iterator(folder_ / "profile")) {
        besideReal.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(besideReal, std::vector<std::string>{"QorVantory.ini"});
    // Compared as a set because there are two or three names and the directory gives them in no
    // fixed order.
    const std::set<std::string> expected =
        c.chained ? std::set<std::string>{"QorVantory.ini", "middle.ini", "profile"}
                  : std::set<std::string>{"QorVantory.ini", "profile"};
    const std::vector<std::string> names = Listing();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, IniFileThroughLink,
                         ::testing::Values(LinkCase{"Relative", false, false, false},
                                           LinkCase{"Absolute", true, false, false},
                                           LinkCase{"Chained", false, true, false},
                                           LinkCase{"DanglingCreatesItsFile", false, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A crashed writer's temporary goes with the next write; everything else in
// the folder stays, including names that only look like ours.
TEST_F(IniFileOnDisk, NextWriteRemovesStaleTemporariesOfOursOnly) {
    namespace fs = std::filesystem;
    const auto path = (folder_ / "QorVantory.ini").string();
    Put(path, "[Settings]\nsHiddenEffects=1\n");
    // The pattern is the settings file's name, the marker, six letters or digits and ".tmp".
    const std::vector<std::string> stale = {"QorVantory.ini.qorvantory-Ab12Cd.tmp",
                                            "QorVantory.ini.qorvantory-000000.tmp"};
    // Names that each miss the pattern somewhere: five characters instead of six, text after
    // ".tmp", an underscore among the six, another settings file's name, or no marker at all. The
    // content holds the file's own name, so a mix-up between them would show too.
    const std::vector<std::string> foreign = {"QorVantory.ini.qorvantory-Ab12C.tmp",
                                              "QorVantory.ini.qorvantory-Ab12Cd.tmp.bak",
                                              "QorVantory.ini.qorvantory-Ab_2Cd.tmp",
                                              "settings.ini.qorvantory-Ab12Cd.tmp",
                                              "QorVantory.ini.backup",
                                              "QorVantory.ini.a1B2c3",
                                              "qorvantory.ini.qorvantory-Ab12Cd.tmp2",
                                              "QorVantory.ini.bak"};
    for (const auto& name : stale) {
        Put(folder_ / name, "[Settings]\nsHiddenEffects=1, 2");
    }
    for (const auto& name : foreign) {
        Put(folder_ / name, "the player's own " + name);
    }
    // A folder with our name is not a temporary of ours.
    fs::create_directory(folder_ / "QorVantory.ini.qorvantory-Folder.tmp");
#ifndef _WIN32
    // Another writer at work: its temporary is locked, and is not stale.
    const std::string live = "QorVantory.ini.qorvantory-LiveOn.tmp";
    Put(folder_ / live, "half written");
    const int liveFd = ::open((folder_ / live).c_str(), O_RDONLY);
    ASSERT_GE(liveFd, 0);
    // The lock belongs to this opening of the file and not to the process. A writer in the same
    // process that opens the temporary for itself therefore still meets the lock, as one in
    // another process would.
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
#endif

    ASSERT_TRUE(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", "2"));
    EXPECT_EQ(Slurp(path), "[Settings]\nsHiddenEffects=2\n");
    for (const auto& name : stale) {
        EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    }
    for (const auto& name : foreign) {
        EXPECT_EQ(Slurp(folder_ / name), "the player's own " + name);
    }
    EXPECT_TRUE(fs::is_directory(folder_ / "QorVantory.ini.qorvantory-Folder.tmp"));
#ifndef _WIN32
    EXPECT_EQ(Slurp(folder_ / live), "half written");
    ::close(liveFd);
    // Closing the descriptor gave up the lock, so the same file now counts as left behind and has
    // to go with this write.
    ASSERT_TRUE(WriteProfileString(path.c_str(), "Settings", "sHiddenEffects", "3"));
    EXPECT_FALSE(fs::exists(folder_ / live));  // its writer is gone now
#endif
    // The settings file, the eight foreign files and the folder with the matching name: 1 + 8 + 1
    // = 10 entries.
    EXPECT_EQ(Listing().size(), 1 + foreign.size() + 1);
}

#ifndef _WIN32
// A write that fails after its temporary exists (here the file size limit
// stops it) removes that temporary and says why.
TEST_F(IniFileOnDisk, FailedWriteRemovesItsTemporary) {
    const auto path = (folder_ / "QorVantory.ini").string();
    const std::string old = "[S]\nk=1\n";
    Put(path, old);
    // Runs in a child process, because the limit and the ignored signal would stay in force for
    // the tests that follow; an ordinary user cannot raise a hard limit again.
    const auto attempt = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // No file of this process may now grow past 64 bytes. As SIGXFSZ is ignored, a write
        // beyond that fails with EFBIG instead of ending the process.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        // The value alone has 4096 characters, so the new content cannot fit under the limit,
        // while the old file of 8 bytes lies well below it.
        const bool wrote = WriteProfileString(path.c_str(), "S", "k", std::string(4096, '7'), &reason);
        std::_Exit(!wrote && reason == std::strerror(EFBIG) ? 0 : 1);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});
}

// What stands where the file should be is not a file: reading gives nothing
// at once instead of blocking or never ending, and the write refuses.
struct OddFileCase {
    const char* label;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*make)(const std::filesystem::path& path);
    int reasonCode;  // 0: not a regular file
    // The type seen through a link, so the case with a link to a device expects the device's type
    // and not that of a link.
    std::filesystem::file_type kind;
};

void PrintTo(const OddFileCase& c, std::ostream* out) {
    *out << c.label;
}

class IniFileNotRegular : public IniFileOnDisk, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(IniFileNotRegular, ReadsAsNothingAtOnceAndIsNotReplaced) {
    namespace fs = std::filesystem;
    const OddFileCase& c = GetParam();
    const fs::path path = folder_ / "QorVantory.ini";
    c.make(path);
    // Code 0 stands for a refusal without a system error behind it, which has a fixed text of its
    // own; the other cases expect the words of strerror.
    const std::string expected = c.reasonCode == 0 ? "Not a regular file" : std::strerror(c.reasonCode);
    const auto attempt = [&] {
        ::alarm(5);  // a blocked read ends the child, failing the test
        // Both ways of asking must come back empty. Find is needed as well, because Get would also
        // give "" for a key that was there with an empty value.
        const bool read = !IniFile::Load(path.c_str()).Get("Settings", "k", 4096).empty() ||
                          IniFile::Load(path.c_str()).Find("Settings", "k");
        std::string reason;
        const bool wrote = WriteProfileString(path.c_str(), "Settings", "k", "v", &reason);
        std::_Exit(!read && !wrote && reason == expected ? 0 : 1);
    };
    // A child ended by the alarm dies from a signal and does not exit with 0, so a blocked read
    // fails here instead of hanging the whole run.
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
    // Follows a link, so this shows that the thing named is still of its old kind; the listing
    // after it shows that no temporary stayed beside it.
    EXPECT_EQ(fs::status(path).type(), c.kind);
    EXPECT_EQ(Listing(), std::vector<std::string>{"QorVantory.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IniFileNotRegular,
    ::testing::Values(
        OddFileCase{"Fifo", [](const std::filesystem::path& path) { ::mkfifo(path.c_str(), 0666); }, 0,
                    std::filesystem::file_type::fifo},
        OddFileCase{"Folder",
                    [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
                    EISDIR, std::filesystem::file_type::directory},
        // A device that never ends, behind a link as a mod manager might make.
        OddFileCase{
            "EndlessDevice",
            [](const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/zero", path); }, 0,
            std::filesystem::file_type::character}),
    [](const auto& info) { return std::string(info.param.label); });
#endif

TEST_F(IniFileOnDisk, EachLoadReadsTheFileAnew) {
    const auto path = (folder_ / "settings.ini").string();
    // There is no file yet, and loading it gives an empty answer rather than an error.
    EXPECT_EQ(IniFile::Load(path.c_str()).Get("Settings", "iTicks", 4096), "");
    Put(path, "[Settings]\niTicks=10\n");
    EXPECT_EQ(IniFile::Load(path.c_str()).Get("Settings", "iTicks", 4096), "10");
    // The new content has the same length as the old and comes right after it, so a reader that
    // kept its earlier result on the strength of the file's size would still answer 10.
    Put(path, "[Settings]\niTicks=20\n");
    EXPECT_EQ(IniFile::Load(path.c_str()).Get("Settings", "iTicks", 4096), "20");
}

TEST_F(IniFileOnDisk, LoadReadsOnceAndAbsentIsEmpty) {
    const auto path = (folder_ / "settings.ini").string();
    EXPECT_FALSE(IniFile::Load(path.c_str()).Find("Settings", "iTicks"));
    Put(path, "[Settings]\niTicks=10\n");
    const IniFile file = IniFile::Load(path.c_str());
    // Changes the file after the load. The object holds what it read then, so it must go on
    // answering 10, and only a new Load would see 20.
    Put(path, "[Settings]\niTicks=20\n");
    EXPECT_EQ(file.Get("Settings", "iTicks", 4096), "10");
}

}  // namespace
}  // namespace vantory::ini
