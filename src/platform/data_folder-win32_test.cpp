// Where a Windows program keeps its settings and log: beside itself when it may create files
// there, else in %APPDATA%\Velmora. Under wine a folder that not even root can write into is
// made with the Unix chattr +i (immutable), where the file system and the privileges allow it.

#include <gtest/gtest.h>

#include <string>

#include "platform/data_folder.h"
#include "platform/utf16-win32.h"
#include "testing/temp_dir.h"
#include "testing/unix_command-win32.h"

namespace velmora {
namespace {

using testing::TempDir;
using win32::Wide;

// True when a new file can be made in `folder`, and removed again. A folder that turns
// immutable between the probe's create and its close keeps the probe: that is a folder that
// refuses, and the next probe that may removes the file first.
bool TakesNewFiles(const std::string& folder) {
  const std::wstring probe = Wide(folder + "\\probe");
  DeleteFileW(probe.c_str());
  const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The names in `folder`, but "." and "..".
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(Wide(folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::Utf8(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

std::string AppDataVelmora() {
  wchar_t value[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? win32::Utf8(std::wstring(value, n)) + "\\Velmora" : std::string();
}

TEST(Win32DataFolderTest, BesideTheExecutableWhenItTakesNewFiles) {
  TempDir dir;
  dir.MakeFolders("bin");
  struct Case {
    const char* what;
    std::string folder;
  };
  const Case cases[] = {
      {"a writable folder", dir / "bin"},
      {"a folder given with its separator", dir / "bin\\"},
      {"a folder that does not exist cannot be tested, and is kept", dir / "missing"},
      {"the root of nothing", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataFolder(c.folder), c.folder) << c.what;
  }
  EXPECT_TRUE(NamesIn(dir / "bin").empty()) << "the test file is gone again";
}

TEST(Win32DataFolderTest, AFolderThatTakesNoFilesSendsThemToAppData) {
  if (!testing::UnderWine()) GTEST_SKIP() << "made read-only through wine's Unix side";
  const std::string expected = AppDataVelmora();
  ASSERT_FALSE(expected.empty()) << "APPDATA is set";
  RemoveDirectoryW(Wide(expected).c_str());  // so that it is made, unless it holds files
  TempDir dir;
  dir.MakeFolders("Program Files\\Velmora");
  const std::string folder = dir / "Program Files\\Velmora";
  const auto refuses = [&] { return !TakesNewFiles(folder); };
  if (!testing::RunUnixCommand(L"chattr", L"+i", {folder}, refuses)) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  const std::string answer = DataFolder(folder);
  const std::string this_start = DataFolderOfThisStart(folder);
  const bool unlocked =
      testing::RunUnixCommand(L"chattr", L"-i", {folder}, [&] { return TakesNewFiles(folder); });
  ASSERT_TRUE(unlocked) << "the folder is writable again, so that it can be removed";
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(this_start, expected);
  EXPECT_EQ(DataFolder(folder), folder) << "writable again";
  EXPECT_EQ(DataFolderOfThisStart(folder), expected) << "decided once per start";
  const DWORD attributes = GetFileAttributesW(Wide(expected).c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      << "made when missing";
  EXPECT_TRUE(NamesIn(folder).empty());
}

}  // namespace
}  // namespace velmora
