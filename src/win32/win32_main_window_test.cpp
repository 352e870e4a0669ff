#include "win32/win32_main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/row_alignment.h"
#include "ui/app_title.h"
#include "win32/native_controls.h"
#include "win32/window_fixture.h"

namespace velmora::win32::testing {
namespace {

using Id = MainControlId;

// The zeroed buffer makes a failed call return an empty string; a name longer than 31 characters
// is cut off, which the short system class names compared here never reach.
std::wstring ClassOf(HWND window) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return name;
}

// GetWindowLongPtrW returns a signed value as wide as a pointer. The cast keeps the 32 style bits,
// unsigned, so they can be masked and compared with the style constants.
DWORD StyleOf(HWND window) {
  return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

using MainWindowTest = WindowTest;

// Expected values go from twips to pixels at the DPI of the screen the test runs on, so the test
// holds at other scalings than 96 DPI.
TEST_F(MainWindowTest, EveryControlStandsAtItsPlaceAtTheScreensDpi) {
  Open();
  const int dpi = ScreenDpi();
  RECT client{};
  GetClientRect(main(), &client);
  EXPECT_EQ(client.right, TwipsToPixels(kMainClientWidth, dpi));
  EXPECT_EQ(client.bottom, TwipsToPixels(kMainClientHeight, dpi));
  EXPECT_TRUE(StyleOf(main()) & WS_THICKFRAME) << "a sizable border";

  // One row for each kind of control. Four kinds share the class "Button" and differ only in their
  // type bits, so the class alone would not tell a check box from a frame.
  struct Native {
    ControlKind kind;
    const wchar_t* window_class;
    DWORD type;  // the low style bits that make the kind
  };
  // clang-format off
  const Native natives[] = {
      {ControlKind::kLabel,        L"Static", SS_LEFT},
      {ControlKind::kTextBox,      L"Edit",   ES_LEFT},
      {ControlKind::kCheckBox,     L"Button", BS_AUTOCHECKBOX},
      {ControlKind::kOptionButton, L"Button", BS_AUTORADIOBUTTON},
      {ControlKind::kPushButton,   L"Button", BS_PUSHBUTTON},
      {ControlKind::kFrame,        L"Button", BS_GROUPBOX},
  };
  // clang-format on
  for (const ControlDesign& d : MainWindowDesign()) {
    HWND widget = W(d.id);
    ASSERT_NE(widget, nullptr) << d.name;
    // Position and size are checked apart because converting a width is not the same as
    // subtracting two converted edges. Rounding to the nearest at 96 DPI (15 twips a pixel), edges
    // at 20 and 40 twips become 1 and 3, two pixels apart, while a width of 20 becomes 1.
    const PixelRect want = TwipsToPixels(MainWindowPlaceOf(d.id), dpi);
    const RECT got = PlaceIn(main(), widget);
    EXPECT_EQ(got.left, want.left) << d.name;
    EXPECT_EQ(got.top, want.top) << d.name;
    EXPECT_EQ(got.right - got.left, TwipsToPixels(d.place.width, dpi)) << d.name;
    EXPECT_EQ(got.bottom - got.top, TwipsToPixels(d.place.height, dpi)) << d.name;
    const auto native = std::find_if(std::begin(natives), std::end(natives),
                                     [&](const Native& n) { return n.kind == d.kind; });
    // Ends the test before native is dereferenced, should the design use a kind that the table
    // lacks.
    ASSERT_NE(native, std::end(natives));
    // Window class names are case-insensitive in Windows, so the spelling that comes back need not
    // match the table's.
    EXPECT_EQ(lstrcmpiW(ClassOf(widget).c_str(), native->window_class), 0) << d.name;
    // The type field differs in width between static controls and buttons, so each needs its own
    // mask. An edit control has no such field and ES_LEFT is zero, which is why text boxes are
    // left out of the comparison below.
    const DWORD type_mask = d.kind == ControlKind::kLabel ? SS_TYPEMASK : BS_TYPEMASK;
    if (d.kind != ControlKind::kTextBox) {
      EXPECT_EQ(StyleOf(widget) & type_mask, native->type) << d.name;
    }
    if (d.kind == ControlKind::kLabel) {
      // Labels (the status line among them) wrap at words, break a word wider than the line
      // (a long path) and show "&" as it is.
      EXPECT_EQ(StyleOf(widget) & (SS_NOPREFIX | SS_EDITCONTROL),
                static_cast<DWORD>(SS_NOPREFIX | SS_EDITCONTROL))
          << d.name;
    }
    EXPECT_EQ(IsWindowEnabled(widget) != FALSE, M(d.id).enabled) << d.name;
    EXPECT_EQ(Text(d.id), M(d.id).text) << d.name;
  }

  // Resizing lays nothing out again.
  const RECT before = PlaceIn(main(), W(Id::btnExit));
  // The two flags make Windows ignore the null window and the 0, 0 position, so only the outer
  // size changes. btnExit then stands for the whole layout.
  SetWindowPos(main(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  const RECT after = PlaceIn(main(), W(Id::btnExit));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

// A frame clips what lies below it (WS_CLIPSIBLINGS), so every control lies above the frames
// that hold it, however deep they nest; a frame inside another frame included. Then every
// frame's caption shows on the screen.
TEST_F(MainWindowTest, EveryFrameLiesBelowWhatItHoldsAndShowsItsCaption) {
  Open();
  std::vector<HWND> z;  // from the top
  // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so a smaller index in z
  // means higher on the screen.
  for (HWND c = GetWindow(main(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    z.push_back(c);
  }
  // A window that is not among the direct children gets z.size(), below all that are. Two such
  // windows rank equal and fail the strict comparison.
  const auto rank = [&](Id id) { return std::find(z.begin(), z.end(), W(id)) - z.begin(); };
  for (const ControlDesign& d : MainWindowDesign()) {
    // Walks outwards from the control to the outermost frame, comparing the control with each one.
    // For a control in frame B inside frame A it checks d against B, then d against A, and stops
    // at A's empty frame name. Each frame name must belong to a control, since the lookup is
    // dereferenced unchecked.
    for (const ControlDesign* inside = &d; !inside->frame.empty();) {
      const Id frame = *MainControlIdOf(inside->frame);
      EXPECT_LT(rank(d.id), rank(frame)) << d.name << " lies above " << inside->frame;
      inside = &DesignOf(frame);
    }
  }

  // The picture is taken from the screen, so the pending paint messages have to be handled first.
  PumpFor(50);
  const Picture picture = CaptureScreenOf(main());
  ASSERT_FALSE(picture.pixels.empty());
  const int dpi = ScreenDpi();
  HDC dc = GetDC(main());
  // The captions must be measured in the font the window draws them with. The old object goes back
  // into the device context before that is released.
  HGDIOBJ old = SelectObject(dc, window->font());
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kFrame) continue;
    const PixelRect place = TwipsToPixels(MainWindowPlaceOf(d.id), dpi);
    const std::wstring caption = Wide(d.caption);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    // The caption stands in the frame's top edge, a little indented.
    const int indent = MulDiv(8, dpi, 96);
    // Starts half an indent in, leaving out the frame's left corner, and ends two indents past the
    // text's width. At 96 DPI the indent is 8, so the strip runs from left + 4 to left + 16 + cx;
    // at 144 DPI it is 12, giving left + 6 to left + 24 + cx.
    const RECT room{place.left + indent / 2, place.top, place.left + 2 * indent + size.cx,
                    place.top + size.cy};
    const auto letters =
        std::count_if(caption.begin(), caption.end(), [](wchar_t c) { return c != L' '; });
    // The threshold grows with the caption: three dark pixels for each character that is not a
    // blank, so eight letters need at least 24. A caption covered by another control would fall
    // short.
    EXPECT_GE(DarkPixels(picture, room), 3 * letters) << d.name << " \"" << d.caption << "\"";
  }
  SelectObject(dc, old);
  ReleaseDC(main(), dc);
}

TEST_F(MainWindowTest, OpensWithTitleIconStatusAndTheFocusInTheOutputFolder) {
  Open();
  EXPECT_EQ(WindowText(main()), AppTitle());
  // The literal pins the title itself; the line above would pass with whatever AppTitle returns.
  EXPECT_EQ(WindowText(main()), "Velmora - Beta 0.9.7");
  EXPECT_NE(GetClassLongPtrW(main(), GCLP_HICON), 0) << "the version resource's icon";
  const std::string status = Text(Id::lblStatus);
  // The stamp with its blank takes 20 characters and " loaded." takes 8. With the 20 characters of
  // the present title that makes 48.
  EXPECT_EQ(status.size(), 20 + AppTitle().size() + 8) << status;  // "YYYY-DD-MM hh:nn:ss "
  EXPECT_EQ(status.substr(20), AppTitle() + " loaded.");
  EXPECT_EQ(GetFocus(), W(Id::txtOutPutFolder));
  EXPECT_TRUE(boxes.boxes().empty());
}

// Opens no window: fonts and captions are measured on the screen's device context for a given DPI,
// so both scalings are checked whatever the screen uses.
TEST_F(MainWindowTest, EveryCaptionFitsItsPlaceAt96And144Dpi) {
  HDC screen = GetDC(nullptr);
  for (int dpi : {96, 144}) {
    HFONT font = CreateMainWindowFont(dpi);
    LOGFONTW chosen{};
    GetObjectW(font, sizeof chosen, &chosen);
    // A negative lfHeight asks for a character height, hence the minus sign. The font may be
    // smaller than kMainFontPoints but not below 7 points, which is 14 pixels at 144 DPI.
    EXPECT_LE(-chosen.lfHeight, PointsToPixels(kMainFontPoints, dpi));
    EXPECT_GE(-chosen.lfHeight, PointsToPixels(7, dpi)) << "legible";
    for (const ControlDesign& d : MainWindowDesign()) {
      if (d.id == Id::lblStatus) continue;  // a placeholder, replaced at opening
      const Overflow o = CaptionOverflow(screen, font, d.kind, d.caption,
                                         TwipsToPixels(MainWindowPlaceOf(d.id), dpi), dpi);
      EXPECT_TRUE(o.fits()) << d.name << " at " << dpi << " DPI: " << o.width << " px too wide, "
                            << o.height << " px too high";
    }
    // A status line with a long path (no blank to wrap at) fits in its three lines.
    const std::string status =
        "2026-22-12 08:55:57 Now examining C:\\Users\\Someone\\Music\\A Rather Long "
        "Artist Name\\An Even Longer Album Title (Deluxe Edition, Remastered)\\Disc 1\\";
    const Overflow o =
        CaptionOverflow(screen, font, ControlKind::kLabel, status,
                        TwipsToPixels(MainWindowPlaceOf(Id::lblStatus), dpi), dpi, true);
    EXPECT_TRUE(o.fits()) << "status at " << dpi << ": " << o.width << ", " << o.height;
    DeleteObject(font);
  }
  ReleaseDC(nullptr, screen);
}

// What each control shows, measured as the window really has it: with the font the control
// was given (WM_GETFONT), in its own device context, against its own size. Every caption
// fits, the status line's too.
TEST_F(MainWindowTest, EveryCaptionFitsTheControlThatShowsIt) {
  Open();
  const int dpi = ScreenDpi();
  for (const ControlDesign& d : MainWindowDesign()) {
    HWND widget = W(d.id);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(widget, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << d.name;
    RECT size{};
    GetWindowRect(widget, &size);
    HDC dc = GetDC(widget);
    const Overflow o =
        CaptionOverflow(dc, font, d.kind, WindowText(widget),
                        {0, 0, size.right - size.left, size.bottom - size.top}, dpi, d.live);
    const std::wstring face = FaceOf(dc, font);
    ReleaseDC(widget, dc);
    EXPECT_TRUE(o.fits()) << d.name << " at " << dpi << " DPI, in " << Utf8(face) << ": " << o.width
                          << " px too wide, " << o.height << " px too high";
  }
}

// The first pixel row, in columns `from` to `to` of `picture`, that holds something other than
// the background (the colour of its top right corner); the picture's height when none does.
int FirstInkRow(const Picture& picture, int from, int to) {
  const COLORREF background = picture.At(picture.width - 1, 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = std::max(0, from); x < std::min(picture.width, to); ++x) {
      if (picture.At(x, y) != background) return y;
    }
  }
  return picture.height;
}

// The marks (box or circle) and the first lines of the captions of the check boxes and option
// buttons, as the screen shows them: within each row of them (one frame, one top) every mark
// begins on the same pixel row, and so does every caption's first line (give or take a pixel
// of the letters' own shapes).
TEST_F(MainWindowTest, TheBoxesOfARowLineUpAtTheTopLineOfTheirCaptions) {
  Open();
  PumpFor(50);
  const int dpi = ScreenDpi();
  const int mark_right = MulDiv(13, dpi, 96);    // the mark's columns
  const int caption_left = MulDiv(16, dpi, 96);  // where the caption begins, or after
  std::vector<velmora::testing::MarkAndCaption> painted;
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kCheckBox && d.kind != ControlKind::kOptionButton) continue;
    const Picture picture = CaptureScreenOf(W(d.id));
    ASSERT_FALSE(picture.pixels.empty()) << d.name;
    const RECT place = PlaceIn(main(), W(d.id));
    painted.push_back({std::string(d.name), d.frame, d.place.top,
                       place.top + FirstInkRow(picture, 0, mark_right),
                       place.top + FirstInkRow(picture, caption_left, picture.width)});
  }
  EXPECT_EQ(velmora::testing::OutOfLine(painted), std::vector<std::string>{});
}

TEST_F(MainWindowTest, TabGoesThroughTheFocusOrderSkippingDisabledControls) {
  Open();
  const auto tab_stops = [&] {
    // A fixed starting point makes the two rounds comparable. The expected list begins with the
    // first enabled stop of MainWindowFocusOrder, so the two agree only while txtOutPutFolder
    // leads that order.
    SetFocus(W(Id::txtOutPutFolder));
    std::vector<HWND> seen;
    for (std::size_t i = 0; i < MainWindowFocusOrder().size() + 1; ++i) {
      seen.push_back(GetFocus());
      // Posted rather than sent, because dialog-style Tab handling sits in the message loop, and a
      // message sent straight to the control would bypass it. The short pump lets the focus move
      // before it is read again.
      PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
      PumpFor(5);
    }
    return seen;
  };
  // One stop per option group, at its selected member.
  const auto expected = [&] {
    // Built from the model at the time of the call, so calling it again after the clicks gives the
    // new round.
    std::vector<HWND> stops;
    for (Id id : MainWindowFocusOrder()) {
      const bool option = DesignOf(id).kind == ControlKind::kOptionButton;
      if (!M(id).enabled || (option && !M(id).selected)) continue;
      stops.push_back(W(id));
    }
    stops.push_back(W(Id::txtOutPutFolder));  // round again
    return stops;
  };
  // Compares names instead of handles so that a failure can be read. A window whose control id
  // lies below the first control's shows as "?".
  const auto names = [&](const std::vector<HWND>& windows) {
    std::string text;
    for (HWND w : windows) {
      const auto id = static_cast<Id>(GetDlgCtrlID(w) - MainControlNativeId(Id{}));
      text += (GetDlgCtrlID(w) >= MainControlNativeId(Id{}) ? std::string(DesignOf(id).name)
                                                            : std::string("?")) +
              " ";
    }
    return text;
  };
  std::vector<HWND> want = expected();
  std::vector<HWND> got = tab_stops();
  // tab_stops records one entry more than the focus order has, and the expected list is never
  // longer than that. The resize therefore only cuts presses made after the round was complete.
  got.resize(want.size());
  EXPECT_EQ(names(got), names(want));
  // These counts test the expected list itself. Without them the comparison would also pass if the
  // model and the window agreed on wrongly enabled controls.
  EXPECT_EQ(std::count(want.begin(), want.end(), W(Id::txtLocationShift)), 0);
  EXPECT_EQ(std::count(want.begin(), want.end(), W(Id::btnCancel)), 0);

  EXPECT_EQ(std::count(want.begin(), want.end(), W(Id::chkNaturalOrder)), 0);
  EXPECT_EQ(std::count(want.begin(), want.end(), W(Id::optOutputM3U8)), 0);

  // Enabled by their toggles, the shift box and the number order take their places in the
  // round; each option group's stop follows its selection.
  Click(Id::chkShiftLocation);
  Click(Id::chkSortFilesInM3U);
  Click(Id::optLogLevel_Info);
  Click(Id::optOutputM3U8);
  want = expected();
  got = tab_stops();
  got.resize(want.size());
  EXPECT_EQ(names(got), names(want));
  for (Id stop :
       {Id::txtLocationShift, Id::chkNaturalOrder, Id::optLogLevel_Info, Id::optOutputM3U8}) {
    EXPECT_EQ(std::count(want.begin(), want.end(), W(stop)), 1) << DesignOf(stop).name;
  }
  EXPECT_EQ(std::count(want.begin(), want.end(), W(Id::optOutputM3U)), 0);
}

TEST_F(MainWindowTest, OptionButtonsFormTwoGroups) {
  Open();
  // The steps run on one window, each from the state the last one left. A click in one group must
  // leave the other group's choice alone, so each step names both.
  struct Step {
    Id click;
    Id level;   // the log level selected after the click
    Id format;  // the output format selected after the click
  };
  // clang-format off
  static constexpr Step kSteps[] = {
      {Id::optLogLevel_Msg,   Id::optLogLevel_Msg,   Id::optOutputM3U},
      {Id::optOutputM3U8,     Id::optLogLevel_Msg,   Id::optOutputM3U8},
      {Id::optLogLevel_Debug, Id::optLogLevel_Debug, Id::optOutputM3U8},
      {Id::optOutputM3U,      Id::optLogLevel_Debug, Id::optOutputM3U},
  };
  // clang-format on
  for (const Step& s : kSteps) {
    Click(s.click);
    for (const ControlDesign& d : MainWindowDesign()) {
      if (d.kind != ControlKind::kOptionButton) continue;
      // Just two option buttons may be set after any step, one in each group; all the others must
      // be clear in the widget and in the model.
      const bool selected = d.id == s.level || d.id == s.format;
      EXPECT_EQ(SendMessageW(W(d.id), BM_GETCHECK, 0, 0), selected ? BST_CHECKED : BST_UNCHECKED)
          << "after " << DesignOf(s.click).name << ": " << d.name;
      EXPECT_EQ(M(d.id).selected, selected) << "after " << DesignOf(s.click).name << ": " << d.name;
    }
  }
}

TEST_F(MainWindowTest, PathBoxesDropOneTrailingBackslashPerFocusLoss) {
  Open();
  struct Case {
    const char* typed;
    const char* after_one;
    const char* after_two;
  };
  // clang-format off
  const Case cases[] = {
      {"C:\\",       "C:",       "C:"},
      {"x\\\\",      "x\\",      "x"},
      {"\\",         "",         ""},
      {"",           "",         ""},
      {"D:\\Music",  "D:\\Music", "D:\\Music"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Type puts the focus in the box, so moving it to the filter box is the first loss. Two
    // backslashes after "x" become one here and none after the second loss, while "C:" has nothing
    // more to drop.
    Type(Id::txtFolderToMirror, c.typed);
    SetFocus(W(Id::txtFilter));
    EXPECT_EQ(Text(Id::txtFolderToMirror), c.after_one) << c.typed;
    SetFocus(W(Id::txtFolderToMirror));
    SetFocus(W(Id::txtFilter));
    EXPECT_EQ(Text(Id::txtFolderToMirror), c.after_two) << c.typed;
    EXPECT_EQ(M(Id::txtFolderToMirror).text, c.after_two) << c.typed;
  }
  // The other two path boxes trim too; the filter box does not.
  Click(Id::chkShiftLocation);
  // The click before this loop is needed because txtLocationShift is disabled until its toggle is
  // set, and a disabled box cannot be typed into as a user would.
  for (Id box : {Id::txtLocationShift, Id::txtOutPutFolder, Id::txtFilter}) {
    Type(box, "E:\\");
    SetFocus(W(Id::btnAbout));
    EXPECT_EQ(Text(box), box == Id::txtFilter ? "E:\\" : "E:") << DesignOf(box).name;
  }
}

TEST_F(MainWindowTest, ATypedEditIsNotWrittenBackIntoItsBox) {
  Open();
  HWND box = W(Id::txtFolderToMirror);
  Type(Id::txtFolderToMirror, "abc");
  // Puts the caret between "a" and "b", so the typed "X" gives "aXbc" with the caret at 2. Writing
  // the text back with WM_SETTEXT would lose both the caret's place and the undo buffer, which are
  // the traces checked below.
  SendMessageW(box, EM_SETSEL, 1, 1);
  TypeText(box, L"X");
  EXPECT_EQ(Text(Id::txtFolderToMirror), "aXbc");
  EXPECT_EQ(M(Id::txtFolderToMirror).text, "aXbc");
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 2u) << "the caret stays after the typed character";
  EXPECT_NE(SendMessageW(box, EM_CANUNDO, 0, 0), 0) << "the typing can be undone";
}

TEST_F(MainWindowTest, EachToggleEnablesItsDependentControlKeepingItsState) {
  Open();
  struct Case {
    Id check;
    Id dependent;
    const char* kept;  // what the user gives the dependent: a text, or "1" for a check
  };
  static constexpr Case kCases[] = {
      {Id::chkShiftLocation, Id::txtLocationShift, "\\\\nas\\music"},
      {Id::chkSortFilesInM3U, Id::chkNaturalOrder, "1"},
  };
  const auto is_text = [](Id id) { return DesignOf(id).kind == ControlKind::kTextBox; };
  // What the dependent holds, in its widget and in the model.
  const auto shown = [&](Id id) {
    // Both helpers return strings, so one kept value serves a text box and a check box alike: a
    // set check reads as "1".
    return is_text(id) ? Text(id) : std::to_string(CheckValueOf(W(id)));
  };
  const auto modelled = [&](Id id) {
    return is_text(id) ? M(id).text : std::to_string(M(id).value);
  };
  for (const Case& c : kCases) {
    const std::string name(DesignOf(c.dependent).name);
    EXPECT_FALSE(IsWindowEnabled(W(c.dependent))) << name;
    // The toggle must be set before the dependent is given its state, as a disabled control takes
    // no click.
    Click(c.check);
    EXPECT_EQ(M(c.check).value, kChecked) << name;
    EXPECT_TRUE(IsWindowEnabled(W(c.dependent))) << name;
    EXPECT_TRUE(M(c.dependent).enabled) << name;
    if (is_text(c.dependent)) {
      Type(c.dependent, c.kept);
    } else {
      Click(c.dependent);
    }
    // The second click clears the toggle. The dependent must then be disabled yet still hold what
    // it was given, in the widget and in the model.
    Click(c.check);
    EXPECT_EQ(M(c.check).value, kUnchecked) << name;
    EXPECT_FALSE(IsWindowEnabled(W(c.dependent))) << name;
    EXPECT_FALSE(M(c.dependent).enabled) << name;
    EXPECT_EQ(shown(c.dependent), c.kept) << name << " keeps its state while disabled";
    EXPECT_EQ(modelled(c.dependent), c.kept) << name;
  }
}

TEST_F(MainWindowTest, RelativeEntriesAndTheShiftClearEachOther) {
  Open();
  struct Step {
    Id click;
    bool shift;     // chkShiftLocation set (and txtLocationShift enabled) after the click
    bool relative;  // chkRelativeEntries set after the click
  };
  // clang-format off
  static constexpr Step kSteps[] = {
      {Id::chkShiftLocation,   true,  false},
      {Id::chkRelativeEntries, false, true},   // clears the shift, and disables its box
      {Id::chkShiftLocation,   true,  false},  // and the other way round
      {Id::chkShiftLocation,   false, false},  // clearing one sets nothing
      {Id::chkRelativeEntries, false, true},
      {Id::chkRelativeEntries, false, false},
  };
  // clang-format on
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& s = kSteps[i];
    Click(s.click);
    // The failure message carries the step's index because the same box is clicked in several
    // steps and its name would not tell them apart.
    EXPECT_EQ(CheckValueOf(W(Id::chkShiftLocation)), s.shift ? kChecked : kUnchecked) << i;
    EXPECT_EQ(CheckValueOf(W(Id::chkRelativeEntries)), s.relative ? kChecked : kUnchecked) << i;
    EXPECT_EQ(M(Id::chkShiftLocation).value, s.shift ? kChecked : kUnchecked) << i;
    EXPECT_EQ(M(Id::chkRelativeEntries).value, s.relative ? kChecked : kUnchecked) << i;
    EXPECT_EQ(IsWindowEnabled(W(Id::txtLocationShift)) != FALSE, s.shift) << i;
  }
}

// The check boxes that a test clicks one after the other, each away from its design state: all
// of them in the control list order (sorting before the number order, which it enables),
// except the shift and relative entries, which clear each other and have tests of their own.
bool ClickedInTurn(const ControlDesign& d) {
  return d.kind == ControlKind::kCheckBox && d.id != MainControlId::chkShiftLocation &&
         d.id != MainControlId::chkRelativeEntries;
}

TEST_F(MainWindowTest, SettingsSurviveACloseAndAReopen) {
  Open();
  Type(Id::txtFolderToMirror, "C:\\Musik\\Café");
  Type(Id::txtOutPutFolder, "D:\\Mirror");
  Type(Id::txtFilter, "MP3;FLAC");
  for (const ControlDesign& d : MainWindowDesign()) {
    if (ClickedInTurn(d)) Click(d.id);
  }
  Click(Id::chkShiftLocation);
  Type(Id::txtLocationShift, "\\\\nas\\music");
  Click(Id::optLogLevel_Debug);
  Click(Id::optOutputM3U8);
  Click(Id::btnExit);
  EXPECT_EQ(window->hwnd(), nullptr) << "Exit closed the window";
  EXPECT_NE(dir.ReadFile("Velmora.INI").find("chkShiftLocation=1"), std::string::npos);

  Open();
  EXPECT_EQ(Text(Id::txtFolderToMirror), "C:\\Musik\\Café");
  EXPECT_EQ(Text(Id::txtOutPutFolder), "D:\\Mirror");
  EXPECT_EQ(Text(Id::txtFilter), "MP3;FLAC");
  EXPECT_EQ(Text(Id::txtLocationShift), "\\\\nas\\music");
  // Each clicked box the other way round from its design state (chkUseFilter cleared).
  for (const ControlDesign& d : MainWindowDesign()) {
    if (!ClickedInTurn(d)) continue;
    EXPECT_EQ(SendMessageW(W(d.id), BM_GETCHECK, 0, 0),
              d.value == kChecked ? BST_UNCHECKED : BST_CHECKED)
        << d.name;
  }
  EXPECT_EQ(SendMessageW(W(Id::optLogLevel_Debug), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(W(Id::optLogLevel_Sys), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(W(Id::optOutputM3U8), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(W(Id::optOutputM3U), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The restored toggles set their dependents' states too (a value set from code sends no
  // click).
  EXPECT_TRUE(IsWindowEnabled(W(Id::txtLocationShift)));
  EXPECT_TRUE(IsWindowEnabled(W(Id::chkNaturalOrder)));
  SendMessageW(main(), WM_CLOSE, 0, 0);  // the close box saves as Exit does
  EXPECT_EQ(window->hwnd(), nullptr);
}

TEST_F(MainWindowTest, AGreyedCheckBoxShowsGreyedAndAClickClearsIt) {
  // Has to come before Open, which reads the settings. Clicking never leads to the greyed state in
  // this test, so the file supplies it.
  dir.WriteFile("Velmora.INI", "[Checkbox]\r\nchkShiftLocation=2\r\n");
  Open();
  EXPECT_EQ(SendMessageW(W(Id::chkShiftLocation), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_TRUE(IsWindowEnabled(W(Id::txtLocationShift))) << "greyed counts as set";
  // Over the two clicks the value goes from 2 to unchecked to checked, and the shift box is
  // enabled, disabled and enabled with it.
  Click(Id::chkShiftLocation);
  EXPECT_EQ(M(Id::chkShiftLocation).value, kUnchecked);
  EXPECT_FALSE(IsWindowEnabled(W(Id::txtLocationShift)));
  Click(Id::chkShiftLocation);
  EXPECT_EQ(M(Id::chkShiftLocation).value, kChecked) << "a two-state box again";
}

}  // namespace
}  // namespace velmora::win32::testing
