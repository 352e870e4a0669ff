/*
 * Stands in for a real window: each call the main window's logic makes is noted in memory, and
 * questions are answered from queues and preset fields. Refresh also mirrors which widgets are
 * enabled, and focus handling reads that mirror to move the focus as a toolkit would. Callbacks
 * run inside the call that triggers them, after its own bookkeeping.
 */
#include "ui/headless_window.h"

#include <algorithm>

#include "ui/main_window_design.h"

namespace velmora {

HeadlessWindow::HeadlessWindow() {
  // Filled in table order but indexed by control id later, so the design's rows must stand in id
  // order.
  for (const ControlDesign& d : MainWindowDesign()) widget_enabled_.push_back(d.enabled);
}

// Current state such as the busy flag, title, focus and enabled widgets survives, as do the queued
// answers.
void HeadlessWindow::ClearRecords() {
  messages_.clear();
  statuses_.clear();
  refreshes_.clear();
  pointer_calls_.clear();
  pick_calls_.clear();
  about_calls_.clear();
  close_window_calls_ = 0;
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
  // The record is stored before the callback runs, so on_message already finds this box in
  // messages().
  if (keep_records) messages_.push_back(box);
  if (on_message) on_message(box);
  return box.answer;
}

void HeadlessWindow::SetBusyPointer(bool busy) {
  busy_ = busy;
  pointer_calls_.push_back(busy);
}

void HeadlessWindow::Refresh(MainControlId id, const Control& control, ControlProperty what) {
  if (id == MainControlId::lblStatus && what == ControlProperty::kText) {
    if (keep_records) statuses_.push_back(control.text);
    if (on_status) on_status(control.text);
    return;
  }
  if (keep_records) refreshes_.push_back({id, what});
  if (what == ControlProperty::kEnabled) {
    // Must precede the hand-over, which reads these flags. The focus moves before Refresh returns,
    // because MainWindow::OnChanged asks for it again right afterwards.
    widget_enabled_[static_cast<std::size_t>(id)] = control.enabled;
    if (!control.enabled && focus_ == id) HandFocusOn(id);
  }
  if (on_refresh) on_refresh(control);
}

void HeadlessWindow::HandFocusOn(MainControlId from) {
  const std::span<const MainControlId> order = MainWindowFocusOrder();
  const auto at = std::find(order.begin(), order.end(), from);
  // Cleared first, so both an unlisted control and a search without an enabled widget leave no
  // focus.
  focus_.reset();
  if (at == order.end()) return;
  // Starting at 1 and wrapping skips `from` itself: with five entries and `from` at 3, it tries 4,
  // 0, 1, 2.
  for (std::size_t step = 1; step < order.size(); ++step) {
    const MainControlId next =
        order[(static_cast<std::size_t>(at - order.begin()) + step) % order.size()];
    if (widget_enabled_[static_cast<std::size_t>(next)]) {
      focus_ = next;
      return;
    }
  }
}

void HeadlessWindow::ProcessPendingMessages() {
  ++processed_;
  if (on_process_messages) on_process_messages();
}

FolderChoice HeadlessWindow::PickFolder(const std::string& start, const std::string& prompt) {
  pick_calls_.push_back({start, prompt});
  if (picks_.empty()) return FolderChoice{};
  FolderChoice choice = std::move(picks_.front());
  picks_.pop_front();
  return choice;
}

void HeadlessWindow::ShowAbout(const Form& about) {
  about_calls_.push_back(AboutCall::kShow);
  about_shown_ = true;
  // Copies of the texts, which later RefreshAbout calls leave unchanged and which outlast
  // CloseAbout.
  about_texts_.clear();
  for (const Control& c : about.controls()) about_texts_.push_back(c.text);
}

void HeadlessWindow::RefreshAbout(AboutControlId id, const Control& control, ControlProperty what) {
  (void)id;
  (void)control;
  (void)what;
  about_calls_.push_back(AboutCall::kRefresh);
}

OwnerLookup HeadlessWindow::FindAboutOwner() {
  about_calls_.push_back(AboutCall::kFindOwner);
  return OwnerLookup{about_owner_found, about_owner_failure};
}

MaybeFailure HeadlessWindow::ShowOwnerIconInAbout() {
  about_calls_.push_back(AboutCall::kOwnerIcon);
  return owner_icon_failure;
}

void HeadlessWindow::CloseAbout() {
  about_calls_.push_back(AboutCall::kClose);
  about_shown_ = false;
}

}  // namespace velmora
