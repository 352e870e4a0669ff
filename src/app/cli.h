#pragma once

// The command-line front end over the main window: its options, how they set the window's
// controls, how statuses and message boxes are written, and the exit status of a run. The
// process itself (signals, terminal, files) is wired up in cli_main.cpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generation/generate_mirror.h"
#include "platform/recording_file_system.h"
#include "ui/headless_window.h"
#include "ui/main_window.h"

namespace velmora {

/// The most threads that --read-ahead and --writers accept.
inline constexpr int kMaxWorkerThreads = 64;

/// The exit statuses of velmora-cli.
enum CliExitCode : int {
  kExitCompleted = 0,            ///< the run completed with no error
  kExitCompletedWithErrors = 1,  ///< the run completed; errors were counted
  kExitBadUsage = 2,             ///< an unknown option, a missing or invalid value
  kExitEndedEarly = 3,           ///< empty source, clear not confirmed, or No after an error
  kExitCancelled = 130,          ///< cancelled by a signal, as the Cancel button does
};

/// What the command line asks for. The options that set a control of the window are kept as
/// the entries they make, in the order given, so that the window's rules decide between them
/// as they would between a user's changes (the later one wins); controls that no option names
/// stay as the window opened.
struct CliOptions {
  std::optional<std::string> settings_file;
  std::vector<ControlEntry> entries;      ///< the controls' changes, in the order given
  bool dry_run = false;                   ///< --dry-run: record what would be done, change nothing
  bool quiet = false;                     ///< --quiet: no status lines but the summary
  std::optional<MessageAnswer> answer;    ///< --yes or --no; the last one wins
  std::optional<int> read_ahead_threads;  ///< --read-ahead; unset: the machine's default
  std::optional<int> writer_threads;      ///< --writers; unset: the machine's default
  bool help = false;
  bool version = false;
};

/// The parsed options, or a one-line description of what is wrong with them.
struct CliParse {
  CliOptions options;
  std::string error;  ///< empty when the arguments are valid
};

/// Parses the arguments after the program's name. Options that take a value accept it as
/// the next argument or after "=" ("--source=DIR").
CliParse ParseCliOptions(const std::vector<std::string>& args);

/// One option of velmora-cli as its usage and its manual page show it.
struct CliOptionHelp {
  std::string_view name;        ///< "--source"
  std::string_view short_name;  ///< "-q"; empty for an option without one
  std::string_view value;       ///< the value's name in the usage ("DIR"); empty for a flag
  std::string_view help;        ///< the help text, one paragraph
};

/// Every option, in the usage's order: the option table as the usage and the manual pages
/// read it, each option that ticks a check box followed by its negation ("--sort",
/// "--no-sort"), which clears that box.
std::vector<CliOptionHelp> CliOptionHelps();

/// One exit status of velmora-cli with its meaning.
struct CliExitStatus {
  int code;
  std::string_view summary;  ///< a few words, for the usage ("bad usage")
  std::string_view meaning;  ///< a sentence, for the manual page
};

/// Every exit status, in the order of their codes.
std::vector<CliExitStatus> CliExitStatuses();

/// The usage text, ending with a line break.
std::string CliUsage();

/// Makes the entries of `options` in the window, in their order, as a user would
/// (MainWindow::Enter), so that the window's rules apply (the shift toggle, relative entries
/// and the shift clearing each other, one selected log level).
void ApplyCliOptions(const CliOptions& options, MainWindow& window);

/// How the run that `options` ask for does its work.
RunTuning CliRunTuning(const CliOptions& options);

/// The exit status for the report of a run.
int CliExitCodeFor(const RunReport& report);

/// True when the run of `report` ended with a summary as its last status line: "Generation
/// completed, ..." or "Generation aborted by user after N.", which --quiet still prints.
bool EndsWithSummary(const RunReport& report);

/// The line printed after the summary of a run whose filter, `filter_text`, left out music
/// files: how many, by extension, and the --filter that would list them as well; empty when
/// the filter left none out.
std::string FilterNote(const RunReport& report, const std::string& filter_text);

/// What the log's lines of a dry run begin with.
inline constexpr std::string_view kDryRunLogPrefix = "Dry run: ";

/// The line that a dry run prints for a change it recorded instead of making it: "Would make
/// folder PATH", "Would write playlist PATH (N entries)", "Would remove folder PATH" or
/// "Would remove file PATH". Every file that a run writes is a playlist, one entry a line.
std::string FormatRecordedChange(const RecordedChange& change);

/// A message box as written to standard error: its title, ": ", its text with each CR LF as a
/// line break, and a final line break.
std::string FormatMessageBox(const MessageRecord& box);

/// `text` with the control characters of each of its lines shown as visible escapes
/// (VisibleText), the line breaks between them kept.
std::string VisibleLines(std::string_view text);

/// True when a typed answer means Yes ("y" or "yes" in any letter case, blanks around it).
bool IsYesAnswer(std::string_view typed);

/// A control store that restores and saves nothing: the window keeps its design state.
class NoControlStore : public ControlStore {
 public:
  MaybeFailure LoadControlState(Form&, Control&, const std::string&) override { return {}; }
  MaybeFailure SaveControlState(const Control&) override { return {}; }
};

/// Writes status lines. On a terminal the "Now examining" lines overwrite one line in place
/// (cut to the terminal's width so that they never wrap), and control characters (from the
/// names of files and folders) are shown as visible escapes rather than obeyed; every other
/// status is written whole and ends with a line break. Off a terminal (a pipe, a log file)
/// each status is a line as it is, and lines are gathered into writes of about 4 KiB, or of
/// what came in a quarter of a second, so that a run over many folders does not pay a write
/// per folder while a reader still sees its progress.
class StatusPrinter {
 public:
  /// `write` receives the bytes to send to standard output; `columns` is the terminal's width
  /// (0 when unknown), used only when `terminal` is true; `now_ms` is a steady clock in
  /// milliseconds.
  StatusPrinter(std::function<void(std::string_view)> write, bool terminal, int columns,
                std::function<int64_t()> now_ms = SteadyMilliseconds);
  ~StatusPrinter();
  StatusPrinter(const StatusPrinter&) = delete;
  StatusPrinter& operator=(const StatusPrinter&) = delete;

  /// Writes one status line, as the window's status line shows it (time stamp, blank, text).
  void Print(const std::string& status_line);
  /// Writes a line of other output in its place among the status lines: as a status that is
  /// written whole (after a line left open in place; control characters shown on a terminal;
  /// gathered with the status lines off one).
  void PrintLine(const std::string& line);
  /// Ends a line left open in place and writes what is gathered, before other output goes to
  /// the terminal or standard error.
  void EndLine();

  /// Milliseconds of std::chrono::steady_clock.
  static int64_t SteadyMilliseconds();

 private:
  void Gather(std::string_view line);

  std::function<void(std::string_view)> write_;
  bool terminal_;
  int columns_;
  std::function<int64_t()> now_ms_;
  bool line_open_ = false;
  std::string gathered_;
  int64_t last_write_ms_ = 0;
};

}  // namespace velmora
