#include "app/main_window_run.h"

#include "logging/log_file.h"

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
  return kLogNone;
}

PlaylistFormat MainWindowRun::OutputFormat() const {
  return window_.control(Id::optOutputM3U8).selected ? PlaylistFormat::kM3u8 : PlaylistFormat::kM3u;
}

}  // namespace velmora
