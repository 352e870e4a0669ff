/*
 * Compares each control with the first one in the list that has the same frame and design_top, and
 * describes each mark or caption that is too far off.
 */
#include "testing/row_alignment.h"

#include <cstdlib>

namespace velmora::testing {

std::vector<std::string> OutOfLine(const std::vector<MarkAndCaption>& controls, int tolerance) {
  std::vector<std::string> out;
  for (const MarkAndCaption& c : controls) {
    // The first control of a row finds itself, with a difference of 0. With a tolerance of 1,
    // marks at 10 and 11 pass, while 10 and 12 are reported.
    for (const MarkAndCaption& first : controls) {
      if (first.frame != c.frame || first.design_top != c.design_top) continue;
      // `first` is the first control of c's row.
      if (std::abs(c.mark - first.mark) > tolerance) {
        out.push_back(c.name + "'s mark at " + std::to_string(c.mark) + ", " + first.name +
                      "'s at " + std::to_string(first.mark));
      }
      if (std::abs(c.caption - first.caption) > tolerance) {
        out.push_back(c.name + "'s caption at " + std::to_string(c.caption) + ", " + first.name +
                      "'s at " + std::to_string(first.caption));
      }
      // Without this, a control would be compared with its whole row and could be reported several
      // times.
      break;
    }
  }
  return out;
}

}  // namespace velmora::testing
