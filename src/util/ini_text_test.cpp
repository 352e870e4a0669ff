#include "util/ini_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A name is matched with the blanks around it dropped, when it is written and when it is
// looked up, so that what is set is found again.
TEST(IniTextTest, NamesAreMatchedWithoutTheBlanksAroundThem) {
  IniText ini("[ Textbox ]\r\n  txtA =one\r\n");
  EXPECT_EQ(ini.Find("Textbox", "txtA"), "one");
  EXPECT_EQ(ini.Find(" textbox", "TXTA "), "one");
  ASSERT_TRUE(IniText::CanWrite(" Checkbox ", " chkA ", "1"));
  ini.Set(" Checkbox ", " chkA ", "1");
  EXPECT_EQ(ini.Find(" Checkbox ", " chkA "), "1");
  EXPECT_EQ(IniText(ini.Text()).Find("checkbox", "chka"), "1");
  EXPECT_EQ(ini.Text(), "[ Textbox ]\r\n  txtA =one\r\n[ Checkbox ]\r\nchkA=1\r\n");
}

}  // namespace
}  // namespace velmora
