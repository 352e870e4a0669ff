// The Linux window's Qt side: its widgets read back against the design, and the user's events
// (clicks, typing, Tab, focus loss, the close box) reaching the window, on the offscreen
// platform. What the window does with them is tested headless in src/ui; here runs go through
// the real generation over temporary folders.

#include "qt/qt_main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/profile.h"
#include "qt/qt_look.h"
#include "qt/qt_test_support.h"
#include "testing/row_alignment.h"
#include "testing/unprivileged.h"
#include "ui/app_title.h"

namespace velmora {
namespace {

using testing::BoxAnswerer;
using testing::FolderDialogAnswerer;
using testing::QtWindowTest;
using Id = MainControlId;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The room a caption has inside its widget, as the style lays the widget out.
QRect CaptionRoom(QWidget* w, ControlKind kind) {
  if (kind != ControlKind::kCheckBox && kind != ControlKind::kOptionButton) return w->rect();
  QStyleOptionButton option;
  option.initFrom(w);
  return w->style()->subElementRect(
      kind == ControlKind::kCheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
      &option, w);
}

class QtMainWindowTest : public QtWindowTest {
 protected:
  // A library of `albums` albums with two tracks and a cover each, and settings that mirror it
  // sorted into dir/Mirror.
  void MakeLibrary(int albums) {
    for (int i = 1; i <= albums; ++i) {
      const std::string album = "Music/Artist/Album " + std::to_string(i) + "/";
      dir_.WriteFile(album + "02 Two.ogg");
      dir_.WriteFile(album + "01 One.mp3");
      dir_.WriteFile(album + "cover.jpg");
    }
    WriteSettings({"[Textbox]", "txtFolderToMirror=" + dir_ / "Music",
                   "txtOutPutFolder=" + dir_ / "Mirror", "[Checkbox]", "chkSortFilesInM3U=1"});
  }
  // Acts once at the first processing of messages inside a run (where Cancel is seen).
  void DuringTheRun(std::function<void()> act) {
    auto* poll = new QTimer(&window());
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act] {
      if (!window().model().RunInProgress()) return;
      poll->stop();
      act();
    });
    poll->start(0);
  }
};

TEST_F(QtMainWindowTest, EveryControlStandsAtItsPlaceAndStaysThereWhenTheWindowIsResized) {
  QtMainWindow& w = Open();
  EXPECT_EQ(w.size(), QSize(645, 489)) << "the client area, 9675 x 7335 twips";
  EXPECT_NE(w.minimumSize(), w.maximumSize()) << "the border is sizable";
  EXPECT_EQ(w.windowTitle().toStdString(), AppTitle());
  EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(48, 48)));
  const auto places_follow_the_design = [&] {
    for (const ControlDesign& d : MainWindowDesign()) {
      QWidget* widget = w.widget(d.id);
      EXPECT_EQ(widget->objectName().toStdString(), d.name);
      EXPECT_EQ(QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()),
                QtRect(MainWindowPlaceOf(d.id)))
          << d.name;
    }
  };
  places_follow_the_design();
  w.resize(900, 700);
  QApplication::processEvents();
  places_follow_the_design();
}

// The places were laid out for a narrow 8-point face. With Qt's usual DejaVu Sans at 9 points,
// "System (default)" and "Message" would not fit them; the window's own font fits every one.
TEST_F(QtMainWindowTest, EveryCaptionFitsItsPlace) {
  QtMainWindow& w = Open();
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind == ControlKind::kTextBox || d.id == Id::lblStatus) continue;  // texts, not captions
    QWidget* widget = w.widget(d.id);
    const QFontMetrics metrics(widget->font());
    const QRect room = CaptionRoom(widget, d.kind);
    QSize needed;
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
      needed = QSize(metrics.horizontalAdvance(frame->title()), metrics.height());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      needed = metrics.boundingRect(room, Qt::TextWordWrap, label->text()).size();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      needed = metrics.size(0, button->text()) + QSize(8, 4);  // the button's own margins
    } else {
      needed = metrics.size(0, qobject_cast<QAbstractButton*>(widget)->text());
    }
    EXPECT_LE(needed.width(), room.width()) << d.name;
    EXPECT_LE(needed.height(), room.height()) << d.name;
  }
  QFont usual(QStringLiteral("DejaVu Sans"));
  usual.setPointSizeF(9);
  for (const Id id : {Id::optLogLevel_Sys, Id::optLogLevel_Msg}) {
    EXPECT_GT(QFontMetrics(usual).horizontalAdvance(ToQString(DesignOf(id).caption)),
              CaptionRoom(w.widget(id), ControlKind::kOptionButton).width())
        << DesignOf(id).name << " would not fit in the usual font";
  }
}

// Where a control shows its text and marks, in its frame's coordinates: a label its lines, a
// check box or a radio button its indicator and its caption, any other control all of it.
std::vector<QRect> TextAndMarks(QWidget* w, ControlKind kind) {
  const QPoint at = w->pos();
  if (auto* label = qobject_cast<DesignLabel*>(w)) {
    const int lines = static_cast<int>(label->Lines().size());
    return {QRect(at, QSize(w->width(), lines * label->fontMetrics().height()))};
  }
  if (kind != ControlKind::kCheckBox && kind != ControlKind::kOptionButton) {
    return {w->geometry()};
  }
  QStyleOptionButton option;
  option.initFrom(w);
  const bool check = kind == ControlKind::kCheckBox;
  const QRect mark = w->style()->subElementRect(
      check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, w);
  return {mark.translated(at), CaptionRoom(w, kind).translated(at)};
}

// Frames as the design means them: the border runs along the frame's top edge, through the
// caption, so that the places just below the caption are clear. Each frame of the real window
// painted as it paints itself (its controls left out): no row of its top border lies inside
// the text, check box or radio circle of a control it holds.
TEST_F(QtMainWindowTest, NoFrameBorderRunsThroughTheControlsItHolds) {
  QtMainWindow& w = Open();
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kFrame) continue;
    QWidget* frame = w.widget(d.id);
    QImage image(frame->size(), QImage::Format_RGB32);
    const QRgb background = frame->palette().color(QPalette::Window).rgb();
    image.fill(background);
    frame->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The top border: the rows of the upper half of which most pixels are drawn and differ
    // from the row below (a line, not the fill of a frame that fills its inside).
    std::vector<int> border;
    for (int y = 0; y < image.height() / 2; ++y) {
      int line = 0;
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        line += pixel != background && pixel != image.pixel(x, y + 1) ? 1 : 0;
      }
      if (line > image.width() / 2) border.push_back(y);
    }
    ASSERT_FALSE(border.empty()) << d.name << ": no border found";
    for (const ControlDesign& c : MainWindowDesign()) {
      if (c.frame != d.name || c.kind == ControlKind::kFrame) continue;
      for (const QRect& part : TextAndMarks(w.widget(c.id), c.kind)) {
        for (int y : border) {
          EXPECT_FALSE(y >= part.top() && y <= part.bottom())
              << d.name << "'s border (row " << y << ") runs through " << c.name << " (rows "
              << part.top() << " to " << part.bottom() << ")";
        }
      }
    }
  }
}

// The marks (box or circle) and the first lines of the captions of the check boxes and option
// buttons, as they paint themselves: within each row of them (one frame, one top) every mark
// begins on the same pixel row, and so does every caption's first line (give or take a pixel
// of the letters' own shapes).
TEST_F(QtMainWindowTest, TheBoxesOfARowLineUpAtTheTopLineOfTheirCaptions) {
  QtMainWindow& w = Open();
  std::vector<testing::MarkAndCaption> painted;
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kCheckBox && d.kind != ControlKind::kOptionButton) continue;
    QWidget* widget = w.widget(d.id);
    const QImage picture = widget->grab().toImage();
    // The first pixel row, in columns `from` to `to`, that differs from the background.
    const auto first_ink_row = [&](int from, int to) {
      const QRgb background = picture.pixel(picture.width() - 1, 0);
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = std::max(0, from); x < std::min(picture.width(), to); ++x) {
          if (picture.pixel(x, y) != background) return y;
        }
      }
      return picture.height();
    };
    const std::vector<QRect> parts = TextAndMarks(widget, d.kind);  // in the frame's places
    const QRect mark = parts[0].translated(-widget->pos());
    const QRect caption = parts[1].translated(-widget->pos());
    painted.push_back({std::string(d.name), d.frame, d.place.top,
                       widget->y() + first_ink_row(mark.left(), mark.right() + 1),
                       widget->y() + first_ink_row(caption.left(), picture.width())});
  }
  EXPECT_EQ(testing::OutOfLine(painted), std::vector<std::string>{});
}

// Labels wrap as Windows labels do: the UNC note breaks only at blanks, so that its path stays
// whole on one line; a status with a path wider than the line breaks the path where the line
// is full rather than running out of the label.
TEST_F(QtMainWindowTest, LabelsBreakAtBlanksAndAPathWiderThanTheLineWhereTheLineIsFull) {
  QtMainWindow& w = Open();
  auto* note = qobject_cast<DesignLabel*>(w.widget(Id::Label4));
  ASSERT_NE(note, nullptr);
  const QStringList lines = note->Lines();
  EXPECT_EQ(lines.size(), 2) << lines.join('|').toStdString();
  EXPECT_EQ(lines.join(' '), ToQString(DesignOf(Id::Label4).caption));
  EXPECT_LE(lines.size() * note->fontMetrics().height(), note->height()) << "both lines show";
  for (const QString& line : lines) {
    EXPECT_LE(note->fontMetrics().horizontalAdvance(line), note->contentsRect().width())
        << line.toStdString();
  }
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" \\\\server\\base_share\\target")) ||
              lines.last() == QStringLiteral("\\\\server\\base_share\\target"))
      << lines.join('|').toStdString();

  const QString path = QStringLiteral(
      "C:\\Users\\Someone\\Music\\A_Rather_Long_Artist_Name\\An_Even_Longer_Album_Title_"
      "(Deluxe_Edition,_Remastered)\\Disc_1\\Another_Folder_Level\\");
  w.model().SetStatus("Now examining " + ToUtf8(path));
  ASSERT_TRUE(testing::WaitFor([&] { return ShownStatus() == "Now examining " + ToUtf8(path); }));
  auto* status = qobject_cast<DesignLabel*>(w.widget(Id::lblStatus));
  ASSERT_NE(status, nullptr);
  const QStringList shown = status->Lines();
  EXPECT_GT(shown.size(), 1);
  EXPECT_LE(shown.size() * status->fontMetrics().height(), status->height()) << "all lines show";
  for (const QString& line : shown) {
    EXPECT_LE(status->fontMetrics().horizontalAdvance(line), status->contentsRect().width())
        << line.toStdString();
  }
  EXPECT_EQ(shown.join(QString()).remove(QLatin1Char(' ')).toStdString(),
            status->text().remove(QLatin1Char(' ')).toStdString())
      << "nothing left out";
}

TEST_F(QtMainWindowTest, TabFollowsTheFocusOrderOverEnabledControlsAndEachGroupsSelectedButton) {
  Open();
  EXPECT_EQ(FocusName(), "txtOutPutFolder") << "the focus when the window opens";
  const auto tab_round = [] {
    std::vector<std::string> names{FocusName()};
    for (std::size_t i = 0; i < MainWindowFocusOrder().size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (FocusName() == names.front()) break;
      names.push_back(FocusName());
    }
    return names;
  };
  // The round over the enabled controls in the focus order, each option group one stop at its
  // selected button.
  const auto round = [&] {
    std::vector<std::string> names;
    for (const Id id : MainWindowFocusOrder()) {
      const ControlDesign& d = DesignOf(id);
      if (!window().widget(id)->isEnabled()) continue;
      if (d.kind == ControlKind::kOptionButton && !Get<QRadioButton>(id)->isChecked()) continue;
      names.emplace_back(d.name);
    }
    return names;
  };
  const auto stops = [](const std::vector<std::string>& names, const char* name) {
    return std::count(names.begin(), names.end(), name);
  };
  // txtLocationShift, chkNaturalOrder and btnCancel are disabled; each option group is one
  // stop.
  std::vector<std::string> expected = round();
  EXPECT_EQ(tab_round(), expected);
  for (const char* name :
       {"txtLocationShift", "chkNaturalOrder", "btnCancel", "optOutputM3U8", "optLogLevel_Debug"}) {
    EXPECT_EQ(stops(expected, name), 0) << name;
  }
  for (const char* name : {"optOutputM3U", "optLogLevel_Sys"}) {
    EXPECT_EQ(stops(expected, name), 1) << name;
  }

  Click(Id::chkShiftLocation);
  Click(Id::chkSortFilesInM3U);
  Click(Id::optOutputM3U8);
  Click(Id::optLogLevel_Debug);
  Get<QLineEdit>(Id::txtOutPutFolder)->setFocus();
  expected = round();
  EXPECT_EQ(tab_round(), expected);
  for (const char* name :
       {"txtLocationShift", "chkNaturalOrder", "optOutputM3U8", "optLogLevel_Debug"}) {
    EXPECT_EQ(stops(expected, name), 1) << name;
  }
}

TEST_F(QtMainWindowTest, TypingReachesTheWindowAndLeavingAPathBoxDropsOneTrailingSeparator) {
  Open();
  Click(Id::chkShiftLocation);  // txtLocationShift takes input
  struct Case {
    Id box;
    const char* typed;
    const char* after;
  };
  static constexpr Case kCases[] = {
      {Id::txtFolderToMirror, "/music/", "/music"},
      {Id::txtLocationShift, "//nas/music//", "//nas/music/"},
      {Id::txtOutPutFolder, "/", ""},
      {Id::txtOutPutFolder, "/srv/out", "/srv/out"},
      {Id::txtFilter, "MP3;/", "MP3;/"},  // not a path box
  };
  for (const Case& c : kCases) {
    const std::string name = DesignOf(c.box).name.data();
    Type(c.box, c.typed);
    EXPECT_EQ(Model(c.box).text, c.typed) << name;
    QTest::keyClick(Get<QLineEdit>(c.box), Qt::Key_Tab);
    EXPECT_NE(FocusName(), name);
    EXPECT_EQ(Get<QLineEdit>(c.box)->text().toStdString(), c.after) << name;
    EXPECT_EQ(Model(c.box).text, c.after) << name;
  }
  // An edit is not written back into its own box, so the caret stays where the user typed.
  auto* box = Get<QLineEdit>(Id::txtFolderToMirror);
  box->setFocus();
  box->setCursorPosition(1);
  QTest::keyClicks(box, "x");
  EXPECT_EQ(Model(Id::txtFolderToMirror).text, "/xmusic");
  EXPECT_EQ(box->cursorPosition(), 2);
}

TEST_F(QtMainWindowTest, EachToggleEnablesItsDependentHoweverItIsSet) {
  WriteSettings({"[Textbox]", "txtLocationShift=//nas/music", "[Checkbox]", "chkShiftLocation=2",
                 "chkSortFilesInM3U=2", "chkNaturalOrder=1"});
  Open();
  struct Case {
    Id check;
    Id dependent;
    const char* kept;  // what the dependent holds from the settings
  };
  static constexpr Case kCases[] = {
      {Id::chkShiftLocation, Id::txtLocationShift, "//nas/music"},
      {Id::chkSortFilesInM3U, Id::chkNaturalOrder, "checked"},
  };
  // What the dependent's widget holds.
  const auto shown = [&](Id id) {
    if (auto* box = Get<QLineEdit>(id)) return box->text().toStdString();
    return std::string(Get<QCheckBox>(id)->checkState() == Qt::Checked ? "checked" : "not checked");
  };
  struct Step {
    Qt::CheckState shown;
    int value;
  };
  // A click on the greyed box checks it; the user toggles between checked and unchecked only.
  static constexpr Step kSteps[] = {
      {Qt::Checked, kChecked}, {Qt::Unchecked, kUnchecked}, {Qt::Checked, kChecked}};
  for (const Case& c : kCases) {
    const std::string name = DesignOf(c.dependent).name.data();
    auto* check = Get<QCheckBox>(c.check);
    QWidget* dependent = window().widget(c.dependent);
    EXPECT_EQ(check->checkState(), Qt::PartiallyChecked) << "greyed, from the settings";
    EXPECT_TRUE(dependent->isEnabled()) << name;
    EXPECT_EQ(shown(c.dependent), c.kept) << name;
    for (const Step& s : kSteps) {
      Click(c.check);
      EXPECT_EQ(check->checkState(), s.shown) << name;
      EXPECT_EQ(Model(c.check).value, s.value) << name;
      EXPECT_EQ(dependent->isEnabled(), s.value != kUnchecked) << name;
      EXPECT_EQ(shown(c.dependent), c.kept) << name << " keeps its state while disabled";
    }
  }
}

TEST_F(QtMainWindowTest, RelativeEntriesAndTheShiftClearEachOther) {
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
  const auto state = [](bool set) { return set ? Qt::Checked : Qt::Unchecked; };
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& s = kSteps[i];
    Click(s.click);
    EXPECT_EQ(Get<QCheckBox>(Id::chkShiftLocation)->checkState(), state(s.shift)) << i;
    EXPECT_EQ(Get<QCheckBox>(Id::chkRelativeEntries)->checkState(), state(s.relative)) << i;
    EXPECT_EQ(Model(Id::chkShiftLocation).value, s.shift ? kChecked : kUnchecked) << i;
    EXPECT_EQ(Model(Id::chkRelativeEntries).value, s.relative ? kChecked : kUnchecked) << i;
    EXPECT_EQ(Get<QLineEdit>(Id::txtLocationShift)->isEnabled(), s.shift) << i;
  }
}

TEST_F(QtMainWindowTest, CreateRunsOverTheLibraryAndShowsTheSummary) {
  MakeLibrary(1);
  Open();
  Click(Id::btnCreateFolder);  // returns when the run has ended
  EXPECT_TRUE(testing::WaitFor([&] {
    return ShownStatus() ==
           "Generation completed, 2 files listed in 1 .m3u-files. Error(s):0. Time elapsed 0 "
           "seconds.";
  })) << ShownStatus();
  EXPECT_EQ(
      dir_.ReadFile("Mirror/Artist/Album 1/Album 1.m3u"),
      Lines({dir_ / "Music/Artist/Album 1/01 One.mp3", dir_ / "Music/Artist/Album 1/02 Two.ogg"}));
  const std::string log = dir_.ReadFile("bin/velmora.LOG");
  EXPECT_NE(log.find("Starting creation of mirror folder " + dir_ / "Music"), std::string::npos);
  EXPECT_NE(log.find("Generation completed, 2 files listed"), std::string::npos);
  EXPECT_TRUE(Get<QPushButton>(Id::btnCreateFolder)->isEnabled());
  EXPECT_FALSE(Get<QPushButton>(Id::btnCancel)->isEnabled());
  EXPECT_EQ(window().cursor().shape(), Qt::ArrowCursor) << "the normal pointer again";
}

// Keys as the window system delivers them: to the window, which hands them to the widget that
// has the focus. A run started by Space on Create! disables Create! while it works, so the
// focus moves on to Exit; after the run the focus is back on Create!, so that the next Space
// runs again and no key pressed after a run ends the program.
TEST_F(QtMainWindowTest, AfterARunTheFocusIsBackOnCreateAndNoKeyEndsTheProgram) {
  MakeLibrary(3);
  Open();
  QWindow* keyboard = window().windowHandle();
  ASSERT_NE(keyboard, nullptr);
  Get<QPushButton>(Id::btnCreateFolder)->setFocus();
  std::string focus_during_the_run;
  DuringTheRun([&] { focus_during_the_run = FocusName(); });
  QTest::keyClick(keyboard, Qt::Key_Space);
  EXPECT_EQ(focus_during_the_run, "btnExit") << "Create! is disabled while the run works";
  EXPECT_EQ(FocusName(), "btnCreateFolder");
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(keyboard, key);
    QApplication::processEvents();
    EXPECT_TRUE(window().isVisible()) << "after key " << key;
    EXPECT_EQ(FocusName(), "btnCreateFolder") << "after key " << key;
  }
  const std::string log = dir_.ReadFile("bin/velmora.LOG");
  std::size_t runs = 0;
  for (std::size_t at = 0;
       (at = log.find("Starting creation of mirror folder", at)) != std::string::npos; ++at) {
    ++runs;
  }
  EXPECT_EQ(runs, 2u) << "Space on Create! ran twice";
}

TEST_F(QtMainWindowTest, TheStatusLineIsPaintedAtOnceAndAQuickSuccessionWithinAFrame) {
  Open();
  QTest::qWait(50);
  window().model().SetStatus("first");
  EXPECT_EQ(ShownStatus(), "first") << "shown without waiting for the message loop";
  window().model().SetStatus("second");
  window().model().SetStatus("third");
  EXPECT_TRUE(testing::WaitFor([&] { return ShownStatus() == "third"; }, 100));
}

TEST_F(QtMainWindowTest, CancelClickedDuringARunStopsIt) {
  MakeLibrary(3);
  Open();
  BoxAnswerer boxes;
  bool busy = false;
  bool create_enabled = true;
  DuringTheRun([&] {
    busy = window().cursor().shape() == Qt::WaitCursor &&
           Get<QLineEdit>(Id::txtFilter)->cursor().shape() == Qt::WaitCursor;
    create_enabled = Get<QPushButton>(Id::btnCreateFolder)->isEnabled();
    Click(Id::btnCancel);
  });
  Click(Id::btnCreateFolder);
  EXPECT_TRUE(busy) << "the busy pointer over the whole window";
  EXPECT_FALSE(create_enabled);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "User interrupted by pressing Cancel!");
  EXPECT_EQ(boxes.boxes()[0].title, "Velmora");
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.boxes()[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(testing::WaitFor([&] {
    return ShownStatus() == "Generation aborted by user after 0.";
  })) << ShownStatus();
  EXPECT_FALSE(dir_.Exists("Mirror/Artist/Album 1/Album 1.m3u") &&
               dir_.Exists("Mirror/Artist/Album 3/Album 3.m3u"))
      << "the walk stopped early";
  EXPECT_FALSE(Get<QPushButton>(Id::btnCancel)->isEnabled());
  EXPECT_EQ(Get<QLineEdit>(Id::txtFilter)->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(QtMainWindowTest, MessageBoxesShowTheirTitleIconAndButtons) {
  Open();
  BoxAnswerer boxes;
  Click(Id::btnCreateFolder);  // no folder to mirror
  dir_.WriteFile("Mirror/keep.txt");
  Type(Id::txtFolderToMirror, ToQString(dir_ / "Music"));
  Type(Id::txtOutPutFolder, ToQString(dir_ / "Mirror"));
  Click(Id::chkClearTargetFolder);
  boxes.Queue(QMessageBox::No);
  Click(Id::btnCreateFolder);  // the clear is declined
  EXPECT_TRUE(dir_.Exists("Mirror/keep.txt"));
  boxes.Queue(QMessageBox::Yes);
  EXPECT_EQ(
      window().ShowMessage("Line one\r\nLine two", "", MessageButtons::kYesNo, MessageIcon::kError),
      MessageAnswer::kYes);
  ASSERT_EQ(boxes.boxes().size(), 3u);
  struct Expected {
    const char* title;
    std::string text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
  };
  const Expected expected[] = {
      {"Velmora", "No folder or filter specified!", QMessageBox::Warning, QMessageBox::Ok},
      {"WARNING",
       "You have selected to clear the mirror(target) folder of all files and folders.\n"
       "This is useful if you have rearranged the source folder(s) but do not do this if \n"
       "you have any other data than folders and M3U-files in the mirror target folder.\n"
       "Are you sure that you want to clear the mirror folder?",
       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
      {"Velmora", "Line one\nLine two", QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(boxes.boxes()[i].title, expected[i].title) << i;
    EXPECT_EQ(boxes.boxes()[i].text, expected[i].text) << i;
    EXPECT_EQ(boxes.boxes()[i].icon, expected[i].icon) << i;
    EXPECT_EQ(boxes.boxes()[i].buttons, expected[i].buttons) << i;
  }
}

// The check boxes that a test ticks one after the other: every one unchecked by design, in the
// control list order (sorting before the number order, which it enables), except the shift and
// relative entries, which clear each other and have tests of their own.
bool TickedInTurn(const ControlDesign& d) {
  return d.kind == ControlKind::kCheckBox && d.value == kUnchecked &&
         d.id != MainControlId::chkShiftLocation && d.id != MainControlId::chkRelativeEntries;
}

TEST_F(QtMainWindowTest, SettingsSurviveACloseAndAReopen) {
  Open();
  Type(Id::txtFolderToMirror, "/srv/music");
  Type(Id::txtFilter, "FLAC;MP3");
  for (const ControlDesign& d : MainWindowDesign()) {
    if (TickedInTurn(d)) Click(d.id);
  }
  Click(Id::chkShiftLocation);
  Type(Id::txtLocationShift, "//nas/music");
  Click(Id::optLogLevel_Debug);
  EXPECT_FALSE(Get<QRadioButton>(Id::optLogLevel_Sys)->isChecked());
  EXPECT_TRUE(Get<QRadioButton>(Id::optOutputM3U)->isChecked()) << "a group of its own";
  Click(Id::optOutputM3U8);
  EXPECT_FALSE(Get<QRadioButton>(Id::optOutputM3U)->isChecked());
  EXPECT_FALSE(Model(Id::optOutputM3U).selected);
  EXPECT_TRUE(Get<QRadioButton>(Id::optLogLevel_Debug)->isChecked()) << "the other group stays";
  CloseAndForget();
  ASSERT_TRUE(dir_.Exists("bin/velmora.INI"));

  Open();
  EXPECT_EQ(Get<QLineEdit>(Id::txtFolderToMirror)->text(), "/srv/music");
  EXPECT_EQ(Get<QLineEdit>(Id::txtFilter)->text(), "FLAC;MP3");
  EXPECT_EQ(Get<QLineEdit>(Id::txtLocationShift)->text(), "//nas/music");
  EXPECT_TRUE(Get<QLineEdit>(Id::txtLocationShift)->isEnabled());
  // Each ticked box checked again, and chkUseFilter as designed.
  for (const ControlDesign& d : MainWindowDesign()) {
    if (TickedInTurn(d) || d.id == Id::chkUseFilter) {
      EXPECT_EQ(Get<QCheckBox>(d.id)->checkState(), Qt::Checked) << d.name;
    }
  }
  EXPECT_TRUE(Get<QCheckBox>(Id::chkNaturalOrder)->isEnabled());
  EXPECT_TRUE(Get<QRadioButton>(Id::optLogLevel_Debug)->isChecked());
  EXPECT_FALSE(Get<QRadioButton>(Id::optLogLevel_Sys)->isChecked());
  EXPECT_TRUE(Get<QRadioButton>(Id::optOutputM3U8)->isChecked());
  EXPECT_FALSE(Get<QRadioButton>(Id::optOutputM3U)->isChecked());

  Type(Id::txtFilter, "OGG");
  Click(Id::btnExit);  // Exit saves as the close box does
  EXPECT_FALSE(window().isVisible());
  EXPECT_NE(dir_.ReadFile("bin/velmora.INI").find("txtFilter=OGG\r\n"), std::string::npos);
}

TEST_F(QtMainWindowTest, ASettingsFileThatSelectsNoLogLevelShowsNoneSelected) {
  WriteSettings({"[OptionButton]", "optLogLevel_Sys=False"});
  Open();
  for (const Id id : {Id::optLogLevel_None, Id::optLogLevel_Sys, Id::optLogLevel_Msg,
                      Id::optLogLevel_Info, Id::optLogLevel_Debug}) {
    EXPECT_FALSE(Get<QRadioButton>(id)->isChecked()) << DesignOf(id).name;
  }
  Click(Id::optLogLevel_Info);
  EXPECT_TRUE(Model(Id::optLogLevel_Info).selected);
}

TEST_F(QtMainWindowTest, ACloseDuringARunCancelsItAndClosesTheWindowWhenTheRunHasEnded) {
  MakeLibrary(3);
  Open();
  BoxAnswerer boxes;
  bool open_after_the_close = false;
  DuringTheRun([&] {
    window().close();  // the close box
    open_after_the_close = window().isVisible();
  });
  Click(Id::btnCreateFolder);
  EXPECT_TRUE(open_after_the_close) << "the window stays while the run works";
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "User interrupted by pressing Cancel!");
  EXPECT_FALSE(window().isVisible()) << "closed once the run had ended";
  EXPECT_TRUE(dir_.Exists("bin/velmora.INI")) << "closing saved the settings";
}

TEST_F(QtMainWindowTest, TheFolderPickerFillsItsBoxOnlyWithAChoice) {
  dir_.MakeFolders("Start");
  dir_.MakeFolders("Music/音楽");
  Open();
  Type(Id::txtFolderToMirror, ToQString(dir_ / "Start"));
  Type(Id::txtOutPutFolder, ToQString(dir_ / "Start"));
  struct Case {
    Id button;
    Id box;
    std::string answer;  // "" cancels the dialog
    std::string prompt;
    std::string start;
    std::string after;
  };
  const Case cases[] = {
      {Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, dir_ / "Music", "Select folder to mirror.",
       dir_ / "Start", dir_ / "Music"},
      {Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, "", "Select folder to mirror.",
       dir_ / "Music", dir_ / "Music"},
      {Id::btnBrowseOutputFolder, Id::txtOutPutFolder, dir_ / "Music/音楽",
       "Select folder to output folders/m3u.", dir_ / "Start", dir_ / "Music/音楽"},
  };
  for (const Case& c : cases) {
    FolderDialogAnswerer answerer(ToQString(c.answer));
    Click(c.button);
    ASSERT_TRUE(answerer.answered) << c.answer;
    EXPECT_EQ(answerer.title.toStdString(), c.prompt);
    EXPECT_EQ(answerer.start_folder.toStdString(), c.start) << "the box's text";
    EXPECT_TRUE(answerer.folders_only);
    EXPECT_FALSE(answerer.native);
    EXPECT_EQ(Get<QLineEdit>(c.box)->text().toStdString(), c.after) << c.answer;
    EXPECT_EQ(Model(c.box).text, c.after) << c.answer;
  }
}

// The installed program's folder is not writable: its settings and its log go side by side to
// the user's configuration folder, and velmora-cli's log with them.
TEST(QtProgramFilesTest, AReadOnlyProgramFolderSendsSettingsAndLogsToTheConfigurationFolder) {
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  dir.MakeFolders("bin");
  dir.MakeFolders("config");
  testing::GiveToUnprivileged(dir / "config");
  ::chmod((dir / "bin").c_str(), 0555);
  const std::string folder = dir / "config/velmora";
  const int status = testing::RunUnprivileged([&] {
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    testing::FakeSystem system;
    Platform platform{RealFileSystem(), system};
    Log log(platform);
    log.SetLogLevel(kLogSys);
    int wrong = 0;
    for (const char* program : {"velmora", "velmora-cli"}) {
      system.executable_path = dir / ("bin/" + std::string(program));
      if (log.LogFileName() != folder + "/" + program + ".LOG") wrong |= 1;
      if (!log.WriteLog("a line", kLogSys)) wrong |= 2;
    }
    system.executable_path = dir / "bin/velmora";
    if (IniFileName(system) != folder + "/velmora.INI") wrong |= 4;
    if (!WriteIniString(RealProfile(), "Textbox", "txtFilter", "FLAC", IniFileName(system))) {
      wrong |= 8;
    }
    return wrong;
  });
  ::chmod((dir / "bin").c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dir.Exists("config/velmora/velmora.INI"));
  EXPECT_TRUE(dir.Exists("config/velmora/velmora.LOG"));
  EXPECT_TRUE(dir.Exists("config/velmora/velmora-cli.LOG"));
}

}  // namespace
}  // namespace velmora
