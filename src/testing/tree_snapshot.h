#pragma once

// What a folder tree holds, to show that something left it exactly as it was.

#include <map>
#include <string>

namespace velmora::testing {

/// Every entry below `root` (its path relative to `root`, with '/' between names) with what
/// can be seen of it: its kind, permissions and modification time, a file's bytes and a
/// link's target (links are not followed). The root itself is entered as ".".
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

/// What two runs that write the same leave alike below `root`: every entry (its path as
/// TreeSnapshot gives it) with its kind, a file's bytes and a link's target, without
/// permissions or times. The root itself is not entered.
std::map<std::string, std::string> TreeContents(const std::string& root);

/// The entries in which the tree `seen` differs from `expected` (as TreeSnapshot or
/// TreeContents give them), one a line: "extra", "missing" or "differs" and the path. Empty
/// when they are alike.
std::string TreeDifference(const std::map<std::string, std::string>& seen,
                           const std::map<std::string, std::string>& expected);

}  // namespace velmora::testing
