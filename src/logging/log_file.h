#pragma once

// The levelled, time-stamped log file beside the executable (or, for an installed program, in
// the user's configuration folder: platform/data_folder.h), capped at 10,485,760 bytes with
// time-stamped archives. No operation throws or shows anything: each reports by its result.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velmora {

/// Log levels. A message carries kLogSys..kLogDebug; the threshold may also be kLogNone.
enum LogLevel : int32_t {
  kLogNone = -2,
  kLogSys = -1,
  kLogMsg = 0,
  kLogInfo = 1,
  kLogDebug = 2,
};

/// The log of one process. The program owns one and hands it to every routine that logs.
class Log {
 public:
  explicit Log(Platform platform);

  /// Sets the threshold: a message of level L is written when threshold >= L.
  void SetLogLevel(int32_t level);
  /// The threshold; 0 until SetLogLevel is first called.
  int32_t GetLogLevel() const;
  /// True when a message of `level` passes the threshold (so callers can skip building texts).
  bool Passes(int32_t level) const { return threshold_ >= level; }

  /// Appends one message line and archives the log when the line took it past the cap.
  /// True when the line was written (and, where the cap was passed, the log archived).
  bool WriteLog(std::string_view text, int32_t level);
  /// Archives the current log now and starts a new one with a continuation line.
  bool StartNewLog();

  /// The folder for the program's files (DataFolder of the executable's folder), a separator
  /// and the executable's name without extension; empty when it cannot be built.
  std::string LogBaseName();
  /// LogBaseName() + ".LOG"; empty when it cannot be built.
  std::string LogFileName();

 private:
  static std::string ArchiveName(const std::string& base, const std::string& stamp);
  // Opens the log, appends the message line and, when the line took the open file past the
  // cap, the reset line, whose time stamp goes to `*stamp`; closes the log. True when all of
  // it succeeded.
  bool AppendLine(const std::string& log_name, std::string_view text, int32_t level,
                  std::string* stamp);
  // Renames the log to `archive`. Refuses to replace an existing archive.
  bool Archive(const std::string& log_name, const std::string& archive);

  Platform platform_;
  int32_t threshold_ = 0;
  std::string folder_decided_for_;  // the executable's folder that data_folder_ was found for
  std::string data_folder_;
};

}  // namespace velmora
