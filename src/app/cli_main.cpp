// velmora-cli: one generation run from the command line, for schedulers and scripts. It
// opens the main window without a display, restores it from --settings when given, sets the
// controls that the options name, presses Create! and maps the run's report to the exit
// status. It never writes a settings file: a scheduled run must not change the user's. A dry
// run (--dry-run) changes nothing on disk but its log and prints what it would change.

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/cli.h"
#include "app/console.h"
#include "app/main_window_run.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "platform/recording_file_system.h"
#include "platform/tag_reader.h"
#include "settings/control_state.h"
#include "ui/app_title.h"
#include "ui/headless_window.h"
#include "ui/main_window.h"
#include "util/text.h"

namespace velmora {
namespace {

void WriteOut(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void WriteErr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

int BadUsage(const std::string& error) {
  WriteErr("velmora-cli: " + error + "\n" + CliUsage());
  return kExitBadUsage;
}

// Asks a Yes/No box on the terminal; anything but y or yes, the end of the input or a cancel
// signal is No.
MessageAnswer AskOnTerminal(const MessageRecord& box) {
  WriteErr(VisibleLines(FormatMessageBox(box)) + "[y/N] ");
  std::string typed;
  const bool read = ReadAnswerLine(&typed);
  if (!read) WriteErr("\n");
  return read && IsYesAnswer(typed) ? MessageAnswer::kYes : MessageAnswer::kNo;
}

int Run(const CliOptions& options) {
  StatusPrinter status(WriteOut, StdoutIsTerminal(), TerminalColumns());
  // A dry run reads the disk and records what it would change instead, printing each change
  // among the status lines; only its log is written.
  std::optional<RecordingFileSystem> recording;
  if (options.dry_run) {
    recording.emplace(RealFileSystem(), [&status](const RecordedChange& change) {
      status.PrintLine(FormatRecordedChange(change));
    });
  }
  // A signal stops a tag read in progress at once, on whichever thread it runs.
  const std::unique_ptr<TagReader> tags = CancellableTagReader(CancelSignal());
  Platform platform{recording ? static_cast<FileSystem&>(*recording) : RealFileSystem(),
                    RealSystem(), *tags};
  // The settings file is read here, once: one that cannot be read as a settings file (missing,
  // no access, a dangling link, a FIFO, a device, a folder, far too large) is bad usage, not a
  // silent run on the design's defaults.
  std::unique_ptr<ProfileReader> settings;
  if (options.settings_file) {
    if (const int error = RealProfile().Open(*options.settings_file, &settings)) {
      const std::string why = platform.system.ErrorText(error);
      return BadUsage("cannot read the settings file '" + VisibleText(*options.settings_file) +
                      "'" + (why.empty() ? "" : ": " + why));
    }
  }

  HeadlessWindow headless;
  headless.keep_records = false;
  // On a terminal a name's control characters are shown, not obeyed.
  const auto shown_on_stderr = [terminal = StderrIsTerminal()](const std::string& text) {
    return terminal ? VisibleLines(text) : text;
  };
  // Quiet, the status lines are held back: only the last one is printed, when it is the
  // summary (or the cancelled run's line), once the run has ended.
  std::string last_status;
  headless.on_status = [&](const std::string& line) {
    if (options.quiet) {
      last_status = line;
    } else {
      status.Print(line);
    }
  };

  // Questions: the --yes or --no answer; else asked on a terminal; else No, so that an
  // unattended run never clears anything it was not told to.
  const bool ask = !options.answer && StdinIsTerminal();
  headless.default_answer = options.answer.value_or(MessageAnswer::kNo);
  headless.unattended = !ask;
  headless.answerer = [&](const MessageRecord& box) {
    status.EndLine();
    return ask ? AskOnTerminal(box) : headless.default_answer;
  };
  headless.on_message = [&](const MessageRecord& box) {
    if (box.buttons == MessageButtons::kYesNo && ask) return;  // shown while it was asked
    status.EndLine();
    std::string shown = shown_on_stderr(FormatMessageBox(box));
    if (box.buttons == MessageButtons::kYesNo) {
      shown += box.answer == MessageAnswer::kYes ? "[y/N] y\n" : "[y/N] n\n";
    }
    WriteErr(shown);
  };

  MainWindow window(headless, platform.system);
  // A signal is Cancel, seen where the window would process a click on Cancel.
  headless.on_process_messages = [&] {
    if (CancelSignalled()) window.SetCancelRequested(true);
  };

  if (options.settings_file) {
    IniControlStore store(RealProfile(), *options.settings_file, std::move(settings));
    window.Open(store);
  } else {
    NoControlStore design_state;
    window.Open(design_state);
  }
  ApplyCliOptions(options, window);
  // What the window's Create! refuses to start (a shift with a control character, from the
  // options or the settings file) is bad usage here.
  if (const std::string refusal = window.RunRefusal(); !refusal.empty()) {
    WriteErr("velmora-cli: " + VisibleText(refusal) + "\n");
    return kExitBadUsage;
  }

  Log log(platform);
  if (options.dry_run) log.SetLinePrefix(std::string(kDryRunLogPrefix));
  const RunReport report = GenerateMirror(window, platform, log, CliRunTuning(options));
  if (options.quiet && EndsWithSummary(report)) status.Print(last_status);
  status.EndLine();
  WriteOut(FilterNote(report, window.control(MainControlId::txtFilter).text));
  return CliExitCodeFor(report);
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  // The user's locale gives the date-time text of the log's reset line.
  std::setlocale(LC_ALL, "");
  const CliParse parse = ParseCliOptions(CommandLineArguments(argc, argv));
  if (!parse.error.empty()) return BadUsage(parse.error);
  if (parse.options.help) {
    WriteOut(CliUsage());
    return kExitCompleted;
  }
  if (parse.options.version) {
    WriteOut(AppTitle() + "\n");
    return kExitCompleted;
  }
  InstallCancelSignals();
  return Run(parse.options);
}
