// clang-format off
#include <windows.h>  // first: shellapi.h needs its types
#include <io.h>
#include <shellapi.h>
// clang-format on

#include <atomic>
#include <csignal>
#include <cstdio>

#include "app/console.h"

namespace velmora {
namespace {

// Set in the signal handler and read on any thread: lock-free, so that the handler may.
std::atomic<bool> g_cancel_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The C runtime resets a signal to its default action before it calls the handler, so a
// second Ctrl+C ends the process.
extern "C" void OnCancelSignal(int) {
  g_cancel_signalled.store(true);
}

std::string ToUtf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the terminating null, so 1 means an empty text and 0 a failed conversion; both
  // give an empty string.
  if (size <= 1) return {};
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  // The second call writes the null as well, and it is cut off here: "é" needs 3 bytes and leaves
  // 2.
  result.resize(static_cast<std::size_t>(size - 1));
  return result;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  // The wide command line is parsed afresh because argv holds the arguments in the process's ANSI
  // code page; argv serves only when this parse fails.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(ToUtf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

bool StdinIsTerminal() {
  return ::_isatty(::_fileno(stdin)) != 0;
}

bool StdoutIsTerminal() {
  const bool terminal = ::_isatty(::_fileno(stdout)) != 0;
  // Asking also switches the console to UTF-8 output; a redirected stream changes nothing.
  if (terminal) ::SetConsoleOutputCP(CP_UTF8);
  return terminal;
}

bool StderrIsTerminal() {
  const bool terminal = ::_isatty(::_fileno(stderr)) != 0;
  if (terminal) ::SetConsoleOutputCP(CP_UTF8);
  return terminal;
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void InstallCancelSignals() {
  std::signal(SIGINT, OnCancelSignal);
  std::signal(SIGTERM, OnCancelSignal);
  std::signal(SIGBREAK, OnCancelSignal);
}

bool CancelSignalled() {
  return g_cancel_signalled.load();
}

const std::atomic<bool>& CancelSignal() {
  return g_cancel_signalled;
}

bool ReadAnswerLine(std::string* line) {
  line->clear();
  char buffer[256];
  // The flag is looked at after the read, so a line that comes back once a cancel has arrived is
  // dropped.
  if (std::fgets(buffer, sizeof buffer, stdin) == nullptr || CancelSignalled()) return false;
  *line = buffer;
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return true;
}

std::string ShellQuoted(std::string_view text) {
  // The command prompt has no way to quote a double quote inside quotes; a filter never
  // needs one.
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  return quoted;
}

}  // namespace velmora
