// Pictures of the main window and the About box as the screen shows them, for the README.
// scripts/screenshots-windows names the folder (VELMORA_SCREENSHOT_DIR) and turns them into PNG
// files; in the test run they go to a temporary folder and only have to be taken.

#include <gtest/gtest.h>

#include <cstdlib>

#include "win32/window_fixture.h"

namespace velmora::win32::testing {
namespace {

using Id = MainControlId;
using ScreenshotTest = WindowTest;

TEST_F(ScreenshotTest, CapturesTheMainWindowAndTheAboutBox) {
  const char* folder_setting = std::getenv("VELMORA_SCREENSHOT_DIR");
  const std::string folder = folder_setting != nullptr ? folder_setting : dir.path();
  Open();
  Type(Id::txtFolderToMirror, "D:\\Music");
  Type(Id::txtOutPutFolder, "E:\\Playlists");
  Click(Id::chkSortFilesInM3U);
  Click(Id::chkRemoveEmptyFolders);
  SetFocus(W(Id::txtOutPutFolder));
  PumpFor(100);
  const std::string main_file = folder + "\\main-window.bmp";
  ASSERT_TRUE(CaptureWindow(main(), main_file));

  Click(Id::btnAbout);
  PumpFor(100);
  const std::string about_file = folder + "\\about-box.bmp";
  ASSERT_TRUE(CaptureWindow(window->about_box().hwnd(), about_file));

  // A picture that shows something: more than one colour.
  for (const std::string& file : {main_file, about_file}) {
    std::FILE* in = _wfopen(Wide(file).c_str(), L"rb");
    ASSERT_NE(in, nullptr) << file;
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    ASSERT_GT(bytes.size(), 54u + 3 * 1000) << file;
    EXPECT_NE(bytes.find_first_not_of(bytes[54], 54), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace velmora::win32::testing
