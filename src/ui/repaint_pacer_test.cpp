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

// A busy window asked at the given times with the intervals status 10, repaint 25, messages
// 16: the status line keeps its own pacing, the repaints and the processings of messages each
// happen at most once per interval of their own, the first time at once.
TEST(WindowPacerTest, EachOfTheThreeKeepsItsOwnInterval) {
  struct Ask {
    int64_t at;
    bool status_changed;  // a new status at this time
    bool status_paints;
    bool repaints;
    bool processes;
  };
  // clang-format off
  static constexpr Ask kAsks[] = {
      {0,  true,  true,  true,  true},
      {5,  true,  false, false, false},
      {10, false, true,  false, false},  // the waiting status is due; the others are not
      {16, false, false, false, true},
      {25, true,  true,  true,  false},
      {31, false, false, false, false},
      {32, false, false, false, true},
      {60, false, false, true,  true},
  };
  // clang-format on
  WindowPacer pacer(PacingIntervals{.status = 10, .repaint = 25, .messages = 16});
  for (const Ask& a : kAsks) {
    const bool paints = a.status_changed ? pacer.status().Changed(a.at) : pacer.status().Due(a.at);
    if (paints) pacer.status().Painted(a.at);
    EXPECT_EQ(paints, a.status_paints) << "at " << a.at;
    EXPECT_EQ(pacer.RepaintDue(a.at), a.repaints) << "at " << a.at;
    EXPECT_EQ(pacer.MessagesDue(a.at), a.processes) << "at " << a.at;
  }
}

// An interval of 0 lets every ask through, the way a toolkit that coalesces its own repaints
// wants them.
TEST(WindowPacerTest, AZeroIntervalIsAlwaysDue) {
  WindowPacer pacer(PacingIntervals{.status = 0, .repaint = 0, .messages = 0});
  for (int64_t at : {0, 0, 1, 1, 2}) {
    EXPECT_TRUE(pacer.status().Changed(at));
    pacer.status().Painted(at);
    EXPECT_TRUE(pacer.RepaintDue(at));
    EXPECT_TRUE(pacer.MessagesDue(at));
  }
}

}  // namespace
}  // namespace velmora
