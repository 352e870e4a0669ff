#include "logging/log_file.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/data_folder.h"

namespace velmora {
namespace {

constexpr std::string_view kLogExtension = ".LOG";
constexpr std::string_view kContinuationText = "Logfile continues from file: ";

std::string_view TagOf(int32_t level) {
  switch (level) {
    case kLogSys:
      return "SYS";
    case kLogMsg:
      return "MSG";
    case kLogInfo:
      return "NF0";  // N, F and the digit zero
    case kLogDebug:
      return "DBG";
    default:
      return "";
  }
}

// "YYYY-MM-DD HH:NN:SS", the head of every message line.
std::string LineTime(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

// "YYYYMMDDHHmmss", the archive's time stamp.
std::string Stamp(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string ResetLine(const std::string& locale_date_time, int64_t cap) {
  return locale_date_time + " SYS: Log file reset due to filesize larger than allowed(" +
         std::to_string(cap) + " bytes)";
}

// How many archives one second may make before a rollover gives up (and tries again at the
// next line).
constexpr int kMaxArchivesPerSecond = 1000;

}  // namespace

Log::Log(Platform platform, int64_t cap_bytes) : platform_(platform), cap_(cap_bytes) {}

void Log::SetLogLevel(int32_t level) {
  threshold_ = level;
}

int32_t Log::GetLogLevel() const {
  return threshold_;
}

std::string Log::LogBaseName() {
  const ExecutableName name = SplitExecutablePath(platform_.system.ExecutablePath());
  if (name.stem.empty()) return {};
  // Where the log goes is decided once per executable folder, not once per line.
  if (name.folder != folder_decided_for_) {
    folder_decided_for_ = name.folder;
    data_folder_ = DataFolderOfThisStart(name.folder);
  }
  return data_folder_ + kPathSeparator + name.stem;
}

std::string Log::LogFileName() {
  std::string base = LogBaseName();
  if (base.empty()) return {};
  return base + std::string(kLogExtension);
}

std::string Log::ArchiveName(const std::string& base, const std::string& stamp) {
  return base + "_" + stamp + std::string(kLogExtension);
}

void Log::KeepOpen() {
  keep_open_ = true;
}

void Log::LetGo() {
  keep_open_ = false;
  CloseHeld();
}

void Log::CloseHeld() {
  if (held_ != nullptr) (void)std::exchange(held_, nullptr)->Close();
}

bool Log::WriteLog(std::string_view text, int32_t level) {
  if (!Passes(level)) return false;
  const std::string base = LogBaseName();
  if (base.empty()) return false;
  const std::string log_name = base + std::string(kLogExtension);

  std::unique_ptr<TextFile> file = OpenLog(log_name);
  if (file == nullptr) return false;
  if (!AppendLine(*file, text, level)) return false;  // the file closes as it goes
  int64_t length = 0;
  if (file->Length(&length) != 0) return false;
  // A log kept open was found in its place just before the line, and its length is its real
  // one; a log opened for this line is asked by name after the line, which counts what
  // another writer appended meanwhile.
  if (length <= cap_ && !keep_open_) {
    if (file->Close() != 0) return false;
    if (platform_.fs.GetFileLength(log_name, &length) != 0) return false;
    if (length <= cap_) return true;
    if ((file = OpenLog(log_name)) == nullptr) return false;
  } else if (length <= cap_) {
    held_ = std::move(file);
    held_name_ = log_name;
    return true;
  }
  std::string archive;
  if (!RollOver(std::move(file), log_name, base, &archive)) return false;
  if (!archive.empty()) WriteLog(std::string(kContinuationText) + archive, kLogSys);
  return true;
}

// Under the log's lock, so that of several writers that find the log past the cap only the
// first archives it: the others find, once they hold the lock, that the name no longer names
// the file they wrote to (their lines are in the archive), and archive nothing.
bool Log::RollOver(std::unique_ptr<TextFile> file, const std::string& log_name,
                   const std::string& base, std::string* archive) {
  // A file that cannot be locked is archived all the same: a log past the cap for good would
  // be worse than a rare second archive.
  (void)file->Lock();
  int64_t length = 0;
  if (file->StillAt(log_name) != 0 || file->Length(&length) != 0 || length <= cap_) {
    return file->Close() == 0;  // archived by another writer, or within the cap after all
  }
  const LocalTime now = platform_.system.Now();
  const std::string stamp = Stamp(now);
  if (file->WriteLine(ResetLine(platform_.system.LocaleDateTimeText(now), cap_)) != 0 ||
      file->Length(&length) != 0) {
    return false;
  }
  const bool archived = ArchiveUnderFreeName(log_name, base, stamp, archive);
  (void)file->Close();  // every line is written already; the close lets go of the lock
  return archived;
}

// An archive of the stamp's name made in the same second (by this run or another) is never
// replaced: the log goes to the stamp's next free name, "-1", "-2" and so on.
bool Log::ArchiveUnderFreeName(const std::string& log_name, const std::string& base,
                               const std::string& stamp, std::string* archive) {
  for (int n = 0; n < kMaxArchivesPerSecond; ++n) {
    std::string name = ArchiveName(base, n == 0 ? stamp : stamp + "-" + std::to_string(n));
    const int error = platform_.fs.RenameFile(log_name, name);
    if (error == 0) {
      *archive = std::move(name);
      return true;
    }
    if (!platform_.fs.IsAlreadyExists(error)) return false;
  }
  return false;
}

const std::string& Log::LineTimeOf(const LocalTime& t) {
  const LocalTime& l = line_time_of_;
  if (line_time_.empty() || t.second != l.second || t.minute != l.minute || t.hour != l.hour ||
      t.day != l.day || t.month != l.month || t.year != l.year) {
    line_time_of_ = t;
    line_time_ = LineTime(t);
  }
  return line_time_;
}

std::unique_ptr<TextFile> Log::OpenLog(const std::string& log_name) {
  if (std::unique_ptr<TextFile> held = std::move(held_)) {
    if (held_name_ == log_name && (name_checked_ || held->StillAt(log_name) == 0)) {
      name_checked_ = true;
      return held;
    }
    held->Discard();
  }
  int error = 0;
  std::unique_ptr<TextFile> file = platform_.fs.AppendText(log_name, &error);
  name_checked_ = file != nullptr;  // opened by its name just now
  return file;
}

bool Log::AppendLine(TextFile& file, std::string_view text, int32_t level) {
  std::string line = LineTimeOf(platform_.system.Now());
  line += ' ';
  line += TagOf(level);
  line += ": ";
  line += line_prefix_;
  line += text;
  return file.WriteLine(line) == 0;
}

// The log becomes the archive by a rename, so that a line another run appends meanwhile
// lands in one of the two, never in neither. An archive of the same name (a second archive
// within one second) is kept, not replaced: the log then stays in place and a later call
// archives it under a new stamp.
bool Log::Archive(const std::string& log_name, const std::string& archive) {
  return platform_.fs.RenameFile(log_name, archive) == 0;
}

bool Log::StartNewLog() {
  const std::string base = LogBaseName();
  if (base.empty()) return false;
  CloseHeld();  // the log is renamed closed, and the next line opens the new one
  const std::string archive = ArchiveName(base, Stamp(platform_.system.Now()));
  if (!Archive(base + std::string(kLogExtension), archive)) return false;
  WriteLog(std::string(kContinuationText) + archive, kLogSys);
  return true;
}

}  // namespace velmora
