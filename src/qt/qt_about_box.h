#pragma once

// The About box's Qt window, over the toolkit-neutral AboutBox: a frameless, modeless dialog
// owned by the main window, built from AboutBoxDesign(). It forwards its events to the model
// and is driven through the About calls of WindowServices (see QtMainWindow):
// - each activation -> Activated();
// - each key press, before the focused button sees it (key preview) -> KeyPressed(the first
//   character of the key's text, or 0 for a key that gives none);
// - OK (and Esc, which presses it) -> Clicked(btnClose); a press on the frame where no label
//   or image is -> Clicked(fraInformation); on a label or the image -> Clicked(that id); on the
//   margin around the frame -> ClickedAt.
// The window draws a raised border of its own around the design's client area.

#include <QDialog>
#include <array>
#include <optional>

#include "ui/about_box.h"

class QIcon;

namespace velmora {

class QtAboutBox : public QDialog {
  Q_OBJECT

 public:
  /// The box of `model`, owned by `owner`, with the texts of `form` (the loaded controls);
  /// not shown yet.
  QtAboutBox(QWidget& owner, AboutBox& model, const Form& form);

  /// Shows the box, centred on its owner, and activates it.
  void ShowCentred();
  /// One widget write: the program changed `what` of control `id`.
  void Refresh(AboutControlId id, const Control& control, ControlProperty what);
  /// Whether the window system knows `owner` as this box's owner (its transient parent).
  bool IsOwnedBy(const QWidget& owner) const;
  /// Shows `icon` in imgLogo.
  void ShowIcon(const QIcon& icon);

  /// The widget of control `id`.
  QWidget* widget(AboutControlId id) const { return widgets_[static_cast<std::size_t>(id)]; }
  /// The client area, which holds the frame and OK.
  QWidget* client() const { return client_; }

  /// The width of the raised border around the client area.
  static constexpr int kBorder = 2;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void WriteText(AboutControlId id, const Control& control);

  AboutBox& model_;
  QWidget* client_ = nullptr;
  std::array<QWidget*, kAboutControlCount> widgets_{};
};

}  // namespace velmora
