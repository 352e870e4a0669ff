#pragma once

// For the windows' tests: whether the check boxes and option buttons of one row line up, from
// where each one's mark and the first line of its caption were seen to begin.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

/// One check box or option button as a window painted it.
struct MarkAndCaption {
  std::string name;
  std::string_view frame;  ///< with the top, the row it stands in
  int design_top = 0;      ///< its place's top in the design
  int mark = 0;            ///< the first pixel row of its mark, in its frame
  int caption = 0;         ///< the first pixel row of its caption's first line, in its frame
};

/// Each control whose mark or caption begins more than `tolerance` pixel rows away from those
/// of the first control of its row (the same frame, the same designed top), described; empty
/// when every row lines up.
std::vector<std::string> OutOfLine(const std::vector<MarkAndCaption>& controls, int tolerance = 1);

}  // namespace velmora::testing
