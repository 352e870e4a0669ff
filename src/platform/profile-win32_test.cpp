// The Win32 profile functions behind Profile: a round trip through a settings file on a
// Windows path, the ANSI code page of its content, and the cut to the buffer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/profile.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using testing::TempDir;

// The terminating null takes one place of the buffer, so at most 249 characters of a value come
// back.
constexpr std::size_t kBuffer = 250;

TEST(Win32ProfileTest, RoundTripsValuesWithCaseBlindNames) {
  TempDir dir;
  Profile& profile = RealProfile();
  const std::string file = dir / "Velmora.INI";
  // No file exists yet, so Open fails and Profile::Read returns the fallback without any reader.
  EXPECT_EQ(profile.Read("Textbox", "txtFilter", "MP3;OGG", file, kBuffer), "MP3;OGG");

  ASSERT_TRUE(profile.Write("Textbox", "txtFolderToMirror", "D:\\Music", file));
  ASSERT_TRUE(profile.Write("Textbox", "txtFilter", "", file));
  ASSERT_TRUE(profile.Write("Checkbox", "chkUseFilter", "1", file));
  ASSERT_TRUE(profile.Write("Checkbox", "chkUseFilter", "0", file));  // replaces
  EXPECT_EQ(profile.Read("textbox", "TXTFOLDERTOMIRROR", "", file, kBuffer), "D:\\Music");
  // The key is stored with an empty value, which counts as found: the fallback must not appear.
  EXPECT_EQ(profile.Read("Textbox", "txtFilter", "MP3;OGG", file, kBuffer), "");
  EXPECT_EQ(profile.Read("Checkbox", "chkUseFilter", "", file, kBuffer), "0");
  EXPECT_EQ(profile.Read("Checkbox", "missing", "x", file, kBuffer), "x");
  EXPECT_EQ(profile.Read("Missing", "chkUseFilter", "x", file, kBuffer), "x");
}

TEST(Win32ProfileTest, FileIsAnsiAndValuesComeBackAsUtf8) {
  TempDir dir;
  Profile& profile = RealProfile();
  const std::string file = dir / "Caf\xC3\xA9.INI";
  ASSERT_TRUE(profile.Write("Textbox", "txtOutPutFolder", "E:\\Caf\xC3\xA9", file));
  EXPECT_EQ(profile.Read("Textbox", "txtOutPutFolder", "", file, kBuffer), "E:\\Caf\xC3\xA9");
  const std::string content = dir.ReadFile("Caf\xC3\xA9.INI");
  // The two UTF-8 bytes C3 A9 of the folder name are the single byte E9 in the file, which holds
  // under an ANSI code page such as 1252.
  EXPECT_NE(content.find("txtOutPutFolder=E:\\Caf\xE9\r\n"), std::string::npos) << content;
}

// A user whose name the ANSI code page cannot spell (Cyrillic under Western Windows, say) has
// a settings folder of that name: the file is still written there and read back.
TEST(Win32ProfileTest, AFolderNamedOutsideTheAnsiCodePageTakesTheFile) {
  TempDir dir;
  const std::string user = "\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9";  // Юрий
  dir.MakeFolders(user);
  const std::string file = dir / (user + "\\Velmora.INI");
  ASSERT_TRUE(RealProfile().Write("Textbox", "txtFilter", "MP3;OGG", file));
  EXPECT_EQ(RealProfile().Read("Textbox", "txtFilter", "", file, kBuffer), "MP3;OGG");
  // The whole content is compared before WriteAll runs, as that call adds a [Checkbox] section.
  EXPECT_EQ(dir.ReadFile(user + "\\Velmora.INI"), "[Textbox]\r\ntxtFilter=MP3;OGG\r\n");
  // WriteAll also creates its ".lock" file in this folder, so that path has to go through UTF-16
  // too.
  ASSERT_EQ(RealProfile().WriteAll(file, {{"Checkbox", "chkUseFilter", "1"}}), 0);
  EXPECT_EQ(RealProfile().Read("Checkbox", "chkUseFilter", "", file, kBuffer), "1");
}

TEST(Win32ProfileTest, ReadIsCutToTheBuffer) {
  TempDir dir;
  Profile& profile = RealProfile();
  const std::string file = dir / "Velmora.INI";
  // 3 + 297 = 300 characters, all ASCII, so bytes and UTF-16 units count alike; the cut keeps the
  // first 249.
  const std::string long_path = "C:\\" + std::string(297, 'a');
  ASSERT_TRUE(profile.Write("Textbox", "txtFolderToMirror", long_path, file));
  EXPECT_EQ(profile.Read("Textbox", "txtFolderToMirror", "", file, kBuffer),
            long_path.substr(0, kBuffer - 1));
  // The file opens here, so the fallback is cut by the system's function, not by Profile::Read.
  EXPECT_EQ(profile.Read("Textbox", "missing", long_path, file, kBuffer),
            long_path.substr(0, kBuffer - 1));
  // A size of 0 returns early in the reader, before a buffer is made or the system is called.
  EXPECT_EQ(profile.Read("Textbox", "txtFolderToMirror", "", file, 0), "");
}

TEST(Win32ProfileTest, WriteToAMissingFolderFails) {
  TempDir dir;
  // A write creates the file but not its folder.
  EXPECT_FALSE(RealProfile().Write("Textbox", "txtFilter", "MP3", dir / "missing\\Velmora.INI"));
}

TEST(Win32ProfileTest, ReadsAByteOrderMarkAndCrOnlyLines) {
  TempDir dir;
  dir.WriteFile("bom.INI", "\xEF\xBB\xBF[Textbox]\r\ntxtA=one\r\n");
  dir.WriteFile("cr.INI", "[Textbox]\rtxtA=one\rtxtB=two\r");
  EXPECT_EQ(RealProfile().Read("Textbox", "txtA", "<missing>", dir / "bom.INI", kBuffer), "one");
  // The second key is found only if each lone CR ends a line; otherwise the file would be one long
  // line.
  EXPECT_EQ(RealProfile().Read("Textbox", "txtB", "<missing>", dir / "cr.INI", kBuffer), "two");
}

TEST(Win32ProfileTest, OpenRefusesWhatIsNoSettingsFile) {
  TempDir dir;
  // One byte over the limit, 1048577 in all, is the smallest size refused.
  dir.WriteFile("huge.INI", std::string(kMaxProfileBytes + 1, ';'));
  std::unique_ptr<ProfileReader> reader;
  EXPECT_EQ(RealProfile().Open(dir / "huge.INI", &reader), kErrorTooLarge);
  // CreateFileW fails on a folder, and the file attributes then turn that failure into
  // kErrorNotRegular.
  EXPECT_EQ(RealProfile().Open(dir.path(), &reader), kErrorNotRegular);
  // The code for a missing file is the system's own, so the test asks only for a failure.
  EXPECT_NE(RealProfile().Open(dir / "none.INI", &reader), 0);
}

}  // namespace
}  // namespace velmora
