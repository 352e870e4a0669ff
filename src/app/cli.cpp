#include "app/cli.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>

#include "platform/data_folder.h"
#include "util/text.h"

namespace velmora {
namespace {

using Id = MainControlId;

constexpr std::string_view kNowExamining = "Now examining ";
constexpr std::string_view kClearLine = "\r\x1b[K";

// A value that selects one of a group's option buttons.
struct ButtonName {
  std::string_view name;
  Id button;
};
constexpr ButtonName kLogLevels[] = {
    {"none", Id::optLogLevel_None}, {"sys", Id::optLogLevel_Sys},     {"msg", Id::optLogLevel_Msg},
    {"info", Id::optLogLevel_Info}, {"debug", Id::optLogLevel_Debug},
};
constexpr ButtonName kFormats[] = {
    {"m3u", Id::optOutputM3U},
    {"m3u8", Id::optOutputM3U8},
};

// Sets `*button` to the button that `value` names in `names`; false for another value.
template <std::size_t N>
bool SelectButton(const ButtonName (&names)[N], std::string_view value, std::optional<Id>* button) {
  for (const ButtonName& b : names) {
    if (b.name == value) {
      *button = b.button;
      return true;
    }
  }
  return false;
}

// An option's action: sets what it names in `o` and returns an error text, empty when the
// value is accepted.
using ApplyOption = std::string (*)(CliOptions& o, const std::string& value);

struct OptionRule {
  std::string_view name;
  std::string_view value;  // the value's name in the usage; empty for an option without one
  std::string_view help;   // the usage's text; "\n" continues it on the next line
  ApplyOption apply;
};

template <auto kMember>
std::string SetText(CliOptions& o, const std::string& value) {
  o.*kMember = value;
  return {};
}

template <auto kMember>
std::string SetFlag(CliOptions& o, const std::string&) {
  o.*kMember = true;
  return {};
}

std::string SetFilter(CliOptions& o, const std::string& value) {
  o.filter = value;
  o.use_filter = true;
  return {};
}

// The location shift and relative entries exclude each other: the last one given wins.
std::string SetShift(CliOptions& o, const std::string& value) {
  o.shift = value;
  o.relative = false;
  return {};
}

std::string SetRelative(CliOptions& o, const std::string&) {
  o.relative = true;
  o.shift.reset();
  return {};
}

std::string SetNaturalOrder(CliOptions& o, const std::string&) {
  o.natural_order = true;
  o.sort = true;
  return {};
}

std::string SetFormat(CliOptions& o, const std::string& value) {
  if (SelectButton(kFormats, value, &o.format)) return {};
  return "invalid format '" + VisibleText(value) + "' (use m3u or m3u8)";
}

std::string SetNoFilter(CliOptions& o, const std::string&) {
  o.use_filter = false;
  return {};
}

template <MessageAnswer kAnswer>
std::string SetAnswer(CliOptions& o, const std::string&) {
  o.answer = kAnswer;
  return {};
}

std::string SetLogLevel(CliOptions& o, const std::string& value) {
  if (SelectButton(kLogLevels, value, &o.log_level)) return {};
  return "invalid log level '" + VisibleText(value) + "' (use none, sys, msg, info or debug)";
}

// A number of threads from 0 to kMaxReadAheadThreads into `o.*kField`; `what` names them.
template <std::optional<int> CliOptions::*kField>
std::string SetThreads(CliOptions& o, const std::string& value, const char* what) {
  int threads = 0;
  const bool digits = !value.empty() && value.size() <= 2 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) threads = std::stoi(value);
  if (!digits || threads > kMaxReadAheadThreads) {
    return "invalid number of " + std::string(what) + " threads '" + VisibleText(value) +
           "' (use 0 to " + std::to_string(kMaxReadAheadThreads) + ")";
  }
  o.*kField = threads;
  return {};
}

std::string SetReadAhead(CliOptions& o, const std::string& value) {
  return SetThreads<&CliOptions::read_ahead_threads>(o, value, "read-ahead");
}

std::string SetWriters(CliOptions& o, const std::string& value) {
  return SetThreads<&CliOptions::writer_threads>(o, value, "writer");
}

// clang-format off
constexpr OptionRule kOptions[] = {
    {"--settings",         "FILE",  "restore every option from FILE, a settings file as the window\nsaves it, before the options below apply", SetText<&CliOptions::settings_file>},
    {"--source",           "DIR",   "the folder to mirror",                                                           SetText<&CliOptions::source>},
    {"--output",           "DIR",   "the output folder, which receives the mirror and its playlists",                 SetText<&CliOptions::output>},
    {"--filter",           "LIST",  "only list files with these extensions, separated by \";\"\n(the window's default is MP3;OGG)", SetFilter},
    {"--no-filter",        "",      "list files of every extension",                                                  SetNoFilter},
    {"--sort",             "",      "sort the files in each playlist",                                                SetFlag<&CliOptions::sort>},
    {"--natural-order",    "",      "sort numbers in names by their value (2 before 10); sorts as well",             SetNaturalOrder},
    {"--shift",            "TEXT",  "write TEXT instead of the folder to mirror in every entry",                      SetShift},
    {"--relative",         "",      "write each entry as the path from its playlist's folder\n(instead of --shift)", SetRelative},
    {"--format",           "FORMAT", "m3u (the system's code page, the default) or m3u8 (UTF-8)",                       SetFormat},
    {"--keep-unchanged",   "",      "leave a playlist untouched when its content is unchanged",                      SetFlag<&CliOptions::keep_unchanged>},
    {"--extended",         "",      "write titles and durations (#EXTINF), read from the files' tags",               SetFlag<&CliOptions::extended>},
    {"--one-level-higher", "",      "put each playlist one folder higher",                                            SetFlag<&CliOptions::one_level_higher>},
    {"--clear",            "",      "clear the output folder before the run (asks first)",                            SetFlag<&CliOptions::clear>},
    {"--remove-empty",     "",      "remove empty folders from the mirror after the run",                             SetFlag<&CliOptions::remove_empty>},
    {"--new-log",          "",      "start a new log before the run",                                                 SetFlag<&CliOptions::new_log>},
    {"--log-level",        "LEVEL", "none, sys, msg, info or debug",                                                  SetLogLevel},
    {"--read-ahead",       "N",     "list up to N folders at once ahead of the walk (0: one at a time;\nthe default suits this machine); the result is the same",  SetReadAhead},
    {"--writers",          "N",     "make up to N mirror folders at once ahead of the walk (0: each when\nthe walk gets there; the default: a few on a network share, none\non a local disk); the result is the same", SetWriters},
    {"--dry-run",          "",      "change nothing on disk but the log: print each folder that would\nbe made, playlist written and folder or file removed",   SetFlag<&CliOptions::dry_run>},
    {"--yes",              "",      "answer Yes to every question",                                                   SetAnswer<MessageAnswer::kYes>},
    {"--no",               "",      "answer No to every question; without --yes or --no a question\nis asked on the terminal, or answered No when there is none", SetAnswer<MessageAnswer::kNo>},
    {"--help",             "",      "show this help",                                                                 SetFlag<&CliOptions::help>},
    {"--version",          "",      "show the program's name and version",                                            SetFlag<&CliOptions::version>},
};
// clang-format on

// clang-format off
constexpr CliExitStatus kExitStatuses[] = {
    {kExitCompleted,           "completed",             "The run completed with no error."},
    {kExitCompletedWithErrors, "completed with errors", "The run completed with errors: the \"During execution, N error(s) was found!\" box; the log tells which."},
    {kExitBadUsage,            "bad usage",             "Bad usage: an unknown option, a missing or invalid value, or a settings file that cannot be read as one (missing, a dangling link, no access, not a regular file, larger than 1 MiB); one line on standard error says which, then the usage follows."},
    {kExitEndedEarly,          "ended early (no folder to mirror, clear not confirmed, No after an error)", "The run ended early: no folder to mirror, the clear declined (also by the unattended No), or No after an error."},
    {kExitCancelled,           "cancelled",             "Cancelled by SIGINT or SIGTERM, as the Cancel button does."},
};
// clang-format on

const OptionRule* FindOption(std::string_view name) {
  for (const OptionRule& rule : kOptions) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// The number of characters of `text` (valid UTF-8 sequences count one, other bytes one each)
// that fit in `columns`, as a byte length.
std::size_t FitToColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t used = 0; at < text.size() && used < columns; ++used) {
    at += std::max<std::size_t>(1, Utf8SequenceLength(text.substr(at)));
  }
  return at;
}

constexpr std::size_t kUsageWidth = 80;

// `text` broken between words into lines of at most `width` characters (a longer word stays
// whole), each ending with a line break.
std::string WrapWords(std::string_view text, std::size_t width) {
  std::string wrapped;
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (line > 0 && line + 1 + word.size() > width) {
      wrapped += '\n';
      line = 0;
    }
    if (line > 0) {
      wrapped += ' ';
      ++line;
    }
    wrapped.append(word);
    line += word.size();
    at = end + 1;
  }
  return wrapped + "\n";
}

// The text of a status line after its time stamp ("YYYY-DD-MM hh:nn:ss ").
std::string_view StatusText(std::string_view line) {
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return line;
  const std::size_t second = line.find(' ', first + 1);
  return second == std::string_view::npos ? line : line.substr(second + 1);
}

}  // namespace

CliParse ParseCliOptions(const std::vector<std::string>& args) {
  CliParse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t eq = arg.find('=');
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, eq) : arg;
    const OptionRule* rule = FindOption(name);
    if (rule == nullptr) {
      parse.error = arg.rfind("-", 0) == 0 ? "unknown option '" + VisibleText(name) + "'"
                                           : "unexpected argument '" + VisibleText(arg) + "'";
      return parse;
    }
    std::string value;
    if (!rule->value.empty()) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        parse.error = "option '" + name + "' needs a value";
        return parse;
      }
    } else if (eq != std::string::npos) {
      parse.error = "option '" + name + "' takes no value";
      return parse;
    }
    parse.error = rule->apply(parse.options, value);
    if (!parse.error.empty()) return parse;
  }
  return parse;
}

std::vector<CliOptionHelp> CliOptionHelps() {
  std::vector<CliOptionHelp> helps;
  for (const OptionRule& rule : kOptions) helps.push_back({rule.name, rule.value, rule.help});
  return helps;
}

std::vector<CliExitStatus> CliExitStatuses() {
  return {std::begin(kExitStatuses), std::end(kExitStatuses)};
}

std::string CliUsage() {
  constexpr std::size_t kHelpColumn = 22;
  std::string usage =
      "Usage: velmora-cli [options]\n"
      "Mirrors a folder tree of music files as a tree of M3U playlists.\n"
      "\n";
  for (const OptionRule& rule : kOptions) {
    const std::size_t start = usage.size();
    usage.append("  ").append(rule.name);
    if (!rule.value.empty()) usage.append(" ").append(rule.value);
    const std::size_t used = usage.size() - start;
    usage.append(used + 2 > kHelpColumn ? 2 : kHelpColumn - used, ' ');
    for (const char c : rule.help) {
      usage += c;
      if (c == '\n') usage.append(kHelpColumn, ' ');
    }
    usage += '\n';
  }
  std::string exit = "Exit status:";
  for (const CliExitStatus& status : kExitStatuses) {
    exit.append(" ").append(std::to_string(status.code)).append(" ").append(status.summary);
    exit += status.code == kExitCancelled ? "." : ",";
  }
  const std::string files =
      "Files: the log, velmora-cli.LOG, is kept beside velmora-cli when this user may create "
      "files there, else in " +
      std::string(UserDataFolderText()) +
      ". velmora-cli writes no settings file; it reads the one that --settings names.";
  return usage + "\n" + WrapWords(exit, kUsageWidth) + "\n" + WrapWords(files, kUsageWidth);
}

void ApplyCliOptions(const CliOptions& o, MainWindow& window) {
  Form& form = window.form();
  const auto check = [&](Id id) { form.SetValue(window.control(id), kChecked); };
  // The path boxes drop one trailing separator, as they do when they lose the focus.
  const auto set_path = [&](Id id, const std::string& text) {
    form.SetText(window.control(id), text);
    TrimTrailingBackslash(form, window.control(id));
  };
  if (o.source) set_path(Id::txtFolderToMirror, *o.source);
  if (o.output) set_path(Id::txtOutPutFolder, *o.output);
  if (o.filter) form.SetText(window.control(Id::txtFilter), *o.filter);
  if (o.use_filter) {
    form.SetValue(window.control(Id::chkUseFilter), *o.use_filter ? kChecked : kUnchecked);
  }
  if (o.sort) check(Id::chkSortFilesInM3U);  // enables the number order before it is set
  if (o.natural_order) check(Id::chkNaturalOrder);
  if (o.shift) {
    check(Id::chkShiftLocation);  // enables the shift text before it is set
    set_path(Id::txtLocationShift, *o.shift);
  }
  if (o.relative) check(Id::chkRelativeEntries);  // clears the shift
  if (o.keep_unchanged) check(Id::chkKeepUnchanged);
  if (o.extended) check(Id::chkExtendedM3U);
  if (o.format) form.SetSelected(window.control(*o.format), true);
  if (o.one_level_higher) check(Id::chkCreateM3UFileOneLevelHigher);
  if (o.clear) check(Id::chkClearTargetFolder);
  if (o.remove_empty) check(Id::chkRemoveEmptyFolders);
  if (o.new_log) check(Id::chkNewlogbeforerun);
  if (o.log_level) form.SetSelected(window.control(*o.log_level), true);
}

RunTuning CliRunTuning(const CliOptions& options) {
  RunTuning tuning;
  if (options.read_ahead_threads) tuning.read_ahead_threads = *options.read_ahead_threads;
  if (options.writer_threads) tuning.writer_threads = *options.writer_threads;
  // A dry run records what it would make on one thread: nothing is made ahead.
  if (options.dry_run) tuning.writer_threads = 0;
  return tuning;
}

int CliExitCodeFor(const RunReport& report) {
  switch (report.outcome) {
    case RunOutcome::kCompleted:
      return report.error_count > 0 ? kExitCompletedWithErrors : kExitCompleted;
    case RunOutcome::kCancelled:
      return kExitCancelled;
    case RunOutcome::kNotStarted:
    case RunOutcome::kEndedEarly:
      break;
  }
  return kExitEndedEarly;
}

std::string FormatRecordedChange(const RecordedChange& change) {
  switch (change.kind) {
    case RecordedChange::Kind::kFolderMade:
      return "Would make folder " + change.path;
    case RecordedChange::Kind::kFileWritten:
      return "Would write playlist " + change.path + " (" + std::to_string(change.lines) +
             (change.lines == 1 ? " entry)" : " entries)");
    case RecordedChange::Kind::kFolderRemoved:
      return "Would remove folder " + change.path;
    case RecordedChange::Kind::kFileRemoved:
      return "Would remove file " + change.path;
  }
  return {};
}

std::string FormatMessageBox(const MessageRecord& box) {
  return box.title + ": " + ReplaceAll(box.text, "\r\n", "\n") + "\n";
}

bool IsYesAnswer(std::string_view typed) {
  const std::size_t first = typed.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  std::string lower(typed);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "y" || lower == "yes";
}

std::string VisibleLines(std::string_view text) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += VisibleText(text.substr(at, end - at));
    if (end == text.size()) return out;
    out += '\n';
    at = end + 1;
  }
}

constexpr std::size_t kGatherBytes = 4096;
constexpr int64_t kGatherMilliseconds = 250;

StatusPrinter::StatusPrinter(std::function<void(std::string_view)> write, bool terminal,
                             int columns, std::function<int64_t()> now_ms)
    : write_(std::move(write)),
      terminal_(terminal),
      columns_(columns),
      now_ms_(std::move(now_ms)),
      last_write_ms_(now_ms_() - kGatherMilliseconds) {}

StatusPrinter::~StatusPrinter() {
  EndLine();
}

int64_t StatusPrinter::SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void StatusPrinter::Gather(std::string_view line) {
  gathered_.append(line).push_back('\n');
  const int64_t now = now_ms_();
  if (gathered_.size() < kGatherBytes && now - last_write_ms_ < kGatherMilliseconds) return;
  write_(gathered_);
  gathered_.clear();
  last_write_ms_ = now;
}

void StatusPrinter::Print(const std::string& status_line) {
  if (!terminal_) {
    Gather(status_line);
    return;
  }
  const std::string visible = VisibleText(status_line);
  if (StatusText(visible).rfind(kNowExamining, 0) == 0) {
    std::string_view shown = visible;
    if (columns_ > 1) shown = shown.substr(0, FitToColumns(shown, columns_ - 1));
    write_(std::string(kClearLine) + std::string(shown));
    line_open_ = true;
    return;
  }
  PrintLine(status_line);
}

void StatusPrinter::PrintLine(const std::string& line) {
  if (!terminal_) {
    Gather(line);
    return;
  }
  write_((line_open_ ? std::string(kClearLine) : std::string()) + VisibleText(line) + "\n");
  line_open_ = false;
}

void StatusPrinter::EndLine() {
  if (!gathered_.empty()) {
    write_(gathered_);
    gathered_.clear();
    last_write_ms_ = now_ms_();
  }
  if (!line_open_) return;
  write_("\n");
  line_open_ = false;
}

}  // namespace velmora
