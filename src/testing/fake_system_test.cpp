/*
 * Checks the calendar arithmetic that moves the test clock on, and that a reading is taken before
 * the tick that follows it. Times are compared as formatted text.
 */
#include "testing/fake_system.h"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

TEST(FakeSystemTest, AddSecondsCrossesDaysMonthsAndYears) {
  struct Case {
    LocalTime from;
    long long seconds;
    const char* expected;
  };
  static constexpr Case kCases[] = {
      {{2005, 3, 14, 15, 30, 12}, 0, "2005-03-14 15:30:12"},
      {{2005, 3, 14, 23, 59, 59}, 1, "2005-03-15 00:00:00"},
      {{2004, 2, 28, 12, 0, 0}, 86400, "2004-02-29 12:00:00"},
      {{2026, 12, 31, 23, 59, 30}, 45, "2027-01-01 00:00:15"},
      {{2000, 1, 1, 0, 0, 0}, -1, "1999-12-31 23:59:59"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatTime(AddSeconds(c.from, c.seconds)), c.expected) << c.expected;
  }
}

TEST(FakeSystemTest, ClockTicksAfterEachReading) {
  FakeSystem system;
  system.now = {2005, 3, 14, 15, 30, 58};
  system.tick_seconds = 2;
  EXPECT_EQ(FormatTime(system.Now()), "2005-03-14 15:30:58");
  // The first reading returned 15:30:58 and then moved the clock on by 2 seconds, so this one
  // carries into the next minute.
  EXPECT_EQ(FormatTime(system.Now()), "2005-03-14 15:31:00");
  EXPECT_EQ(system.now_calls(), 2);
}

}  // namespace
}  // namespace velmora::testing
