#include "ui/headless_window.h"

namespace velmora {

void HeadlessWindow::ClearRecords() {
  messages_.clear();
  statuses_.clear();
  pointer_calls_.clear();
  repaints_ = 0;
  processed_ = 0;
}

MessageAnswer HeadlessWindow::ShowMessage(const std::string& text, const std::string& title,
                                          MessageButtons buttons, MessageIcon icon) {
  MessageRecord box{text, title, buttons, icon, MessageAnswer::kOk};
  if (buttons == MessageButtons::kYesNo) {
    if (!answers_.empty()) {
      box.answer = answers_.front();
      answers_.pop_front();
    } else if (answerer) {
      box.answer = answerer(box);
    } else {
      box.answer = default_answer;
    }
  }
  if (keep_records) messages_.push_back(box);
  if (on_message) on_message(box);
  return box.answer;
}

void HeadlessWindow::SetBusyPointer(bool busy) {
  busy_ = busy;
  pointer_calls_.push_back(busy);
}

void HeadlessWindow::Refresh(const Control& control) {
  if (control.name == kStatusLabelName) {
    if (keep_records) statuses_.push_back(control.text);
    if (on_status) on_status(control.text);
  } else if (on_refresh) {
    on_refresh(control);
  }
}

void HeadlessWindow::ProcessPendingMessages() {
  ++processed_;
  if (on_process_messages) on_process_messages();
}

}  // namespace velmora
