#pragma once

// The levelled, time-stamped log file beside the executable (or, for an installed program, in
// the user's configuration folder: platform/data_folder.h), capped at 10,485,760 bytes with
// time-stamped archives. No operation throws or shows anything: each reports by its result.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

/// The log's cap: a line that takes the log past it archives the log.
inline constexpr int64_t kLogCapBytes = 10485760;

/// The log of one process. The program owns one and hands it to every routine that logs.
///
/// Each line is opened, appended and closed on its own, unless the log is kept open (KeepOpen,
/// or a LogSession for the length of a run): then the open log stays open from one line to the
/// next, and each line costs one write instead, and the first line after LookAgain() one look
/// at the log's name as well. What reaches
/// the disk is the same either way: every line is written before its call returns, in append
/// mode, so that the lines of another process writing to the same log meanwhile are kept; the
/// cap is tested against the file's real length, what others appended included; and a log
/// that its name no longer names (renamed, removed, replaced), that is now marked read-only or
/// that is archived is let go and the name opened again with every check of a first open.
class Log {
 public:
  /// A log capped at `cap_bytes` (kLogCapBytes but in tests).
  explicit Log(Platform platform, int64_t cap_bytes = kLogCapBytes);
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  /// Sets the threshold: a message of level L is written when threshold >= L.
  void SetLogLevel(int32_t level);
  /// The threshold; 0 until SetLogLevel is first called.
  int32_t GetLogLevel() const;
  /// True when a message of `level` passes the threshold (so callers can skip building texts).
  bool Passes(int32_t level) const { return threshold_ >= level; }

  /// Appends one message line and archives the log when the line took it past the cap.
  /// True when the line was written (and, where the cap was passed, the log archived).
  /// Of several writers (runs, threads) whose lines take the log past the cap at once, one
  /// writes the reset line and archives the log; an archive name taken already (a second
  /// archive within one second) gives the next free one, the stamp followed by "-1", "-2"...
  /// No line is lost: each is in the log or in an archive.
  bool WriteLog(std::string_view text, int32_t level);
  /// Archives the current log now and starts a new one with a continuation line.
  bool StartNewLog();
  /// From now on every message line carries `prefix` between its level tag and its text
  /// ("2026-05-01 10:00:00 SYS: Dry run: Starting ..."); empty (the default) for none.
  void SetLinePrefix(std::string prefix) { line_prefix_ = std::move(prefix); }

  /// The folder for the program's files (DataFolder of the executable's folder), a separator
  /// and the executable's name without extension; empty when it cannot be built.
  std::string LogBaseName();
  /// LogBaseName() + ".LOG"; empty when it cannot be built.
  std::string LogFileName();

  /// From now on the log that a line opened stays open for the next line, until LetGo().
  void KeepOpen();
  /// Closes the log kept open (a failure of the close is not reported: every line was written
  /// when its call returned) and goes back to one open and close per line.
  void LetGo();
  /// The next line looks at the log's name again before it is written to the log kept open;
  /// until then the lines go to the log as it was found, the length counted by what they
  /// added, and a line that takes that length past the cap looks again before the rollover.
  /// A walk calls it once per folder: a log that another process renames, removes or
  /// replaces meanwhile takes at most one folder's lines with it.
  void LookAgain() { name_checked_ = false; }

 private:
  static std::string ArchiveName(const std::string& base, const std::string& stamp);
  // Appends the message line to `file`. True when it was written.
  bool AppendLine(TextFile& file, std::string_view text, int32_t level);
  // Writes the reset line into `file`, found past the cap, and archives it under the first
  // free name, which goes to `*archive`: all under the file's lock, and only when `log_name`
  // still names `file` (else another writer archived it, and `*archive` stays empty). Closes
  // `file`. True unless a step failed.
  bool RollOver(std::unique_ptr<TextFile> file, const std::string& log_name,
                const std::string& base, std::string* archive);
  // Renames the log to the archive of `stamp`, or of the stamp's first free "-N" name.
  bool ArchiveUnderFreeName(const std::string& log_name, const std::string& base,
                            const std::string& stamp, std::string* archive);
  // The log kept open when `log_name` still names it, else `log_name` opened for appending;
  // null when it cannot be opened.
  std::unique_ptr<TextFile> OpenLog(const std::string& log_name);
  // Closes the log kept open, if any.
  void CloseHeld();
  // The head of a line written at `t`, "YYYY-MM-DD HH:NN:SS", made once per second.
  const std::string& LineTimeOf(const LocalTime& t);
  // Renames the log to `archive`. Refuses to replace an existing archive.
  bool Archive(const std::string& log_name, const std::string& archive);

  Platform platform_;
  int64_t cap_;
  int32_t threshold_ = 0;
  std::string line_prefix_;
  std::string folder_decided_for_;  // the executable's folder that data_folder_ was found for
  std::string data_folder_;
  bool keep_open_ = false;
  std::unique_ptr<TextFile> held_;  // the log kept open between lines, when within the cap
  std::string held_name_;           // the name it was opened by
  bool name_checked_ = false;       // its name was found to name it since LookAgain()
  LocalTime line_time_of_;          // the time that line_time_ shows
  std::string line_time_;
};

/// Keeps a log open for as long as it lives: the lines of one run cost no open and close each.
class LogSession {
 public:
  explicit LogSession(Log& log) : log_(log) { log_.KeepOpen(); }
  ~LogSession() { log_.LetGo(); }
  LogSession(const LogSession&) = delete;
  LogSession& operator=(const LogSession&) = delete;

 private:
  Log& log_;
};

}  // namespace velmora
