#include "qt/qt_main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <algorithm>

#include "qt/qt_about_box.h"
#include "qt/qt_look.h"

namespace velmora {
namespace {

using Id = MainControlId;
using K = ControlKind;

// A check box that the user toggles between checked and unchecked, as a Windows check box
// does: the greyed state comes only from the program, and a click on a greyed box checks it.
class TwoStateCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
};

Qt::CheckState ToCheckState(int value) {
  switch (value) {
    case kChecked:
      return Qt::Checked;
    case kGreyed:
      return Qt::PartiallyChecked;
    default:
      return Qt::Unchecked;
  }
}

int ToCheckValue(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked:
      return kChecked;
    case Qt::PartiallyChecked:
      return kGreyed;
    default:
      return kUnchecked;
  }
}

// Selects or clears a radio button; Qt keeps an exclusive button from being cleared, so it
// stops being exclusive for the moment (a group may then show none selected, as the window's
// settings may leave it).
void SetSelected(QRadioButton* button, bool selected) {
  if (selected) return button->setChecked(true);
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

// The width that the caption of a check box or a radio button has beside its indicator.
int CaptionWidth(QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
  return button->style()
      ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                       &option, button)
      .width();
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// A busy window: the status line painted at most once in a thirtieth of a second (and the
// latest text always); the program's other widget writes painted at every repaint point of the
// run, as Qt gathers them into one paint; Qt's events processed at most once a millisecond. A
// run yields after every folder, thousands of times a second on a fast disk, and each pass of
// Qt's event loop costs more than a small folder's work; a pass at most once a millisecond
// keeps Cancel and the options as responsive as the user can tell.
constexpr PacingIntervals kPacing{
    .status = kStatusRepaintInterval, .repaint = 0, .messages = 1'000'000};

// The status line's timer counts in milliseconds; the pacer in nanoseconds.
int CeilMilliseconds(int64_t nanoseconds) {
  return static_cast<int>((nanoseconds + 999'999) / 1'000'000);
}

}  // namespace

QtMainWindow::QtMainWindow(System& system, VersionReader read_version)
    : model_(*this, system, std::move(read_version)),
      caption_at_top_(new CaptionAtTopStyle),
      pacer_(kPacing) {
  caption_at_top_->setParent(this);
  InstallAccessibility();
  setObjectName(QStringLiteral("frmMain"));
  setFont(WindowFont());
  setWindowIcon(ProgramIcon());
  resize(TwipsToPixels(kMainClientWidth, kQtDpi), TwipsToPixels(kMainClientHeight, kQtDpi));
  // Frames come before the controls they hold, so that each control finds its parent.
  for (const ControlDesign& d : MainWindowDesign()) {
    QWidget* parent = this;
    if (const std::optional<Id> frame = MainControlIdOf(d.frame)) parent = widget(*frame);
    QWidget* w = MakeWidget(d, model_.control(d.id), parent);
    w->setObjectName(ToQString(d.name));
    // What a screen reader announces: the label of a text box, the folder a "..." button picks,
    // a caption unbroken; the status line, by the text it shows.
    if (!d.live) w->setAccessibleName(ToQString(AccessibleNameOf(MainWindowDesign(), d)));
    w->setGeometry(QtRect(d.place));
    widgets_[static_cast<std::size_t>(d.id)] = w;
    WriteText(d.id, model_.control(d.id));  // captions wrap to the widget's width
    Connect(d.id, w);
  }
  const std::span<const Id> order = MainWindowFocusOrder();
  for (std::size_t i = 1; i < order.size(); ++i) {
    setTabOrder(widget(order[i - 1]), widget(order[i]));
  }
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind == K::kOptionButton) UpdateTabStop(d.group);
  }
  widget(order.front())->setFocus();

  clock_.start();
  status_timer_.setSingleShot(true);
  connect(&status_timer_, &QTimer::timeout, this, [this] { WriteStatusIfDue(); });
}

QtMainWindow::~QtMainWindow() {
  // The widgets outlive the model (Qt deletes them after this body): they must not reach it.
  delete about_box_.data();
  for (QWidget* w : widgets_) {
    w->removeEventFilter(this);
    w->disconnect(this);
  }
}

QWidget* QtMainWindow::MakeWidget(const ControlDesign& d, const Control& c, QWidget* parent) {
  QWidget* w = nullptr;
  switch (d.kind) {
    case K::kFrame:
      w = new DesignFrame(parent);
      break;
    case K::kTextBox:
      w = new QLineEdit(parent);
      w->installEventFilter(this);  // its focus loss
      break;
    case K::kCheckBox: {
      auto* box = new TwoStateCheckBox(parent);
      box->setCheckState(ToCheckState(c.value));
      w = box;
      break;
    }
    case K::kOptionButton: {
      auto* button = new QRadioButton(parent);
      SetSelected(button, c.selected);
      w = button;
      break;
    }
    case K::kPushButton:
      w = new QPushButton(parent);
      break;
    case K::kLabel:
    case K::kImage: {
      // Labels wrap as Windows labels do: at blanks, and a long path where the line is full.
      QLabel* label = d.kind == K::kImage ? new QLabel(parent)
                      : d.live            ? new StatusLabel(parent)
                                          : new DesignLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w = label;
      break;
    }
  }
  if (CaptionAtRowTop(MainWindowDesign(), d)) w->setStyle(caption_at_top_);
  w->setEnabled(c.enabled);
  return w;
}

void QtMainWindow::Connect(Id id, QWidget* w) {
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    connect(box, &QCheckBox::clicked, this,
            [this, id, box] { model_.UserChangedValue(id, ToCheckValue(box->checkState())); });
  } else if (auto* option = qobject_cast<QRadioButton*>(w)) {
    connect(option, &QRadioButton::clicked, this, [this, id] { model_.UserSelected(id); });
    // However the selection changed, the group's Tab stop follows it.
    connect(option, &QRadioButton::toggled, this,
            [this, id] { UpdateTabStop(DesignOf(id).group); });
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    connect(button, &QPushButton::clicked, this, [this, id] { model_.Click(id); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    connect(edit, &QLineEdit::textEdited, this,
            [this, id](const QString& text) { model_.TypedText(id, ToUtf8(text)); });
  }
}

// Tab enters a group of option buttons at its selected button only, or at its first one in the
// focus order when none is selected, as in a Windows dialog; the group's other buttons take the
// focus by a click or by the arrow keys.
void QtMainWindow::UpdateTabStop(std::string_view group) {
  QWidget* stop = nullptr;
  for (const Id id : MainWindowFocusOrder()) {
    if (DesignOf(id).group != group) continue;
    auto* option = static_cast<QRadioButton*>(widget(id));
    if (stop == nullptr ||
        (option->isChecked() && !static_cast<QRadioButton*>(stop)->isChecked())) {
      stop = option;
    }
    option->setFocusPolicy(Qt::ClickFocus);
  }
  if (stop != nullptr) stop->setFocusPolicy(Qt::StrongFocus);
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A popup (the text box's own menu) takes the focus only for a moment: no focus loss.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (const std::optional<Id> id = IdOfWidget<Id>(widgets_, watched)) model_.FocusLost(*id);
  }
  return QWidget::eventFilter(watched, event);
}

void QtMainWindow::Open(ControlStore& store) {
  store_ = &store;
  model_.Open(store);
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  if (!closed_ && !model_.RequestClose()) return event->ignore();  // closes after the run
  if (!closed_) {
    closed_ = true;
    if (store_ != nullptr) {
      model_.Close(*store_);
    } else {
      model_.about().Close();
    }
  }
  event->accept();
}

// --- Widget writes ----------------------------------------------------------------------------

void QtMainWindow::WriteText(Id id, const Control& control) {
  QWidget* w = widget(id);
  const QString text = ToQString(control.text);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(text);
  } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
    frame->setTitle(text);
  } else if (qobject_cast<QPushButton*>(w) != nullptr) {
    static_cast<QPushButton*>(w)->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    // Check boxes and radio buttons break a long caption over lines, as their places ask.
    button->setText(WrapCaption(text, button->fontMetrics(), CaptionWidth(button)));
  }
}

void QtMainWindow::Refresh(Id id, const Control& control, ControlProperty what) {
  QWidget* w = widget(id);
  if (id != Id::lblStatus) unpainted_ = true;  // for Repaint
  switch (what) {
    case ControlProperty::kText:
      if (id == Id::lblStatus) return StatusChanged();
      return WriteText(id, control);
    case ControlProperty::kValue:
      if (auto* box = qobject_cast<QCheckBox*>(w)) box->setCheckState(ToCheckState(control.value));
      return;
    case ControlProperty::kSelected:
      if (auto* option = qobject_cast<QRadioButton*>(w)) SetSelected(option, control.selected);
      return;
    case ControlProperty::kEnabled:
      return w->setEnabled(control.enabled);
  }
}

// The status line: each change is handed to the pacer; a change that must wait is written by
// the next repaint point of the run, or by the timer.
void QtMainWindow::StatusChanged() {
  const int64_t now = clock_.nsecsElapsed();
  if (pacer_.status().Changed(now)) return WriteStatus();
  if (!status_timer_.isActive())
    status_timer_.start(CeilMilliseconds(pacer_.status().Remaining(now)));
}

void QtMainWindow::WriteStatusIfDue() {
  if (pacer_.status().Due(clock_.nsecsElapsed())) return WriteStatus();
  if (pacer_.status().Waiting() && !status_timer_.isActive()) {
    status_timer_.start(CeilMilliseconds(pacer_.status().Remaining(clock_.nsecsElapsed())));
  }
}

void QtMainWindow::WriteStatus() {
  status_timer_.stop();
  auto* status = static_cast<QLabel*>(widget(Id::lblStatus));
  status->setText(ToQString(model_.control(Id::lblStatus).text));
  status->repaint();
  pacer_.status().Painted(clock_.nsecsElapsed());
}

void QtMainWindow::Repaint() {
  if (pacer_.status().Waiting()) WriteStatusIfDue();
  if (!unpainted_ || !pacer_.RepaintDue(clock_.nsecsElapsed())) return;
  // Between two processings of events only the program's own widget writes wait to be
  // painted: they are painted now, and no event handler runs.
  unpainted_ = false;
  QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void QtMainWindow::ProcessPendingMessages() {
  WriteStatusIfDue();
  if (!pacer_.MessagesDue(clock_.nsecsElapsed())) return;
  QCoreApplication::processEvents();
  unpainted_ = false;  // the pass painted what waited
}

// The window's own focus widget, kept while another window (a message box) is active.
std::optional<Id> QtMainWindow::FocusedControl() const {
  return IdOfWidget<Id>(widgets_, focusWidget());
}

void QtMainWindow::Focus(Id id) {
  widget(id)->setFocus(Qt::OtherFocusReason);
}

void QtMainWindow::SetTitle(const std::string& title) {
  setWindowTitle(ToQString(title));
}

void QtMainWindow::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  // Over the whole window: the text boxes' own I-beam gives way too while the window is busy.
  if (busy) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
  for (QWidget* w : widgets_) {
    if (qobject_cast<QLineEdit*>(w) != nullptr)
      w->setCursor(busy ? Qt::WaitCursor : Qt::IBeamCursor);
  }
}

// --- Dialogs and commands ---------------------------------------------------------------------

MessageAnswer QtMainWindow::ShowMessage(const std::string& text, const std::string& title,
                                        MessageButtons buttons, MessageIcon icon) {
  const bool yes_no = buttons == MessageButtons::kYesNo;
  QMessageBox box(ToQtIcon(icon), title.empty() ? QStringLiteral("Velmora") : ToQString(title),
                  BoxText(text), yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  this);
  box.setTextFormat(Qt::PlainText);
  const int answer = box.exec();
  if (!yes_no) return MessageAnswer::kOk;
  return answer == QMessageBox::Yes ? MessageAnswer::kYes : MessageAnswer::kNo;
}

FolderChoice QtMainWindow::PickFolder(const std::string& start, const std::string& prompt) {
  const QString chosen = QFileDialog::getExistingDirectory(
      this, ToQString(prompt), ToQString(start),
      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return FolderChoice{ToUtf8(chosen), std::nullopt};
}

void QtMainWindow::CloseWindow() {
  close();
}

// --- The About box ----------------------------------------------------------------------------

void QtMainWindow::ShowAbout(const Form& about) {
  about_box_ = new QtAboutBox(*this, model_.about(), about);
  about_box_->ShowCentred();
}

void QtMainWindow::BringAboutToFront() {
  if (about_box_ == nullptr) return;
  about_box_->raise();
  about_box_->activateWindow();
}

void QtMainWindow::RefreshAbout(AboutControlId id, const Control& control, ControlProperty what) {
  if (about_box_ != nullptr) about_box_->Refresh(id, control, what);
}

OwnerLookup QtMainWindow::FindAboutOwner() {
  return OwnerLookup{about_box_ != nullptr && about_box_->IsOwnedBy(*this), std::nullopt};
}

MaybeFailure QtMainWindow::ShowOwnerIconInAbout() {
  if (about_box_ != nullptr) about_box_->ShowIcon(windowIcon());
  return std::nullopt;
}

void QtMainWindow::CloseAbout() {
  if (about_box_ == nullptr) return;
  about_box_->hide();
  about_box_->deleteLater();  // it may be closing from inside one of its own handlers
  about_box_ = nullptr;
}

}  // namespace velmora
