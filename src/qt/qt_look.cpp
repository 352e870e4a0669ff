#include "qt/qt_look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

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
  // The name of the design, which Qt finds as DejaVu Sans where MS Sans Serif is missing.
  static const QString face = [] {
    QString name = ToQString(kAboutFontName);
    QFont::insertSubstitution(name, QStringLiteral("DejaVu Sans"));
    return name;
  }();
  return NarrowFont(face, points);
}

QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width,
                    bool break_words) {
  if (metrics.horizontalAdvance(caption) <= width) return caption;
  QStringList lines;
  QString line;
  for (const QString& word : caption.split(QLatin1Char(' '))) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
      line = longer;
    } else {
      lines.append(line);
      line = word;
    }
    // A word that fills more than a line: its full lines go, the rest begins the next line.
    while (break_words && line.size() > 1 && metrics.horizontalAdvance(line) > width) {
      qsizetype fits = 1;
      while (fits < line.size() && metrics.horizontalAdvance(line.left(fits + 1)) <= width) {
        ++fits;
      }
      lines.append(line.left(fits));
      line = line.mid(fits);
    }
  }
  lines.append(line);
  return lines.join(QLatin1Char('\n'));
}

namespace {
constexpr int kCaptionIndent = 8;   // where the caption begins, from the frame's left edge
constexpr int kCaptionPadding = 2;  // the gap in the border on each side of the caption
}  // namespace

int DesignFrame::BorderTop() const {
  return title().isEmpty() ? 0 : fontMetrics().height() / 2;
}

QRect DesignFrame::CaptionRect() const {
  if (title().isEmpty()) return {};
  return QRect(kCaptionIndent, 0, fontMetrics().horizontalAdvance(title()), fontMetrics().height());
}

void DesignFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An etched line, as a Windows group box has: a shadow and a light line below and right of it.
  const int top = BorderTop();
  const QRect line(0, top, width() - 2, height() - top - 2);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(line.translated(1, 1));
  painter.setPen(palette().color(QPalette::Window).darker(150));
  painter.drawRect(line);
  const QRect caption = CaptionRect();
  if (caption.isEmpty()) return;
  painter.fillRect(caption.adjusted(-kCaptionPadding, 0, kCaptionPadding, 0),
                   palette().brush(QPalette::Window));
  style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                        title(), QPalette::WindowText);
}

QStringList DesignLabel::Lines() const {
  return WrapCaption(text(), fontMetrics(), contentsRect().width(), true).split(QLatin1Char('\n'));
}

void DesignLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignTop, palette(),
                        isEnabled(), Lines().join(QLatin1Char('\n')), foregroundRole());
}

namespace {

// `button` given only the top of its height: `lines` lines of its caption (0 for all of them),
// and at least its mark's height. The style centres each part in the option's height.
QStyleOptionButton TopOf(const QStyleOptionButton& button, const QStyle& style, bool radio,
                         const QWidget* widget, int lines) {
  const int mark = style.pixelMetric(
      radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &button, widget);
  const int text = lines > 0 ? lines * button.fontMetrics.height()
                             : button.fontMetrics.size(0, button.text).height();
  QStyleOptionButton top = button;
  top.rect.setHeight(std::min(button.rect.height(), std::max(mark, text)));
  return top;
}

}  // namespace

QRect CaptionAtTopStyle::subElementRect(SubElement element, const QStyleOption* option,
                                        const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button == nullptr) return QProxyStyle::subElementRect(element, option, widget);
  switch (element) {
    case SE_CheckBoxClickRect:
    case SE_RadioButtonClickRect:
      return option->rect;
    case SE_CheckBoxIndicator:
    case SE_RadioButtonIndicator: {
      const QStyleOptionButton top =
          TopOf(*button, *this, element == SE_RadioButtonIndicator, widget, 1);
      return QProxyStyle::subElementRect(element, &top, widget);
    }
    case SE_CheckBoxFocusRect:
    case SE_RadioButtonFocusRect: {
      const QStyleOptionButton top =
          TopOf(*button, *this, element == SE_RadioButtonFocusRect, widget, 0);
      return QProxyStyle::subElementRect(element, &top, widget);
    }
    default:
      return QProxyStyle::subElementRect(element, option, widget);
  }
}

void CaptionAtTopStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button == nullptr) return QProxyStyle::drawControl(element, option, painter, widget);
  const bool radio = element == CE_RadioButton || element == CE_RadioButtonLabel;
  switch (element) {
    case CE_CheckBox:
    case CE_RadioButton: {
      // The mark, the caption and the focus frame, each where this style places it (the base
      // style would place the mark without asking this one).
      QStyleOptionButton part = *button;
      part.rect =
          subElementRect(radio ? SE_RadioButtonIndicator : SE_CheckBoxIndicator, button, widget);
      drawPrimitive(radio ? PE_IndicatorRadioButton : PE_IndicatorCheckBox, &part, painter, widget);
      part.rect =
          subElementRect(radio ? SE_RadioButtonContents : SE_CheckBoxContents, button, widget);
      drawControl(radio ? CE_RadioButtonLabel : CE_CheckBoxLabel, &part, painter, widget);
      if (button->state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*button);
        focus.rect =
            subElementRect(radio ? SE_RadioButtonFocusRect : SE_CheckBoxFocusRect, button, widget);
        drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
      }
      return;
    }
    case CE_CheckBoxLabel:
    case CE_RadioButtonLabel: {
      const QStyleOptionButton top = TopOf(*button, *this, radio, widget, 0);
      return QProxyStyle::drawControl(element, &top, painter, widget);
    }
    default:
      return QProxyStyle::drawControl(element, option, painter, widget);
  }
}

namespace {

// A status line as a screen reader meets it: a status bar whose name is the text it shows, so
// that each new text (QLabel::setText reports the change of name) is announced.
class StatusLabelAccessible : public QAccessibleWidget {
 public:
  explicit StatusLabelAccessible(QWidget* label)
      : QAccessibleWidget(label, QAccessible::StatusBar) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<const QLabel*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* AccessibleOf(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(StatusLabel::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType()) {
    return new StatusLabelAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&AccessibleOf);
    return true;
  }();
  (void)installed;
}

QIcon ProgramIcon() {
  return QIcon(QStringLiteral(":/velmora/velmora.png"));
}

}  // namespace velmora
