// The Win32 process services: the module's path, the clock, message texts and upper case.
// No test compares a message's wording, which differs between Windows and wine.

#include <gtest/gtest.h>

#include <string>

#include "platform/system.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

TEST(Win32SystemTest, ExecutablePathIsTheModulesWindowsPath) {
  const std::string path = RealSystem().ExecutablePath();
  // Ends the test on a shorter path, on which the checks of the drive's colon and backslash make
  // no sense and substr could throw.
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), ":\\") << path;
  const ExecutableName name = SplitExecutablePath(path);
  EXPECT_EQ(name.stem, "velmora_platform_tests");
  // Putting the parts together must give the path back: the folder comes without its last
  // backslash and the stem without ".exe".
  EXPECT_EQ(name.folder + "\\velmora_platform_tests.exe", path);
}

TEST(Win32SystemTest, NowIsTheLocalTime) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  const LocalTime expected{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  // The expected time is read first, so the difference is 0 or slightly more, with 2 seconds of
  // leeway.
  const long long apart = SecondsBetween(expected, RealSystem().Now());
  EXPECT_GE(apart, 0);
  EXPECT_LE(apart, 2);
}

TEST(Win32SystemTest, LocaleDateTimeTextHoldsTheDateAndTheTime) {
  // The user's locale decides the form, so only parts of the text are looked for. The hour is left
  // out, as a 12-hour clock shows 15 as 3; "30:12" fits both.
  const std::string text = RealSystem().LocaleDateTimeText({2005, 3, 14, 15, 30, 12});
  EXPECT_NE(text.find("2005"), std::string::npos) << text;
  EXPECT_NE(text.find("14"), std::string::npos) << text;
  EXPECT_NE(text.find("30:12"), std::string::npos) << text;
}

TEST(Win32SystemTest, ErrorTextIsTheSystemsMessageWithoutItsLineBreak) {
  System& system = RealSystem();
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                         ERROR_DISK_FULL, ERROR_INVALID_NAME}) {
    const std::string text = system.ErrorText(code);
    // Must hold before back() is called, which is undefined on an empty string.
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_NE(text.back(), '\n') << code;
    EXPECT_NE(text.back(), '\r') << code;
  }
  // Two codes with different texts show that the code is really used, without fixing any wording.
  EXPECT_NE(system.ErrorText(ERROR_FILE_NOT_FOUND), system.ErrorText(ERROR_ACCESS_DENIED));
  // Code 0 makes ErrorText take the thread's last error, so that is set directly before.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(system.ErrorText(0), system.ErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(system.ErrorText(0x2000FFFF), "") << "a code without a text gives the empty text";
}

TEST(Win32SystemTest, ToUpperFollowsTheLocaleAndKeepsInvalidBytes) {
  struct Case {
    const char* text;
    const char* upper;
  };
  // Valid text is mapped on both sides of a stray byte, and the byte itself stays. The literal is
  // split after "\xff" since the "b" behind it would otherwise be read as another hex digit of the
  // escape.
  static constexpr Case kCases[] = {
      {"", ""},
      {"mp3;ogg", "MP3;OGG"},
      {"r\xc3\xa9sum\xc3\xa9", "R\xc3\x89SUM\xc3\x89"},          // résumé
      {"\xce\xb1\xce\xb2\xce\xb3", "\xce\x91\xce\x92\xce\x93"},  // Greek
      {"a\xff"
       "b",
       "A\xff"
       "B"},                                               // a stray byte
      {"x\xed\xa0\x80y", "X\xed\xa0\x80Y"},                // an encoded surrogate
      {"\xf0\x9f\x8e\xb5 song", "\xf0\x9f\x8e\xb5 SONG"},  // 4-byte sequence
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RealSystem().ToUpper(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace velmora
