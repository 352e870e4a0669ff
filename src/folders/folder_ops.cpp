#include "folders/folder_ops.h"

#include <algorithm>
#include <utility>

#include "folders/folder_walk.h"
#include "platform/temporary_files.h"
#include "util/text.h"

namespace velmora {
namespace {

// The last name of a folder's full path.
std::string LastName(std::string_view path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.remove_suffix(1);
  const std::size_t slash = path.rfind(kPathSeparator);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whether `folder` lies below `anchor`, and the rest of it after the anchor's separator.
bool IsBelow(const std::string& folder, const std::string& anchor, std::string_view* rest) {
  std::string prefix = anchor;
  if (prefix.empty() || prefix.back() != kPathSeparator) prefix += kPathSeparator;
  if (folder.size() <= prefix.size() || !folder.starts_with(prefix)) return false;
  *rest = std::string_view(folder).substr(prefix.size());
  return true;
}

// The names of `relative`, split at its separators. False when one of them is empty, "." or
// "..", which would lead somewhere else than below the anchor: such a name is never made or
// entered.
bool SplitNames(std::string_view relative, std::vector<std::string_view>* names) {
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(relative.find(kPathSeparator, at), relative.size());
    const std::string_view name = relative.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return false;
    names->push_back(name);
    if (end == relative.size()) return true;
    at = end + 1;
  }
}

}  // namespace

bool RemovalGuard::Protects(const FileIdentity& identity) const {
  return std::find(protected_folders.begin(), protected_folders.end(), identity) !=
         protected_folders.end();
}

FolderOps::~FolderOps() = default;

Failure FolderOps::FailureOf(int code) {
  return {code, system_.ErrorText(code)};
}

void FolderOps::LogCreation(const std::string& folder, int32_t caller) {
  if (log_.Passes(kLogDebug)) {
    log_.WriteLog(
        "[EnsureFolderExistence] Creating folder(" + std::to_string(caller) + ") :" + folder,
        kLogDebug);
  }
}

bool FolderOps::Fail(const std::string& folder, int32_t caller, int error, bool log_creation) {
  if (log_creation) LogCreation(folder, caller);
  log_.WriteLog("[EnsureFolderExistence] Failure:" + system_.ErrorText(error), kLogSys);
  return false;
}

bool FolderOps::EnsureFolderExistence(const std::string& path, int32_t caller) {
  if (Utf16Length(path) > kMaxFolderPathUnits) {
    log_.WriteLog("[Error] Can not create Folder(" + path + "). Path more than(" +
                      std::to_string(kMaxFolderPathUnits) + ") characters long.",
                  kLogSys);
    return false;
  }
  const std::string folder(DropOneTrailing(path, kPathSeparator));
  if (held_.empty()) return EnsureAnchor(folder, caller);
  if (folder == held_.front().path) {
    held_.resize(1);
    return true;
  }
  std::string_view rest;
  if (IsBelow(folder, held_.front().path, &rest)) return EnsureBelowAnchor(folder, rest, caller);
  return EnsureByPath(folder, caller);
}

std::shared_ptr<Folder> FolderOps::OpenedHeld(std::string_view path) {
  path = DropOneTrailing(path, kPathSeparator);
  for (std::size_t k = 0; k < held_.size(); ++k) {
    if (held_[k].path != path) continue;
    if (k > 0 && held_[k - 1].folder == nullptr) return nullptr;
    return k == 0 || OpenHeld(k) == 0 ? held_[k].folder : nullptr;
  }
  return nullptr;
}

// The first folder: followed as it is named. An existing folder costs one open; anything else
// is made sure of by its path, and held when that made a folder.
bool FolderOps::EnsureAnchor(const std::string& folder, int32_t caller) {
  std::unique_ptr<Folder> opened;
  if (fs_.OpenFolder(folder, &opened) != 0) {
    if (!EnsureByPath(folder, caller)) return false;
    if (fs_.OpenFolder(folder, &opened) != 0) return true;  // a file of that name, say
  }
  held_.push_back({folder, std::move(opened), false});
  return true;
}

// A folder below the anchor: the held folders on its way are kept, the rest of the way is
// opened name by name, and only its last name may be created. The folder itself is checked,
// not opened: it is opened when it becomes the parent of the next one.
bool FolderOps::EnsureBelowAnchor(const std::string& folder, std::string_view relative,
                                  int32_t caller) {
  std::vector<std::string_view> names;
  if (!SplitNames(relative, &names)) return Fail(folder, caller, kErrorNotAName, false);
  std::size_t depth = 1;
  std::string at = held_.front().path;
  for (const std::string_view name : names) {
    if (at.empty() || at.back() != kPathSeparator) at += kPathSeparator;
    at += name;
    if (depth == held_.size() || held_[depth].path != at) break;
    ++depth;
  }
  held_.resize(depth);
  if (depth == names.size() + 1) return true;  // held already
  if (const int error = OpenHeld(depth - 1)) return Fail(folder, caller, error, true);

  at = held_.back().path;
  for (std::size_t i = depth - 1; i + 1 < names.size(); ++i) {
    if (at.back() != kPathSeparator) at += kPathSeparator;
    at += names[i];
    std::unique_ptr<Folder> opened;
    if (const int error = fs_.OpenSubFolder(*held_.back().folder, std::string(names[i]),
                                            SubFolderUse::kEnter, &opened)) {
      return Fail(folder, caller, error, /*log_creation=*/true);
    }
    held_.push_back({at, std::move(opened), false});
  }

  // The folder itself is checked, not opened (unless the making opened it): it is opened when
  // it becomes the parent of the next one.
  const MadeFolder made = work_.MakeSubFolder(held_.back().folder, std::string(names.back()));
  if (made.create_error == 0) {
    LogCreation(folder, caller);
    held_.push_back({folder, made.folder, true});
    return true;
  }
  if (!fs_.IsAlreadyExists(made.create_error)) {
    return Fail(folder, caller, made.create_error, /*log_creation=*/true);
  }
  if (made.check_error == 0) {
    held_.push_back({folder, made.folder, false});
    return true;
  }
  if (fs_.IsNotFolder(made.check_error)) return true;  // a file of that name counts as existing
  return Fail(folder, caller, made.check_error, /*log_creation=*/false);
}

// Opens the held folder `k` when it is not open yet; only the last held folder may not be.
int FolderOps::OpenHeld(std::size_t k) {
  Held& held = held_[k];
  if (held.folder != nullptr) return 0;
  Folder& parent = *held_[k - 1].folder;
  const std::string name = LastName(held.path);
  std::unique_ptr<Folder> opened;
  const int error = held.made ? fs_.OpenSubFolder(parent, name, SubFolderUse::kMade, &opened)
                              : fs_.OpenSubFolder(parent, name, SubFolderUse::kEnter, &opened);
  held.folder = std::move(opened);
  return error;
}

// A folder outside the anchor's tree, by its path. The creation is tried first, so that the
// common cases cost one call. A path that still ends with a separator (a doubled separator)
// may be refused as taken while it names nothing ("file/"), so it is tested first.
bool FolderOps::EnsureByPath(const std::string& folder, int32_t caller) {
  int error = 0;
  if (!folder.empty() && !folder.ends_with(kPathSeparator)) {
    error = fs_.CreateFolder(folder);
    if (error == 0) {
      LogCreation(folder, caller);
      return true;
    }
    if (!fs_.IsAlreadyExists(error) && !PathExists(folder))
      return Fail(folder, caller, error, true);
  } else if (!PathExists(folder)) {
    error = fs_.CreateFolder(folder);
    if (error != 0) return Fail(folder, caller, error, true);
    LogCreation(folder, caller);
    return true;
  }
  uint32_t attributes = 0;
  if (fs_.GetAttributes(folder, &attributes) == 0 && (attributes & kAttrReparsePoint) != 0) {
    return Fail(folder, caller, kErrorLink, /*log_creation=*/false);
  }
  return true;
}

bool FolderOps::PathExists(const std::string& path) {
  uint32_t attributes = 0;
  return fs_.GetAttributes(path, &attributes) == 0;
}

Folder* FolderOps::HeldFolder(std::string_view path, std::string* below) {
  path = DropOneTrailing(path, kPathSeparator);
  below->clear();
  for (std::size_t k = 0; k < held_.size(); ++k) {
    if (held_[k].path != path) continue;
    if (held_[k].folder != nullptr) return held_[k].folder.get();
    *below = LastName(held_[k].path);
    return held_[k - 1].folder.get();
  }
  return nullptr;
}

void FolderOps::ReleaseFolders() {
  held_.clear();
}

bool FolderOps::RemoveFolder(const std::string& path, const RemovalGuard& guard, Failure* failure,
                             const FolderLock* lock) {
  const std::string folder(DropOneTrailing(path, kPathSeparator));
  std::unique_ptr<Folder> root;
  if (fs_.OpenFolder(folder, &root) != 0) return false;
  int error = guard.Protects(root->identity()) ? kErrorProtected : 0;
  uint32_t attributes = 0;
  const bool named_link =
      fs_.GetAttributes(folder, &attributes) == 0 && (attributes & kAttrReparsePoint) != 0;
  // The folder itself goes from its real parent, by its real name; a link keeps its target.
  std::unique_ptr<Folder> parent;
  const std::string name = LastName(root->path());
  if (error == 0 && !named_link && fs_.OpenParentFolder(*root, &parent) == 0) {
    (void)fs_.MakeRemovable(*parent, name);
  }
  if (error == 0) error = RemoveContents(std::move(root), guard, lock);
  if (error == 0 && parent != nullptr && lock == nullptr) {
    error = fs_.RemoveSubFolder(*parent, name, /*force=*/true);
  }
  if (error != 0) {
    if (failure != nullptr) *failure = FailureOf(error);
    return false;
  }
  return !named_link && !fs_.FolderExists(folder);
}

// Removes everything below `root`, depth first, but the lock file of `lock` in `root`. Goes on
// past a failure and returns the first one; a way back that is not the way in stops it at once.
int FolderOps::RemoveContents(std::unique_ptr<Folder> root, const RemovalGuard& guard,
                              const FolderLock* lock) {
  struct Level {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
  };
  int first_error = 0;
  const auto remember = [&first_error](int error) {
    if (first_error == 0) first_error = error;
  };
  FolderWalk walk(fs_, std::move(root));
  std::vector<Level> levels(1);
  remember(fs_.ListFolder(walk.current(), &levels[0].entries));
  for (;;) {
    Level& level = levels.back();
    if (level.next < level.entries.size()) {
      const DirEntry& entry = level.entries[level.next++];
      if (lock != nullptr && walk.depth() == 0 && entry.name == kFolderLockName) continue;
      if (!IsFolderNotLink(entry.attributes)) {
        remember(fs_.RemoveEntry(walk.current(), entry.name));  // a link goes, not its target
        continue;
      }
      (void)fs_.MakeRemovable(walk.current(), entry.name);
      if (const int error = walk.Enter(entry.name, &guard)) {
        remember(error);  // another file system, a protected folder: it and its parents stay
        continue;
      }
      levels.emplace_back();
      remember(fs_.ListFolder(walk.current(), &levels.back().entries));
      continue;
    }
    if (walk.depth() == 0) return first_error;
    std::string name;
    if (const int error = walk.Leave(&name)) {
      remember(error);
      return first_error;
    }
    levels.pop_back();
    remember(fs_.RemoveSubFolder(walk.current(), name, /*force=*/true));
  }
}

PruneEnd FolderOps::DeleteEmptyFolders(const std::string& path, const RemovalGuard& guard,
                                       const PruneOptions& options, Failure* failure) {
  const auto visit = [&] {
    if (options.process_messages) options.process_messages();
    return options.cancelled && options.cancelled();
  };
  if (visit()) return PruneEnd::kCancelled;
  std::unique_ptr<Folder> root;
  if (const int error = fs_.OpenFolder(path, &root)) {
    if (!fs_.FolderExists(path)) return PruneEnd::kDone;  // nothing to prune, nothing logged
    if (failure != nullptr) *failure = FailureOf(error);
    return PruneEnd::kFailed;
  }
  uint32_t attributes = 0;
  const std::string named(DropOneTrailing(path, kPathSeparator));
  const bool named_link =
      fs_.GetAttributes(named, &attributes) == 0 && (attributes & kAttrReparsePoint) != 0;

  std::vector<DirEntry> entries;
  // The sub-folders of the folder in hand, all read before any is visited, so that removals
  // never disturb the listing; a failing listing gives those it read. The temporary files that
  // killed runs left in it go, so that they keep no folder from being pruned.
  const auto subfolders_of = [&](Folder& folder) {
    std::vector<std::string> names;
    (void)fs_.ListFolder(folder, &entries);
    for (DirEntry& entry : entries) {
      if (IsFolderNotLink(entry.attributes)) {
        names.push_back(std::move(entry.name));
      } else if (options.clear_stale && IsTemporaryName(entry.name)) {
        (void)fs_.RemoveStaleTemporary(folder, entry.name);
      }
    }
    return names;
  };
  // Whether `folder` holds nothing at all now: anything else, or a failing listing, keeps it.
  // The starting folder's lock file (`at_start`) is the run's own, and goes with the lock.
  const auto is_empty = [&](Folder& folder, bool at_start) {
    if (fs_.ListFolder(folder, &entries) != 0) return false;
    if (at_start && options.lock != nullptr) {
      std::erase_if(entries, [](const DirEntry& entry) { return entry.name == kFolderLockName; });
    }
    return entries.empty();
  };
  const auto remove = [&](Folder& parent, const std::string& name, const std::string& shown) {
    if (log_.Passes(kLogDebug)) log_.WriteLog("Deleting empty folder " + shown, kLogDebug);
    (void)fs_.RemoveSubFolder(parent, name, /*force=*/false);  // read-only: it stays
  };

  struct Level {
    std::vector<std::string> subfolders;
    std::size_t next = 0;
  };
  FolderWalk walk(fs_, std::move(root));
  std::vector<Level> levels;
  levels.push_back({subfolders_of(walk.current()), 0});
  for (;;) {
    Level& level = levels.back();
    if (level.next < level.subfolders.size()) {
      const std::string& name = level.subfolders[level.next++];
      if (visit()) return PruneEnd::kCancelled;
      if (walk.Enter(name, &guard) != 0) continue;  // a failure below the start stays inside
      levels.push_back({subfolders_of(walk.current()), 0});
      continue;
    }
    const bool empty = is_empty(walk.current(), walk.depth() == 0);
    const std::string shown = walk.current().path();
    if (walk.depth() == 0) {
      std::unique_ptr<Folder> parent;
      if (empty && !named_link && fs_.OpenParentFolder(walk.current(), &parent) == 0) {
        walk.End();  // closed, so that it can be removed
        if (options.lock != nullptr && options.let_go_lock) options.let_go_lock();
        remove(*parent, LastName(shown), shown);
      }
      return PruneEnd::kDone;
    }
    std::string name;
    if (walk.Leave(&name) != 0) return PruneEnd::kDone;  // lost its way: stops here
    levels.pop_back();
    if (empty) remove(walk.current(), name, shown);
  }
}

}  // namespace velmora
