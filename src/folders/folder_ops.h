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
  /// Refuses a path longer than 240 UTF-16 units, counted as passed; then works on `path`
  /// without one trailing separator. Any existing path (a file too) counts as existing.
  /// `caller` is only printed in the log line. True when the path existed or was created.
  /// A new folder and an existing one each cost a single creation call, no attribute read.
  bool EnsureFolderExistence(const std::string& path, int32_t caller);
  /// True when the attributes of `path` can be read.
  bool PathExists(const std::string& path);
  /// Deletes the folder `path` with everything in it. True only when it existed, its
  /// removal reported no failure and it is gone afterwards.
  bool RemoveFolder(const std::string& path);
  /// Removes every empty folder of the tree at `path`, deepest first, the starting folder
  /// included; a folder holding anything but sub-folders (hidden files and links too) is not
  /// empty. Logs "Deleting empty folder " and the folder's path (without a trailing
  /// separator) before each removal, also when the removal is then refused (read-only).
  /// Calls `process_messages` (may be empty) once per folder visited, first. Returns false
  /// and fills `*failure` (may be null) only when the starting folder exists but cannot be
  /// opened; failures below it stay inside the walk.
  bool DeleteEmptyFolders(const std::string& path, const std::function<void()>& process_messages,
                          FolderFailure* failure);

 private:
  // One folder of the prune, after its sub-folders. Returns the error that kept the folder
  // from being opened, or 0.
  int Prune(const std::string& path, const std::function<void()>& process_messages);

  FileSystem& fs_;
  System& system_;
  Log& log_;
};

}  // namespace velmora
