/*
 * Checks the command line's own logic without a terminal or a real run. Arguments are parsed into
 * an ordered list of control entries and a few plain settings, the entries are applied to a window
 * that has no display, and the resulting controls are compared with what the same clicks and
 * typing would give. The rest checks the text and codes at the edges: exit statuses, usage,
 * message boxes, answers, the filter note and dry-run lines. The status printer is tested through
 * a callback that collects its bytes and, where timing matters, a clock the test moves by hand.
 */
#include "app/cli.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/console.h"
#include "gtest/gtest.h"
#include "platform/data_folder.h"
#include "platform/file_system.h"
#include "testing/fake_system.h"

namespace velmora {
namespace {

using Id = MainControlId;

// The entries of `o` in their order: "name=text" typed, "+name" ticked, "-name" cleared,
// "*name" selected.
std::string Entries(const CliOptions& o) {
  // Each entry is followed by a space, the last one too, so an expected string ends in a space
  // unless it is empty. The order is part of the result, because later entries override earlier
  // ones when they are applied.
  std::string out;
  for (const ControlEntry& e : o.entries) {
    const std::string name(DesignOf(e.control).name);
    switch (e.kind) {
      case ControlEntry::Kind::kType:
        out += name + "=" + e.text + " ";
        break;
      case ControlEntry::Kind::kTick:
        out += "+" + name + " ";
        break;
      case ControlEntry::Kind::kClear:
        out += "-" + name + " ";
        break;
      case ControlEntry::Kind::kSelect:
        out += "*" + name + " ";
        break;
    }
  }
  return out;
}

// Both ways of giving a value are mixed here: as the next argument (--source D/Music/) and after
// an equals sign (--output=out dir). The empty argument after --shift is a value like any other
// and must not be taken for a missing one.
TEST(ParseCliOptionsTest, ReadsEveryOption) {
  // clang-format off
  const CliParse parse = ParseCliOptions(
      {"--settings", "s.INI", "--source", "D/Music/", "--output=out dir", "--filter", "mp3;FLAC",
       "--sort", "--shift", "", "--one-level-higher", "--clear", "--remove-empty", "--new-log",
       "--log-level", "debug", "--yes", "--help", "--version", "--natural-order", "--format",
       "m3u8", "--keep-unchanged", "--dry-run", "--extended", "-q", "--uri", "--track-order",
       "--all-below"});
  // clang-format on
  ASSERT_EQ(parse.error, "");
  const CliOptions& o = parse.options;
  EXPECT_EQ(o.settings_file, "s.INI");
  // Texts as typed (the trailing separator kept); --filter ticks the filter as well.
  EXPECT_EQ(
      Entries(o),
      "txtFolderToMirror=D/Music/ txtOutPutFolder=out dir txtFilter=mp3;FLAC +chkUseFilter "
      "+chkSortFilesInM3U txtLocationShift= +chkShiftLocation +chkCreateM3UFileOneLevelHigher "
      "+chkClearTargetFolder +chkRemoveEmptyFolders +chkNewlogbeforerun "
      "*optLogLevel_Debug +chkNaturalOrder *optOutputM3U8 +chkKeepUnchanged "
      "+chkExtendedM3U +chkUriEntries +chkTrackOrder +chkAllBelow ");
  EXPECT_EQ(o.answer, MessageAnswer::kYes);
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  EXPECT_TRUE(o.dry_run);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(ParseCliOptions({"--quiet"}).options.quiet);

  // With no arguments the settings file and the answer must be absent, not merely empty or No. Run
  // opens the design state only when no file is named, and asks on a terminal only when no answer
  // was given.
  const CliOptions none = ParseCliOptions({}).options;
  EXPECT_FALSE(none.settings_file || none.answer);
  EXPECT_EQ(Entries(none), "");
  EXPECT_FALSE(none.help || none.version || none.dry_run || none.quiet);
}

TEST(ParseCliOptionsTest, TheLastOfTwoContraryOptionsWins) {
  EXPECT_EQ(ParseCliOptions({"--yes", "--no"}).options.answer, MessageAnswer::kNo);
  EXPECT_EQ(ParseCliOptions({"--read-ahead", "8", "--read-ahead=0"}).options.read_ahead_threads, 0);
  // The tuning carries an explicit thread count through unchanged. Without the option it holds a
  // named constant instead, so an explicit 0 stays a choice of its own.
  EXPECT_EQ(CliRunTuning(ParseCliOptions({"--read-ahead", "3"}).options).read_ahead_threads, 3);
  EXPECT_EQ(CliRunTuning(CliOptions{}).read_ahead_threads, kReadersAsNeeded);
  EXPECT_EQ(ParseCliOptions({"--writers", "8", "--writers=0"}).options.writer_threads, 0);
  EXPECT_EQ(CliRunTuning(ParseCliOptions({"--writers", "3"}).options).writer_threads, 3);
  EXPECT_EQ(CliRunTuning(CliOptions{}).writer_threads, kWritersByOutput);
  // A dry run overrides even an explicit count: --writers 3 together with --dry-run ends as 0
  // writer threads.
  EXPECT_EQ(CliRunTuning(ParseCliOptions({"--writers", "3", "--dry-run"}).options).writer_threads,
            0);
  struct Case {
    const char* level;
    const char* entries;
  };
  static constexpr Case kLevels[] = {{"none", "*optLogLevel_None "},
                                     {"sys", "*optLogLevel_Sys "},
                                     {"msg", "*optLogLevel_Msg "},
                                     {"info", "*optLogLevel_Info "},
                                     {"debug", "*optLogLevel_Debug "}};
  for (const Case& c : kLevels) {
    EXPECT_EQ(Entries(ParseCliOptions({"--log-level", c.level}).options), c.entries) << c.level;
  }
}

TEST(ParseCliOptionsTest, ReportsBadUsageInOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // An unknown long option is named without its value (--frobnicate=1 gives '--frobnicate'), while
  // -q=1 is quoted whole, as a short option is not split at the equals sign. --no-format and
  // --no-dry-run are unknown because only options that tick a box have a negation. An equals sign
  // with nothing after it counts as an empty value, so --read-ahead= fails the number check and
  // not the "needs a value" check. Values are matched with their case: DEBUG and M3U8 are refused.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate'"},
      {{"-y"}, "unknown option '-y'"},
      {{"-q=1"}, "unknown option '-q=1'"},
      {{"--no-format"}, "unknown option '--no-format'"},
      {{"--no-dry-run"}, "unknown option '--no-dry-run'"},
      {{"/music"}, "unexpected argument '/music'"},
      {{"--source"}, "option '--source' needs a value"},
      {{"--sort", "--shift"}, "option '--shift' needs a value"},
      {{"--log-level", "loud"}, "invalid log level 'loud' (use none, sys, msg, info or debug)"},
      {{"--log-level", "DEBUG"}, "invalid log level 'DEBUG' (use none, sys, msg, info or debug)"},
      {{"--sort=yes"}, "option '--sort' takes no value"},
      {{"--format", "utf8"}, "invalid format 'utf8' (use m3u or m3u8)"},
      {{"--format", "M3U8"}, "invalid format 'M3U8' (use m3u or m3u8)"},
      {{"--format"}, "option '--format' needs a value"},
      // What the user typed is shown with its control characters visible: one line, always.
      {{"a\nb\x1b[2J"}, "unexpected argument 'a\\nb\\x1b[2J'"},
      {{"--log-level", "x\r"}, "invalid log level 'x\\r' (use none, sys, msg, info or debug)"},
      {{"--read-ahead", "four"}, "invalid number of read-ahead threads 'four' (use 0 to 64)"},
      {{"--read-ahead", "-1"}, "invalid number of read-ahead threads '-1' (use 0 to 64)"},
      {{"--read-ahead", "65"}, "invalid number of read-ahead threads '65' (use 0 to 64)"},
      {{"--read-ahead="}, "invalid number of read-ahead threads '' (use 0 to 64)"},
      {{"--writers", "many"}, "invalid number of writer threads 'many' (use 0 to 64)"},
      {{"--writers", "65"}, "invalid number of writer threads '65' (use 0 to 64)"},
  };
  for (const Case& c : cases) {
    // The failure text uses the first argument, so a case added to the table needs at least one.
    EXPECT_EQ(ParseCliOptions(c.args).error, c.error) << c.args[0];
  }
}

// Gives each test a fresh window in its design state, opened without a settings file, so that a
// test sees only the changes its own options make.
class ApplyCliOptionsTest : public ::testing::Test {
 protected:
  ApplyCliOptionsTest() : window_(headless_, system_) {
    NoControlStore design;
    window_.Open(design);
  }
  Control& C(Id id) { return window_.control(id); }
  std::string SelectedLevels() {
    std::string names;
    // Every selected button of the log level's group is listed, not just the first. A result with
    // exactly one name therefore also proves that the others were cleared; two selected buttons
    // would show as two names.
    for (const Control& c : window_.form().controls()) {
      if (c.group == C(Id::optLogLevel_Sys).group && c.selected) names += c.name + " ";
    }
    return names;
  }

  // Members are built in the order they are declared, and window_ is constructed from the two
  // above it. Moving it up would hand it objects that do not exist yet.
  HeadlessWindow headless_;
  testing::FakeSystem system_;
  MainWindow window_;
};

// This is the baseline for the other tests: the filter is on with MP3;OGG, the shift text is
// disabled and the level is Sys. A change to the window's design shows up here first.
TEST_F(ApplyCliOptionsTest, NoOptionsLeaveTheDesignState) {
  ApplyCliOptions(CliOptions{}, window_);
  EXPECT_EQ(C(Id::txtFilter).text, "MP3;OGG");
  EXPECT_EQ(C(Id::chkUseFilter).value, kChecked);
  EXPECT_EQ(C(Id::txtFolderToMirror).text, "");
  EXPECT_FALSE(C(Id::txtLocationShift).enabled);
  EXPECT_EQ(SelectedLevels(), "optLogLevel_Sys ");
  for (Id id :
       {Id::chkSortFilesInM3U, Id::chkShiftLocation, Id::chkClearTargetFolder,
        Id::chkRemoveEmptyFolders, Id::chkNewlogbeforerun, Id::chkCreateM3UFileOneLevelHigher}) {
    EXPECT_EQ(C(id).value, kUnchecked) << C(id).name;
  }
}

TEST_F(ApplyCliOptionsTest, EachOptionSetsItsControlsAsAUserWould) {
  const CliParse parse =
      ParseCliOptions({"--source", "/in/", "--output", "/out//", "--filter", "flac/", "--sort",
                       "--shift", "//nas/music/", "--one-level-higher", "--clear", "--remove-empty",
                       "--new-log", "--log-level", "info"});
  ASSERT_EQ(parse.error, "");
  ApplyCliOptions(parse.options, window_);
  // The path boxes drop one trailing separator, as the window's do when they lose the focus.
  EXPECT_EQ(C(Id::txtFolderToMirror).text, "/in" + std::string(kPathSeparator == '/' ? "" : "/"));
  // Only one separator is dropped, so "/out//" becomes "/out/" and not "/out". Where the system's
  // separator is not '/', the slash is ordinary text and both stay.
  EXPECT_EQ(C(Id::txtOutPutFolder).text, kPathSeparator == '/' ? "/out/" : "/out//");
  EXPECT_EQ(C(Id::txtFilter).text, "flac/") << "not a path";
  EXPECT_EQ(C(Id::chkUseFilter).value, kChecked);
  EXPECT_EQ(C(Id::txtLocationShift).text, kPathSeparator == '/' ? "//nas/music" : "//nas/music/");
  EXPECT_TRUE(C(Id::txtLocationShift).enabled) << "the shift toggle ran";
  for (Id id :
       {Id::chkSortFilesInM3U, Id::chkShiftLocation, Id::chkClearTargetFolder,
        Id::chkRemoveEmptyFolders, Id::chkNewlogbeforerun, Id::chkCreateM3UFileOneLevelHigher}) {
    EXPECT_EQ(C(id).value, kChecked) << C(id).name;
  }
  EXPECT_EQ(SelectedLevels(), "optLogLevel_Info ") << "selecting one clears the group";
  EXPECT_TRUE(C(Id::optOutputM3U).selected) << "another group";
}

TEST_F(ApplyCliOptionsTest, ThePlaylistOptionsSetTheirControlsUnderTheWindowsRules) {
  // A shift restored from the settings is cleared by --relative, as a click would clear it.
  window_.form().SetValue(C(Id::chkShiftLocation), kChecked);
  ApplyCliOptions(ParseCliOptions({"--natural-order", "--relative", "--keep-unchanged",
                                   "--format=m3u8", "--extended"})
                      .options,
                  window_);
  // --sort was not given: ticking the number order ticks the sort as well, through the window's
  // own rules and not through an extra entry from the parser.
  EXPECT_EQ(C(Id::chkSortFilesInM3U).value, kChecked) << "the number order sorts";
  EXPECT_EQ(C(Id::chkNaturalOrder).value, kChecked);
  EXPECT_TRUE(C(Id::chkNaturalOrder).enabled);
  EXPECT_EQ(C(Id::chkRelativeEntries).value, kChecked);
  EXPECT_EQ(C(Id::chkShiftLocation).value, kUnchecked);
  EXPECT_FALSE(C(Id::txtLocationShift).enabled);
  EXPECT_EQ(C(Id::chkKeepUnchanged).value, kChecked);
  EXPECT_EQ(C(Id::chkExtendedM3U).value, kChecked);
  EXPECT_TRUE(C(Id::optOutputM3U8).selected);
  EXPECT_FALSE(C(Id::optOutputM3U).selected);

  // This second call works on the window the first one left, where the relative entries are
  // ticked. Options change only what they name and what the window's rules tie to it; they do not
  // return the window to its design first.
  ApplyCliOptions(ParseCliOptions({"--shift", "//nas"}).options, window_);
  EXPECT_EQ(C(Id::chkRelativeEntries).value, kUnchecked) << "and the other way round";
  EXPECT_EQ(C(Id::txtLocationShift).text, "//nas");
}

// Of the controls' options, the later of two contrary ones wins in the window.
TEST_F(ApplyCliOptionsTest, TheLaterOfTwoContraryOptionsWins) {
  // One case looks at one control. That is why the same arguments, such as --relative --shift X,
  // appear several times: once for each control they should affect.
  struct Case {
    std::vector<std::string> args;
    Id control;
    int value;         // a check box's value, or 1 for a selected option button
    const char* text;  // a text box's text; null for a button
  };
  const Case cases[] = {
      {{"--filter", "X", "--no-filter"}, Id::chkUseFilter, kUnchecked, nullptr},
      {{"--no-filter", "--filter", "X"}, Id::chkUseFilter, kChecked, nullptr},
      {{"--source", "a", "--source", "b"}, Id::txtFolderToMirror, 0, "b"},
      {{"--format=m3u8", "--format", "m3u"}, Id::optOutputM3U, 1, nullptr},
      {{"--shift", "X", "--relative"}, Id::chkRelativeEntries, kChecked, nullptr},
      {{"--shift", "X", "--relative"}, Id::chkShiftLocation, kUnchecked, nullptr},
      {{"--relative", "--shift", "X"}, Id::chkRelativeEntries, kUnchecked, nullptr},
      {{"--relative", "--shift", "X"}, Id::chkShiftLocation, kChecked, nullptr},
      {{"--relative", "--shift", "X"}, Id::txtLocationShift, 0, "X"},
      {{"--log-level", "debug", "--log-level=none"}, Id::optLogLevel_None, 1, nullptr},
  };
  for (const Case& c : cases) {
    // A new window for each case keeps the controls set by one case from making the next one pass
    // or fail.
    MainWindow window(headless_, system_);
    NoControlStore design;
    window.Open(design);
    const CliParse parse = ParseCliOptions(c.args);
    ASSERT_EQ(parse.error, "");
    ApplyCliOptions(parse.options, window);
    const Control& control = window.control(c.control);
    const std::string shown = c.args[0] + " " + c.args.back() + ": " + control.name;
    // The kind of check follows from the case: a text if one is given, else the selection for an
    // option button, else the check box's value. The value column is not read for the first two,
    // so its 0 or 1 there has no effect.
    if (c.text != nullptr) {
      EXPECT_EQ(control.text, c.text) << shown;
    } else if (control.kind == ControlKind::kOptionButton) {
      EXPECT_TRUE(control.selected) << shown;
    } else {
      EXPECT_EQ(control.value, c.value) << shown;
    }
  }
}

// The check boxes that `option` ticks ("+name" entries), with a value where it takes one.
std::vector<std::string> TickedBy(const CliOptionHelp& option) {
  // The option is really parsed, so the answer comes from the parser and not from a second list
  // that could fall out of step. --filter becomes "--filter X", which types a text and ticks
  // chkUseFilter, giving that one name. "--log-level X" is refused and gives none, and --source
  // only types a text and gives none either.
  std::vector<std::string> args = {std::string(option.name)};
  if (!option.value.empty()) args.push_back("X");
  std::vector<std::string> boxes;
  const CliParse parse = ParseCliOptions(args);
  if (!parse.error.empty()) return boxes;  // a value of its own kind: ticks no box
  for (const ControlEntry& e : parse.options.entries) {
    if (e.kind == ControlEntry::Kind::kTick) boxes.emplace_back(DesignOf(e.control).name);
  }
  return boxes;
}

// Every option that ticks a check box has its negation, --no- and its name, generated from the
// option table; each negation clears that one box and does nothing else: a window whose box was
// restored ticked (from the settings file) ends, after the negation, exactly as a window in which
// it never was (for the filter, which the design ticks, as one where it was cleared).
TEST_F(ApplyCliOptionsTest, EveryTickingOptionHasANegationThatClearsItsBox) {
  std::vector<std::string> negated;
  for (const CliOptionHelp& option : CliOptionHelps()) {
    const std::vector<std::string> boxes = TickedBy(option);
    // The table lists the negations too, so they are skipped here; otherwise "--no-sort" would be
    // a candidate for a negation of its own. Options that tick nothing, such as --dry-run, drop
    // out because their list is empty.
    if (option.name.starts_with("--no-") || boxes.empty()) continue;
    ASSERT_EQ(boxes.size(), 1u) << option.name;
    // Dropping the two leading dashes turns "--sort" into "--no-sort". An option that ticks a box
    // must therefore have a long name in the table.
    const std::string negation = "--no-" + std::string(option.name.substr(2));
    negated.push_back(negation);
    const CliParse parse = ParseCliOptions({negation});
    ASSERT_EQ(parse.error, "") << negation;
    EXPECT_EQ(Entries(parse.options), "-" + boxes[0] + " ") << negation;

    const Id box = *MainControlIdOf(boxes[0]);
    // Two windows are compared over the whole design, not just the one box. A box may have
    // switched other controls when it was ticked, and the negation must undo that as well: after
    // --no-shift the shift text has to be disabled again.
    MainWindow saved(headless_, system_);
    NoControlStore design;
    saved.Open(design);
    saved.form().SetValue(saved.control(box), kChecked);  // as a settings file restores it
    ApplyCliOptions(parse.options, saved);
    MainWindow unsaved(headless_, system_);
    unsaved.Open(design);
    unsaved.form().SetValue(unsaved.control(box), kUnchecked);
    for (const ControlDesign& d : MainWindowDesign()) {
      const Control& got = saved.control(d.id);
      const Control& want = unsaved.control(d.id);
      EXPECT_EQ(got.value, want.value) << negation << ": " << d.name;
      EXPECT_EQ(got.enabled, want.enabled) << negation << ": " << d.name;
      EXPECT_EQ(got.selected, want.selected) << negation << ": " << d.name;
      // The status label's text is the one thing allowed to differ between the two windows; its
      // value, enabled state and selection are still compared.
      if (d.id != Id::lblStatus) {
        EXPECT_EQ(got.text, want.text) << negation << ": " << d.name;
      }
    }
  }
  // The boxes of the filter, the sort, the shift and the clear among them; each negation listed
  // once, after its option.
  for (const char* name : {"--no-filter", "--no-sort", "--no-shift", "--no-clear", "--no-relative",
                           "--no-extended", "--no-remove-empty", "--no-one-level-higher"}) {
    EXPECT_NE(std::find(negated.begin(), negated.end(), name), negated.end()) << name;
  }
  std::vector<std::string> listed;
  for (const CliOptionHelp& option : CliOptionHelps()) {
    if (option.name.starts_with("--no-")) listed.emplace_back(option.name);
  }
  // Comparing the whole lists checks more than membership: the help must show the negations in the
  // order of their options, without a duplicate and without one whose option does not exist.
  EXPECT_EQ(listed, negated);
  // --no is the answer, not a negation.
  EXPECT_EQ(ParseCliOptions({"--no"}).options.answer, MessageAnswer::kNo);
}

TEST_F(ApplyCliOptionsTest, NoFilterClearsTheBoxAndKeepsTheList) {
  ApplyCliOptions(ParseCliOptions({"--no-filter"}).options, window_);
  EXPECT_EQ(C(Id::chkUseFilter).value, kUnchecked);
  EXPECT_EQ(C(Id::txtFilter).text, "MP3;OGG");
}

// An empty shift still types its text. If the parser dropped the empty value, the box would be
// ticked while "old", perhaps restored from a settings file, stayed in force.
TEST_F(ApplyCliOptionsTest, AnEmptyShiftTicksTheBoxAndEmptiesTheText) {
  window_.form().SetText(C(Id::txtLocationShift), "old");
  ApplyCliOptions(ParseCliOptions({"--shift", ""}).options, window_);
  EXPECT_EQ(C(Id::chkShiftLocation).value, kChecked);
  EXPECT_EQ(C(Id::txtLocationShift).text, "");
}

TEST(CliExitCodeTest, MapsTheRunsOutcome) {
  struct Case {
    RunOutcome outcome;
    int errors;
    int code;
  };
  // The error count matters only for a completed run, where it turns 0 into 1. A run that did not
  // start or ended early gives 3, and a cancelled one 130, whatever was counted before.
  static constexpr Case kCases[] = {
      {RunOutcome::kCompleted, 0, 0},   {RunOutcome::kCompleted, 3, 1},
      {RunOutcome::kNotStarted, 0, 3},  {RunOutcome::kEndedEarly, 1, 3},
      {RunOutcome::kCancelled, 0, 130}, {RunOutcome::kCancelled, 2, 130},
  };
  for (const Case& c : kCases) {
    RunReport report;
    report.outcome = c.outcome;
    report.error_count = c.errors;
    EXPECT_EQ(CliExitCodeFor(report), c.code) << static_cast<int>(c.outcome) << " " << c.errors;
  }
}

// The usage ends with the exit statuses and with where the log is kept, every line of it
// within 80 columns but the options' own.
TEST(FilterNoteTest, SaysWhatWasLeftOutAndTheFilterThatListsIt) {
  // A report with nothing left out gives an empty note, so Run can write the result without a
  // check of its own.
  RunReport report;
  EXPECT_EQ(FilterNote(report, "MP3;OGG"), "");
  // The total is the sum over the extensions, 8 + 1 = 9, and the suggested filter is the current
  // one with the missing extensions appended. It is quoted because an unquoted semicolon would end
  // the command in a POSIX shell.
  report.left_out = {{.extension = "FLAC", .files = 8}, {.extension = "OPUS", .files = 1}};
#ifdef _WIN32
  const std::string quoted = "\"MP3;OGG;FLAC;OPUS\"";
#else
  const std::string quoted = "'MP3;OGG;FLAC;OPUS'";
#endif
  EXPECT_EQ(FilterNote(report, "MP3;OGG"),
            "velmora-cli: the filter left out 9 music files (FLAC 8, OPUS 1); --filter " + quoted +
                " lists them too\n");
  // One file takes the singular. With an empty filter the suggestion is just MP3, without a
  // leading semicolon.
  report.left_out = {{.extension = "MP3", .files = 1}};
  EXPECT_EQ(FilterNote(report, ""),
            std::string("velmora-cli: the filter left out 1 music file (MP3 1); --filter ") +
                (quoted.front() == '\'' ? "'MP3'" : "\"MP3\"") + " lists them too\n");
}

TEST(ShellQuotedTest, QuotesOneArgumentForThisSystemsShell) {
#ifdef _WIN32
  EXPECT_EQ(ShellQuoted("MP3;OGG"), "\"MP3;OGG\"");
#else
  EXPECT_EQ(ShellQuoted("MP3;OGG"), "'MP3;OGG'");
  // Nothing can be escaped inside single quotes, so the quote is written by closing the string,
  // adding \' and opening it again. An empty text still becomes a pair of quotes, else the
  // argument would vanish from the command.
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuoted(""), "''");
#endif
}

TEST(CliUsageTest, EndsWithTheExitStatusesAndWhereTheLogIsKept) {
  const std::string usage = CliUsage();
  const std::string tail = usage.substr(usage.find("\nExit status:"));
  std::string flat = tail;
  // Line breaks become spaces so that a text wrapped over two lines is still found. Each break
  // turns into exactly one space, so an indented continuation line would leave several and the
  // search would fail.
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  for (const CliExitStatus& status : CliExitStatuses()) {
    // Built step by step: GCC 12 at -O3 takes the chain of + for overlapping copies.
    std::string wanted = " ";
    // The space in front of the code keeps a short code from matching the end of a longer one, as
    // 0 would at the end of 130.
    wanted += std::to_string(status.code);
    wanted += ' ';
    wanted += status.summary;
    EXPECT_NE(flat.find(wanted), std::string::npos) << status.code;
  }
  EXPECT_NE(flat.find("kept beside velmora-cli when this user may create files there, else in " +
                      std::string(UserDataFolderText()) +
                      "; a velmora-cli in /usr, /bin or /sbin always uses that folder"),
            std::string::npos)
      << tail;
  // Measures each line without its line break; text after the last break is not measured. The
  // length is in bytes, which equals columns only while this part of the usage is plain ASCII.
  for (std::size_t at = 0, end; (end = tail.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 80u) << tail.substr(at, end - at);
  }
}

TEST(FormatMessageBoxTest, WritesTitleColonAndTextWithLineBreaks) {
  MessageRecord box;
  box.title = "Velmora";
  box.text = "Error in generating filelist!\r\nno access\r\nDo you want to continue?";
  // Windows line breaks become single ones and one is added at the end, so the "[y/N]" that
  // follows a question on the terminal starts on its own line.
  EXPECT_EQ(FormatMessageBox(box),
            "Velmora: Error in generating filelist!\nno access\nDo you want to continue?\n");
}

TEST(IsYesAnswerTest, OnlyYOrYesIsYes) {
  // Case and surrounding spaces do not matter, but the whole word must match: "yess" is No, and so
  // is just pressing Enter.
  for (const char* yes : {"y", "Y", "yes", "YES", " yes "}) EXPECT_TRUE(IsYesAnswer(yes)) << yes;
  for (const char* no : {"", "n", "no", "yess", "ja", "1"}) EXPECT_FALSE(IsYesAnswer(no)) << no;
}

TEST(FormatRecordedChangeTest, SaysWhatWouldBeDone) {
  using Kind = RecordedChange::Kind;
  // The number after the path is the playlist's entry count. It is left out for folders and
  // removed files, whose lines show no count.
  const struct {
    RecordedChange change;
    const char* line;
  } cases[] = {
      {{Kind::kFolderMade, "/out/A"}, "Would make folder /out/A"},
      {{Kind::kFileWritten, "/out/A/A.m3u", 12}, "Would write playlist /out/A/A.m3u (12 entries)"},
      {{Kind::kFileWritten, "/out/A/A.m3u", 1}, "Would write playlist /out/A/A.m3u (1 entry)"},
      {{Kind::kFileWritten, "/out/A/A.m3u", 0}, "Would write playlist /out/A/A.m3u (0 entries)"},
      {{Kind::kFolderRemoved, "/out/Old"}, "Would remove folder /out/Old"},
      {{Kind::kFileRemoved, "/out/Old/Old.m3u"}, "Would remove file /out/Old/Old.m3u"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRecordedChange(c.change), c.line);
}

// One run of the printer: the statuses are printed in order and the bytes that come out must equal
// output exactly, control sequences included.
struct PrinterCase {
  bool terminal;
  int columns;
  std::vector<std::string> statuses;
  const char* output;
};

TEST(StatusPrinterTest, ExaminingLinesOverwriteInPlaceOnlyOnATerminal) {
  const std::string kStamp = "2005-14-03 15:30:12 ";
  // On a terminal an examining line starts with a carriage return and the sequence that erases to
  // the end of the line, and stays open for the next to overwrite. It is cut to one column less
  // than the width: at 38 the 20 characters of the stamp, the 14 of "Now examining " and "/Bj"
  // make 37. At 39 the next letter fits; it takes two bytes but one column, so counting bytes
  // would split it.
  const PrinterCase cases[] = {
      {false,
       80,
       {kStamp + "Velmora - Beta 0.9.7 loaded.", kStamp + "Now examining /a/", kStamp + "Done."},
       "2005-14-03 15:30:12 Velmora - Beta 0.9.7 loaded.\n"
       "2005-14-03 15:30:12 Now examining /a/\n"
       "2005-14-03 15:30:12 Done.\n"},
      {true,
       80,
       {kStamp + "Now examining /a/", kStamp + "Now examining /b/", kStamp + "Done."},
       "\r\x1b[K2005-14-03 15:30:12 Now examining /a/"
       "\r\x1b[K2005-14-03 15:30:12 Now examining /b/"
       "\r\x1b[K2005-14-03 15:30:12 Done.\n"},
      // Cut to the width so that the line never wraps; characters are not split.
      {true,
       38,
       {kStamp + "Now examining /Bj\xC3\xB6rk/Homogenic/"},
       "\r\x1b[K2005-14-03 15:30:12 Now examining /Bj"},
      {true,
       39,
       {kStamp + "Now examining /Bj\xC3\xB6rk/"},
       "\r\x1b[K2005-14-03 15:30:12 Now examining /Bj\xC3\xB6"},
      // Other statuses are written whole, even when long.
      {true, 20, {kStamp + "Generation completed"}, "2005-14-03 15:30:12 Generation completed\n"},
  };
  for (const PrinterCase& c : cases) {
    std::string out;
    StatusPrinter printer([&](std::string_view bytes) { out += bytes; }, c.terminal, c.columns);
    for (const std::string& s : c.statuses) printer.Print(s);
    // Off a terminal this also writes out the lines still being gathered; without it the
    // comparison would miss them.
    printer.EndLine();
    // EndLine adds a line break to a line left open on a terminal. The cut cases leave that break
    // out of their expected output, so it is removed before comparing.
    if (c.terminal && c.output[std::strlen(c.output) - 1] != '\n') out.pop_back();
    EXPECT_EQ(out, c.output);
  }
}

// Off a terminal the lines are gathered: written once 4 KiB or a quarter of a second have come
// together, and before anything else is written.
TEST(StatusPrinterTest, OffATerminalLinesAreGatheredIntoFewWrites) {
  // The printer's clock, in milliseconds. It moves only when the test adds to it, so the time
  // limit cannot expire by chance on a slow machine.
  int64_t now = 1000;
  std::vector<std::string> writes;
  StatusPrinter printer([&](std::string_view bytes) { writes.emplace_back(bytes); }, false, 0,
                        [&] { return now; });
  const std::string line(99, 'x');  // 100 bytes with its line break
  printer.Print(line);
  EXPECT_EQ(writes.size(), 1u) << "the first line comes at once";
  // 40 lines are 4,000 bytes, still under the 4,096 of the limit; the next one brings them to
  // 4,100 and sends them all in one write.
  for (int i = 0; i < 40; ++i) printer.Print(line);
  EXPECT_EQ(writes.size(), 1u);
  printer.Print(line);  // 4,100 bytes gathered
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].size(), 4100u);
  printer.Print(line);
  // The waiting line goes out with the next Print, which finds that 250 ms have passed: two lines,
  // 200 bytes, in one write.
  now += 250;
  printer.Print(line);
  ASSERT_EQ(writes.size(), 3u) << "a quarter of a second later";
  EXPECT_EQ(writes[2].size(), 200u);
  printer.Print(line);
  // The last line is neither old nor long enough to be written by itself. EndLine sends it as it
  // is, without a second line break, so a caller must end with EndLine or lose the tail.
  printer.EndLine();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[3], line + "\n");
}

TEST(StatusPrinterTest, OtherLinesTakeTheirPlaceAmongTheStatusLines) {
  const std::string examining = "2005-14-03 15:30:12 Now examining /a/";
  std::string out;
  StatusPrinter on_terminal([&](std::string_view bytes) { out += bytes; }, true, 0);
  on_terminal.Print(examining);
  on_terminal.PrintLine("Would make folder /out/a\x1b[2J");
  // The overwriting belongs to Print alone. A line given to PrintLine is written with its line
  // break and stays, even when its words look like an examining status.
  on_terminal.PrintLine("Now examining is no status here");
  on_terminal.Print(examining);
  on_terminal.EndLine();
  // On a terminal PrintLine first erases the open examining line, and shows the escape character
  // as visible text so that a folder's name cannot control the terminal. Off a terminal, below,
  // the bytes pass through unchanged.
  EXPECT_EQ(out, "\r\x1b[K" + examining + "\r\x1b[KWould make folder /out/a\\x1b[2J\n" +
                     "Now examining is no status here\n\r\x1b[K" + examining + "\n");

  std::vector<std::string> writes;
  StatusPrinter off_terminal([&](std::string_view bytes) { writes.emplace_back(bytes); }, false, 0,
                             [] { return int64_t{0}; });
  // The clock stands still at 0, so no time limit can trigger a write: the first line goes out
  // because it is the first, and the other two wait for EndLine and leave together in the order
  // they were given.
  off_terminal.Print(examining);  // the first write comes at once
  off_terminal.PrintLine("Would make folder /out/a\x1b");
  off_terminal.Print(examining);
  off_terminal.EndLine();
  EXPECT_EQ(writes, (std::vector<std::string>{
                        examining + "\n", "Would make folder /out/a\x1b\n" + examining + "\n"}));
}

TEST(StatusPrinterTest, EndLineClosesAnOpenLineOnce) {
  std::string out;
  StatusPrinter printer([&](std::string_view bytes) { out += bytes; }, true, 0);
  // With no line open this writes nothing, and neither does the second of the two calls below. Run
  // relies on that when it ends the line before each message box and again at the end of the run.
  printer.EndLine();
  printer.Print("2005-14-03 15:30:12 Now examining /a/");
  printer.EndLine();
  printer.EndLine();
  printer.Print("2005-14-03 15:30:12 Done.");
  // The last status has no erase sequence in front, because the examining line was already closed
  // and must stay on the screen. A width of 0 leaves the examining line uncut.
  EXPECT_EQ(out, "\r\x1b[K2005-14-03 15:30:12 Now examining /a/\n2005-14-03 15:30:12 Done.\n");
}

}  // namespace
}  // namespace velmora
