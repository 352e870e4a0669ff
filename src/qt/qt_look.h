#pragma once

// What the Qt windows share: the designs' places in Qt's pixels, texts between the core's UTF-8
// and Qt's strings, the fonts that stand in for the designs' and the program's icon.

#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/twips.h"

class QFontMetrics;
class QObject;
class QWidget;

namespace velmora {

/// Qt's device-independent pixels are 96 to the inch (15 twips each); Qt scales them for the
/// screen, so that the designs' places need no other conversion.
inline constexpr int kQtDpi = 96;

/// `place` in Qt's pixels.
QRect QtRect(const TwipRect& place);

QString ToQString(std::string_view utf8);
std::string ToUtf8(const QString& text);
/// A message box's text for Qt: each CR LF line break as one line feed.
QString BoxText(std::string_view text);

/// The main window's font: DejaVu Sans, semi-condensed, 7.5 points. The design's places were
/// laid out for a narrow 8-point face; at this size every caption fits its place.
QFont WindowFont();
/// The About box's font at the design's `points`: the box's face, kAboutFontName, which Qt
/// finds as DejaVu Sans, semi-condensed (the condensed face where it is installed), whose
/// widths fit the design's places at the design's sizes.
QFont AboutFont(double points);

/// The id of `widget` among `widgets` (a window's widgets in the order of its ids), or none.
template <typename Id, std::size_t N>
std::optional<Id> IdOfWidget(const std::array<QWidget*, N>& widgets, const QObject* widget) {
  for (std::size_t i = 0; i < N; ++i) {
    if (widgets[i] == widget) return static_cast<Id>(i);
  }
  return std::nullopt;
}

/// `caption` broken into lines at blanks so that no line is wider than `width` in `metrics`
/// where the words allow it, and nowhere else (a path such as \\server\share stays whole). A
/// word wider than `width` stands on a line of its own, or with `break_words` is broken where
/// the line is full, as a Windows label with SS_EDITCONTROL breaks a long path.
QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width,
                    bool break_words = false);

/// A frame drawn as the designs mean it, as Windows draws a group box: the border runs along
/// the frame's top edge, through the middle of the caption, which stands on it near the left.
/// (Qt's styles draw the caption above the border, which then runs through the first row of
/// controls that the design places just below the caption.)
class DesignFrame : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;
  /// The first of the two rows of the top border, in the frame's coordinates.
  int BorderTop() const;
  /// Where the caption stands, in the frame's coordinates (empty without a caption).
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// A plain-text label that wraps its text as a Windows label does: at blanks only, and a word
/// wider than the label where the line is full (WrapCaption with break_words). Its text()
/// stays the text it was given.
class DesignLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  /// The lines it shows.
  QStringList Lines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

/// The look of a check box or an option button with its mark beside the first line of its
/// caption and the caption from the top of its place (what BS_TOP does to a Windows button),
/// where the style centres both in the widget's height; a click anywhere in the place counts.
/// For the controls of a row that line up at its top (CaptionAtRowTop). Set with setStyle on
/// each such widget; it draws in the application's style otherwise.
class CaptionAtTopStyle : public QProxyStyle {
  Q_OBJECT

 public:
  using QProxyStyle::QProxyStyle;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

/// A status line: a DesignLabel that screen readers know as a status bar and announce by the
/// text it shows, whenever that changes (see InstallAccessibility).
class StatusLabel : public DesignLabel {
  Q_OBJECT

 public:
  using DesignLabel::DesignLabel;
};

/// Tells Qt's accessibility how to present the widgets of this file that it does not know
/// (StatusLabel). Once per process, before the first window is made; later calls do nothing.
void InstallAccessibility();

/// The program's icon (48 × 48), drawn at build time.
QIcon ProgramIcon();

}  // namespace velmora
