/*
 * Checks the second count within a day and across day, month and year ends, and the splitting of
 * an executable path in the form each platform writes it.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SystemTest, SecondsBetweenCrossesDaysMonthsAndYears) {
  EXPECT_EQ(SecondsBetween({2005, 3, 14, 15, 30, 12}, {2005, 3, 14, 15, 30, 12}), 0);
  EXPECT_EQ(SecondsBetween({2005, 3, 14, 23, 59, 59}, {2005, 3, 15, 0, 0, 1}), 2);
  // 2004 is a leap year, so 29 February lies between: two days, where 2005 would give one.
  EXPECT_EQ(SecondsBetween({2004, 2, 28, 0, 0, 0}, {2004, 3, 1, 0, 0, 0}), 2 * 86400);
  EXPECT_EQ(SecondsBetween({2026, 12, 31, 23, 59, 0}, {2027, 1, 1, 0, 0, 0}), 60);
}

TEST(SystemTest, SplitExecutablePathDropsTheExtensionOnly) {
#ifdef _WIN32
  const ExecutableName n = SplitExecutablePath("C:\\Tools\\Velmora.exe");
  EXPECT_EQ(n.folder, "C:\\Tools");
  EXPECT_EQ(n.stem, "Velmora");
#else
  const ExecutableName n = SplitExecutablePath("/opt/velmora/velmora-cli");
  EXPECT_EQ(n.folder, "/opt/velmora");
  EXPECT_EQ(n.stem, "velmora-cli");
#endif
  EXPECT_EQ(SplitExecutablePath("").folder, "");
}

}  // namespace
}  // namespace velmora
