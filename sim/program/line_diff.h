// The transcript's line diff of a file's text before and after a step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::play {

// The lines of `before` and `after` that differ, as "-line" and "+line", in
// file order: the shortest such diff, in memory linear in the lines. A change
// too costly to find exactly comes out as more lines removed and added than
// needed, but every line shown is still one that changed. `workLimit`
// bounds the line comparisons spent on the search.
constexpr std::uint64_t kLineDiffWorkLimit = 200'000'000;
std::vector<std::string> LineDiff(const std::string& before, const std::string& after,
                                  std::uint64_t workLimit = kLineDiffWorkLimit);

}  // namespace sim::play
