/*
 * Turns command-line arguments into entries for the window's controls and a few settings of the
 * command line's own, and turns a run's results into exit codes, notes and status output. The
 * kOptions table drives parsing, the usage and the help list alike; Options() adds a negation
 * after each row that ticks a check box. ParseCliOptions touches no window: it gathers entries in
 * argument order, and ApplyCliOptions replays them in that order later. StatusPrinter keeps the
 * only state that lasts between calls: lines gathered when the output is no terminal, or whether a
 * rewritable line stands open on one.
 */
#include "app/cli.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <iterator>
#include <span>

#include "app/console.h"
#include "platform/data_folder.h"
#include "util/text.h"

namespace velmora {
namespace {

using Id = MainControlId;

// StatusPrinter::Print compares this with the start of a status line's text. It must match the
// wording the run uses, or each examined folder would take a line of its own on a terminal.
constexpr std::string_view kNowExamining = "Now examining ";
// Goes back to the first column and erases to the end of the line, so that a shorter text leaves
// nothing of a longer one behind it.
constexpr std::string_view kClearLine = "\r\x1b[K";

// A value that selects one of a group's option buttons.
struct ButtonName {
  std::string_view name;
  Id button;
};
// Names are matched exactly, case included, and an error lists them in this order.
constexpr ButtonName kLogLevels[] = {
    {"none", Id::optLogLevel_None}, {"sys", Id::optLogLevel_Sys},     {"msg", Id::optLogLevel_Msg},
    {"info", Id::optLogLevel_Info}, {"debug", Id::optLogLevel_Debug},
};
constexpr ButtonName kFormats[] = {
    {"m3u", Id::optOutputM3U},
    {"m3u8", Id::optOutputM3U8},
};

// The action of an option that sets no control: sets what it names in `o` and returns an
// error text, empty when the value is accepted.
using ApplyOption = std::string (*)(CliOptions& o, const std::string& value);

using Entry = ControlEntry::Kind;

// One option. An option sets a control or, with `apply`, something else. A control option
// makes the entry `entry` in `control` (kType types the option's value), or, with `choices`,
// selects the button that its value names; `ticks` is a check box it ticks as well. An option
// that ticks a check box (its control, or `ticks`) has a negation, "--no-" and its name without
// "--", made from its row (Options()): it clears that box, so that a run can switch off what
// its settings file switched on.
struct OptionRule {
  std::string_view name;
  std::string_view short_name = {};  // a one-letter form ("-q"); empty for none
  std::string_view value = {};  // the value's name in the usage; empty for an option without one
  std::string_view help;        // the usage's text, which it wraps into its column
  std::string_view negation_help = {};  // the negation's, where the usual one says too little
  // Means something only in a row without `apply` and without `choices`. In other rows it is just
  // the enumeration's zero value, so test those two fields before reading it.
  Id control = {};
  // The default makes a row that gives only `control` an option that ticks that box.
  Entry entry = Entry::kTick;
  std::optional<Id> ticks = {};
  std::span<const ButtonName> choices = {};
  // TakeOption looks at this first, so a row that has it makes no control entry whatever its other
  // fields say.
  ApplyOption apply = nullptr;
};

// The member is a template argument because ApplyOption is a plain function pointer and can carry
// no state: each field gets a function of its own.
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

// The answer is overwritten each time, so with both --yes and --no the later one on the command
// line holds.
template <MessageAnswer kAnswer>
std::string SetAnswer(CliOptions& o, const std::string&) {
  o.answer = kAnswer;
  return {};
}

// A number of threads from 0 to kMaxWorkerThreads into `o.*kField`; `what` names them.
template <std::optional<int> CliOptions::*kField>
std::string SetThreads(CliOptions& o, const std::string& value, const char* what) {
  int threads = 0;
  // The checks come before std::stoi so that it can neither throw nor overflow: at most two
  // characters, digits only. "07" is taken as 7, while "007", "-1" and an empty value are refused.
  const bool digits = !value.empty() && value.size() <= 2 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) threads = std::stoi(value);
  // `threads` is still 0 after text that is no number, and 0 is a valid count, so `digits` has to
  // be tested as well.
  if (!digits || threads > kMaxWorkerThreads) {
    return "invalid number of " + std::string(what) + " threads '" + VisibleText(value) +
           "' (use 0 to " + std::to_string(kMaxWorkerThreads) + ")";
  }
  // A given 0 is stored as a set value, which CliRunTuning tells apart from an option that was not
  // given.
  o.*kField = threads;
  return {};
}

// Supplies the third argument of SetThreads, which ApplyOption has no place for.
std::string SetReadAhead(CliOptions& o, const std::string& value) {
  return SetThreads<&CliOptions::read_ahead_threads>(o, value, "read-ahead");
}

std::string SetWriters(CliOptions& o, const std::string& value) {
  return SetThreads<&CliOptions::writer_threads>(o, value, "writer");
}

// clang-format off
constexpr OptionRule kOptions[] = {
    {.name = "--settings",         .value = "FILE",   .help = "restore every option from FILE, a settings file as the window saves it, before the options below apply", .apply = SetText<&CliOptions::settings_file>},
    {.name = "--source",           .value = "DIR",    .help = "the folder to mirror",                                                           .control = Id::txtFolderToMirror, .entry = Entry::kType},
    {.name = "--output",           .value = "DIR",    .help = "the output folder, which receives the mirror and its playlists",                 .control = Id::txtOutPutFolder, .entry = Entry::kType},
    {.name = "--filter",           .value = "LIST",   .help = "only list files with these extensions, separated by \";\" (the window's default is MP3;OGG); music files of other extensions that it leaves out are counted in one line after the summary", .negation_help = "list files of every extension (--filter off, even if --settings has it on)", .control = Id::txtFilter, .entry = Entry::kType, .ticks = Id::chkUseFilter},
    {.name = "--sort",                                .help = "sort the files in each playlist as the system sorts text (without it they come by name as NTFS keeps names, on every file system)", .control = Id::chkSortFilesInM3U},
    {.name = "--natural-order",                       .help = "sort numbers in names by their value (2 before 10); sorts as well",             .control = Id::chkNaturalOrder},
    {.name = "--shift",            .value = "TEXT",   .help = "write TEXT instead of the folder to mirror in every entry",                      .control = Id::txtLocationShift, .entry = Entry::kType, .ticks = Id::chkShiftLocation},
    {.name = "--relative",                            .help = "write each entry as the path from its playlist's folder (instead of --shift)", .control = Id::chkRelativeEntries},
    {.name = "--format",           .value = "FORMAT", .help = "m3u (the system's code page, the default) or m3u8 (UTF-8)",                       .choices = kFormats},
    {.name = "--keep-unchanged",                      .help = "leave a playlist untouched when its content is unchanged",                      .control = Id::chkKeepUnchanged},
    {.name = "--extended",                            .help = "write titles and durations (#EXTINF), read from the files' tags",               .control = Id::chkExtendedM3U},
    {.name = "--track-order",                         .help = "order each playlist's entries by disc and track number, read from the files' tags; files without a track number come last, and ties keep the order the other options give", .control = Id::chkTrackOrder},
    {.name = "--uri",                                 .help = "write each entry as a file:// URI (for VLC, which cuts a plain entry at \"#\"); instead of --relative", .control = Id::chkUriEntries},
    {.name = "--all-below",                           .help = "also write the playlist \".m3u\" (\".m3u8\") of everything below each folder, in its mirror folder, where more than one folder of its subtree (itself included) has wanted files", .control = Id::chkAllBelow},
    {.name = "--one-level-higher",                    .help = "put each playlist one folder higher",                                            .control = Id::chkCreateM3UFileOneLevelHigher},
    {.name = "--clear",                               .help = "clear the output folder before the run (asks first)",                            .control = Id::chkClearTargetFolder},
    {.name = "--remove-empty",                        .help = "remove empty folders from the mirror after the run",                             .control = Id::chkRemoveEmptyFolders},
    {.name = "--new-log",                             .help = "start a new log before the run",                                                 .control = Id::chkNewlogbeforerun},
    {.name = "--log-level",        .value = "LEVEL",  .help = "none, sys, msg, info or debug",                                                  .choices = kLogLevels},
    {.name = "--read-ahead",       .value = "N",      .help = "list up to N folders at once ahead of the walk (0: one at a time; the default starts with a few and adds more while the disk keeps the walk waiting); the result is the same",  .apply = SetReadAhead},
    {.name = "--writers",          .value = "N",      .help = "make up to N mirror folders and playlists at once ahead of the walk (0: each when the walk gets there; the default: more on a network share than on a local disk); the result is the same", .apply = SetWriters},
    {.name = "--dry-run",                             .help = "change nothing on disk but the log: print each folder that would be made, playlist written and folder or file removed",   .apply = SetFlag<&CliOptions::dry_run>},
    {.name = "--quiet",            .short_name = "-q", .help = "print no status lines, only the summary line (and a dry run's changes); questions and messages still go to standard error", .apply = SetFlag<&CliOptions::quiet>},
    {.name = "--yes",                                 .help = "answer Yes to every question",                                                   .apply = SetAnswer<MessageAnswer::kYes>},
    {.name = "--no",                                  .help = "answer No to every question; without --yes or --no a question is asked on the terminal, or answered No when there is none", .apply = SetAnswer<MessageAnswer::kNo>},
    {.name = "--help",                                .help = "show this help",                                                                 .apply = SetFlag<&CliOptions::help>},
    {.name = "--version",                             .help = "show the program's name and version",                                            .apply = SetFlag<&CliOptions::version>},
};
// clang-format on

// clang-format off
constexpr CliExitStatus kExitStatuses[] = {
    {kExitCompleted,           "completed",             "The run completed with no error."},
    {kExitCompletedWithErrors, "completed with errors", "The run completed with errors: the \"During execution, N error(s) was found!\" box; the log tells which."},
    {kExitBadUsage,            "bad usage",             "Bad usage: an unknown option, a missing or invalid value, or a settings file that cannot be read as one (missing, a dangling link, no access, not a regular file, larger than 1 MiB), one line on standard error saying which, then the usage; or a location shift that holds a control character (from the options or the settings file), which one line on standard error shows."},
    {kExitEndedEarly,          "ended early (no folder to mirror, clear not confirmed, No after an error)", "The run ended early: no folder to mirror, the clear declined (also by the unattended No), or No after an error."},
    {kExitCancelled,           "cancelled",             "Cancelled by SIGINT or SIGTERM, as the Cancel button does."},
};
// clang-format on

// The check box that `rule` ticks, which its negation clears; none when it ticks none.
std::optional<Id> TickedBox(const OptionRule& rule) {
  // Comes first because the control of such a row is not the box: --filter types into txtFilter
  // but ticks chkUseFilter, and --no-filter must clear the latter.
  if (rule.ticks) return rule.ticks;
  // The tests of `apply` and `choices` keep a row that names no control from gaining a negation
  // through the zero value in `control`.
  const bool ticks_its_control = rule.apply == nullptr && rule.choices.empty() &&
                                 rule.entry == Entry::kTick &&
                                 DesignOf(rule.control).kind == ControlKind::kCheckBox;
  return ticks_its_control ? std::optional<Id>(rule.control) : std::nullopt;
}

// Every option in the usage's order: each row of the table, followed by its negation when it
// has one.
const std::vector<OptionRule>& Options() {
  // Built once, at the first call, and not changed after that, so the pointers that FindOption
  // returns stay valid until the program's static objects are destroyed.
  static const std::vector<OptionRule> options = [] {
    // The rows only hold views of these strings, so the strings must outlive the lambda and must
    // not move. A deque leaves its elements in place when it grows at the end; a vector could move
    // them and leave the views dangling.
    static std::deque<std::string> texts;  // the negations' names and help texts
    std::vector<OptionRule> all;
    for (const OptionRule& rule : kOptions) {
      all.push_back(rule);
      const std::optional<Id> box = TickedBox(rule);
      if (!box) continue;
      // Dropping the first two characters relies on every row's name starting with "--": "--sort"
      // becomes "--no-sort", with the help "--sort off, even if --settings has it on".
      const std::string& name = texts.emplace_back("--no-" + std::string(rule.name.substr(2)));
      const std::string& help =
          rule.negation_help.empty()
              ? texts.emplace_back(std::string(rule.name) + " off, even if --settings has it on")
              : texts.emplace_back(rule.negation_help);
      // The row has no `value`, so "--no-filter=x" is refused, and it clears the box only: a text
      // typed by an earlier --filter stays in its control.
      all.push_back({.name = name, .help = help, .control = *box, .entry = Entry::kClear});
    }
    return all;
  }();
  return options;
}

const OptionRule* FindOption(std::string_view name) {
  for (const OptionRule& rule : Options()) {
    // Without the test for an empty short name, an empty argument would match the first row that
    // has none.
    if (rule.name == name || (!rule.short_name.empty() && rule.short_name == name)) return &rule;
  }
  return nullptr;
}

// "m3u or m3u8", "none, sys, msg, info or debug".
std::string ChoiceList(std::span<const ButtonName> choices) {
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) list += i + 1 == choices.size() ? " or " : ", ";
    list += choices[i].name;
  }
  return list;
}

// Takes `value` for `rule` into `o`; returns an error text, empty when the value is accepted.
std::string TakeOption(const OptionRule& rule, const std::string& value, CliOptions& o) {
  if (rule.apply != nullptr) return rule.apply(o, value);
  if (rule.choices.empty()) {
    // Only a kType entry carries the value. "--filter MP3" makes two entries: MP3 typed into
    // txtFilter, then a tick in chkUseFilter.
    o.entries.push_back({rule.control, rule.entry, rule.entry == Entry::kType ? value : ""});
    if (rule.ticks) o.entries.push_back({*rule.ticks, Entry::kTick, ""});
    return {};
  }
  for (const ButtonName& choice : rule.choices) {
    // The comparison is exact: "M3U" is refused with "invalid format 'M3U' (use m3u or m3u8)".
    if (choice.name == value) {
      o.entries.push_back({choice.button, Entry::kSelect, ""});
      return {};
    }
  }
  // "--log-level" is "log level".
  const std::string what = ReplaceAll(std::string(rule.name.substr(2)), "-", " ");
  // An error must stay on one line, which the options fuzz target checks, so what the user typed
  // goes through VisibleText first.
  return "invalid " + what + " '" + VisibleText(value) + "' (use " + ChoiceList(rule.choices) + ")";
}

// The number of characters of `text` (valid UTF-8 sequences count one, other bytes one each)
// that fit in `columns`, as a byte length.
std::size_t FitToColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t used = 0; at < text.size() && used < columns; ++used) {
    // Were a length of 0 added for a byte that starts no valid sequence, columns would be used up
    // without moving on in the text.
    at += std::max<std::size_t>(1, Utf8SequenceLength(text.substr(at)));
  }
  return at;
}

// Shared by the options' help and the closing paragraphs. The help gets what its column leaves: 80
// - 25 = 55 characters.
constexpr std::size_t kUsageWidth = 80;

// `text` broken between words into lines of at most `width` characters (a longer word stays
// whole), each ending with a line break.
std::string WrapWords(std::string_view text, std::size_t width) {
  std::string wrapped;
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // The last word has no blank after it; the minimum turns the failed search into the text's
    // end, and `at` then passes the size and ends the loop.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // The 1 is the blank before the word: at width 55, a line of 50 still takes a word of 4 but
    // not one of 5. Testing `line > 0` keeps a word wider than the line from leaving an empty line
    // before it.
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
  // Even an empty text yields one line break, so a caller that walks the lines finds at least one.
  return wrapped + "\n";
}

// The text of a status line after its time stamp ("YYYY-DD-MM hh:nn:ss ").
std::string_view StatusText(std::string_view line) {
  // The stamp has one blank between date and time and one after it, so the text starts behind the
  // second. A line with fewer than two blanks is returned whole.
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return line;
  const std::size_t second = line.find(' ', first + 1);
  return second == std::string_view::npos ? line : line.substr(second + 1);
}

}  // namespace

// Stops at the first error. The options taken before it are still in the result, so a caller must
// look at `error` before using them.
CliParse ParseCliOptions(const std::vector<std::string>& args) {
  CliParse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t eq = arg.find('=');
    // Only arguments that start with "--" are cut at "=": "--filter=MP3" is looked up as
    // "--filter", while "-q=x" stays whole and is unknown. The cut is at the first "=", so
    // "--shift=a=b" has the value "a=b".
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, eq) : arg;
    const OptionRule* rule = FindOption(name);
    if (rule == nullptr) {
      // "-x" is reported as an unknown option; a bare word or an empty argument as unexpected.
      parse.error = arg.rfind("-", 0) == 0 ? "unknown option '" + VisibleText(name) + "'"
                                           : "unexpected argument '" + VisibleText(arg) + "'";
      return parse;
    }
    std::string value;
    // The value's name in the usage doubles as the mark that the option needs one.
    if (!rule->value.empty()) {
      if (eq != std::string::npos) {
        // "--shift=" counts as given with an empty value and does not take the next argument.
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: in "--source --sort", "--sort"
        // becomes the folder. The increment keeps it from being parsed again as an option.
        value = args[++i];
      } else {
        // `name` needs no VisibleText here or below: it equals a name in the table, so it can hold
        // no line break.
        parse.error = "option '" + name + "' needs a value";
        return parse;
      }
    } else if (eq != std::string::npos) {
      parse.error = "option '" + name + "' takes no value";
      return parse;
    }
    parse.error = TakeOption(*rule, value, parse.options);
    if (!parse.error.empty()) return parse;
  }
  return parse;
}

// Walks Options() and not kOptions, so the negations are listed too, each after its option.
std::vector<CliOptionHelp> CliOptionHelps() {
  std::vector<CliOptionHelp> helps;
  for (const OptionRule& rule : Options()) {
    helps.push_back({rule.name, rule.short_name, rule.value, rule.help});
  }
  return helps;
}

std::vector<CliExitStatus> CliExitStatuses() {
  return {std::begin(kExitStatuses), std::end(kExitStatuses)};
}

std::string CliUsage() {
  // The longest option's name and value, two blanks, then the help, wrapped into its column.
  constexpr std::size_t kHelpColumn = 25;
  std::string usage =
      "Usage: velmora-cli [options]\n"
      "Mirrors a folder tree of music files as a tree of M3U playlists.\n"
      "\n";
  for (const OptionRule& rule : Options()) {
    const std::size_t start = usage.size();
    usage.append("  ");
    if (!rule.short_name.empty()) usage.append(rule.short_name).append(", ");
    usage.append(rule.name);
    if (!rule.value.empty()) usage.append(" ").append(rule.value);
    const std::size_t used = usage.size() - start;
    // "  --source DIR" takes 14 characters and gets 11 blanks. The longest, "
    // --no-one-level-higher", takes 23 and just fits with its 2 blanks; anything longer would push
    // the first line of its help past the column.
    usage.append(used + 2 > kHelpColumn ? 2 : kHelpColumn - used, ' ');
    const std::string help = WrapWords(rule.help, kUsageWidth - kHelpColumn);
    for (std::size_t at = 0; at < help.size();) {
      // Relies on WrapWords ending each line with a break. Were one missing, the failed search
      // plus 1 would wrap to 0 and the loop would not end.
      const std::size_t end = help.find('\n', at) + 1;
      // The first line of the help follows the option's name; only the later ones need the indent.
      if (at > 0) usage.append(kHelpColumn, ' ');
      usage.append(help, at, end - at);
      at = end;
    }
  }
  std::string exit = "Exit status:";
  for (const CliExitStatus& status : kExitStatuses) {
    exit.append(" ").append(std::to_string(status.code)).append(" ").append(status.summary);
    // The full stop goes after the cancelled status, so that row has to stay last in
    // kExitStatuses.
    exit += status.code == kExitCancelled ? "." : ",";
  }
  const std::string files =
      "Files: the log, velmora-cli.LOG, is kept beside velmora-cli when this user may create "
      "files there, else in " +
      std::string(UserDataFolderText()) +
      "; a velmora-cli in /usr, /bin or /sbin always uses that folder, even when root runs it. "
      "velmora-cli writes no settings file; it reads the one that --settings names.";
  const std::string runs =
      "Two runs into one output folder take turns: the second says \"Waiting for another run "
      "into O to end.\" and goes on when the first has ended (the lock is the file "
      ".velmora.lock in the output folder).";
  return usage + "\n" + WrapWords(exit, kUsageWidth) + "\n" + WrapWords(files, kUsageWidth) + "\n" +
         WrapWords(runs, kUsageWidth);
}

// Replays the entries in argument order: "--sort --no-sort" ticks the box and then clears it.
// `settings_file` is not read here; it has to be restored before this call for the options to
// override it.
void ApplyCliOptions(const CliOptions& o, MainWindow& window) {
  for (const ControlEntry& entry : o.entries) window.Enter(entry);
}

RunTuning CliRunTuning(const CliOptions& options) {
  RunTuning tuning;
  if (options.read_ahead_threads) tuning.read_ahead_threads = *options.read_ahead_threads;
  // An option not given leaves RunTuning's own default. The dry run's test has to stay below this
  // line, so that its 0 replaces a count from --writers.
  if (options.writer_threads) tuning.writer_threads = *options.writer_threads;
  // A dry run records what it would make on one thread: nothing is made ahead.
  if (options.dry_run) tuning.writer_threads = 0;
  return tuning;
}

int CliExitCodeFor(const RunReport& report) {
  switch (report.outcome) {
    case RunOutcome::kCompleted:
      // Errors change the exit code of a completed run only; a cancelled or early ended run keeps
      // its own code however many there were.
      return report.error_count > 0 ? kExitCompletedWithErrors : kExitCompleted;
    case RunOutcome::kCancelled:
      return kExitCancelled;
    // Both outcomes share the return below the switch, which would also catch an outcome that has
    // no case here.
    case RunOutcome::kNotStarted:
    case RunOutcome::kEndedEarly:
      break;
  }
  return kExitEndedEarly;
}

// True for a cancelled run as well, and false for the two outcomes that CliExitCodeFor reports as
// kExitEndedEarly.
bool EndsWithSummary(const RunReport& report) {
  return report.outcome == RunOutcome::kCompleted || report.outcome == RunOutcome::kCancelled;
}

std::string FilterNote(const RunReport& report, const std::string& filter_text) {
  if (report.left_out.empty()) return {};
  // Builds a filter the user can paste: "MP3;OGG" with FLAC left out becomes "MP3;OGG;FLAC". It is
  // quoted because a shell would end the command at the first ";".
  std::string wider = filter_text;
  for (const LeftOutFiles& each : report.left_out) {
    // An empty filter text gets no leading separator.
    if (!wider.empty()) wider += ';';
    wider += each.extension;
  }
  return "velmora-cli: the filter left out " + LeftOutText(report.left_out) + "; --filter " +
         ShellQuoted(wider) + " lists them too\n";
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
  // Reached only by a value outside the named kinds, since each case returns.
  return {};
}

std::string FormatMessageBox(const MessageRecord& box) {
  // The boxes' line breaks are Windows ones; the text becomes "title: text" with plain line feeds.
  return box.title + ": " + ReplaceAll(box.text, "\r\n", "\n") + "\n";
}

bool IsYesAnswer(std::string_view typed) {
  const std::size_t first = typed.find_first_not_of(" \t");
  // Nothing typed, or only blanks, counts as No. Past this line a character other than a blank
  // exists, so the search from the end cannot fail.
  if (first == std::string_view::npos) return false;
  typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  // "y" and " YES " are a Yes; "yep" is not. Only blanks and tabs were trimmed, so the answer has
  // to come without its line break.
  return EqualIgnoringAsciiCase(typed, "y") || EqualIgnoringAsciiCase(typed, "yes");
}

// Splits at line feeds and passes only the pieces between them through VisibleText, so the text
// keeps its lines while other characters are treated as in a single line.
std::string VisibleLines(std::string_view text) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += VisibleText(text.substr(at, end - at));
    // Returning before the break is added keeps their number unchanged: "a\n" ends with an empty
    // last piece and gains no second break.
    if (end == text.size()) return out;
    out += '\n';
    at = end + 1;
  }
}

// Away from a terminal, lines wait until this many bytes are gathered or the time below has passed
// since the last write, which saves a write for each line.
constexpr std::size_t kGatherBytes = 4096;
constexpr int64_t kGatherMilliseconds = 250;

// The last write is set one interval in the past, so that the first line goes out at once. Its
// initializer calls now_ms_, so the class must declare now_ms_ before last_write_ms_.
StatusPrinter::StatusPrinter(std::function<void(std::string_view)> write, bool terminal,
                             int columns, std::function<int64_t()> now_ms)
    : write_(std::move(write)),
      terminal_(terminal),
      columns_(columns),
      now_ms_(std::move(now_ms)),
      last_write_ms_(now_ms_() - kGatherMilliseconds) {}

// Writes what is still pending, so whatever the `write` function uses must outlive the printer.
StatusPrinter::~StatusPrinter() {
  EndLine();
}

// A steady clock, because only differences count and a change of the system's time must not
// disturb them.
int64_t StatusPrinter::SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void StatusPrinter::Gather(std::string_view line) {
  gathered_.append(line).push_back('\n');
  const int64_t now = now_ms_();
  // No timer stands behind this: the time is only looked at when a line comes in, so the last
  // lines may wait until EndLine.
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
    // One column stays free (79 characters on 80 columns): a line that wrapped could not be
    // replaced, as the carriage return only goes back to the start of the last row. With a width
    // of 1 or less nothing is cut.
    if (columns_ > 1) shown = shown.substr(0, FitToColumns(shown, columns_ - 1));
    write_(std::string(kClearLine) + std::string(shown));
    // The text was written without a line break; this tells the next writer to replace it or end
    // it.
    line_open_ = true;
    return;
  }
  // Passes the original line, since PrintLine applies VisibleText itself.
  PrintLine(status_line);
}

void StatusPrinter::PrintLine(const std::string& line) {
  if (!terminal_) {
    Gather(line);
    return;
  }
  // An open "Now examining" line is erased first, so this line takes its place instead of being
  // appended to it.
  write_((line_open_ ? std::string(kClearLine) : std::string()) + VisibleText(line) + "\n");
  line_open_ = false;
}

// Brings the output to the start of a fresh line, which is needed before anything else writes to
// the same place. A second call in a row writes nothing, so calling it before the destructor does
// is fine.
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
