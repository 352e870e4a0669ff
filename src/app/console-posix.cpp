#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "app/console.h"

namespace velmora {
namespace {

// Set in the signal handler and read on any thread: lock-free, so that the handler may.
std::atomic<bool> g_cancel_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: it only sets the flag, or on the second signal restores the default
// action and raises the signal again, which ends the process.
extern "C" void OnCancelSignal(int signal_number) {
  if (g_cancel_signalled.load()) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  g_cancel_signalled.store(true);
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}
bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}
bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void InstallCancelSignals() {
  struct sigaction action {};
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls of the run (writes to a pipe above all) start again, so that the
  // signal never turns into a failure of the run; ReadAnswerLine waits in poll(), which the
  // signal interrupts all the same.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool CancelSignalled() {
  return g_cancel_signalled.load();
}

const std::atomic<bool>& CancelSignal() {
  return g_cancel_signalled;
}

bool ReadAnswerLine(std::string* line) {
  line->clear();
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, -1);
    if (CancelSignalled()) return false;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') break;
    *line += c;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace velmora
