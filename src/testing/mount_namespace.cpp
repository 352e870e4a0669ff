/*
 * Gives a test mounts of its own: RunWithMounts moves a child process into a new mount namespace
 * and then runs the body, which can call BindMount and MountScratch there.
 */
#include "testing/mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "testing/unprivileged.h"

namespace velmora::testing {

int RunWithMounts(const std::function<int()>& body) {
  return RunInChild([&] {
    // This has to come first, so that the change to "/" below acts on the new namespace and not on
    // the caller's.
    if (::unshare(CLONE_NEWNS) != 0) return kNoMountNamespace;
    // Nothing mounted here reaches the namespace the child came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoMountNamespace;
    // The body should not return 77 itself, as the caller would take that for kNoMountNamespace.
    return body();
  });
}

bool BindMount(const std::string& from, const std::string& to) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool MountScratch(const std::string& to, const std::string& options) {
  return ::mount("velmora-test", to.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace velmora::testing
