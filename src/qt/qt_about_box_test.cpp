// The About box's Qt window: its widgets against the design and the build's version
// information, its place and ownership, and the presses and keys that close it or do not.

#include "qt/qt_about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "qt/qt_look.h"
#include "qt/qt_test_support.h"
#include "ui/app_title.h"

namespace velmora {
namespace {

using testing::QtWindowTest;
using A = AboutControlId;

class QtAboutBoxTest : public QtWindowTest {
 protected:
  // Opens the main window and its About box, and waits until the box is active.
  QtAboutBox& OpenAbout() {
    if (!window().isVisible()) Open();
    Click(Id::btnAbout);
    EXPECT_TRUE(testing::WaitFor([&] {
      return window().about_box() != nullptr &&
             QApplication::activeWindow() == window().about_box();
    }));
    return *window().about_box();
  }
  bool Closed() { return !window().model().about().IsOpen() && window().about_box() == nullptr; }
  QLabel* Label(A id) { return qobject_cast<QLabel*>(window().about_box()->widget(id)); }
};

TEST_F(QtAboutBoxTest, ShowsTheBuildsVersionInformationBesideTheOwnersIcon) {
  Open();
  OpenAbout();
  VersionInfo info;
  ASSERT_EQ(ReadVersionInfo(&info), 0);
  struct Shown {
    A id;
    std::string text;
  };
  const Shown shown[] = {
      {A::lblVersion, "Version " + VersionNumberText(info)},
      {A::lblCompany, info.company},
      {A::lblProductName, info.product_name},
      {A::lblPlatform, info.file_description},
      {A::lblComment, info.comments},
      {A::lblCopyright, info.legal_copyright},
  };
  for (const Shown& s : shown) {
    EXPECT_EQ(Label(s.id)->text().toStdString(), s.text) << AboutDesignOf(s.id).name;
  }
  EXPECT_EQ(Label(A::lblVersion)->text(), "Version 0.9.7");
  EXPECT_EQ(Label(A::lblPlatform)->text(), "") << "the build names no description";
  ASSERT_FALSE(Label(A::imgLogo)->pixmap().isNull()) << "the icon, shown at activation";
  EXPECT_EQ(Label(A::imgLogo)->pixmap().toImage(),
            window().windowIcon().pixmap(QSize(32, 32)).toImage());
}

TEST_F(QtAboutBoxTest, AFramelessModelessBoxCentredOnItsOwnerWithEveryControlAtItsPlace) {
  Open();
  QtAboutBox& box = OpenAbout();
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(box.isModal());
  EXPECT_EQ(box.windowTitle(), "");
  ASSERT_NE(box.windowHandle(), nullptr);
  EXPECT_EQ(box.windowHandle()->transientParent(), window().windowHandle()) << "owned";
  const QPoint offset = box.frameGeometry().center() - window().frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 1) << "centred on the main window";
  EXPECT_EQ(box.client()->size(), QSize(492, 325)) << "the client area, 7380 x 4875 twips";
  EXPECT_EQ(box.size(), QSize(492, 325) + 2 * QSize(QtAboutBox::kBorder, QtAboutBox::kBorder));
  // The texts keep a margin inside the frame, on the right as on the left.
  QWidget* information = box.widget(A::fraInformation);
  const QRect frame(information->mapTo(box.client(), QPoint(0, 0)), information->size());
  const int inside_right = frame.left() + frame.width() - TwipsToPixels(kAboutTextMargin, kQtDpi);
  const auto place_of = [&](A id) {
    return QRect(box.widget(id)->mapTo(box.client(), QPoint(0, 0)), box.widget(id)->size());
  };
  for (const AboutControlDesign& d : AboutBoxDesign()) {
    QWidget* w = box.widget(d.id);
    const QRect place = QtRect(AboutWindowPlaceOf(d.id));
    const QRect got = place_of(d.id);
    EXPECT_EQ(got.top(), place.top()) << d.name;
    if (!d.auto_size || d.word_wrap || place.left() + got.width() <= inside_right) {
      EXPECT_EQ(got.left(), place.left()) << d.name << " keeps its left edge, right-aligned or not";
    } else {
      EXPECT_EQ(got.left() + got.width(), inside_right)
          << d.name << " moves left only as far as it must";
    }
    if (!d.auto_size) {
      EXPECT_EQ(w->size(), place.size()) << d.name;
    }
    if (d.word_wrap) {
      EXPECT_EQ(w->width(), place.width()) << d.name;
    }
  }
  EXPECT_EQ(box.widget(A::lblCompany)->pos(), QtRect(AboutDesignOf(A::lblCompany).place).topLeft())
      << "\"Velmora Project\" fits where it is designed";
  // "Version 0.9.7", wider than its designed place, ends as far from the frame's right line
  // as the legal notice begins from its left line.
  EXPECT_LT(place_of(A::lblVersion).left(), QtRect(AboutWindowPlaceOf(A::lblVersion)).left());
  EXPECT_EQ(frame.right() - place_of(A::lblVersion).right(),
            place_of(A::lblCopyright).left() - frame.left());
  EXPECT_EQ(QApplication::focusWidget(), box.widget(A::btnClose)) << "the only focus";
  // The main window stays usable while the box is open.
  Click(Id::chkSortFilesInM3U);
  EXPECT_EQ(Model(Id::chkSortFilesInM3U).value, kChecked);
  EXPECT_EQ(window().about_box(), &box);
}

// Each text is in the box's face at its designed size and fits: a fixed label within its
// place, an auto-size one (which grows from its left edge) within the frame, OK within the
// button.
TEST_F(QtAboutBoxTest, EveryTextHasItsDesignedSizeAndFits) {
  Open();
  QtAboutBox& box = OpenAbout();
  const QRect frame = box.widget(A::fraInformation)->contentsRect();
  for (const AboutControlDesign& d : AboutBoxDesign()) {
    if (d.kind != ControlKind::kLabel && d.kind != ControlKind::kPushButton) continue;
    const QFont font = box.widget(d.id)->font();
    // The design's sizes; OK, which names none, at the face's usual 8 points.
    EXPECT_EQ(font.pointSizeF(), d.font_points > 0 ? d.font_points : 8.0) << d.name;
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans") << d.name;
    EXPECT_EQ(QFontInfo(font).styleName(), "Condensed") << d.name << ": a narrow face";
    if (d.kind == ControlKind::kPushButton) {
      auto* ok = static_cast<QPushButton*>(box.widget(d.id));
      EXPECT_LE(ok->fontMetrics().horizontalAdvance(ok->text()), ok->width() - 8) << d.name;
      EXPECT_LE(ok->fontMetrics().height(), ok->height() - 4) << d.name;
      continue;
    }
    QLabel* label = Label(d.id);
    const QFontMetrics metrics(label->font());
    const QRect room = d.auto_size ? QRect(label->pos(), frame.bottomRight())
                                   : QRect(label->pos(), QtRect(d.place).size());
    const QRect needed = metrics.boundingRect(QRect(label->pos(), QSize(room.width(), 1000)),
                                              Qt::TextWordWrap, label->text());
    EXPECT_TRUE(room.contains(needed) || label->text().isEmpty())
        << d.name << ": needs " << needed.width() << " x " << needed.height() << ", has "
        << room.width() << " x " << room.height();
    EXPECT_TRUE(frame.contains(label->geometry())) << d.name;
  }
}

// Right after About..., with no click into the box: it is the active window, OK has the focus
// (so a key goes to the box, not to the main window) and the activation has shown the owner's
// icon. Under X with no window manager a window that is only shown gets none of this.
TEST_F(QtAboutBoxTest, AboutActivatesTheBoxWithTheFocusOnOkAndTheOwnersIcon) {
  Open();
  ASSERT_EQ(QApplication::activeWindow(), &window());
  Click(Id::btnAbout);
  ASSERT_NE(window().about_box(), nullptr);
  QtAboutBox& box = *window().about_box();
  testing::WaitFor([&] { return QApplication::activeWindow() == &box; }, 1000);
  EXPECT_EQ(QApplication::activeWindow(), &box);
  EXPECT_EQ(QApplication::focusWidget(), box.widget(A::btnClose));
  EXPECT_FALSE(Label(A::imgLogo)->pixmap().isNull()) << "the owner's icon, set at activation";
  if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_A);
  EXPECT_TRUE(Closed()) << "a key closes the box";
}

TEST_F(QtAboutBoxTest, AboutWhileTheBoxIsOpenBringsItToTheFront) {
  Open();
  QtAboutBox& box = OpenAbout();
  window().activateWindow();
  ASSERT_TRUE(testing::WaitFor([&] { return QApplication::activeWindow() == &window(); }));
  Click(Id::btnAbout);
  EXPECT_TRUE(testing::WaitFor([&] { return QApplication::activeWindow() == &box; }));
  EXPECT_EQ(window().about_box(), &box) << "no second box";
}

TEST_F(QtAboutBoxTest, CharacterKeysOkAndTheFramesFreeAreaCloseTheBoxOtherPressesDoNot) {
  struct Case {
    const char* what;
    std::function<void(QtAboutBox&)> act;
    bool closes;
  };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return
        [k, modifiers](QtAboutBox&) { QTest::keyClick(QApplication::focusWidget(), k, modifiers); };
  };
  const auto press = [](A id, QPoint at) {
    return [id, at](QtAboutBox& box) { QTest::mouseClick(box.widget(id), Qt::LeftButton, {}, at); };
  };
  const Case cases[] = {
      {"a letter", key(Qt::Key_A), true},
      {"a digit", key(Qt::Key_7), true},
      {"the blank", key(Qt::Key_Space), true},
      {"Enter", key(Qt::Key_Return), true},
      {"Esc", key(Qt::Key_Escape), true},
      {"an arrow", key(Qt::Key_Left), false},
      {"a function key", key(Qt::Key_F5), false},
      {"Shift alone", key(Qt::Key_Shift, Qt::ShiftModifier), false},
      {"OK", press(A::btnClose, QPoint(20, 15)), true},
      {"the frame's free area", press(A::fraInformation, QPoint(8, 200)), true},
      {"the product name", press(A::lblProductName, QPoint(5, 5)), false},
      {"the image", press(A::imgLogo, QPoint(5, 5)), false},
  };
  Open();
  for (const Case& c : cases) {
    QtAboutBox& box = OpenAbout();
    c.act(box);
    EXPECT_EQ(Closed(), c.closes) << c.what;
    if (!Closed()) window().model().about().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The margin around the frame is the box's own client area: no close either.
  QtAboutBox& box = OpenAbout();
  QTest::mouseClick(box.client(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(Closed()) << "the margin";
}

TEST_F(QtAboutBoxTest, TheBoxClosesWithTheMainWindow) {
  Open();
  QPointer<QtAboutBox> box = &OpenAbout();
  window().close();
  EXPECT_TRUE(testing::WaitFor([&] { return box.isNull(); })) << "the box went with its owner";
  EXPECT_FALSE(window().model().about().IsOpen());
}

}  // namespace
}  // namespace velmora
