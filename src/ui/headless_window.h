#pragma once

// A window without a display, for the command line and the tests: message boxes and the folder
// picker are answered by a script, and every box, status line, pointer change, widget write,
// title, pick and About-box call is recorded. Callbacks let a front end show statuses and
// boxes as they happen, and let a test act at the points where a real window would run its
// event handlers (ProcessPendingMessages).

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_services.h"

namespace velmora {

/// One message box as it was shown, with the answer it got.
struct MessageRecord {
  std::string text;
  std::string title;
  MessageButtons buttons = MessageButtons::kOk;
  MessageIcon icon = MessageIcon::kNone;
  MessageAnswer answer = MessageAnswer::kOk;
};

/// One write into a widget of the main window.
struct RefreshRecord {
  MainControlId id;
  ControlProperty what;
  bool operator==(const RefreshRecord&) const = default;
};

/// One question to the folder picker.
struct PickRecord {
  std::string start;
  std::string prompt;
};

/// A call that drives the About box's window.
enum class AboutCall { kShow, kToFront, kRefresh, kFindOwner, kOwnerIcon, kClose };

class HeadlessWindow : public WindowServices {
 public:
  HeadlessWindow();

  // --- The script -------------------------------------------------------------------------
  // A box with one OK button is answered OK. A Yes/No box takes the first queued answer;
  // when the queue is empty it asks `answerer`, and without one it gets `default_answer`.

  /// Queues the answer for the next Yes/No box.
  void QueueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
  /// Answers the Yes/No boxes that the queue leaves unanswered; `box` has no answer yet.
  std::function<MessageAnswer(const MessageRecord& box)> answerer;
  MessageAnswer default_answer = MessageAnswer::kNo;
  /// Whether the answers come from rules alone, with nobody to ask (see Unattended).
  bool unattended = false;

  /// Queues the folder picker's next answer: a chosen path ("" for a cancelled dialog). The
  /// picker answers "" when the queue is empty.
  void QueuePickedFolder(std::string path) { picks_.push_back(FolderChoice{std::move(path), {}}); }
  /// Queues a failure of the folder picker's next call.
  void QueuePickFailure(Failure failure) { picks_.push_back(FolderChoice{{}, std::move(failure)}); }

  /// What FindAboutOwner answers: by default the main window owns the box.
  bool about_owner_found = true;
  MaybeFailure about_owner_failure;
  /// What ShowOwnerIconInAbout answers: by default it shows the icon.
  MaybeFailure owner_icon_failure;

  // --- Callbacks, each optional -------------------------------------------------------------
  /// Each status line, as the status label is refreshed.
  std::function<void(const std::string& status)> on_status;
  /// Each box, after it was answered.
  std::function<void(const MessageRecord& box)> on_message;
  /// Runs at every ProcessPendingMessages: where a test presses Cancel or changes an option.
  std::function<void()> on_process_messages;
  /// Each refresh of a control other than the status label.
  std::function<void(const Control& control)> on_refresh;

  /// Whether boxes, status lines and widget writes are kept in messages(), statuses() and
  /// refreshes(); a long run from the command line may switch this off and rely on the
  /// callbacks.
  bool keep_records = true;

  // --- What happened ----------------------------------------------------------------------
  const std::vector<MessageRecord>& messages() const { return messages_; }
  const std::vector<std::string>& statuses() const { return statuses_; }
  /// Every write into a main window widget other than the status label's text, in order.
  const std::vector<RefreshRecord>& refreshes() const { return refreshes_; }
  /// Every SetBusyPointer call, in order (true: busy).
  const std::vector<bool>& pointer_calls() const { return pointer_calls_; }
  bool busy() const { return busy_; }
  long long repaint_count() const { return repaints_; }
  long long process_count() const { return processed_; }
  const std::string& title() const { return title_; }
  /// Every call of the folder picker, in order.
  const std::vector<PickRecord>& picks() const { return pick_calls_; }
  /// How many times the main window was asked to close (Exit).
  int close_window_count() const { return close_window_calls_; }
  /// Every call that drove the About box's window, in order.
  const std::vector<AboutCall>& about_calls() const { return about_calls_; }
  /// Whether the About box's window is shown (between ShowAbout and CloseAbout).
  bool about_shown() const { return about_shown_; }
  /// The texts of the About box's controls as ShowAbout received them.
  const std::vector<std::string>& about_texts_shown() const { return about_texts_; }
  /// Forgets the records (not the script).
  void ClearRecords();

  // --- WindowServices -----------------------------------------------------------------------
  MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                            MessageButtons buttons, MessageIcon icon) override;
  void SetBusyPointer(bool busy) override;
  void Refresh(MainControlId id, const Control& control, ControlProperty what) override;
  void Repaint() override { ++repaints_; }
  void ProcessPendingMessages() override;
  /// The focus as a toolkit keeps it: where Focus put it; a control refreshed as disabled while
  /// it has the focus hands it to the next control of the focus order that its widget shows
  /// enabled (the widgets as designed, and as refreshed since), or to none.
  std::optional<MainControlId> FocusedControl() const override { return focus_; }
  void Focus(MainControlId id) override { focus_ = id; }
  void SetTitle(const std::string& title) override { title_ = title; }
  bool Unattended() const override { return unattended; }
  FolderChoice PickFolder(const std::string& start, const std::string& prompt) override;
  void CloseWindow() override { ++close_window_calls_; }
  void ShowAbout(const Form& about) override;
  void BringAboutToFront() override { about_calls_.push_back(AboutCall::kToFront); }
  void RefreshAbout(AboutControlId id, const Control& control, ControlProperty what) override;
  OwnerLookup FindAboutOwner() override;
  MaybeFailure ShowOwnerIconInAbout() override;
  void CloseAbout() override;

 private:
  void HandFocusOn(MainControlId from);

  std::deque<MessageAnswer> answers_;
  std::deque<FolderChoice> picks_;
  std::vector<MessageRecord> messages_;
  std::vector<std::string> statuses_;
  std::vector<RefreshRecord> refreshes_;
  std::vector<bool> pointer_calls_;
  std::vector<PickRecord> pick_calls_;
  std::vector<AboutCall> about_calls_;
  std::vector<std::string> about_texts_;
  bool busy_ = false;
  bool about_shown_ = false;
  int close_window_calls_ = 0;
  long long repaints_ = 0;
  long long processed_ = 0;
  std::string title_;
  std::optional<MainControlId> focus_;
  std::vector<bool> widget_enabled_;  // by control id, as the widgets show it
};

}  // namespace velmora
