#pragma once

// What the Qt windows share: the designs' places in Qt's pixels, texts between the core's UTF-8
// and Qt's strings, the fonts that stand in for the designs' and the program's icon.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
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
/// where the words allow it (a word wider than `width` stands on a line of its own).
QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width);

/// The program's icon (48 × 48), drawn at build time.
QIcon ProgramIcon();

}  // namespace velmora
