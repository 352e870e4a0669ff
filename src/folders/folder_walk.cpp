/*
 * Keeps two stacks in step with the one open folder: Enter pushes onto both once its checks pass,
 * and Leave checks the parent against them before it pops.
 */
#include "folders/folder_walk.h"

namespace velmora {

FolderWalk::FolderWalk(FileSystem& fs, std::unique_ptr<Folder> root)
    : fs_(fs), current_(std::move(root)) {
  // The root has an identity but no name, so identities_ stays one longer than names_.
  identities_.push_back(current_->identity());
}

int FolderWalk::Enter(const std::string& name, const RemovalGuard* guard) {
  std::unique_ptr<Folder> child;
  if (const int error = fs_.OpenSubFolder(*current_, name, SubFolderUse::kEnter, &child))
    return error;
  if (child->identity().volume != current_->identity().volume) return kErrorOtherFileSystem;
  if (guard != nullptr && guard->Protects(child->identity())) return kErrorProtected;
  names_.push_back(name);
  identities_.push_back(child->identity());
  current_ = std::move(child);
  return 0;
}

int FolderWalk::Leave(std::string* name) {
  if (names_.empty()) return kErrorMoved;
  std::unique_ptr<Folder> parent;
  if (const int error = fs_.OpenParentFolder(*current_, &parent)) return error;
  // Inside a/b the identities are root, a, b: index 3 - 2 = 1 is a.
  if (parent->identity() != identities_[identities_.size() - 2]) return kErrorMoved;
  *name = std::move(names_.back());
  names_.pop_back();
  identities_.pop_back();
  current_ = std::move(parent);  // the folder left is closed, so that it can be removed
  return 0;
}

}  // namespace velmora
