#pragma once

// The main window as the window of a run: each option read from its control at the call,
// each of the run's outputs made in the window; and the run started from the main window.

#include "generation/generate_mirror.h"
#include "generation/run_window.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "ui/main_window.h"

namespace velmora {

class MainWindowRun : public RunWindow {
 public:
  /// `window` must outlive this.
  explicit MainWindowRun(MainWindow& window) : window_(window) {}

  int32_t LogThreshold() const override;
  bool NewLogBeforeRun() const override { return Checked(Id::chkNewlogbeforerun); }
  const std::string& FolderToMirror() const override { return Text(Id::txtFolderToMirror); }
  const std::string& OutputFolder() const override { return Text(Id::txtOutPutFolder); }
  bool ClearOutputFolder() const override { return Checked(Id::chkClearTargetFolder); }
  bool SortEntries() const override { return Checked(Id::chkSortFilesInM3U); }
  bool NaturalOrder() const override { return Checked(Id::chkNaturalOrder); }
  const std::string& FilterText() const override { return Text(Id::txtFilter); }
  bool UseFilter() const override { return Checked(Id::chkUseFilter); }
  bool ShiftLocation() const override { return Checked(Id::chkShiftLocation); }
  /// The shift text. One that holds a control character, which Create! refuses to start a
  /// run with and which can only have been pasted into the box since, is not taken: the text
  /// the run used before stays (empty when there was none).
  const std::string& LocationShift() const override;
  bool RelativeEntries() const override { return Checked(Id::chkRelativeEntries); }
  bool OneLevelHigher() const override { return Checked(Id::chkCreateM3UFileOneLevelHigher); }
  /// optOutputM3U is never read: M3U is whatever is not M3U8.
  PlaylistFormat OutputFormat() const override;
  bool KeepUnchanged() const override { return Checked(Id::chkKeepUnchanged); }
  bool ExtendedEntries() const override { return Checked(Id::chkExtendedM3U); }
  bool TrackOrder() const override { return Checked(Id::chkTrackOrder); }
  bool UriEntries() const override { return Checked(Id::chkUriEntries); }
  bool AllBelow() const override { return Checked(Id::chkAllBelow); }
  bool RemoveEmptyFolders() const override { return Checked(Id::chkRemoveEmptyFolders); }
  bool CancelRequested() const override { return window_.CancelRequested(); }

  void ClearCancelRequest() override { window_.SetCancelRequested(false); }
  void SetRunInProgress(bool running) override { window_.SetRunInProgress(running); }
  void SetStatus(std::string_view text) override { window_.SetStatus(text); }
  MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                            MessageButtons buttons, MessageIcon icon) override {
    return window_.services().ShowMessage(text, title, buttons, icon);
  }
  bool Unattended() const override { return window_.services().Unattended(); }
  void SetBusyPointer(bool busy) override { window_.services().SetBusyPointer(busy); }
  void Repaint() override { window_.services().Repaint(); }
  void ProcessPendingMessages() override { window_.services().ProcessPendingMessages(); }
  void EnableCreate(bool enabled) override { Enable(Id::btnCreateFolder, enabled); }
  void EnableCancel(bool enabled) override { Enable(Id::btnCancel, enabled); }

 private:
  using Id = MainControlId;

  bool Checked(Id id) const { return window_.IsChecked(id); }
  const std::string& Text(Id id) const { return window_.control(id).text; }
  void Enable(Id id, bool enabled) { window_.form().SetEnabled(window_.control(id), enabled); }

  MainWindow& window_;
  mutable std::string shift_in_use_;
};

/// One run, the whole of the Create! command, on `window`'s controls.
RunReport GenerateMirror(MainWindow& window, Platform platform, Log& log,
                         const RunTuning& tuning = {});

/// Makes a click on Create! in `window` run GenerateMirror with `platform` and `log`, which
/// must outlive the window. The report of the latest run goes to `*last_report` when given.
void ConnectCreateButton(MainWindow& window, Platform platform, Log& log,
                         RunReport* last_report = nullptr, const RunTuning& tuning = {});

}  // namespace velmora
