// The transcript's INI line diff: the shortest diff on any input, a true one
// when its search is cut short, and files of hundreds of thousands of lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim/program/line_diff.h"

namespace sim::play {
namespace {

// Tests LineDiff in three ways: on fixed pairs with the exact list expected, on thousands of small
// random pairs, and on generated files of up to 300000 lines. The random pairs have no written
// answer, so Split cuts the texts into lines, Transforms says whether the diff is true and
// CommonLength how short it can be. Both fill tables that grow with the product of the line
// counts, so the big files are compared with known answers instead.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // Text after the last newline counts as a line, but a final newline starts no empty one: a
    // file of two lines gives two either way.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Whether `diff` turns `a` into `b`: its lines, in order, are the ones
// removed from `a` and added from `b`, and every other line is common.
bool Transforms(const std::vector<std::string>& a, const std::vector<std::string>& b,
                const std::vector<std::string>& diff) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const std::size_t t = diff.size();
    // reach[i][j][k]: a[..i) and b[..j) are accounted for by diff[..k).
    std::vector<std::vector<std::vector<bool>>> reach(
        n + 1, std::vector<std::vector<bool>>(m + 1, std::vector<bool>(t + 1, false)));
    reach[0][0][0] = true;
    // Each step below raises i, j or k and lowers none, so a state is settled before the loops
    // reach it and one pass is enough.
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            for (std::size_t k = 0; k <= t; ++k) {
                if (!reach[i][j][k]) {
                    continue;
                }
                // The three steps are tried side by side, not as alternatives. Equal lines may
                // also be removed and added again: -x, +x for x against x is longer than needed
                // but true.
                if (i < n && j < m && a[i] == b[j]) {
                    reach[i + 1][j + 1][k] = true;
                }
                if (i < n && k < t && diff[k] == "-" + a[i]) {
                    reach[i + 1][j][k + 1] = true;
                }
                if (j < m && k < t && diff[k] == "+" + b[j]) {
                    reach[i][j + 1][k + 1] = true;
                }
            }
        }
    }
    return reach[n][m][t];
}

// Length of the longest common subsequence, the most lines a diff can leave out. For x, x, x
// against x, y, x it is 2, so the shortest diff has 3 + 3 - 2 * 2 = 2 lines.
std::size_t CommonLength(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    // Runs backwards because lcs[i][j] covers the lines from i and j on and needs the cells after
    // it. The extra row and column of zeros stand for a file that is used up.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    return lcs[0][0];
}

struct DiffCase {
    const char* name;
    const char* before;
    const char* after;
    std::vector<std::string> diff;
};

TEST(LineDiff, ShowsTheLinesThatChangedInFileOrder) {
    // The lists are compared whole, so they fix the order too: in RepeatedLines, +y, -x would be
    // just as short, but the removal has to come first.
    const DiffCase cases[] = {
        {"Same", "[Settings]\r\na=1\r\n", "[Settings]\r\na=1\r\n", {}},
        {"Created", "", "[Settings]\r\na=1\r\n", {"+[Settings]", "+a=1"}},
        {"Emptied", "[Settings]\r\na=1\r\n", "", {"-[Settings]", "-a=1"}},
        {"OneValue", "[S]\r\na=1\r\nb=2\r\nc=3\r\n", "[S]\r\na=1\r\nb=5\r\nc=3\r\n", {"-b=2", "+b=5"}},
        {"AddedAtTheEnd", "[S]\r\na=1\r\n", "[S]\r\na=1\r\nb=2\r\n", {"+b=2"}},
        {"RemovedAtTheStart", "; c\r\n[S]\r\na=1\r\n", "[S]\r\na=1\r\n", {"-; c"}},
        {"LineEndingsOnly", "[S]\r\na=1\r\n", "[S]\na=1\n", {}},
        {"RepeatedLines", "x\nx\nx\n", "x\ny\nx\n", {"-x", "+y"}},
        {"TwoPlaces", "a\nb\nc\nd\ne\n", "a\nB\nc\nd\nE\n", {"-b", "+B", "-e", "+E"}},
    };
    for (const DiffCase& c : cases) {
        EXPECT_EQ(LineDiff(c.before, c.after), c.diff) << c.name;
    }
}

TEST(LineDiff, IsAShortestDiffOfAnyTwoFiles) {
    std::mt19937 random(7);
    // The round also sets the limit for the shortened search, which runs through 0 to 15 again and
    // again. Under a limit only the truth of the diff is checked, not its length.
    for (int round = 0; round < 3000; ++round) {
        // Few distinct lines make many equal lines and many ways to align them.
        const auto file = [&random]() {
            std::string text;
            const int lines = static_cast<int>(random() % 13);
            for (int i = 0; i < lines; ++i) {
                text += std::string(1, static_cast<char>('a' + random() % 3)) + "\n";
            }
            return text;
        };
        const std::string before = file();
        const std::string after = file();
        const std::vector<std::string> a = Split(before);
        const std::vector<std::string> b = Split(after);
        const std::vector<std::string> diff = LineDiff(before, after);
        ASSERT_TRUE(Transforms(a, b, diff)) << before << "--\n" << after;
        ASSERT_EQ(diff.size(), a.size() + b.size() - 2 * CommonLength(a, b)) << before << "--\n" << after;
        // Cut short anywhere, the search still gives a true diff.
        ASSERT_TRUE(Transforms(a, b, LineDiff(before, after, static_cast<std::uint64_t>(round % 16))))
            << before << "--\n"
            << after;
    }
}

// The keys are numbered, so no line occurs twice. An empty changedKey matches none of them and
// gives the unchanged file.
std::string BigIni(std::size_t lines, const std::string& changedKey, const std::string& changedValue) {
    std::string text = "[Settings]\r\n";
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string key = "sKey" + std::to_string(i);
        text += key + "=" + (key == changedKey ? changedValue : std::to_string(i % 7)) + "\r\n";
    }
    return text;
}

TEST(LineDiff, OneChangeInAFileOfHundredsOfThousandsOfLines) {
    const std::string before = BigIni(300000, "", "");
    const std::string after = BigIni(300000, "sKey150000", "changed");
    EXPECT_EQ(LineDiff(before, after), (std::vector<std::string>{"-sKey150000=4", "+sKey150000=changed"}));
}

TEST(LineDiff, LinesMovedInABigFile) {
    // Moved lines are on both sides, so the search itself has to place them.
    std::vector<std::string> lines = Split(BigIni(200000, "", ""));
    std::vector<std::string> moved = lines;
    for (std::size_t at : {1000u, 90000u, 170000u}) {
        std::rotate(moved.begin() + static_cast<std::ptrdiff_t>(at),
                    moved.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    moved.begin() + static_cast<std::ptrdiff_t>(at) + 5000);
    }
    std::string before;
    std::string after;
    for (const std::string& line : lines) {
        before += line + "\n";
    }
    for (const std::string& line : moved) {
        after += line + "\n";
    }
    const std::vector<std::string> diff = LineDiff(before, after);
    // Moving the one line costs two diff lines; keeping it and moving the rest would cost 2 *
    // 4999. The values are i % 7: 999 gives 5, 89999 gives 0 and 169999 gives 4.
    EXPECT_EQ(diff, (std::vector<std::string>{"-sKey999=5", "+sKey999=5", "-sKey89999=0", "+sKey89999=0",
                                              "-sKey169999=4", "+sKey169999=4"}));
}

TEST(LineDiff, AFileRewrittenWholeIsRemovedAndAddedWhole) {
    std::string before;
    std::string after;
    for (int i = 0; i < 200000; ++i) {
        before += "old" + std::to_string(i) + "\n";
        after += "new" + std::to_string(i) + "\n";
    }
    const std::vector<std::string> diff = LineDiff(before, after);
    ASSERT_EQ(diff.size(), 400000u);
    EXPECT_EQ(diff.front(), "-old0");
    // The removals form one block at 0 to 199999 and the additions follow from 200000; they are
    // not paired line by line.
    EXPECT_EQ(diff[199999], "-old199999");
    EXPECT_EQ(diff[200000], "+new0");
    EXPECT_EQ(diff.back(), "+new199999");
}

}  // namespace
}  // namespace sim::play
