#include "ui/repaint_pacer.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// A line changed and polled at the given times (interval 10), painted whenever the pacer says
// so: which events painted, and what still waits at the end.
TEST(RepaintPacerTest, PaintsAtOnceWhenTheLastPaintIsOldElseAsSoonAsTheIntervalIsOver) {
  struct Event {
    char kind;  // 'c': changed, 'p': polled (a repaint point or the timer)
    int64_t at;
    bool paints;
    int64_t remaining_after;
  };
  static constexpr Event kEvents[] = {
      {'c', 100, true, 0},   // the first change is painted at once
      {'c', 103, false, 7},  // too soon: it waits
      {'c', 105, false, 5},  // a later text replaces it, still waiting
      {'p', 109, false, 1},
      {'p', 110, true, 0},   // the interval is over: the latest text is painted
      {'p', 150, false, 0},  // nothing waits
      {'c', 150, true, 0},   // long after the last paint: at once again
      {'c', 159, false, 1},
      {'c', 175, true, 0},  // a change after the interval paints the waiting one with it
  };
  RepaintPacer pacer(10);
  std::string trace;
  for (const Event& e : kEvents) {
    const bool paints = e.kind == 'c' ? pacer.Changed(e.at) : pacer.Due(e.at);
    if (paints) pacer.Painted(e.at);
    EXPECT_EQ(paints, e.paints) << e.kind << " at " << e.at;
    EXPECT_EQ(pacer.Remaining(e.at), e.remaining_after) << e.kind << " at " << e.at;
    EXPECT_EQ(pacer.Waiting(), e.remaining_after > 0) << e.kind << " at " << e.at;
  }
}

}  // namespace
}  // namespace velmora
