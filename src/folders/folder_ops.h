#pragma once

// Folder operations on the output side of a run: making one mirror folder, existence tests,
// clearing the output folder and pruning empty folders. None of them throws.

#include <cstdint>
#include <functional>
#include <string>

#include "logging/log_file.h"
#include "platform/file_system.h"

namespace velmora {

/// A failure passed on to the caller: the system's error code and its description.
struct FolderFailure {
  int code = 0;
  std::string description;
};

class FolderOps {
 public:
  FolderOps(FileSystem& fs, System& system, Log& log) : fs_(fs), system_(system), log_(log) {}

  /// Makes sure that the folder `path` exists, creating that one level when it is missing.
  /// Refuses a path longer than 240 UTF-16 units. `caller` is only printed in the log line.
  /// True when the path existed or was created.
  bool EnsureFolderExistence(const std::string& path, int32_t caller);
  /// True when the attributes of `path` can be read.
  bool PathExists(const std::string& path);
  /// Deletes the folder `path` with everything in it. True only when it existed, its
  /// removal reported no failure and it is gone afterwards.
  bool RemoveFolder(const std::string& path);
  /// Removes every empty folder of the tree at `path`, deepest first, the starting folder
  /// included. Calls `process_messages` once per folder visited. Returns false and fills
  /// `*failure` only when the starting folder exists but cannot be opened.
  bool DeleteEmptyFolders(const std::string& path, const std::function<void()>& process_messages,
                          FolderFailure* failure);

 private:
  FileSystem& fs_;
  System& system_;
  Log& log_;
};

}  // namespace velmora
