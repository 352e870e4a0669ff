#pragma once

// Folder operations on the output side of a run: making one mirror folder, existence tests,
// clearing the output folder and pruning empty folders. None of them throws.
//
// Whatever writes or removes works through open folders (platform/file_system.h): below the
// folder that the user named, no link is ever followed, no other file system is entered, and
// clearing and pruning never enter a folder that the caller protects (the folder to mirror and
// those that hold it). Clearing and pruning walk without recursion and hold one folder open
// at a time, so that a tree of any depth is handled.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folders/work_ahead.h"
#include "logging/log_file.h"
#include "platform/file_system.h"
#include "util/failure.h"

namespace velmora {

/// The folders that clearing and pruning never enter, by identity.
struct RemovalGuard {
  std::vector<FileIdentity> protected_folders;
  bool Protects(const FileIdentity& identity) const;
};

/// The longest mirror folder that EnsureFolderExistence makes, in UTF-16 units as the path
/// is passed (a trailing separator included).
inline constexpr std::size_t kMaxFolderPathUnits = 240;

/// How a prune goes.
struct PruneOptions {
  /// Called once per folder visited, first (may be empty): the window's messages.
  std::function<void()> process_messages = {};
  /// Called after it: true stops the walk (may be empty).
  std::function<bool()> cancelled = {};
  /// Whether the temporary files that ended runs left are removed, so that they keep no
  /// folder from being pruned. Off for a run whose mirror folders may be folders it lists.
  bool clear_stale = true;
  /// The lock the run holds on the starting folder (may be null): its lock file keeps the
  /// folder from nothing, and the lock is let go (`let_go_lock`) just before the starting
  /// folder, empty but for it, is removed.
  const FolderLock* lock = nullptr;
  std::function<void()> let_go_lock = {};
};

/// How a prune ended.
enum class PruneEnd {
  kDone,       ///< walked to its end (failures below the starting folder stay inside it)
  kFailed,     ///< the starting folder exists but cannot be opened: `failure` says why
  kCancelled,  ///< `cancelled` said so at the start of a folder: the walk stopped there
};

class FolderOps {
 public:
  /// Folder operations on `fs`; the mirror folders that EnsureFolderExistence makes below the
  /// anchor come from `work` (made there, or taken from what was made ahead), or are made on
  /// `fs` when it is null. `work` must outlive this object.
  FolderOps(FileSystem& fs, System& system, Log& log, WorkAhead* work = nullptr)
      : fs_(fs), system_(system), log_(log), direct_(fs), work_(work ? *work : direct_) {}
  ~FolderOps();
  FolderOps(const FolderOps&) = delete;
  FolderOps& operator=(const FolderOps&) = delete;

  /// Makes sure that the folder `path` exists, creating that one level when it is missing.
  /// Refuses a path longer than 240 UTF-16 units, counted as passed; then works on `path`
  /// without one trailing separator (a lone separator leaves the empty path, which names no
  /// folder). `caller` is only printed in the log line. True when the path existed or was
  /// created; any existing path but a link (a file too) counts as existing.
  ///
  /// The first folder made sure of is followed as it is named (a link included) and becomes
  /// the anchor; a folder below it (its path the anchor's, a separator and names) is reached
  /// one name at a time from the anchor, never through a link, never on another file system
  /// and never by a name ".", ".." or an empty one, each of which fails with its failure line.
  /// The folders on the way to the latest one stay open, and the latest one is known (see
  /// HeldFolder).
  ///
  bool EnsureFolderExistence(const std::string& path, int32_t caller);
  /// The held folder `path` (with or without one trailing separator), opened if it is not yet,
  /// as the parent for folders made ahead below it. Null when it is not held or cannot be
  /// opened (the failure is met again when a folder below it is made sure of).
  std::shared_ptr<Folder> OpenedHeld(std::string_view path);
  /// True when the attributes of `path` can be read.
  bool PathExists(const std::string& path);

  /// The folder `path` (with or without one trailing separator), one that the latest
  /// EnsureFolderExistence reached or passed: returns the open folder it is, or holds it as
  /// its sub-folder `*below` (set empty when it is the folder itself). Null for any other path.
  Folder* HeldFolder(std::string_view path, std::string* below);
  /// Closes the folders that EnsureFolderExistence holds.
  void ReleaseFolders();

  /// Deletes the folder `path` with everything in it: the contents of the folder it names
  /// (a link to a folder is followed, and then it and its target stay), then the folder
  /// itself. Entries that cannot be removed are left, and so are the folders above them; a
  /// link met inside is removed itself, a folder of another file system or one that `guard`
  /// protects is not entered. True only when the folder existed, nothing failed and it is
  /// gone; otherwise false, with the first failure in `*failure` (may be null).
  ///
  /// `lock`, the lock the run holds on the folder (may be null), keeps its lock file there:
  /// the folder itself then stays, emptied of everything else.
  bool RemoveFolder(const std::string& path, const RemovalGuard& guard, Failure* failure = nullptr,
                    const FolderLock* lock = nullptr);
  /// Removes every empty folder of the tree at `path`, deepest first, the starting folder
  /// included unless it was named through a link; a folder holding anything but sub-folders
  /// (hidden files and links too) is not empty. Logs "Deleting empty folder " and the folder's
  /// full path before each removal, also when the removal is then refused (read-only). Calls
  /// `options.process_messages` once per folder visited, first, and then `options.cancelled`,
  /// which stops the walk. Sub-folders that are links, lie on another file system or are
  /// protected by `guard` are not entered.
  PruneEnd DeleteEmptyFolders(const std::string& path, const RemovalGuard& guard,
                              const PruneOptions& options, Failure* failure);

 private:
  struct Held {
    std::string path;  // as EnsureFolderExistence was given it, without a trailing separator
    std::shared_ptr<Folder> folder;  // null until it is needed open: only the last may be
    bool made = false;               // made by this object
  };

  bool EnsureAnchor(const std::string& folder, int32_t caller);
  bool EnsureBelowAnchor(const std::string& folder, std::string_view relative, int32_t caller);
  bool EnsureByPath(const std::string& folder, int32_t caller);
  [[nodiscard]] int OpenHeld(std::size_t k);
  bool Fail(const std::string& folder, int32_t caller, int error, bool log_creation);
  void LogCreation(const std::string& folder, int32_t caller);
  int RemoveContents(std::unique_ptr<Folder> root, const RemovalGuard& guard,
                     const FolderLock* lock);
  Failure FailureOf(int code);

  FileSystem& fs_;
  System& system_;
  Log& log_;
  DirectWork direct_;
  WorkAhead& work_;
  std::vector<Held> held_;  // held_[0] the anchor, open; each next a sub-folder of the one before
};

}  // namespace velmora
