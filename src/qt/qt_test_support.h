#pragma once

// Driving the Qt windows from a test: waiting while Qt processes its events, and answering the
// modal dialogs (message boxes, the folder picker) that a test's click opens.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/platform.h"
#include "qt/qt_main_window.h"
#include "settings/control_state.h"
#include "testing/fake_system.h"
#include "testing/temp_dir.h"

namespace velmora::testing {

/// Processes events until `done` holds or `milliseconds` pass; true when it held.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000);

/// Answers the message boxes that open while it lives, one queued answer each (the only
/// button of a box with one button), and records every box it answered.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer();

  struct Box {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
  };
  /// Queues the answer for the next box with more than one button (Yes or No).
  void Queue(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
  const std::vector<Box>& boxes() const { return boxes_; }

 private:
  void Poll();

  QTimer poll_;
  std::deque<QMessageBox::StandardButton> answers_;
  std::vector<Box> boxes_;
};

/// Answers the next folder dialog with `path`, or cancels it when `path` is empty. What the
/// dialog showed is kept in the fields.
class FolderDialogAnswerer : public QObject {
 public:
  explicit FolderDialogAnswerer(QString path);

  bool answered = false;
  QString title;
  QString start_folder;
  bool folders_only = false;
  bool native = true;

 private:
  void Poll();

  QString path_;
  QTimer poll_;
};

/// The Linux window over real temporary folders: the pretended executable is `dir/bin/velmora`,
/// so that the settings file is `dir/bin/velmora.INI` and the log `dir/bin/velmora.LOG`. The
/// clock stands at 2005-03-14 15:30:12.
class QtWindowTest : public ::testing::Test {
 protected:
  using Id = MainControlId;

  QtWindowTest();
  ~QtWindowTest() override;

  /// Opens a window over the settings file, with Create! connected to the run, shows it and
  /// waits until it is the active window.
  QtMainWindow& Open();
  /// Closes the window through its close box (the closing saves the settings) and forgets it.
  void CloseAndForget();
  QtMainWindow& window() { return *window_; }

  /// The widget of `id` as a `W`; null when it is none.
  template <typename W>
  W* Get(Id id) const {
    return qobject_cast<W*>(window_->widget(id));
  }
  /// The model's state of `id`.
  const Control& Model(Id id) { return window_->model().control(id); }
  /// A left click in the middle of the widget of `id`.
  void Click(Id id);
  /// Replaces the text of text box `id` by typing `text` over it.
  void Type(Id id, const QString& text);
  /// The status line as it is shown, without its time stamp.
  std::string ShownStatus() const;
  /// The object name of the widget that has the focus, or "".
  static std::string FocusName();
  /// Writes the settings file, with CR LF line ends added to each of `lines`.
  void WriteSettings(const std::vector<std::string>& lines);

  TempDir dir_;
  FakeSystem system_;
  Platform platform_;
  Log log_;

 private:
  std::unique_ptr<IniControlStore> store_;
  std::unique_ptr<QtMainWindow> window_;
};

}  // namespace velmora::testing
