#pragma once

// The Linux program's main window: Qt Widgets built from MainWindowDesign() over the
// toolkit-neutral MainWindow, which holds every behaviour. The window only translates: each
// widget's signal (a click, an edit, a focus loss, the close box) becomes one MainWindow call,
// and each WindowServices call becomes one widget write or one Qt dialog.
//
// Its Qt particulars:
// - Frames are group boxes (DesignFrame: the border through the caption, as Windows draws it)
//   and real parents, so the design's frame-relative places map directly (twips / 15 = Qt
//   pixels, which Qt scales for the screen). The client area has the design's size; the window
//   can be resized, and nothing is laid out again.
// - Labels wrap at blanks only, and break a path wider than the line (DesignLabel).
// - The status line is written and repainted at once, paced by the window's WindowPacer:
//   during a run a change is painted at most once per pacing interval, and the latest one
//   always. The run's processings of messages pass through Qt's event loop at most once a
//   millisecond.
// - The close box asks MainWindow::RequestClose: during a run the close acts as Cancel and the
//   model closes the window when the run ends.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "qt/qt_about_box.h"
#include "qt/qt_look.h"
#include "ui/main_window.h"
#include "ui/repaint_pacer.h"

namespace velmora {

class QtMainWindow : public QWidget, public WindowServices {
  Q_OBJECT

 public:
  /// The window in its design state, not shown yet; `system` gives the status line's clock,
  /// `read_version` the title and the About box's texts.
  explicit QtMainWindow(System& system, VersionReader read_version = ReadVersionInfo);
  ~QtMainWindow() override;

  MainWindow& model() { return model_; }

  /// The opening, before the window is first shown: the title, every control restored from
  /// `store`, the "loaded." status. The closing saves into the same `store`, which must
  /// outlive the window.
  void Open(ControlStore& store);

  /// The widget of control `id`.
  QWidget* widget(MainControlId id) const { return widgets_[static_cast<std::size_t>(id)]; }
  /// The open About box, or null.
  QtAboutBox* about_box() const { return about_box_; }

  // --- WindowServices --------------------------------------------------------------------------
  MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                            MessageButtons buttons, MessageIcon icon) override;
  void SetBusyPointer(bool busy) override;
  void Refresh(MainControlId id, const Control& control, ControlProperty what) override;
  void Repaint() override;
  void ProcessPendingMessages() override;
  std::optional<MainControlId> FocusedControl() const override;
  void Focus(MainControlId id) override;
  void SetTitle(const std::string& title) override;
  FolderChoice PickFolder(const std::string& start, const std::string& prompt) override;
  void CloseWindow() override;
  void ShowAbout(const Form& about) override;
  void BringAboutToFront() override;
  void RefreshAbout(AboutControlId id, const Control& control, ControlProperty what) override;
  OwnerLookup FindAboutOwner() override;
  [[nodiscard]] MaybeFailure ShowOwnerIconInAbout() override;
  void CloseAbout() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeWidget(const ControlDesign& design, const Control& control, QWidget* parent);
  void Connect(MainControlId id, QWidget* widget);
  void WriteText(MainControlId id, const Control& control);
  void UpdateTabStop(std::string_view group);
  void StatusChanged();
  void WriteStatusIfDue();
  void WriteStatus();

  MainWindow model_;
  CaptionAtTopStyle* caption_at_top_;  // a child of the window: it outlives the widgets
  std::array<QWidget*, kMainControlCount> widgets_{};
  ControlStore* store_ = nullptr;
  QPointer<QtAboutBox> about_box_;
  WindowPacer pacer_;
  QElapsedTimer clock_;
  QTimer status_timer_;
  bool unpainted_ = false;  // a widget write since the last paint of the window
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace velmora
