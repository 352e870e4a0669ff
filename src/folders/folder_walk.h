#pragma once

// A walk down and up a folder tree that holds one folder open at a time, so that a tree of
// any depth is walked without recursion and without one open folder per level. A folder is
// entered by name, never through a link and never on another file system, and left by its
// parent (".."), which must be the folder it was entered from: a tree changed meanwhile
// stops the walk rather than lead it elsewhere.

#include <memory>
#include <string>
#include <vector>

#include "folders/folder_ops.h"
#include "platform/file_system.h"

namespace velmora {

class FolderWalk {
 public:
  /// A walk that starts in `root`, which it takes over.
  FolderWalk(FileSystem& fs, std::unique_ptr<Folder> root);

  /// The folder the walk is in.
  Folder& current() { return *current_; }
  /// How many folders below the root the walk is.
  std::size_t depth() const { return names_.size(); }

  /// Enters the sub-folder `name` of the current folder. Fails, staying where it is, for a
  /// link (kErrorLink), another file system (kErrorOtherFileSystem), a folder that `guard`
  /// (may be null) protects (kErrorProtected) or any failure of opening it.
  [[nodiscard]] int Enter(const std::string& name, const RemovalGuard* guard);
  /// Goes back up to the folder the current one was entered from, closing the current one;
  /// `*name` gets its name there. kErrorMoved when the parent is not that folder: the walk
  /// then cannot go on.
  [[nodiscard]] int Leave(std::string* name);
  /// Ends the walk, closing the folder it is in; nothing else may be called afterwards.
  void End() { current_.reset(); }

 private:
  FileSystem& fs_;
  std::unique_ptr<Folder> current_;
  std::vector<std::string> names_;          // the names entered, from the root down
  std::vector<FileIdentity> identities_;    // the root's and each entered folder's
};

}  // namespace velmora
