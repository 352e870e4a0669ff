// Create! in the real window: a run on a temporary library, its status lines as they are
// painted, Cancel and the close box during a run, and the message boxes of the window and the
// run, answered from a hook.

#include <gtest/gtest.h>

#include <vector>

#include "win32/native_controls.h"
#include "win32/window_fixture.h"

namespace velmora::win32::testing {
namespace {

using Id = MainControlId;

// What the status line showed at each write, and what the window was like then.
struct StatusWrite {
  std::string text;
  ULONGLONG set_at = 0;
  ULONGLONG previous_paint_at = 0;  ///< when the status line was last painted before the write
  bool painted = false;             ///< painted before the next write
  bool create_enabled = false;
  bool cancel_enabled = false;
  bool busy_pointer = false;
};

// Watches the status line's writes and paints (by subclassing it).
class StatusWatch {
 public:
  StatusWatch(HWND status, HWND create, HWND cancel)
      : status_(status), create_(create), cancel_(cancel) {
    watch_ = this;
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~StatusWatch() {
    SetWindowLongPtrW(status_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    watch_ = nullptr;
  }
  const std::vector<StatusWrite>& writes() const { return writes_; }
  /// Whether anything of the status line waits for a WM_PAINT.
  bool Unpainted() const { return GetUpdateRect(status_, nullptr, FALSE) != FALSE; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    StatusWatch& self = *watch_;
    if (message == WM_SETTEXT) {
      const LRESULT result = CallWindowProcW(self.original_, window, message, w, l);
      self.writes_.push_back({WindowText(window), GetTickCount64(), self.last_paint_, false,
                              IsWindowEnabled(self.create_) != FALSE,
                              IsWindowEnabled(self.cancel_) != FALSE,
                              GetCursor() == LoadCursorW(nullptr, IDC_WAIT)});
      return result;
    }
    if (message == WM_PAINT) {
      self.last_paint_ = GetTickCount64();
      if (!self.writes_.empty()) self.writes_.back().painted = true;
    }
    return CallWindowProcW(self.original_, window, message, w, l);
  }

  static inline StatusWatch* watch_ = nullptr;
  HWND status_;
  HWND create_;
  HWND cancel_;
  WNDPROC original_ = nullptr;
  ULONGLONG last_paint_ = 0;
  std::vector<StatusWrite> writes_;
};

// The text of a status line after its time stamp.
std::string StatusText(const std::string& line) {
  return line.size() > 20 ? line.substr(20) : std::string();
}

class RunTest : public WindowTest {
 protected:
  void SetUp() override {
    dir.WriteFile("Music/Artist/Album/01 One.mp3");
    dir.WriteFile("Music/Artist/Album/02 Two.ogg");
    dir.WriteFile("Music/Artist/Album/cover.jpg");
    dir.WriteFile("Music/Other/x.mp3");
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(Id::optLogLevel_None);
    Type(Id::txtFolderToMirror, Path("Music"));
    Type(Id::txtOutPutFolder, Path("Mirror"));
  }
};

TEST_F(RunTest, ACreateClickRunsAndShowsEachStatusAtOnce) {
  StatusWatch watch(W(Id::lblStatus), W(Id::btnCreateFolder), W(Id::btnCancel));
  Click(Id::btnCreateFolder);

  EXPECT_EQ(dir.ReadFile("Mirror/Artist/Album/Album.m3u"),
            Path("Music") + "\\Artist\\Album\\01 One.mp3\r\n" + Path("Music") +
                "\\Artist\\Album\\02 Two.ogg\r\n");
  EXPECT_EQ(dir.ReadFile("Mirror/Other/Other.m3u"), Path("Music") + "\\Other\\x.mp3\r\n");
  const std::vector<StatusWrite>& writes = watch.writes();
  ASSERT_EQ(writes.size(), 3u);
  // Each status is painted at once, while the run keeps the thread busy, unless the line was
  // painted less than a frame before (then the run's next repaint paints what is current).
  EXPECT_TRUE(writes[0].painted) << "the first status, at once";
  for (const StatusWrite& w : writes) {
    if (!w.painted) {
      EXPECT_LT(w.set_at - w.previous_paint_at, 16u + 10u) << w.text;
    }
  }
  PumpFor(50);
  EXPECT_TRUE(watch.writes().back().painted) << "the last status is painted too";
  EXPECT_FALSE(watch.Unpainted());
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(StatusText(writes[i].text).rfind("Now examining " + Path("Music") + "\\", 0), 0u)
        << writes[i].text;
    EXPECT_FALSE(writes[i].create_enabled);
    EXPECT_TRUE(writes[i].cancel_enabled);
    EXPECT_TRUE(writes[i].busy_pointer);
  }
  EXPECT_EQ(
      StatusText(writes[2].text)
          .rfind("Generation completed, 3 files listed in 2 .m3u-files. Error(s):0. Time elapsed ",
                 0),
      0u)
      << writes[2].text;
  EXPECT_EQ(Text(Id::lblStatus), writes[2].text);
  EXPECT_TRUE(IsWindowEnabled(W(Id::btnCreateFolder)));
  EXPECT_FALSE(IsWindowEnabled(W(Id::btnCancel)));
  EXPECT_FALSE(window->busy());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RunTest, CancelClickedDuringTheRunStopsItAtTheNextFolder) {
  // Processed where the run first lets the window run its handlers: after the first folder.
  PostMessageW(W(Id::btnCancel), BM_CLICK, 0, 0);
  Click(Id::btnCreateFolder);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "User interrupted by pressing Cancel!");
  EXPECT_EQ(StatusText(Text(Id::lblStatus)).rfind("Generation aborted by user after ", 0), 0u);
  EXPECT_FALSE(dir.Exists("Mirror/Artist/Album/Album.m3u"));
  EXPECT_FALSE(dir.Exists("Mirror/Other/Other.m3u"));
  EXPECT_TRUE(IsWindowEnabled(W(Id::btnCreateFolder)));
}

TEST_F(RunTest, ClosingDuringARunCancelsItAndClosesOnceItHasEnded) {
  PostMessageW(main(), WM_CLOSE, 0, 0);
  Click(Id::btnCreateFolder);
  EXPECT_EQ(window->hwnd(), nullptr) << "closed after the run";
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "User interrupted by pressing Cancel!");
  EXPECT_NE(dir.ReadFile("Velmora.INI").find("txtOutPutFolder=" + Path("Mirror")),
            std::string::npos)
      << "the settings were saved at the close";
}

TEST_F(RunTest, BoxesHaveTheirTitlesIconsAndButtonsAndAreOwnedByTheWindow) {
  dir.WriteFile("Mirror/keep.txt", "not a playlist");
  dir.WriteFile("blocked", "a file where a folder should be");
  const HICON warning = LoadIconW(nullptr, IDI_WARNING);
  const HICON question = LoadIconW(nullptr, IDI_QUESTION);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* text_start;
    const char* title;
    bool yes_no;
    HICON icon;
  };
  const Case cases[] = {
      {"no folder to mirror", [&] { Type(Id::txtFolderToMirror, ""); },
       "No folder or filter specified!", "Velmora", false, warning},
      {"the clear's question",
       [&] {
         Type(Id::txtFolderToMirror, Path("Music"));
         Click(Id::chkClearTargetFolder);
       },
       "You have selected to clear the mirror(target) folder", "WARNING", true, question},
      {"the error policy's question",
       [&] {
         Click(Id::chkClearTargetFolder);
         Type(Id::txtOutPutFolder, Path("blocked\\Mirror"));
       },
       "Error in generating filelist!\r\n", "Velmora", true, nullptr},
  };
  for (const Case& c : cases) {
    c.arrange();
    const std::size_t before = boxes.boxes().size();
    Click(Id::btnCreateFolder);  // each question is answered No
    ASSERT_EQ(boxes.boxes().size(), before + 1) << c.what;
    const SeenBox& box = boxes.boxes().back();
    EXPECT_EQ(box.text.rfind(c.text_start, 0), 0u) << c.what << ": " << box.text;
    EXPECT_EQ(box.title, c.title) << c.what;
    EXPECT_EQ(box.has_yes, c.yes_no) << c.what;
    EXPECT_EQ(box.has_no, c.yes_no) << c.what;
    EXPECT_EQ(box.has_ok, !c.yes_no) << c.what;
    EXPECT_EQ(box.icon, c.icon) << c.what;
    EXPECT_EQ(box.owner, main()) << c.what;
    EXPECT_FALSE(box.owner_enabled) << c.what << ": the window waits for the box";
  }
  EXPECT_EQ(dir.ReadFile("Mirror/keep.txt"), "not a playlist") << "No cleared nothing";
}

// A store whose loads or saves fail, for the opening's and the closing's boxes.
class FailingStore : public ControlStore {
 public:
  bool fail_load = false;
  MaybeFailure LoadControlState(Form&, Control&, const std::string&) override {
    if (fail_load) return Failure{5, "cannot read"};
    return std::nullopt;
  }
  MaybeFailure SaveControlState(const Control&) override { return Failure{5, "cannot write"}; }
};

TEST(WindowFailureBoxTest, OpeningAndClosingFailuresShowTheirBoxesWithTheErrorIcon) {
  struct Case {
    bool fail_load;
    const char* title;
    const char* text;
  };
  // After a failed opening nothing was restored, so nothing is saved and no save fails.
  const Case cases[] = {{true, "Failure at load", "cannot read"},
                        {false, "Failure at unload", "cannot write"}};
  for (const Case& c : cases) {
    BoxAnswerer boxes;
    FailingStore store;
    store.fail_load = c.fail_load;
    auto window = std::make_unique<Win32MainWindow>(RealSystem(), store);
    ASSERT_TRUE(window->Create());
    EXPECT_TRUE(IsWindowVisible(window->hwnd())) << "the window still opens";
    SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window->hwnd(), nullptr) << "and still closes";
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.title;
    const SeenBox& box = boxes.boxes()[0];
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.icon, LoadIconW(nullptr, IDI_ERROR)) << box.title;
    EXPECT_TRUE(box.has_ok && !box.has_yes) << box.title;
  }
}

}  // namespace
}  // namespace velmora::win32::testing
