#include "qt/qt_look.h"

#include <QFontMetrics>
#include <QStringList>

#include "ui/about_box_design.h"

namespace velmora {
namespace {

QFont NarrowFont(const QString& family, double points) {
  QFont font(family);
  // The condensed face where it is installed; Qt narrows the regular face where it is not.
  font.setStretch(QFont::SemiCondensed);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

QRect QtRect(const TwipRect& place) {
  const PixelRect r = TwipsToPixels(place, kQtDpi);
  return QRect(r.left, r.top, r.width, r.height);
}

QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) {
  return text.toStdString();
}

QString BoxText(std::string_view text) {
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

QFont WindowFont() {
  return NarrowFont(QStringLiteral("DejaVu Sans"), 7.5);
}

QFont AboutFont(double points) {
  const QString face = ToQString(kAboutFontName);
  static const bool substituted = [&] {
    QFont::insertSubstitution(face, QStringLiteral("DejaVu Sans"));
    return true;
  }();
  (void)substituted;
  return NarrowFont(face, points);
}

QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(caption) <= width) return caption;
  QStringList lines;
  QString line;
  for (const QString& word : caption.split(QLatin1Char(' '))) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      lines.append(line);
      line = word;
    } else {
      line = longer;
    }
  }
  lines.append(line);
  return lines.join(QLatin1Char('\n'));
}

QIcon ProgramIcon() {
  return QIcon(QStringLiteral(":/velmora/velmora.png"));
}

}  // namespace velmora
