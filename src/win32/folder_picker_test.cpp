#include "win32/folder_picker.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "win32/native_controls.h"
#include "win32/window_fixture.h"

namespace velmora::win32::testing {
namespace {

using Id = MainControlId;

constexpr int kStatusTextId = 14147;  // the dialog's (hidden) status text

// The text of `dialog`'s child that shows `text`, or null.
HWND ChildShowing(HWND dialog, const std::string& text) {
  struct Search {
    std::string text;
    HWND found = nullptr;
  } search{text};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM l) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(l);
        if (WindowText(child) == s.text) s.found = child;
        return s.found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Folders for the dialog at the top of drive C:, outside the user's profile folder, which the
// shell shows as a folder of its own (under which wine's tree may select a folder higher up
// than the one asked for, when it has not listed the tree yet).
class PickerTest : public WindowTest {
 protected:
  PickerTest() {
    std::random_device seed;
    char name[64];
    std::snprintf(name, sizeof name, "C:\\velmora-picker-%08x", seed());
    root_ = name;
  }
  ~PickerTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root_), ignored);
  }
  /// Creates the folder `relative` below the folders' root and gives its path.
  std::string Folder(const std::string& relative) {
    const std::string path = root_ + "\\" + relative;
    std::filesystem::create_directories(std::filesystem::u8path(path));
    return path;
  }

 private:
  std::string root_;
};

TEST_F(PickerTest, TheDialogIsOwnedByTheWindowAndAnsweredIntoItsBox) {
  const std::string plain = Folder("Plain");
  const std::string music = Folder("Musik\\音楽");  // outside code page 1252
  const std::string mirror_prompt = "Select folder to mirror.";
  const std::string output_prompt = "Select folder to output folders/m3u.";
  struct Case {
    const char* what;
    Id button;
    Id box;
    std::string prompt;
    std::string start;
    int answer;
    std::string expected;  // the box's text afterwards
  };
  const Case cases[] = {
      {"OK on the start folder", Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, mirror_prompt,
       plain, IDOK, plain},
      {"a name outside cp1252", Id::btnBrowseOutputFolder, Id::txtOutPutFolder, output_prompt,
       music, IDOK, music},
      {"a drive root", Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, mirror_prompt, "C:\\",
       IDOK, "C:\\"},
      {"Cancel", Id::btnBrowseOutputFolder, Id::txtOutPutFolder, output_prompt, plain, IDCANCEL,
       plain},
  };
  Open();
  for (const Case& c : cases) {
    // Set from code, with the focus elsewhere: nothing trims the start folder.
    SetFocus(W(Id::btnAbout));
    window->model().form().SetText(window->model().control(c.box), c.start);
    HWND owner = nullptr;
    bool owner_enabled = true;
    bool shows_prompt = false;
    std::string status;
    // Wine's dialog walks its folder tree to the start folder while it is still filling the
    // tree, and on a loaded machine it now and then stops short of it; such an opening is
    // cancelled and the dialog opened again (at most three times).
    bool selected = false;
    for (int opening = 1; opening <= 3 && !selected; ++opening) {
      WhenDialogOpens when(
          [&](HWND dialog) {
            owner = GetWindow(dialog, GW_OWNER);
            owner_enabled = IsWindowEnabled(main());
            shows_prompt = ChildShowing(dialog, c.prompt) != nullptr;
            status = WindowText(GetDlgItem(dialog, kStatusTextId));
            selected = status == c.start;
            PostMessageW(dialog, WM_COMMAND, selected || opening == 3 ? c.answer : IDCANCEL, 0);
          },
          [&](HWND dialog) {  // the start folder selected and announced
            return WindowText(GetDlgItem(dialog, kStatusTextId)) == c.start;
          });
      Click(c.button);
      ASSERT_TRUE(when.acted()) << c.what;
    }
    EXPECT_EQ(owner, main()) << c.what;
    EXPECT_FALSE(owner_enabled) << c.what << ": the window waits for the dialog";
    EXPECT_TRUE(shows_prompt) << c.what;
    EXPECT_EQ(status, c.start) << c.what << ": the selection's path as status text";
    EXPECT_EQ(Text(c.box), c.expected) << c.what;
    EXPECT_EQ(window->model().control(c.box).text, c.expected) << c.what;
  }
  EXPECT_TRUE(boxes.boxes().empty()) << "a cancelled pick shows nothing";
}

TEST_F(PickerTest, WithoutAStartFolderTheDialogHasNoCallback) {
  Open();
  SetFocus(W(Id::btnAbout));
  std::string status = "unset";
  WhenDialogOpens when([&](HWND dialog) {
    status = WindowText(GetDlgItem(dialog, kStatusTextId));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  Click(Id::btnBrowseMirrorFolder);
  ASSERT_TRUE(when.acted());
  EXPECT_EQ(status, "") << "no selection was announced";
  EXPECT_FALSE(Text(Id::txtFolderToMirror).empty()) << "the shell's default folder";
}

TEST(BrowseForFolderTest, AThreadInAnotherApartmentIsAFailure) {
  struct Result {
    FolderChoice choice;
  } result;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* out) -> DWORD {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        static_cast<Result*>(out)->choice = BrowseForFolder(nullptr, "", "title", RealSystem());
        CoUninitialize();
        return 0;
      },
      &result, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  ASSERT_TRUE(result.choice.failure.has_value());
  EXPECT_NE(result.choice.failure->code, 0);
  EXPECT_EQ(result.choice.path, "");
}

}  // namespace
}  // namespace velmora::win32::testing
