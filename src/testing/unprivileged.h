#pragma once

// Running part of a test without root's privileges, for the permission cases that root
// would pass (CI runs as root). POSIX only.

#include <functional>
#include <string>

namespace velmora::testing {

/// The user and group that unprivileged bodies run as when the test runs as root ("nobody").
inline constexpr unsigned kUnprivilegedId = 65534;

/// Runs `body` in a child process, as the test's own user, and returns the body's result as
/// the child's exit status: 0..255, or -1 when the child did not exit normally (it was killed
/// by a signal, for example by a resource limit that the body set).
int RunInChild(const std::function<int()>& body);

/// Runs `body` in a child process, as kUnprivilegedId when the test runs as root (else as the
/// test's own user), and returns the body's result as the child's exit status: 0..255, or -1
/// when the child did not exit normally. Pass results out as small numbers (an errno fits).
int RunUnprivileged(const std::function<int()>& body);

/// Hands `path` and everything below it (links themselves, not their targets) to the user
/// that RunUnprivileged runs as. Does nothing when the test does not run as root.
void GiveToUnprivileged(const std::string& path);

}  // namespace velmora::testing
