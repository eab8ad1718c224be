#include "sim/program/line_diff.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

namespace sim::play {

namespace {

// The file's lines, without their ends, as views into it.
std::vector<std::string_view> Lines(const std::string& text) {
    std::vector<std::string_view> lines;
    const std::string_view all(text);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Which lines of each side are kept, unchanged, by the diff.
struct LineMatch {
    std::vector<bool> inA;
    std::vector<bool> inB;
};

// The lines of one side that the diff still has to place, with where each
// stands in its file.
struct Side {
    std::vector<int> values;
    std::vector<std::size_t> positions;
    int value(std::size_t i) const { return values[i]; }
    std::size_t index(std::size_t i) const { return positions[i]; }
    std::size_t size() const { return values.size(); }
};

// A longest common subsequence of two sequences of line numbers, found by
// Myers' O(ND) algorithm in its linear-space form: the middle snake splits
// the problem in two halves of half the cost each. Memory stays linear in
// the lines and time is (lines) x (lines that differ). Past a bound on the
// work, what is left is shown as removed and added whole: still a true diff,
// only not the shortest.
class Matcher {
public:
    Matcher(const Side& a, const Side& b, LineMatch& match, std::uint64_t workLimit)
        : a_(a),
          b_(b),
          match_(match),
          workLimit_(workLimit),
          // Room for every diagonal of the whole problem; each search uses
          // what its own part needs and nothing has to be cleared first.
          forward_(a.size() + b.size() + 3),
          backward_(a.size() + b.size() + 3) {}

    void Compare(std::size_t aLo, std::size_t aHi, std::size_t bLo, std::size_t bHi) {
        while (aLo < aHi && bLo < bHi && a_.value(aLo) == b_.value(bLo)) {
            Keep(aLo++, bLo++);
        }
        while (aLo < aHi && bLo < bHi && a_.value(aHi - 1) == b_.value(bHi - 1)) {
            Keep(--aHi, --bHi);
        }
        if (aLo == aHi || bLo == bHi) {
            return;
        }
        Snake snake;
        if (!MiddleSnake(aLo, aHi - aLo, bLo, bHi - bLo, snake)) {
            return;
        }
        Compare(aLo, aLo + snake.x, bLo, bLo + snake.y);
        for (std::size_t i = snake.x, j = snake.y; i < snake.u; ++i, ++j) {
            Keep(aLo + i, bLo + j);
        }
        Compare(aLo + snake.u, aHi, bLo + snake.v, bHi);
    }

private:
    struct Snake {
        std::size_t x = 0, y = 0, u = 0, v = 0;  // from (x, y) to (u, v)
    };

    void Keep(std::size_t i, std::size_t j) {
        match_.inA[a_.index(i)] = true;
        match_.inB[b_.index(j)] = true;
    }

    bool MiddleSnake(std::size_t aLo, std::size_t n, std::size_t bLo, std::size_t m, Snake& snake) {
        const auto N = static_cast<std::ptrdiff_t>(n);
        const auto M = static_cast<std::ptrdiff_t>(m);
        const std::ptrdiff_t delta = N - M;
        const bool odd = (delta & 1) != 0;
        const std::ptrdiff_t most = (N + M + 1) / 2;
        const std::ptrdiff_t offset = most + 1;
        // Furthest x on each diagonal k = x - y, forward and from the end.
        // Round d reads only what round d - 1 wrote, but for diagonal 1.
        std::vector<std::ptrdiff_t>& forward = forward_;
        std::vector<std::ptrdiff_t>& backward = backward_;
        const auto at = [offset](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) -> std::ptrdiff_t& {
            return v[static_cast<std::size_t>(k + offset)];
        };
        at(forward, 1) = 0;
        at(backward, 1) = 0;
        const auto same = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
            ++work_;
            return a_.value(aLo + static_cast<std::size_t>(x)) == b_.value(bLo + static_cast<std::size_t>(y));
        };
        for (std::ptrdiff_t d = 0; d <= most; ++d) {
            if (work_ > workLimit_) {
                return false;
            }
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x = k == -d || (k != d && at(forward, k - 1) < at(forward, k + 1))
                                       ? at(forward, k + 1)
                                       : at(forward, k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t x0 = x;
                const std::ptrdiff_t y0 = y;
                while (x < N && y < M && same(x, y)) {
                    ++x;
                    ++y;
                }
                at(forward, k) = x;
                const std::ptrdiff_t c = delta - k;
                if (odd && c >= -(d - 1) && c <= d - 1 && x + at(backward, c) >= N) {
                    snake = Snake{static_cast<std::size_t>(x0), static_cast<std::size_t>(y0),
                                  static_cast<std::size_t>(x), static_cast<std::size_t>(y)};
                    return true;
                }
            }
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                std::ptrdiff_t x = k == -d || (k != d && at(backward, k - 1) < at(backward, k + 1))
                                       ? at(backward, k + 1)
                                       : at(backward, k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t x0 = x;
                const std::ptrdiff_t y0 = y;
                while (x < N && y < M && same(N - 1 - x, M - 1 - y)) {
                    ++x;
                    ++y;
                }
                at(backward, k) = x;
                const std::ptrdiff_t c = delta - k;
                if (!odd && c >= -d && c <= d && x + at(forward, c) >= N) {
                    snake = Snake{static_cast<std::size_t>(N - x), static_cast<std::size_t>(M - y),
                                  static_cast<std::size_t>(N - x0), static_cast<std::size_t>(M - y0)};
                    return true;
                }
            }
        }
        return false;
    }

    const Side& a_;
    const Side& b_;
    LineMatch& match_;
    std::uint64_t workLimit_;
    std::uint64_t work_ = 0;
    std::vector<std::ptrdiff_t> forward_;
    std::vector<std::ptrdiff_t> backward_;
};

LineMatch MatchLines(const std::vector<int>& x, const std::vector<int>& y, std::uint64_t workLimit) {
    LineMatch match{std::vector<bool>(x.size(), false), std::vector<bool>(y.size(), false)};
    // An edit leaves most of a file as it was, before and after it.
    std::size_t lo = 0;
    for (; lo < x.size() && lo < y.size() && x[lo] == y[lo]; ++lo) {
        match.inA[lo] = match.inB[lo] = true;
    }
    std::size_t xEnd = x.size();
    std::size_t yEnd = y.size();
    for (; xEnd > lo && yEnd > lo && x[xEnd - 1] == y[yEnd - 1]; --xEnd, --yEnd) {
        match.inA[xEnd - 1] = match.inB[yEnd - 1] = true;
    }
    // A line found on one side only matches nothing: the search skips it,
    // so that a rewritten file costs no more than its length.
    int ids = 0;
    for (int id : x) {
        ids = std::max(ids, id + 1);
    }
    for (int id : y) {
        ids = std::max(ids, id + 1);
    }
    std::vector<bool> inX(static_cast<std::size_t>(ids), false);
    std::vector<bool> inY(static_cast<std::size_t>(ids), false);
    for (std::size_t i = lo; i < xEnd; ++i) {
        inX[static_cast<std::size_t>(x[i])] = true;
    }
    for (std::size_t j = lo; j < yEnd; ++j) {
        inY[static_cast<std::size_t>(y[j])] = true;
    }
    Side a;
    Side b;
    for (std::size_t i = lo; i < xEnd; ++i) {
        if (inY[static_cast<std::size_t>(x[i])]) {
            a.values.push_back(x[i]);
            a.positions.push_back(i);
        }
    }
    for (std::size_t j = lo; j < yEnd; ++j) {
        if (inX[static_cast<std::size_t>(y[j])]) {
            b.values.push_back(y[j]);
            b.positions.push_back(j);
        }
    }
    Matcher(a, b, match, workLimit).Compare(0, a.size(), 0, b.size());
    return match;
}

}  // namespace

std::vector<std::string> LineDiff(const std::string& before, const std::string& after,
                                  std::uint64_t workLimit) {
    const std::vector<std::string_view> a = Lines(before);
    const std::vector<std::string_view> b = Lines(after);
    // Lines as numbers: equal lines, equal numbers. An open table of line
    // numbers keeps this one pass over flat memory, not a node per line;
    // each slot keeps its line's hash, so most probes touch no text.
    const std::size_t total = a.size() + b.size();
    std::size_t slots = 16;
    while (slots < 2 * total) {
        slots *= 2;
    }
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = 0;  // 1 + the line's number; 0 is free
    };
    std::vector<Slot> table(slots);
    std::vector<std::string_view> firsts;  // by number, the first line of each
    firsts.reserve(total);
    const auto number = [&](const std::vector<std::string_view>& lines) {
        std::vector<std::uint64_t> hashes(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            hashes[i] = std::hash<std::string_view>{}(lines[i]);
        }
        std::vector<int> out;
        out.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A big file's table is out of the caches: ask for a slot well
            // before it is needed, so its wait overlaps the work between.
            constexpr std::size_t kAhead = 16;
            if (i + kAhead < lines.size()) {
                __builtin_prefetch(&table[static_cast<std::size_t>(hashes[i + kAhead]) & (slots - 1)]);
            }
            const std::string_view line = lines[i];
            const auto tag = static_cast<std::uint32_t>(hashes[i] >> 32);
            std::size_t at = static_cast<std::size_t>(hashes[i]) & (slots - 1);
            while (table[at].id != 0 && (table[at].hash != tag || firsts[table[at].id - 1] != line)) {
                at = (at + 1) & (slots - 1);
            }
            if (table[at].id == 0) {
                firsts.push_back(line);
                table[at] = Slot{tag, static_cast<std::uint32_t>(firsts.size())};
            }
            out.push_back(static_cast<int>(table[at].id - 1));
        }
        return out;
    };
    const std::vector<int> x = number(a);
    const std::vector<int> y = number(b);
    const LineMatch match = MatchLines(x, y, workLimit);
    std::vector<std::string> diff;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        for (; i < a.size() && !match.inA[i]; ++i) {
            diff.push_back("-" + std::string(a[i]));
        }
        for (; j < b.size() && !match.inB[j]; ++j) {
            diff.push_back("+" + std::string(b[j]));
        }
        // The next kept lines of both sides are the same line.
        if (i < a.size() && j < b.size()) {
            ++i;
            ++j;
        }
    }
    return diff;
}

}  // namespace sim::play
