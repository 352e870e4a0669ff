/*
 * Drives the real About box through a live main window and checks what the native windows then
 * show. Each test opens the box by pressing the main window's About button, pumps messages so that
 * the box settles, then reads styles, places, fonts and texts back from the widgets. Expected
 * places come from the same design tables and dpi conversion that the box itself uses. Closing is
 * checked on both sides, the model's open state and the native window, since either could outlive
 * the other.
 */
#include "win32/win32_about_box.h"

#include <gtest/gtest.h>

#include "platform/version_info.h"
#include "ui/app_title.h"
#include "win32/native_controls.h"
#include "win32/window_fixture.h"

namespace velmora::win32::testing {
namespace {

using A = AboutControlId;

class AboutTest : public WindowTest {
 protected:
  // A fatal failure inside Open() returns only from Open(); the macro passes it on, so that the
  // test body does not run without a window.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
  // Goes through the button, so that the main model takes part, and returns null when no box is
  // open. With the box already open it returns the existing window.
  HWND ShowAbout() {
    Click(MainControlId::btnAbout);
    PumpFor(20);
    return window->about_box().hwnd();
  }
  // Null once the box is closed, because its WM_DESTROY handling clears the widget table; tests
  // assert that the box is open before they use it.
  HWND L(A id) const { return window->about_box().control_window(id); }
  bool IsOpen() const { return window->model().about().IsOpen(); }
};

TEST_F(AboutTest, ShowsTheVersionInformationCentredOnTheWindowWithoutATitleBar) {
  HWND about = ShowAbout();
  ASSERT_NE(about, nullptr);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(about, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(about, GWL_EXSTYLE));
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and the box has the second. So the test is
  // that not both are set; a plain non-zero check would take the dialog frame for a title bar.
  EXPECT_NE(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION)) << "no title bar";
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW) << "no taskbar entry";
  EXPECT_EQ(GetWindow(about, GW_OWNER), main()) << "modeless, owned by the main window";
  EXPECT_TRUE(IsWindowEnabled(main()));
  EXPECT_EQ(WindowText(about), "");
  EXPECT_EQ(GetActiveWindow(), about);
  EXPECT_EQ(GetFocus(), L(A::btnClose));

  // The main window takes its dpi from the same call and hands it to the box, so sizes converted
  // here are comparable to the pixel.
  const int dpi = ScreenDpi();
  RECT client{};
  GetClientRect(about, &client);
  EXPECT_EQ(client.right, TwipsToPixels(kAboutClientWidth, dpi));
  EXPECT_EQ(client.bottom, TwipsToPixels(kAboutClientHeight, dpi));
  RECT box{};
  RECT owner{};
  GetWindowRect(about, &box);
  GetWindowRect(main(), &owner);
  // Left plus right is twice the centre, so 2 allows one pixel of rounding. An owner from 100 to
  // 901 and a box 300 wide give left = 100 + 501 / 2 = 350 and right = 650: the sums are 1001 and
  // 1000.
  EXPECT_NEAR(box.left + box.right, owner.left + owner.right, 2) << "centred";
  EXPECT_NEAR(box.top + box.bottom, owner.top + owner.bottom, 2) << "centred";

  VersionInfo info;
  ASSERT_EQ(ReadVersionInfo(&info), 0);
  const std::pair<A, std::string> texts[] = {
      {A::lblProductName, "Velmora - Beta"},   {A::lblVersion, "Version 0.9.7"},
      {A::lblCompany, info.company},           {A::lblComment, info.comments},
      {A::lblCopyright, info.legal_copyright}, {A::lblPlatform, ""},
  };
  for (const auto& [id, text] : texts) {
    EXPECT_EQ(WindowText(L(id)), text) << AboutDesignOf(id).name;
  }
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(L(A::imgLogo), STM_GETICON, 0, 0)),
            reinterpret_cast<HICON>(GetClassLongPtrW(main(), GCLP_HICON)))
      << "the owner's icon";
}

TEST_F(AboutTest, LabelsHaveTheirFontsAndPlacesInsideTheFrame) {
  HWND about = ShowAbout();
  ASSERT_NE(about, nullptr);
  const int dpi = ScreenDpi();
  const RECT frame = PlaceIn(about, L(A::fraInformation));
  // The texts keep a margin inside the frame, on the right as on the left.
  const int inside_right = frame.right - TwipsToPixels(kAboutTextMargin, dpi);
  // One face for the box: MS Sans Serif where the system has it, else a face the system has.
  HDC screen = GetDC(nullptr);
  LOGFONTW ok_font{};
  // lfFaceName is the name the font was created with, not the face the system may have put in its
  // place, hence the separate HasFace check below.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(L(A::btnClose), WM_GETFONT, 0, 0)),
             sizeof ok_font, &ok_font);
  const std::wstring face = ok_font.lfFaceName;
  if (HasFace(screen, L"MS Sans Serif")) {
    EXPECT_EQ(face, L"MS Sans Serif");
  } else {
    EXPECT_TRUE(HasFace(screen, face.c_str())) << Utf8(face) << ", a face the system has";
  }
  for (const AboutControlDesign& d : AboutBoxDesign()) {
    const PixelRect want = TwipsToPixels(AboutWindowPlaceOf(d.id), dpi);
    const RECT got = PlaceIn(about, L(d.id));
    EXPECT_EQ(got.top, want.top) << d.name;
    // A fixed or word-wrapped control keeps its designed left edge and width; a one-line auto-size
    // label takes its text's width. With a designed left of 200 and the margin at 300, a text 80
    // wide stays at 200, while one 120 wide ends at 300 and so starts at 180.
    if (!d.auto_size || d.word_wrap) {
      EXPECT_EQ(got.left, want.left) << d.name;
      EXPECT_EQ(got.right - got.left, want.width) << d.name;
    } else if (want.left + (got.right - got.left) <= inside_right) {
      EXPECT_EQ(got.left, want.left) << d.name << " keeps its left edge, right-aligned or not";
    } else {
      EXPECT_EQ(got.right, inside_right) << d.name << " moves left only as far as it must";
    }
    if (d.id != A::fraInformation && d.id != A::btnClose) {
      EXPECT_TRUE(got.left >= frame.left && got.right <= frame.right && got.top >= frame.top &&
                  got.bottom <= frame.bottom)
          << d.name << " lies inside the frame";
    }
    if (d.kind == ControlKind::kLabel || d.kind == ControlKind::kPushButton) {
      // OK too, at the face's dialog size where the design names none.
      const double points = d.font_points > 0 ? d.font_points : 8;
      LOGFONTW font{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(L(d.id), WM_GETFONT, 0, 0)), sizeof font,
                 &font);
      EXPECT_EQ(font.lfFaceName, face) << d.name;
      // Negative because the height is that of the characters, without internal leading; 8 points
      // at 96 dpi are 8 * 96 / 72, about 10.7 pixels.
      EXPECT_EQ(font.lfHeight, -PointsToPixels(points, dpi)) << d.name;
      EXPECT_EQ(font.lfWeight, FW_NORMAL) << d.name;
    }
  }
  // "Velmora Project" fits between its designed left edge and the frame: it stays there.
  EXPECT_EQ(PlaceIn(about, L(A::lblCompany)).left,
            TwipsToPixels(AboutWindowPlaceOf(A::lblCompany), dpi).left);
  // "Version 0.9.7", wider than its designed place, ends as far from the frame's right line
  // as the legal notice begins from its left line.
  const RECT version = PlaceIn(about, L(A::lblVersion));
  EXPECT_LT(version.left, TwipsToPixels(AboutWindowPlaceOf(A::lblVersion), dpi).left);
  EXPECT_EQ(frame.right - version.right, PlaceIn(about, L(A::lblCopyright)).left - frame.left);
  // Labels of a fixed size hold their texts: measured with the font each really has, in its
  // own place.
  for (A id : {A::lblComment, A::lblCopyright}) {
    const RECT place = PlaceIn(about, L(id));
    const Overflow o = CaptionOverflow(
        screen, reinterpret_cast<HFONT>(SendMessageW(L(id), WM_GETFONT, 0, 0)), ControlKind::kLabel,
        WindowText(L(id)), {0, 0, place.right - place.left, place.bottom - place.top}, dpi);
    EXPECT_TRUE(o.fits()) << AboutDesignOf(id).name << " at " << dpi << ": " << o.width << ", "
                          << o.height;
  }
  ReleaseDC(nullptr, screen);
}

TEST_F(AboutTest, CharacterKeysEscOkAndTheFramesFreeAreaCloseIt) {
  enum class Act { kKey, kOk, kMouse };
  struct Case {
    const char* what;
    Act act;
    UINT key;        // kKey: the virtual key pressed
    A on;            // kMouse: the control clicked on, fraInformation for its free area
    bool in_margin;  // kMouse: the window's margin outside the frame
    bool closes;
  };
  // clang-format off
  const Case cases[] = {
      {"a letter",          Act::kKey,   'A',       A::btnClose,       false, true},
      {"a digit",           Act::kKey,   '7',       A::btnClose,       false, true},
      {"the blank",         Act::kKey,   VK_SPACE,  A::btnClose,       false, true},
      {"Enter",             Act::kKey,   VK_RETURN, A::btnClose,       false, true},
      {"Esc",               Act::kKey,   VK_ESCAPE, A::btnClose,       false, true},
      {"an arrow",          Act::kKey,   VK_RIGHT,  A::btnClose,       false, false},
      {"a function key",    Act::kKey,   VK_F5,     A::btnClose,       false, false},
      {"OK",                Act::kOk,    0,         A::btnClose,       false, true},
      {"the product name",  Act::kMouse, 0,         A::lblProductName, false, false},
      {"the image",         Act::kMouse, 0,         A::imgLogo,        false, false},
      {"the frame's free area", Act::kMouse, 0,     A::fraInformation, false, true},
      {"the margin",        Act::kMouse, 0,         A::fraInformation, true,  false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A row that leaves the box open hands it to the next one: the arrow, F5 and OK rows share one
    // box. After a row that closes it, a new one is opened.
    HWND about = IsOpen() ? window->about_box().hwnd() : ShowAbout();
    ASSERT_NE(about, nullptr) << c.what;
    // Activation puts the focus on OK, which is where the key rows post their messages.
    SetActiveWindow(about);
    PumpFor(10);
    RECT r{};
    GetWindowRect(L(c.on), &r);
    switch (c.act) {
      case Act::kKey: {
        // The low word is the repeat count, and the scan code starts at bit 16. The key-up adds
        // bits 30 and 31, for a key that was down and is now released.
        const LPARAM l = 1 | (static_cast<LPARAM>(MapVirtualKeyW(c.key, 0)) << 16);
        // Posted, not sent: only a message that passes through the queue can be translated to the
        // WM_CHAR that the key preview hook looks for. An arrow or F5 yields no character.
        PostMessageW(GetFocus(), WM_KEYDOWN, c.key, l);
        PostMessageW(GetFocus(), WM_KEYUP, c.key, l | (3LL << 30));
        PumpFor(30);
        break;
      }
      case Act::kOk:
        // Sent, so the click is handled before the call returns and needs no pumping; BM_CLICK may
        // fail in an inactive dialog, hence the activation above.
        SendMessageW(L(A::btnClose), BM_CLICK, 0, 0);
        break;
      case Act::kMouse:
        if (c.in_margin) {
          ClickScreenAt(r.left - 3, (r.top + r.bottom) / 2);
        } else if (c.on == A::fraInformation) {
          ClickScreenAt(r.left + 6, r.top + 12);  // above and left of every label
        } else {
          ClickScreenAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        break;
    }
    EXPECT_EQ(!IsOpen(), c.closes) << c.what;
    EXPECT_EQ(!IsWindow(about), c.closes) << c.what;
  }
}

TEST_F(AboutTest, AboutWhileOpenBringsTheBoxToTheFrontWithoutLoadingItAgain) {
  HWND about = ShowAbout();
  ASSERT_NE(about, nullptr);
  // A marker that loading the texts again would overwrite.
  SetWindowTextW(L(A::lblVersion), L"kept");
  SendMessageW(L(A::imgLogo), STM_SETICON, 0, 0);
  // The box gets WM_ACTIVATE only when activation changes, so the main window must be active first
  // for the second press to bring the icon back.
  SetActiveWindow(main());
  PumpFor(10);
  EXPECT_EQ(ShowAbout(), about) << "no second box";
  EXPECT_EQ(GetActiveWindow(), about);
  EXPECT_EQ(WindowText(L(A::lblVersion)), "kept") << "not loaded again";
  EXPECT_NE(SendMessageW(L(A::imgLogo), STM_GETICON, 0, 0), 0) << "the icon, set at activation";
}

TEST_F(AboutTest, ClosesWithTheMainWindow) {
  HWND about = ShowAbout();
  ASSERT_NE(about, nullptr);
  SetActiveWindow(main());
  Click(MainControlId::btnExit);
  // Destroying an owner destroys the windows it owns, and the box's WM_DESTROY closes its model if
  // that is still open.
  EXPECT_FALSE(IsWindow(about));
  EXPECT_EQ(window->hwnd(), nullptr);
  EXPECT_FALSE(IsOpen());
}

}  // namespace
}  // namespace velmora::win32::testing
