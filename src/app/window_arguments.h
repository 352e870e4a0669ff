#pragma once

// The arguments of `velmora`, the Linux window. The window takes none: everything is set in
// it. As desktop programs on Linux do, `velmora --help` and `velmora --version` print and
// exit without opening it; any other argument (once Qt has taken its own, such as -platform)
// is ignored, and one line on standard error says so and points to velmora-cli.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// One option of the window, as its usage and its manual page show it.
struct WindowOption {
  std::string_view name;
  std::string_view help;
};

/// The window's options, in the usage's order.
std::span<const WindowOption> WindowOptions();

/// What `velmora` does with its arguments (those after the program's name).
struct WindowArguments {
  enum class Action { kOpen, kHelp, kVersion };
  Action action = Action::kOpen;     ///< the first of --help and --version given, else kOpen
  std::vector<std::string> ignored;  ///< the other arguments, in their order
};

/// Reads the arguments after the program's name.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args);

/// The usage that `velmora --help` prints, ending with a line break.
std::string WindowUsage();

/// The one line, ending with a line break, that says the window ignores `ignored` (not
/// empty), with their control characters shown as visible escapes.
std::string IgnoredArgumentsLine(const std::vector<std::string>& ignored);

}  // namespace velmora
