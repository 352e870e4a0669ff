#pragma once

// Mounts for tests, made in a mount namespace of a child process of their own, so that they
// vanish with the child whatever the test does. Needs root (CI runs as root) and a system that
// lets a process make a mount namespace. POSIX only.

#include <functional>
#include <string>

namespace velmora::testing {

/// What RunWithMounts returns when no mount namespace can be made here.
inline constexpr int kNoMountNamespace = 77;

/// Runs `body` in a child process with a mount namespace of its own and returns the body's
/// result as the child's exit status (0..255, -1 when it did not exit normally), or
/// kNoMountNamespace when the namespace cannot be made.
int RunWithMounts(const std::function<int()>& body);

/// Mounts the folder `from` on the folder `to` as well (a bind mount). True on success.
bool BindMount(const std::string& from, const std::string& to);

/// Mounts a small new file system (tmpfs) on the folder `to`, with the tmpfs mount options
/// `options` ("size=1m,nr_inodes=300", say). True on success.
bool MountScratch(const std::string& to, const std::string& options = "size=1m");

}  // namespace velmora::testing
