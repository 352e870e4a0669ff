/*
 * Turns a click on the create button into a run: the hook wraps the window in a MainWindowRun,
 * through which the generator reads the controls' current state.
 */
#include "app/main_window_run.h"

#include "util/text.h"

namespace velmora {

int32_t MainWindowRun::LogThreshold() const {
  static constexpr struct {
    Id button;
    int32_t level;
  } kLevels[] = {{Id::optLogLevel_None, kLogNone},
                 {Id::optLogLevel_Sys, kLogSys},
                 {Id::optLogLevel_Msg, kLogMsg},
                 {Id::optLogLevel_Info, kLogInfo},
                 {Id::optLogLevel_Debug, kLogDebug}};
  for (const auto& choice : kLevels) {
    if (window_.control(choice.button).selected) return choice.level;
  }
  // Reached when no level button is selected.
  return kLogNone;
}

const std::string& MainWindowRun::LocationShift() const {
  const std::string& text = Text(Id::txtLocationShift);
  // The returned reference is to this copy, so editing the box changes nothing until the next
  // call, which may overwrite it.
  if (text != shift_in_use_ && !HoldsControlCharacter(text)) shift_in_use_ = text;
  return shift_in_use_;
}

PlaylistFormat MainWindowRun::OutputFormat() const {
  return window_.control(Id::optOutputM3U8).selected ? PlaylistFormat::kM3u8 : PlaylistFormat::kM3u;
}

RunReport GenerateMirror(MainWindow& window, Platform platform, Log& log, const RunTuning& tuning) {
  // A new object for each run, so no shift text carries over from the previous one.
  MainWindowRun run(window);
  return GenerateMirror(run, platform, log, tuning);
}

void ConnectCreateButton(MainWindow& window, Platform platform, Log& log, RunReport* last_report,
                         const RunTuning& tuning) {
  // `tuning` is captured by copy because the default argument is a temporary that is gone before
  // any click; `log` and `*last_report` must still exist then.
  window.hooks.create_folder = [platform, &log, last_report, tuning](MainWindow& w) {
    const RunReport report = GenerateMirror(w, platform, log, tuning);
    if (last_report != nullptr) *last_report = report;
  };
}

}  // namespace velmora
