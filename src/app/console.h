#pragma once

// The command line's terminal: whether the standard streams are terminals, the terminal's
// width, the cancel signals and reading an answer. Implemented in console-posix.cpp and
// console-win32.cpp.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The program's arguments after its name, as UTF-8 texts.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();
/// The width of the terminal on standard output in columns; 0 when it is not known.
int TerminalColumns();

/// From now on the first interrupt or termination signal (Ctrl+C, SIGTERM) only sets the flag
/// that CancelSignalled() reports; a second one ends the process as the signal does by default.
void InstallCancelSignals();
/// True once a cancel signal has arrived.
bool CancelSignalled();
/// The flag that the first cancel signal sets, at the moment it arrives: for work on any
/// thread that stops at once (a tag read in progress, CancellableTagReader).
const std::atomic<bool>& CancelSignal();

/// `text` as one argument of a command typed into this system's shell: in single quotes for
/// a POSIX shell ('it'\''s'), in double quotes for the Windows command prompt.
std::string ShellQuoted(std::string_view text);

/// Reads one line typed on standard input, without its line end. False at the end of the
/// input, on a failure, or when a cancel signal arrives while it waits.
bool ReadAnswerLine(std::string* line);

}  // namespace velmora
