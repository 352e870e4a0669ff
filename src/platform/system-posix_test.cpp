/*
 * Checks the process services that RealSystem offers on a POSIX system. Where the C library can
 * give the expected value, as for the clock and the error messages, the test asks it directly and
 * compares; the other expectations are fixed texts.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "gtest/gtest.h"
#include "platform/system.h"

namespace velmora {
namespace {

TEST(PosixSystemTest, ExecutablePathNamesThisTestProgram) {
  const std::string path = RealSystem().ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // Depends on the name under which the test program is built; renaming that program breaks this
  // line.
  EXPECT_EQ(SplitExecutablePath(path).stem, "velmora_platform_tests");
}

TEST(PosixSystemTest, NowIsTheLocalTime) {
  const std::time_t now = std::time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  const LocalTime expected{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                           t.tm_hour,        t.tm_min,     t.tm_sec};
  // The expected time is taken first, so the difference cannot be negative while the clock runs
  // forward; up to 2 seconds allow for a tick or a slow machine between the two readings.
  const long long apart = SecondsBetween(expected, RealSystem().Now());
  EXPECT_GE(apart, 0);
  EXPECT_LE(apart, 2);
}

TEST(PosixSystemTest, LocaleDateTimeTextFollowsTheCLibrarysLocale) {
  // The tests run in the "C" locale, whose %x %X is MM/DD/YY HH:MM:SS.
  EXPECT_EQ(RealSystem().LocaleDateTimeText({2005, 3, 14, 15, 30, 12}), "03/14/05 15:30:12");
  EXPECT_EQ(RealSystem().LocaleDateTimeText({2026, 12, 1, 0, 0, 9}), "12/01/26 00:00:09");
}

TEST(PosixSystemTest, ErrorTextIsTheSystemsMessage) {
  System& system = RealSystem();
  EXPECT_EQ(system.ErrorText(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(system.ErrorText(ENOSPC), std::strerror(ENOSPC));
  // Code 0 stands for the current errno, so it is set right before the call.
  errno = EACCES;
  EXPECT_EQ(system.ErrorText(0), std::strerror(EACCES));
}

TEST(PosixSystemTest, ToUpperFollowsUnicodeAndKeepsInvalidBytes) {
  struct Case {
    const char* text;
    const char* upper;
  };
  // The letters after an invalid byte must change too, which shows that the mapping goes on behind
  // it. Some literals are split because a hex escape takes in all hex digits that follow: "\xff"
  // and "b" in one piece would be a single, too large escape.
  static constexpr Case kCases[] = {
      {"", ""},
      {"mp3;ogg", "MP3;OGG"},
      {"stra\xc3\x9f"
       "e",
       "STRASSE"},                                               // straße grows
      {"r\xc3\xa9sum\xc3\xa9", "R\xc3\x89SUM\xc3\x89"},          // résumé
      {"\xce\xb1\xce\xb2\xce\xb3", "\xce\x91\xce\x92\xce\x93"},  // Greek
      {"a\xff"
       "b",
       "A\xff"
       "B"},                                 // a stray byte
      {"\xc3\x9f\xe2\x82", "SS\xe2\x82"},    // a cut-off sequence at the end
      {"x\xed\xa0\x80y", "X\xed\xa0\x80Y"},  // an encoded surrogate
      {"\xc0\xaf"
       "a",
       "\xc0\xaf"
       "A"},                                               // an overlong form
      {"\xf0\x9f\x8e\xb5 song", "\xf0\x9f\x8e\xb5 SONG"},  // 4-byte sequence
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RealSystem().ToUpper(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace velmora
