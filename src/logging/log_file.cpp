#include "logging/log_file.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/data_folder.h"

namespace velmora {
namespace {

constexpr int64_t kCapBytes = 10485760;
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

std::string ResetLine(const std::string& locale_date_time) {
  return locale_date_time + " SYS: Log file reset due to filesize larger than allowed(" +
         std::to_string(kCapBytes) + " bytes)";
}

}  // namespace

Log::Log(Platform platform) : platform_(platform) {}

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

  std::string stamp;
  int64_t length = 0;
  if (!AppendLine(log_name, text, level, &stamp, &length)) return false;

  // A log kept open was found in its place just before the line, and its length is its real
  // one; a closed log is asked by name, which counts what another writer appended meanwhile.
  FileSystem& fs = platform_.fs;
  if (held_ == nullptr && fs.GetFileLength(log_name, &length) != 0) return false;
  if (length <= kCapBytes) return true;
  if (stamp.empty()) stamp = Stamp(platform_.system.Now());
  const std::string archive = ArchiveName(base, stamp);
  if (!Archive(log_name, archive)) return false;
  WriteLog(std::string(kContinuationText) + archive, kLogSys);
  return true;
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
    if (held_name_ == log_name && held->StillAt(log_name) == 0) return held;
    held->Discard();
  }
  int error = 0;
  return platform_.fs.AppendText(log_name, &error);
}

bool Log::AppendLine(const std::string& log_name, std::string_view text, int32_t level,
                     std::string* stamp, int64_t* length) {
  std::unique_ptr<TextFile> file = OpenLog(log_name);
  if (file == nullptr) return false;
  std::string line = LineTimeOf(platform_.system.Now());
  line += ' ';
  line += TagOf(level);
  line += ": ";
  line += line_prefix_;
  line += text;
  // Length() writes the line out: it is on the disk before this call returns.
  if (file->WriteLine(line) != 0) return false;  // the file closes as it goes
  if (file->Length(length) != 0) return false;
  if (*length > kCapBytes) {
    const LocalTime now = platform_.system.Now();
    *stamp = Stamp(now);
    if (file->WriteLine(ResetLine(platform_.system.LocaleDateTimeText(now))) != 0) return false;
  } else if (keep_open_) {
    held_ = std::move(file);
    held_name_ = log_name;
    return true;
  }
  return file->Close() == 0;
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
