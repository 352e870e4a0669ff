#pragma once

// A window without a display, for the command line and the tests: message boxes are answered
// by a script, and every box, status line, pointer change and title is recorded. Callbacks let
// a front end show statuses and boxes as they happen, and let a test act at the points where a
// real window would run its event handlers (ProcessPendingMessages).

#include <deque>
#include <functional>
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

class HeadlessWindow : public WindowServices {
 public:
  HeadlessWindow() = default;

  // --- The script -------------------------------------------------------------------------
  // A box with one OK button is answered OK. A Yes/No box takes the first queued answer;
  // when the queue is empty it asks `answerer`, and without one it gets `default_answer`.

  /// Queues the answer for the next Yes/No box.
  void QueueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
  /// Answers the Yes/No boxes that the queue leaves unanswered; `box` has no answer yet.
  std::function<MessageAnswer(const MessageRecord& box)> answerer;
  MessageAnswer default_answer = MessageAnswer::kNo;

  // --- Callbacks, each optional -------------------------------------------------------------
  /// Each status line, as the status label is refreshed.
  std::function<void(const std::string& status)> on_status;
  /// Each box, after it was answered.
  std::function<void(const MessageRecord& box)> on_message;
  /// Runs at every ProcessPendingMessages: where a test presses Cancel or changes an option.
  std::function<void()> on_process_messages;
  /// Each refresh of a control other than the status label.
  std::function<void(const Control& control)> on_refresh;

  /// Whether boxes and status lines are kept in messages() and statuses(); a long run from the
  /// command line may switch this off and rely on the callbacks.
  bool keep_records = true;

  // --- What happened ----------------------------------------------------------------------
  const std::vector<MessageRecord>& messages() const { return messages_; }
  const std::vector<std::string>& statuses() const { return statuses_; }
  /// Every SetBusyPointer call, in order (true: busy).
  const std::vector<bool>& pointer_calls() const { return pointer_calls_; }
  bool busy() const { return busy_; }
  long long repaint_count() const { return repaints_; }
  long long process_count() const { return processed_; }
  const std::string& title() const { return title_; }
  /// Forgets the records (not the script).
  void ClearRecords();

  // --- WindowServices -----------------------------------------------------------------------
  MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                            MessageButtons buttons, MessageIcon icon) override;
  void SetBusyPointer(bool busy) override;
  void Refresh(const Control& control) override;
  void Repaint() override { ++repaints_; }
  void ProcessPendingMessages() override;
  void SetTitle(const std::string& title) override { title_ = title; }

 private:
  std::deque<MessageAnswer> answers_;
  std::vector<MessageRecord> messages_;
  std::vector<std::string> statuses_;
  std::vector<bool> pointer_calls_;
  bool busy_ = false;
  long long repaints_ = 0;
  long long processed_ = 0;
  std::string title_;
};

/// The name of the status label, whose refreshes are the status lines.
inline constexpr const char* kStatusLabelName = "lblStatus";

}  // namespace velmora
