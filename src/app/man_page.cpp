/*
 * Assembles two manual pages as strings of roff man macros, from fixed prose and from the tables
 * of options and exit statuses. CliManPage and WindowManPage start with Opening and then append
 * pieces, so the order of their += lines is the order of the page. A piece starts with a macro at
 * the start of a line and ends with a line break, so that the next one can follow directly. Plain
 * prose goes through RoffText once, while macro lines and the strings already written as roff are
 * added as they are.
 */
#include "app/man_page.h"

#include "app/cli.h"
#include "app/window_arguments.h"
#include "platform/data_folder.h"

namespace velmora {
namespace {

// The page's header: its title, section 1, no date (the page does not change with the day it
// was built on), the product and version, the manual's name.
std::string Header(std::string_view title, std::string_view version) {
  // Title and version are not escaped, so neither may hold a double quote. For VELMORA and 0.9.7
  // the line is: .TH VELMORA 1 "" "Velmora 0.9.7" "User Commands". The empty pair holds the date's
  // place; without it the product would move into that field.
  return ".TH " + std::string(title) + " 1 \"\" \"Velmora " + std::string(version) +
         "\" \"User Commands\"\n";
}

// The name is written raw, and .SH joins its words, so "SEE ALSO" needs no quotes.
std::string Section(std::string_view name) {
  return ".SH " + std::string(name) + "\n";
}

// A paragraph of plain text.
std::string Paragraph(std::string_view text) {
  // The line break after .PP puts the text at the start of a line, which is the state RoffText
  // assumes for its first character.
  return ".PP\n" + RoffText(text) + "\n";
}

// A command line, shown as typed: indented, not filled.
std::string Example(std::string_view command) {
  // .nf keeps the command on its own line however long it is; .RE and .fi undo the indent and the
  // no-fill mode in reverse order, or the text after it would inherit them.
  return ".PP\n.nf\n.RS\n" + RoffText(command) + "\n.RE\n.fi\n";
}

// The page up to its description: the header, the name with its one-line summary (roff
// already), the synopsis of `program` with its `arguments`, and the description's heading.
std::string Opening(std::string_view title, std::string_view version, std::string_view name,
                    std::string_view program, std::string_view arguments) {
  // Only `program` is escaped here. `name` and `arguments` must arrive as roff, since a second
  // pass would spoil them: WindowManPage hands over \-\-help with its backslashes in place. \fI
  // and \fR switch to italics and back.
  return Header(title, version) + Section("NAME") + std::string(name) + "\n" + Section("SYNOPSIS") +
         ".B " + RoffText(program) + "\n[\\fI" + std::string(arguments) + "\\fR]\n" +
         Section("DESCRIPTION");
}

// The help text of an option on one line: the usage's line breaks become blanks.
std::string OneLine(std::string_view help) {
  std::string line(help);
  for (char& c : line) {
    // One character replaces one, so a break next to a blank leaves two blanks.
    if (c == '\n') c = ' ';
  }
  return line;
}

// Every option of the table, each as a tagged paragraph: the option in bold, its value in
// italics, its help below.
std::string OptionList() {
  std::string list;
  for (const CliOptionHelp& option : CliOptionHelps()) {
    // .TP takes the next line as the tag and what follows as the indented body, so the tag has to
    // fill exactly one line and come before the help.
    list += ".TP\n";
    std::string names(option.name);
    if (!option.short_name.empty()) names = std::string(option.short_name) + ", " + names;
    if (option.value.empty()) {
      list += ".B " + RoffText(names) + "\n";
    } else {
      // .BI sets its arguments in bold and italics by turns and joins them without a gap. The
      // blank before the value therefore sits inside the quotes, which also keep "-f, --flag" one
      // argument. The value is unquoted, so it has to be a single word to stay wholly italic.
      list += ".BI \"" + RoffText(names) + " \" " + RoffText(option.value) + "\n";
    }
    // The breaks go first, so RoffText sees a single line and can guard only its first character.
    list += RoffText(OneLine(option.help)) + "\n";
  }
  return list;
}

// An empty `settings` drops that entry, as velmora-cli's page needs; the log is listed in both
// cases.
std::string FilesOf(std::string_view settings, std::string_view log) {
  std::string files = Section("FILES");
  if (!settings.empty()) {
    files += ".TP\n.I " + RoffText(settings) + "\n" +
             RoffText(
                 "The settings: every option of the window, saved when it closes and "
                 "restored when it opens.") +
             "\n";
  }
  // The folder's text is joined in before Paragraph escapes the whole, so a minus sign inside it
  // is escaped like the rest.
  files += ".TP\n.I " + RoffText(log) + "\n" +
           RoffText(
               "The log, at the chosen level, with its archives beside it (the name, \"_\", "
               "a 14-digit time stamp and \".LOG\").") +
           "\n" +
           Paragraph(
               "These files are kept beside the program when this user may create files "
               "there (a build folder, a copy in /opt that its user owns), else in " +
               std::string(UserDataFolderText()) +
               ", made with mode 0700 when missing. A program in /usr, /bin or /sbin "
               "always uses that folder, even when root runs it.");
  return files;
}

// Both pages share this section. The variables stand in the order they are consulted: HOME counts
// only when XDG_CONFIG_HOME gives no absolute path. Their names hold nothing that roff would read
// as its own, so they are written raw.
std::string Environment() {
  return Section("ENVIRONMENT") + ".TP\n.B XDG_CONFIG_HOME\n" +
         RoffText("The user's configuration folder, when it is an absolute path.") + "\n" +
         ".TP\n.B HOME\n" +
         RoffText("Gives $HOME/.config when XDG_CONFIG_HOME is unset or relative.") + "\n";
}

}  // namespace

// Works in one pass, byte by byte, so UTF-8 passes through unchanged. It must not run twice on the
// same text: \- would become \e\-. Double quotes are not escaped, so text meant for a quoted macro
// argument, as in OptionList, must not contain one.
std::string RoffText(std::string_view text) {
  std::string roff;
  bool line_start = true;
  for (const char c : text) {
    // The guard has no width and goes in front of the character, which is still added below. In
    // "one\n.two" the break sets `line_start`, so the second line becomes \&.two, while a dot
    // inside a line stays bare.
    if (line_start && (c == '.' || c == '\'')) roff += "\\&";
    if (c == '\\') {
      roff += "\\e";
    } else if (c == '-') {
      roff += "\\-";
    } else {
      roff += c;
    }
    // Set last, because the test above needs to know whether the previous character ended a line.
    line_start = c == '\n';
  }
  return roff;
}

// Options and exit statuses come from their tables and follow them by themselves; the prose about
// behavior is fixed text and has to be changed by hand along with the program.
std::string CliManPage(std::string_view version) {
  // The summary is already roff: "name \- summary" is the form that man's index tools read from
  // the NAME section.
  std::string page =
      Opening("VELMORA-CLI", version,
              "velmora\\-cli \\- mirror a folder tree of music files as a tree of M3U playlists",
              "velmora-cli", "options");
  page += Paragraph(
      "velmora-cli is one press of Create! in the Velmora window, without a display: it sets the "
      "options that it is given, walks the folder to mirror, recreates every folder of it under "
      "the output folder and writes into the mirror of every folder that holds wanted files one "
      "playlist named after the folder. Music files are never copied or changed. An option that "
      "is not given keeps the window's default, or what the settings file of --settings holds. "
      "Without --sort a playlist lists its files by name in the order NTFS keeps a folder's "
      "names (by UTF-16 code unit, blind to case: \"#4\" before \"01\", \"Zoo\" before "
      "\"_intro\"), whatever the file system, so that one library gives the same playlists "
      "everywhere.");
  // The escape is one backslash in the string; RoffText makes it \ex1b, which the reader sees as
  // \x1b.
  page += Paragraph(
      "Status lines go to standard output as the window's status line shows them (a time stamp "
      "YYYY-DD-MM hh:nn:ss, a blank, the text); on a terminal the \"Now examining\" lines "
      "overwrite one line. Message boxes go to standard error as their title, \": \" and their "
      "text. On a terminal, control characters in names are shown as visible escapes such as "
      "\\x1b; the log keeps the bytes.");
  page += Section("OPTIONS") + OptionList();
  // The .PP that Paragraph starts with ends the indent of the last option, so this text applies to
  // the whole list.
  page += Paragraph(
      "A value may also follow an \"=\" (--source=/srv/music). Every option that ticks a box of "
      "the window has its negation, --no- and the option's name (--no-sort, --no-clear), which "
      "clears that box even when the settings file ticked it. Of two contrary options (an "
      "option and its negation, --shift and --relative, --yes and --no) the last one wins. "
      "--no alone is no negation: it answers No to every question.");
  page += Section("QUESTIONS");
  page += Paragraph(
      "The clear's confirmation and \"Do you want to continue with the next folder?\" are "
      "answered by --yes or --no. Without them they are asked on the terminal ([y/N]; only y or "
      "yes is Yes) when standard input is one, and answered No otherwise, so that an unattended "
      "run never clears anything without --yes. Such a run never repeats a failing step twice.");
  page += Section("TWO RUNS AT ONCE");
  page += Paragraph(
      "Two runs into one output folder take turns: a run locks the output folder (the file "
      ".velmora.lock in it) before it writes there, and a second run meanwhile shows \"Waiting "
      "for another run into O to end.\" and goes on when the first has ended. The clear empties "
      "the output folder and keeps the folder itself. A run never replaces a playlist it wrote "
      "itself for another folder: two folders that a case-blind output takes for one give an "
      "error for the second.");
  page += Section("SIGNALS");
  // The groff test looks for the quoted "Generation aborted" message word for word, so it changes
  // together with that test.
  page += Paragraph(
      "The first SIGINT (Ctrl+C) or SIGTERM does what the Cancel button does: the run stops after "
      "the folder in hand and reports \"Generation aborted by user after N.\". With --extended "
      "the tag reads in progress stop at once, and the run stops in the folder whose tags it "
      "reads, writing no playlist for it. A second signal ends the process at once.");
  page += Section("EXIT STATUS");
  for (const CliExitStatus& status : CliExitStatuses()) {
    page += ".TP\n.B " + std::to_string(status.code) + "\n" + RoffText(status.meaning) + "\n";
  }
  page += FilesOf("", "velmora-cli.LOG");
  page += Paragraph(
      "velmora-cli writes no settings file: it reads the one that --settings "
      "names and nothing else, so that a scheduled run cannot change the user's "
      "settings.");
  page += Environment();
  page += Section("EXAMPLES");
  page += Paragraph("Mirror a library, sorted, into a folder of playlists:");
  page += Example("velmora-cli --source /srv/music --output /srv/playlists --sort");
  page += Paragraph("Show what a run would do, changing nothing but the log:");
  page +=
      Example("velmora-cli --source /srv/music --output /srv/playlists --clear --yes --dry-run");
  page += Paragraph(
      "A crontab line that runs the window's settings every night at 02:30, never clearing the "
      "output folder (even when the settings ask for it), going on past a folder that fails and "
      "printing only the summary line:");
  // Minute 30 and hour 2 give the 02:30 of the text above. The two literals join into one line, as
  // a crontab entry must be.
  page += Example(
      "30 2 * * * /usr/bin/velmora-cli --settings \"$HOME/.config/velmora/velmora.INI\" "
      "--no-clear --yes --quiet");
  // .BR joins bold and roman without a gap, so the blank only separates the arguments and the page
  // shows velmora(1).
  page += Section("SEE ALSO") + ".BR velmora (1)\n";
  return page;
}

std::string WindowManPage(std::string_view version) {
  std::string page = Opening(
      "VELMORA", version,
      "velmora \\- mirror a folder tree of music files as a tree of M3U playlists, in a window",
      "velmora", "\\-\\-help | \\-\\-version");
  page += Paragraph(
      "velmora opens the Velmora window. Name the folder to mirror and the output folder (type "
      "them, or pick them with \"...\"), set the options and press Create!: every folder of the "
      "folder to mirror is recreated under the output folder, and the mirror of every folder "
      "that holds wanted files gets one playlist named after the folder. Music files are never "
      "copied or changed. The status line shows the folder in hand and, at the end, the "
      "summary; Cancel stops the run after the folder in hand. Closing the window during a run "
      "cancels it and closes once the run has ended. About... shows the program's version.");
  page += Paragraph(
      "Every option is a control of the window: the extension filter, sorted entries (numbers "
      "by their value), the location shift or entries relative to the playlist, the playlist "
      "one folder higher, the output format (M3U in the system's code page, or M3U8), unchanged "
      "playlists left untouched, titles and durations (#EXTINF), entries as file:// URIs, "
      "clearing the output folder "
      "before the run (asked first), removing empty mirror folders after it, a new log before "
      "the run and the logging level. Unsorted, a playlist lists its files by name in the order "
      "NTFS keeps them, whatever the file system. The window saves every option when it closes "
      "and restores them when it opens.");
  // Here the page name and (1) stand together in the source, which is what the test searches for;
  // the .BR line at the end has a blank between them.
  page += Paragraph(
      "For runs without a window (scripts, a nightly timer) use velmora-cli(1), which runs "
      "the window's saved settings with --settings and sets every option from its command "
      "line.");
  page += Section("OPTIONS");
  page += Paragraph(
      "The window takes no other arguments: any other is ignored, and one line on standard "
      "error says so. Qt's standard options (such as -platform) are Qt's.");
  // These options have neither a short name nor a value, so a plain .B tag is enough. The test
  // expects tag and help in just this sequence.
  for (const WindowOption& option : WindowOptions()) {
    page += ".TP\n.B " + RoffText(option.name) + "\n" + RoffText(option.help) + "\n";
  }
  page += FilesOf("velmora.INI", "velmora.LOG");
  page += Environment();
  page += Section("SEE ALSO") + ".BR velmora\\-cli (1)\n";
  return page;
}

}  // namespace velmora
