/*
 * Checks the About box without a toolkit. The box runs against a fake system, a headless window
 * that records what it is asked to do, and a version reader that the test controls; the tests send
 * it events and then compare its own state with the recorded calls and messages. Two groups need
 * no box: one checks the design table, the other the placing of labels that size themselves to
 * their text.
 */
#include "ui/about_box.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/fake_system.h"
#include "ui/headless_window.h"
#include "ui/twips.h"

namespace velmora {
namespace {

using Id = AboutControlId;

// The box is declared last because it takes references to the members above it and its reader uses
// `this`: they are constructed before it and destroyed after it. The reader looks at `info` and
// `version_error` on each call, so a test can change them between two openings.
class AboutBoxTest : public ::testing::Test {
 protected:
  testing::FakeSystem system;
  HeadlessWindow headless;
  VersionInfo info{
      "Velmora - Beta",         0, 9, 7, "Velmora Project", "", "Utility for creating playlist",
      "(C) The Velmora Project"};
  int version_error = 0;
  int reads = 0;
  AboutBox box{headless, system, [this](VersionInfo* out) {
                 ++reads;
                 // A failing read leaves `out` untouched, so the box has only the returned code to
                 // go by.
                 if (version_error == 0) *out = info;
                 return version_error;
               }};

  // The text in the box's own form, as opposed to about_texts_shown(), which holds what the window
  // was given when it was shown.
  const std::string& Text(Id id) const { return box.control(id).text; }
  // Counts the calls recorded since the last ClearRecords().
  int Count(AboutCall call) const {
    int n = 0;
    for (AboutCall c : headless.about_calls()) n += c == call ? 1 : 0;
    return n;
  }
};

TEST(AboutBoxDesignTest, ListsEachControlOnceInsideTheFrameOrOnTheWindow) {
  const auto design = AboutBoxDesign();
  ASSERT_EQ(design.size(), kAboutControlCount);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < design.size(); ++i) {
    // The id must equal the position, since both AboutDesignOf and AboutBox::control index by it.
    EXPECT_EQ(static_cast<std::size_t>(design[i].id), i);
    // insert() reports false in `second` for a name that is already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(names.insert(design[i].name).second) << design[i].name;
    const bool on_window = design[i].id == Id::fraInformation || design[i].id == Id::btnClose;
    EXPECT_EQ(design[i].frame, on_window ? "" : "fraInformation") << design[i].name;
  }
  EXPECT_EQ(AboutDesignOf(Id::lblPlatform).font_points, 12);
  EXPECT_TRUE(AboutDesignOf(Id::lblPlatform).word_wrap);
  EXPECT_EQ(AboutDesignOf(Id::lblCompany).align, TextAlign::kRight);
  EXPECT_TRUE(AboutDesignOf(Id::btnClose).cancel);
  EXPECT_EQ(AboutDesignOf(Id::btnClose).caption, "OK");
  const TwipRect logo = AboutWindowPlaceOf(Id::imgLogo);
  EXPECT_EQ(logo.left, 150 + 240);
  EXPECT_EQ(logo.top, 60 + 1020);
}

TEST_F(AboutBoxTest, LoadingFillsTheLabelsFromTheVersionInformationBeforeShowing) {
  box.Show();
  EXPECT_TRUE(box.IsOpen());
  EXPECT_EQ(Text(Id::lblVersion), "Version 0.9.7");
  EXPECT_EQ(Text(Id::lblProductName), "Velmora - Beta");
  EXPECT_EQ(Text(Id::lblCompany), "Velmora Project");
  EXPECT_EQ(Text(Id::lblComment), "Utility for creating playlist");
  EXPECT_EQ(Text(Id::lblCopyright), "(C) The Velmora Project");
  EXPECT_EQ(Text(Id::lblPlatform), "") << "no file description: an empty label";
  // The window was created with the loaded texts, and nothing was written into it after.
  EXPECT_EQ(headless.about_calls(), (std::vector<AboutCall>{AboutCall::kShow}));
  ASSERT_EQ(headless.about_texts_shown().size(), kAboutControlCount);
  EXPECT_EQ(headless.about_texts_shown()[static_cast<std::size_t>(Id::lblVersion)],
            "Version 0.9.7");
  EXPECT_TRUE(headless.messages().empty());

  // A second opening must read the information again. The new numbers also show that the parts are
  // joined as they are: 10, 0 and 23 give "10.0.23", with the zero kept and nothing padded.
  info.major = 10;
  info.minor = 0;
  info.revision = 23;
  info.file_description = "Windows build";
  box.Close();
  box.Show();
  EXPECT_EQ(Text(Id::lblVersion), "Version 10.0.23");
  EXPECT_EQ(Text(Id::lblPlatform), "Windows build");
}

TEST_F(AboutBoxTest, ShowingAnOpenBoxBringsItToTheFrontWithoutLoadingAgain) {
  box.Show();
  // Changed while the box is open, so that a second load would show in the label as well as in the
  // number of reads.
  info.product_name = "changed";
  box.Show();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(Text(Id::lblProductName), "Velmora - Beta");
  EXPECT_EQ(headless.about_calls(),
            (std::vector<AboutCall>{AboutCall::kShow, AboutCall::kToFront}));
}

TEST_F(AboutBoxTest, UnreadableVersionInformationKeepsThePlaceholdersAndStillOpens) {
  // A successful opening comes first, to leave loaded texts behind. Without it, a box that wrongly
  // kept its last texts would pass, since a fresh form holds the placeholders anyway.
  box.Show();
  box.Close();
  version_error = 2;
  box.Show();
  EXPECT_TRUE(box.IsOpen());
  EXPECT_EQ(Count(AboutCall::kShow), 2);
  for (const AboutControlDesign& d : AboutBoxDesign()) {
    EXPECT_EQ(Text(d.id), d.caption) << d.name << " keeps its placeholder, not the last texts";
  }
  ASSERT_EQ(headless.messages().size(), 1u);
  const MessageRecord& shown = headless.messages()[0];
  // The system's part of the message is asked from the same fake, so the test does not depend on
  // its wording.
  EXPECT_EQ(shown.text, "Failure on showing about screen.\r\n" + system.ErrorText(2));
  EXPECT_EQ(shown.title, "Failure");
  EXPECT_EQ(shown.icon, MessageIcon::kWarning);
  EXPECT_EQ(shown.buttons, MessageButtons::kOk);
}

TEST_F(AboutBoxTest, CharacterKeysOkAndTheFramesFreeAreaClose) {
  enum Event { kKey, kClick, kClickAt };
  // Each row sets only the fields that its event reads. The click points sit on the frame's edges:
  // at 96 DPI a pixel is 15 twips, so the frame's 150, 60 and 7080 x 4110 become 10, 4 and 472 x
  // 274. The left edge belongs to the frame (x 10 closes, 9 does not), while the bottom edge does
  // not: 4 + 274 = 278 is already margin. At 144 DPI a pixel is 10 twips, which moves the left
  // edge to 15.
  const struct {
    const char* what;
    Event event;
    char32_t character = 0;
    Id id = Id::fraInformation;
    int x = 0, y = 0, dpi = 96;
    bool closes;
  } kCases[] = {
      {.what = "letter", .event = kKey, .character = U'a', .closes = true},
      {.what = "digit", .event = kKey, .character = U'7', .closes = true},
      {.what = "blank", .event = kKey, .character = U' ', .closes = true},
      {.what = "Enter", .event = kKey, .character = U'\r', .closes = true},
      {.what = "Esc", .event = kKey, .character = U'\x1b', .closes = true},
      {.what = "a letter beyond ASCII", .event = kKey, .character = U'\u00e9', .closes = true},
      {.what = "arrow, function key, Shift alone", .event = kKey, .character = 0, .closes = false},
      {.what = "OK (and Esc pressing it)", .event = kClick, .id = Id::btnClose, .closes = true},
      {.what = "frame's free area", .event = kClick, .id = Id::fraInformation, .closes = true},
      {.what = "product name", .event = kClick, .id = Id::lblProductName, .closes = false},
      {.what = "version", .event = kClick, .id = Id::lblVersion, .closes = false},
      {.what = "image", .event = kClick, .id = Id::imgLogo, .closes = false},
      // The frame lies at 10, 4 and is 472 x 274 pixels at 96 DPI (15, 6; 708 x 411 at 144).
      {.what = "window inside the frame", .event = kClickAt, .x = 200, .y = 250, .closes = true},
      {.what = "frame's first pixel", .event = kClickAt, .x = 10, .y = 4, .closes = true},
      {.what = "left margin", .event = kClickAt, .x = 9, .y = 100, .closes = false},
      {.what = "margin below the frame", .event = kClickAt, .x = 200, .y = 278, .closes = false},
      {.what = "left margin at 144 DPI",
       .event = kClickAt,
       .x = 14,
       .y = 100,
       .dpi = 144,
       .closes = false},
      {.what = "frame at 144 DPI",
       .event = kClickAt,
       .x = 15,
       .y = 100,
       .dpi = 144,
       .closes = true},
  };
  for (const auto& c : kCases) {
    box.Show();
    ASSERT_TRUE(box.IsOpen());
    // Cleared after Show(), so that the close counted below can only come from this row's event.
    headless.ClearRecords();
    bool closed = false;
    switch (c.event) {
      case kKey:
        closed = box.KeyPressed(c.character);
        break;
      case kClick:
        closed = box.Clicked(c.id);
        break;
      case kClickAt:
        closed = box.ClickedAt(c.x, c.y, c.dpi);
        break;
    }
    EXPECT_EQ(closed, c.closes) << c.what;
    EXPECT_EQ(box.IsOpen(), !c.closes) << c.what;
    // The box's own flag and the window's state are checked apart, since a box that forgot to
    // close its window would still report itself closed.
    EXPECT_EQ(headless.about_shown(), !c.closes) << c.what;
    EXPECT_EQ(Count(AboutCall::kClose), c.closes ? 1 : 0) << c.what;
    // Closes the box after the rows that leave it open; otherwise the next Show() would only bring
    // it to the front.
    box.Close();
  }
  // A closed box takes no more events.
  EXPECT_FALSE(box.KeyPressed(U'a'));
  EXPECT_FALSE(box.Clicked(Id::btnClose));
}

TEST_F(AboutBoxTest, ActivationShowsTheOwnersIconWhenTheOwnerIsFound) {
  box.Show();
  box.Activated();
  box.Activated();  // back from the main window: the icon is set again
  EXPECT_EQ(Count(AboutCall::kOwnerIcon), 2);
  // An owner that is not found is an ordinary answer, unlike a lookup that fails: no message
  // appears, and the count stays at the 2 of the earlier activations.
  headless.about_owner_found = false;
  box.Activated();
  EXPECT_EQ(Count(AboutCall::kOwnerIcon), 2) << "no owner of ours: imgLogo stays as it is";
  EXPECT_TRUE(headless.messages().empty());
}

TEST_F(AboutBoxTest, ActivationFailuresShowTheirBoxOncePerOpeningAndKeepTheBoxOpen) {
  const struct {
    const char* what;
    bool owner_fails;
    const char* text;
  } kCases[] = {
      {"GetOwnerForm", true, "Failure on getting owner form.\r\nno owner"},
      {"the icon", false, "Failure on activating about screen.\r\nno icon"},
  };
  for (const auto& c : kCases) {
    // Both failures are cleared first because the rows share one fixture: the owner failure of the
    // first row would otherwise stop the second before it reached the icon.
    headless.about_owner_failure.reset();
    headless.owner_icon_failure.reset();
    if (c.owner_fails) {
      headless.about_owner_failure = Failure{6, "no owner"};
    } else {
      headless.owner_icon_failure = Failure{6, "no icon"};
    }
    box.Show();
    headless.ClearRecords();
    box.Activated();
    // Closing the failure box activates the About box again: the failure stays silent now.
    box.Activated();
    EXPECT_TRUE(box.IsOpen()) << c.what;
    ASSERT_EQ(headless.messages().size(), 1u) << c.what;
    EXPECT_EQ(headless.messages()[0].text, c.text);
    EXPECT_EQ(headless.messages()[0].title, "Failure");
    EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kWarning);
    // The icon row counts 2 because the headless window records an attempt even when it fails, and
    // the second activation tries again. Only the message is held back, not the work.
    EXPECT_EQ(Count(AboutCall::kOwnerIcon), c.owner_fails ? 0 : 2)
        << c.what << ": a failed owner lookup shows no icon";
    // Closing and showing again starts a new opening. The failure set above is still in force, so
    // a single activation must bring the message back.
    box.Close();
    box.Show();
    headless.ClearRecords();
    box.Activated();
    EXPECT_EQ(headless.messages().size(), 1u) << c.what << ": a new opening shows it again";
    box.Close();
  }
}

// A label designed at 100, 20 (50 x 16) in a frame 200 wide: it keeps its left edge while its
// text fits in the frame, and moves left only as far as a longer text needs to end at the
// frame's right margin (none, or 10 pixels inside its line).
TEST(AutoSizedPlaceTest, KeepsItsLeftEdgeUnlessTheTextWouldRunIntoTheFramesMargin) {
  // The design's height of 16 differs from the 18 passed in below, so each row also shows that the
  // height comes from the text, with or without word wrap.
  const PixelRect design{100, 20, 50, 16};
  const PixelRect frame{10, 0, 190, 100};  // right edge at 200
  struct Case {
    const char* what;
    int text_width;
    bool word_wrap;
    int margin;
    PixelRect expected;
  };
  // clang-format off
  const Case cases[] = {
      {"grows to the right",              80,  false, 0,  {100, 20, 80,  18}},
      {"shrinks to the left edge",        30,  false, 0,  {100, 20, 30,  18}},
      {"ends exactly at the frame",       100, false, 0,  {100, 20, 100, 18}},
      {"moves left as far as it must",    120, false, 0,  {80,  20, 120, 18}},
      {"never past the frame's left",     250, false, 0,  {10,  20, 250, 18}},
      {"word wrap: only the height",      300, true,  0,  {100, 20, 50,  18}},
      {"ends exactly at the margin",      90,  false, 10, {100, 20, 90,  18}},
      {"keeps the margin",                100, false, 10, {90,  20, 100, 18}},
      {"never past the left margin",      250, false, 10, {20,  20, 250, 18}},
      {"word wrap: stays in its place",   300, true,  60, {100, 20, 50,  18}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Without word wrap, the right limit is 200 less the margin. A text 120 wide with no margin
    // moves to 200 - 120 = 80; one 100 wide with margin 10 must end at 190 and moves to 90. A text
    // 250 wide fits nowhere, so it stops at the left limit, 10 plus the margin, and runs over on
    // the right. In the last row the label ends at 150, beyond the limit of 140, yet stays put:
    // word wrap switches the moving off.
    const PixelRect got = AutoSizedPlace(design, c.text_width, 18, c.word_wrap, frame, c.margin);
    EXPECT_EQ(got.left, c.expected.left) << c.what;
    EXPECT_EQ(got.top, c.expected.top) << c.what;
    EXPECT_EQ(got.width, c.expected.width) << c.what;
    EXPECT_EQ(got.height, c.expected.height) << c.what;
  }
}

}  // namespace
}  // namespace velmora
