// Create! in the real window: a run on a temporary library, its status lines as they are
// painted, Cancel and the close box during a run, and the message boxes of the window and the
// run, answered from a hook.

#include <gtest/gtest.h>

#include <algorithm>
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
  bool painted = false;  ///< painted before the next write
  bool create_enabled = false;
  bool cancel_enabled = false;
  bool busy_pointer = false;
  HWND focus = nullptr;  ///< the window that had the keyboard focus
};

// Watches the status line's writes and paints, by subclassing it and its parent. A static
// control asks its parent for its colours (WM_CTLCOLORSTATIC) each time it paints, whether in
// WM_PAINT or, as wine's does, right inside WM_SETTEXT.
class StatusWatch {
 public:
  StatusWatch(HWND status, HWND create, HWND cancel)
      : status_(status), parent_(GetParent(status)), create_(create), cancel_(cancel) {
    watch_ = this;
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    parent_original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ParentProc)));
  }
  ~StatusWatch() {
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parent_original_));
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
      const std::wstring text = l != 0 ? reinterpret_cast<const wchar_t*>(l) : L"";
      self.writes_.push_back({Utf8(text), GetTickCount64(), false,
                              IsWindowEnabled(self.create_) != FALSE,
                              IsWindowEnabled(self.cancel_) != FALSE,
                              GetCursor() == LoadCursorW(nullptr, IDC_WAIT), GetFocus()});
    }
    return CallWindowProcW(self.original_, window, message, w, l);
  }
  static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    StatusWatch& self = *watch_;
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(l) == self.status_ &&
        !self.writes_.empty()) {
      self.writes_.back().painted = true;
    }
    return CallWindowProcW(self.parent_original_, window, message, w, l);
  }

  static inline StatusWatch* watch_ = nullptr;
  HWND status_;
  HWND parent_;
  HWND create_;
  HWND cancel_;
  WNDPROC original_ = nullptr;
  WNDPROC parent_original_ = nullptr;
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

TEST_F(RunTest, ACreateClickRunsAndPaintsEachStatusAsItIsWritten) {
  StatusWatch watch(W(Id::lblStatus), W(Id::btnCreateFolder), W(Id::btnCancel));
  Click(Id::btnCreateFolder);

  EXPECT_EQ(dir.ReadFile("Mirror/Artist/Album/Album.m3u"),
            Path("Music") + "\\Artist\\Album\\01 One.mp3\r\n" + Path("Music") +
                "\\Artist\\Album\\02 Two.ogg\r\n");
  EXPECT_EQ(dir.ReadFile("Mirror/Other/Other.m3u"), Path("Music") + "\\Other\\x.mp3\r\n");
  PumpFor(50);  // a status that had to wait is written by the timer
  const std::vector<StatusWrite>& writes = watch.writes();
  // The run sets three statuses. The first is written at once; one that follows the last
  // write within a frame waits and gives way to a later one; the last is always written.
  ASSERT_GE(writes.size(), 2u);
  ASSERT_LE(writes.size(), 3u);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const StatusWrite& w = writes[i];
    EXPECT_TRUE(w.painted) << "painted as it is written, while the run keeps the thread busy: "
                           << w.text;
    if (i > 0) {
      EXPECT_GE(w.set_at - writes[i - 1].set_at, 15u) << "at most one write a frame: " << w.text;
    }
    if (i + 1 == writes.size()) break;
    EXPECT_EQ(StatusText(w.text).rfind("Now examining " + Path("Music") + "\\", 0), 0u) << w.text;
    EXPECT_FALSE(w.create_enabled);
    EXPECT_TRUE(w.cancel_enabled);
    EXPECT_TRUE(w.busy_pointer);
  }
  EXPECT_EQ(
      StatusText(writes.back().text)
          .rfind("Generation completed, 3 files listed in 2 .m3u-files. Error(s):0. Time elapsed ",
                 0),
      0u)
      << writes.back().text;
  EXPECT_EQ(Text(Id::lblStatus), M(Id::lblStatus).text) << "the latest text wins";
  EXPECT_FALSE(watch.Unpainted());
  EXPECT_TRUE(IsWindowEnabled(W(Id::btnCreateFolder)));
  EXPECT_FALSE(IsWindowEnabled(W(Id::btnCancel)));
  EXPECT_FALSE(window->busy());
  EXPECT_TRUE(boxes.boxes().empty());
}

// Keys from the real keyboard (SendInput). Space on Create! runs; while the run works Create!
// is disabled and the focus moves on to Exit; after the run it is back on Create!, and Exit is
// not drawn as the default button (none is), so that Space runs again and Enter never ends the
// program.
TEST_F(RunTest, AfterARunTheFocusIsBackOnCreateAndNoKeyEndsTheProgram) {
  StatusWatch watch(W(Id::lblStatus), W(Id::btnCreateFolder), W(Id::btnCancel));
  SetForegroundWindow(main());
  SetFocus(W(Id::btnCreateFolder));
  const auto default_buttons = [&] {
    std::string names;
    for (const ControlDesign& d : MainWindowDesign()) {
      const auto type = static_cast<DWORD>(GetWindowLongPtrW(W(d.id), GWL_STYLE)) & BS_TYPEMASK;
      if (d.kind == ControlKind::kPushButton && type == BS_DEFPUSHBUTTON) {
        names += std::string(names.empty() ? "" : " ") + std::string(d.name);
      }
    }
    return names;
  };
  const auto runs = [&] {
    return std::count_if(watch.writes().begin(), watch.writes().end(), [](const StatusWrite& w) {
      return StatusText(w.text).rfind("Generation completed", 0) == 0;
    });
  };
  PressKey(VK_SPACE);
  ASSERT_EQ(runs(), 1) << "Space on Create! ran";
  EXPECT_EQ(watch.writes().front().focus, W(Id::btnExit)) << "Create! is disabled meanwhile";
  EXPECT_EQ(GetFocus(), W(Id::btnCreateFolder));
  EXPECT_EQ(default_buttons(), "");
  for (const WORD key : {VK_RETURN, VK_SPACE}) {
    PressKey(key);
    ASSERT_NE(window->hwnd(), nullptr) << "key " << key << " ended the program";
    EXPECT_EQ(GetFocus(), W(Id::btnCreateFolder)) << "after key " << key;
    EXPECT_EQ(default_buttons(), "") << "after key " << key;
  }
  EXPECT_EQ(runs(), 2) << "and Space ran again";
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

// The close request is kept by the window's model, so it holds however the run was started:
// through the button's click or by a call of the model's own Create! (as a keyboard
// accelerator or a script would make it).
TEST_F(RunTest, ClosingDuringARunStartedThroughTheModelClosesOnceItHasEnded) {
  PostMessageW(main(), WM_CLOSE, 0, 0);
  window->model().Click(Id::btnCreateFolder);
  EXPECT_EQ(window->hwnd(), nullptr) << "closed after the run";
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "User interrupted by pressing Cancel!");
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
