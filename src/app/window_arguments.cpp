/*
 * Sorts the window program's arguments into one action and a list of ignored ones, and words the
 * texts printed for them. One table feeds both the usage and the manual page, but the parser
 * compares with literals of its own, so a new option has to be added in both places.
 */
#include "app/window_arguments.h"

#include "platform/data_folder.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr WindowOption kOptions[] = {
    {"--help", "show this help and exit"},
    {"--version", "show the program's name and version and exit"},
};

}  // namespace

std::span<const WindowOption> WindowOptions() {
  // The table is static, so the span stays valid for the whole run.
  return kOptions;
}

WindowArguments ParseWindowArguments(const std::vector<std::string>& args) {
  WindowArguments parsed;
  for (const std::string& arg : args) {
    // Only the first of the two options sets the action. A later one matches no branch: --version
    // --help gives kVersion and an empty `ignored`.
    if (parsed.action == WindowArguments::Action::kOpen && arg == "--help") {
      parsed.action = WindowArguments::Action::kHelp;
    } else if (parsed.action == WindowArguments::Action::kOpen && arg == "--version") {
      parsed.action = WindowArguments::Action::kVersion;
    } else if (arg != "--help" && arg != "--version") {
      parsed.ignored.push_back(arg);
    }
  }
  return parsed;
}

std::string WindowUsage() {
  std::string usage =
      "Usage: velmora [--help | --version]\n"
      "Opens the Velmora window, which mirrors a folder tree of music files as a tree of M3U\n"
      "playlists. The window takes no other arguments: every option is set in it, and saved\n"
      "when it closes. For runs without a window (scripts, schedulers), see velmora-cli --help.\n"
      "\n";
  for (const WindowOption& option : kOptions) {
    usage.append("  ").append(option.name);
    // Pads names to 13 columns: --help gets 7 blanks, --version 4. The subtraction is unsigned, so
    // a name must not exceed 13 characters.
    usage.append(13 - option.name.size(), ' ').append(option.help).append("\n");
  }
  usage.append(
      "\nFiles: the settings, velmora.INI, and the log, velmora.LOG, are kept beside velmora\n"
      "when this user may create files there, else in ");
  usage.append(UserDataFolderText());
  usage.append(";\na velmora in /usr, /bin or /sbin always uses that folder.\n");
  return usage;
}

std::string IgnoredArgumentsLine(const std::vector<std::string>& ignored) {
  std::string line = "velmora: ignoring ";
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    if (i > 0) line.append(", ");
    // VisibleText keeps the output on one line even when an argument contains a line break.
    line.append("'").append(VisibleText(ignored[i])).append("'");
  }
  line.append(
      ": the window takes no arguments (velmora-cli runs without one: velmora-cli --help)\n");
  return line;
}

}  // namespace velmora
