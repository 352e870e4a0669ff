#include "qt/qt_about_box.h"

#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include "qt/qt_look.h"

namespace velmora {
namespace {

using Id = AboutControlId;
using K = ControlKind;

Qt::Alignment ToQtAlignment(TextAlign align) {
  switch (align) {
    case TextAlign::kRight:
      return Qt::AlignRight | Qt::AlignTop;
    case TextAlign::kCenter:
      return Qt::AlignHCenter | Qt::AlignTop;
    case TextAlign::kLeft:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

QWidget* MakeWidget(const AboutControlDesign& d, QWidget* parent) {
  switch (d.kind) {
    case K::kFrame:
      return new DesignFrame(parent);
    case K::kPushButton: {
      auto* button = new QPushButton(parent);
      button->setFont(AboutFont(AboutFontPoints(d)));
      return button;
    }
    default:
      break;
  }
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(ToQtAlignment(d.align));
  // A label of fixed size wraps its text within its place; an auto-size one takes the size
  // of its text, unless it wraps, when only its height follows the text.
  label->setWordWrap(!d.auto_size || d.word_wrap);
  if (d.kind == K::kImage) label->setScaledContents(true);
  if (d.kind == K::kLabel) label->setFont(AboutFont(AboutFontPoints(d)));
  return label;
}

PixelRect ToPixelRect(const QRect& r) {
  return PixelRect{r.left(), r.top(), r.width(), r.height()};
}

}  // namespace

QtAboutBox::QtAboutBox(QWidget& owner, AboutBox& model, const Form& form)
    : QDialog(&owner, Qt::Dialog | Qt::FramelessWindowHint), model_(model) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowTitle(QString());
  setFont(WindowFont());
  auto* border = new QFrame(this);
  border->setFrameStyle(QFrame::Panel | QFrame::Raised);
  border->setLineWidth(kBorder);
  const QSize client_size(TwipsToPixels(kAboutClientWidth, kQtDpi),
                          TwipsToPixels(kAboutClientHeight, kQtDpi));
  setFixedSize(client_size + QSize(2 * kBorder, 2 * kBorder));
  border->setGeometry(rect());
  client_ = new QWidget(border);
  client_->setGeometry(QRect(QPoint(kBorder, kBorder), client_size));
  client_->installEventFilter(this);  // presses on the margin
  installEventFilter(this);           // key preview

  for (const AboutControlDesign& d : AboutBoxDesign()) {
    QWidget* parent = d.frame.empty() ? client_ : widget(Id::fraInformation);
    QWidget* w = MakeWidget(d, parent);
    w->setObjectName(ToQString(d.name));
    w->setGeometry(QtRect(d.place));
    w->setFocusPolicy(d.kind == K::kPushButton ? Qt::StrongFocus : Qt::NoFocus);
    w->installEventFilter(this);
    widgets_[static_cast<std::size_t>(d.id)] = w;
    WriteText(d.id, form.controls()[static_cast<std::size_t>(d.id)]);
  }
  auto* ok = static_cast<QPushButton*>(widget(Id::btnClose));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { model_.Clicked(Id::btnClose); });
  ok->setFocus();
}

void QtAboutBox::ShowCentred() {
  // Qt's own placement of a dialog is a few pixels off its owner's centre.
  move(parentWidget()->frameGeometry().center() - rect().center());
  show();
  // Shown is not yet active (under X with no window manager it never becomes so by itself):
  // the keys go to the box, and the activation shows the owner's icon, at once.
  raise();
  activateWindow();
}

void QtAboutBox::WriteText(Id id, const Control& control) {
  QWidget* w = widget(id);
  const QString text = ToQString(control.text);
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->setText(text);
  auto* label = qobject_cast<QLabel*>(w);
  if (label == nullptr || AboutDesignOf(id).kind == K::kImage) return;
  label->setText(text);
  const AboutControlDesign& d = AboutDesignOf(id);
  if (!d.auto_size) return;
  // Its place is relative to the frame, which holds it; it keeps the texts' margin inside it.
  const QRect design = QtRect(d.place);
  const QSize needed = label->sizeHint();
  const int height = d.word_wrap ? label->heightForWidth(design.width()) : needed.height();
  const PixelRect place = AutoSizedPlace(ToPixelRect(design), needed.width(), height, d.word_wrap,
                                         ToPixelRect(widget(Id::fraInformation)->rect()),
                                         TwipsToPixels(kAboutTextMargin, kQtDpi));
  label->setGeometry(place.left, place.top, place.width, place.height);
}

void QtAboutBox::Refresh(Id id, const Control& control, ControlProperty what) {
  if (what == ControlProperty::kText) return WriteText(id, control);
  if (what == ControlProperty::kEnabled) widget(id)->setEnabled(control.enabled);
}

bool QtAboutBox::IsOwnedBy(const QWidget& owner) const {
  const QWindow* own = windowHandle();
  return own != nullptr && owner.windowHandle() != nullptr &&
         own->transientParent() == owner.windowHandle();
}

void QtAboutBox::ShowIcon(const QIcon& icon) {
  auto* logo = static_cast<QLabel*>(widget(Id::imgLogo));
  logo->setPixmap(icon.pixmap(logo->size()));
}

bool QtAboutBox::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) model_.Activated();
  return QDialog::event(event);
}

bool QtAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    const char32_t character = text.isEmpty() ? 0 : text.toUcs4().value(0);
    return model_.KeyPressed(character) || QDialog::eventFilter(watched, event);
  }
  if (event->type() != QEvent::MouseButtonPress) return QDialog::eventFilter(watched, event);
  const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
  if (watched == client_) {
    model_.ClickedAt(at.x(), at.y(), kQtDpi);
    return true;
  }
  QWidget* frame = widget(Id::fraInformation);
  if (watched == frame) {
    // A press on a label or the image arrives here too, as they pass it on to the frame.
    const std::optional<Id> on = IdOfWidget<Id>(widgets_, frame->childAt(at));
    model_.Clicked(on.value_or(Id::fraInformation));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void QtAboutBox::reject() {
  model_.Clicked(Id::btnClose);  // Esc, or a close that the window system asks for
}

}  // namespace velmora
