/*
 * Forks a child for a test body and brings its result back as an exit status; RunUnprivileged
 * drops root in that child, so the test process keeps its own rights.
 */
#include "testing/unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace velmora::testing {

int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  // _exit skips exit handlers and stream buffers copied from the parent, which would otherwise
  // take effect twice. Only the low eight bits survive: -1 arrives as 255.
  if (pid == 0) _exit(body() & 0xFF);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunUnprivileged(const std::function<int()>& body) {
  return RunInChild([&] {
    // The group goes first, since after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)) {
      return 255;
    }
    return body();
  });
}

void GiveToUnprivileged(const std::string& path) {
  if (geteuid() != 0) return;
  namespace fs = std::filesystem;
  std::error_code error;
  (void)lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId);
  for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::end(it);
       it.increment(error)) {
    (void)lchown(it->path().c_str(), kUnprivilegedId, kUnprivilegedId);
  }
}

}  // namespace velmora::testing
