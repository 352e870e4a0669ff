/*
 * Answers, from timers, the modal dialogs that a test's click opens, and drives one main window
 * per test over a temporary folder. A modal dialog holds up the code that ran it until it closes,
 * so the answer has to come from a timer fired by the dialog's own event loop, and an answerer
 * must exist before the click. A test writes its settings first, then calls Open, and only then
 * uses the helpers that go through window_, which is null before Open and after CloseAndForget.
 */
#include "qt/qt_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/main_window_run.h"
#include "platform/file_system.h"
#include "platform/profile.h"

namespace velmora::testing {

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  return QTest::qWaitFor(done, milliseconds);
}

BoxAnswerer::BoxAnswerer() {
  connect(&poll_, &QTimer::timeout, this, &BoxAnswerer::Poll);
  poll_.start(5);
}

void BoxAnswerer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  const QMessageBox::StandardButtons buttons = box->standardButtons();
  QMessageBox::StandardButton answer = QMessageBox::Ok;
  // With Yes queued, a notice with a lone Ok button is closed by that button, and Yes stays for
  // the next real question.
  if (box->buttons().size() > 1) {
    if (answers_.empty()) return;  // the test has not said yet
    answer = answers_.front();
    answers_.pop_front();
  } else {
    answer = box->standardButton(box->buttons().front());
  }
  // Recorded before the click, because the click ends the box.
  boxes_.push_back(
      Box{box->windowTitle().toStdString(), box->text().toStdString(), box->icon(), buttons});
  box->button(answer)->click();
}

FolderDialogAnswerer::FolderDialogAnswerer(QString path) : path_(std::move(path)) {
  connect(&poll_, &QTimer::timeout, this, &FolderDialogAnswerer::Poll);
  poll_.start(5);
}

void FolderDialogAnswerer::Poll() {
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (answered || dialog == nullptr || !dialog->isVisible()) return;
  // One answer only: with the flag set and the timer stopped, a second folder dialog stays open.
  answered = true;
  poll_.stop();
  title = dialog->windowTitle();
  start_folder = dialog->directory().absolutePath();
  folders_only =
      dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
  native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
  if (path_.isEmpty()) {
    dialog->reject();
    return;
  }
  // selectFile does nothing while the name box has the focus: the box itself is set.
  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path_);
  // QFileDialog declares accept() protected; through QDialog it is public and, being virtual,
  // still runs the file dialog's own version.
  static_cast<QDialog*>(dialog)->accept();
}

QtWindowTest::QtWindowTest() : platform_{RealFileSystem(), system_}, log_(platform_) {
  dir_.MakeFolders("bin");
  system_.executable_path = dir_ / "bin/velmora";
}

QtWindowTest::~QtWindowTest() {
  window_.reset();
  // What a closed About box left for deletion goes now, before the next test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QtMainWindow& QtWindowTest::Open() {
  store_ = std::make_unique<IniControlStore>(RealProfile(), IniFileName(system_));
  window_ = std::make_unique<QtMainWindow>(system_);
  ConnectCreateButton(window_->model(), platform_, log_);
  window_->Open(*store_);
  window_->show();
  // Under X with no window manager a shown window is not activated: the test asks for it.
  window_->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  return *window_;
}

void QtWindowTest::CloseAndForget() {
  // Destroying a widget sends it no close event, so close() comes first for the settings to be
  // saved.
  window_->close();
  window_.reset();
}

void QtWindowTest::Click(Id id) {
  QTest::mouseClick(window_->widget(id), Qt::LeftButton);
}

void QtWindowTest::Type(Id id, const QString& text) {
  auto* box = Get<QLineEdit>(id);
  box->setFocus();
  box->selectAll();
  // Typing nothing would leave the selected text standing, so Delete removes it.
  if (text.isEmpty()) {
    QTest::keyClick(box, Qt::Key_Delete);
  } else {
    QTest::keyClicks(box, text);
  }
}

std::string QtWindowTest::ShownStatus() const {
  const std::string shown = Get<QLabel>(Id::lblStatus)->text().toStdString();
  // Only the length of the sample counts: sizeof includes the NUL, which leaves 20 bytes to skip.
  constexpr std::size_t kStamp = sizeof "2005-14-03 15:30:12 " - 1;
  return shown.size() < kStamp ? shown : shown.substr(kStamp);
}

std::string QtWindowTest::FocusName() {
  const QWidget* focus = QApplication::focusWidget();
  return focus == nullptr ? std::string() : focus->objectName().toStdString();
}

void QtWindowTest::WriteSettings(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  dir_.WriteFile("bin/velmora.INI", content);
}

}  // namespace velmora::testing
