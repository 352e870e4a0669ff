#include "logging/log_file.h"

#include <cstdio>
#include <memory>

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
    data_folder_ = DataFolder(name.folder);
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

bool Log::WriteLog(std::string_view text, int32_t level) {
  if (!Passes(level)) return false;
  const std::string base = LogBaseName();
  if (base.empty()) return false;
  const std::string log_name = base + std::string(kLogExtension);

  std::string stamp;
  if (!AppendLine(log_name, text, level, &stamp)) return false;

  FileSystem& fs = platform_.fs;
  int64_t length = 0;
  if (fs.GetFileLength(log_name, &length) != 0) return false;
  if (length <= kCapBytes) return true;
  if (stamp.empty()) stamp = Stamp(platform_.system.Now());
  const std::string archive = ArchiveName(base, stamp);
  if (!Archive(log_name, archive)) return false;
  WriteLog(std::string(kContinuationText) + archive, kLogSys);
  return true;
}

bool Log::AppendLine(const std::string& log_name, std::string_view text, int32_t level,
                     std::string* stamp) {
  int error = 0;
  std::unique_ptr<TextFile> file = platform_.fs.AppendText(log_name, &error);
  if (file == nullptr) return false;
  std::string line = LineTime(platform_.system.Now());
  line += ' ';
  line += TagOf(level);
  line += ": ";
  line += text;
  if (file->WriteLine(line) != 0) return false;  // the file closes as it goes
  int64_t length = 0;
  if (file->Length(&length) != 0) return false;
  if (length > kCapBytes) {
    const LocalTime now = platform_.system.Now();
    *stamp = Stamp(now);
    if (file->WriteLine(ResetLine(platform_.system.LocaleDateTimeText(now))) != 0) return false;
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
  const std::string archive = ArchiveName(base, Stamp(platform_.system.Now()));
  if (!Archive(base + std::string(kLogExtension), archive)) return false;
  WriteLog(std::string(kContinuationText) + archive, kLogSys);
  return true;
}

}  // namespace velmora
