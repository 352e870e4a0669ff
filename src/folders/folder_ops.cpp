#include "folders/folder_ops.h"

#include <string_view>

#include "util/text.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxFolderPathUnits = 240;

// `path` without one trailing separator. The POSIX root keeps its separator: "/" without it
// would name nothing, where "E:" still names its drive.
std::string WithoutTrailingSeparator(const std::string& path) {
  if (path.size() == 1 && path[0] == kPathSeparator) return path;
  return std::string(DropOneTrailing(path, kPathSeparator));
}

// The folder's own full path as the file system names it: no trailing separator, except
// for the root.
std::string FolderPathText(std::string_view path) {
  while (path.size() > kRootLength && path.back() == kPathSeparator) path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

bool FolderOps::EnsureFolderExistence(const std::string& path, int32_t caller) {
  if (Utf16Length(path) > kMaxFolderPathUnits) {
    log_.WriteLog("[Error] Can not create Folder(" + path + "). Path more than(" +
                      std::to_string(kMaxFolderPathUnits) + ") characters long.",
                  kLogSys);
    return false;
  }
  const std::string folder = WithoutTrailingSeparator(path);
  // The creation is tried first, so that the common cases cost one call: a new folder, or a
  // name that is taken (a folder or a file, which is what PathExists would find). Any other
  // refusal is left to PathExists, so that a root that refuses creation still counts as
  // existing. A path that still ends with a separator (the POSIX root, a doubled separator)
  // may be refused as taken while it names nothing ("file/"), so it is tested first. Either
  // way the log reads as if the test had come first.
  int error = 0;
  if (!folder.ends_with(kPathSeparator)) {
    error = fs_.CreateFolder(folder);
    if (error != 0 && (fs_.IsAlreadyExists(error) || PathExists(folder))) return true;
  } else {
    if (PathExists(folder)) return true;
    error = fs_.CreateFolder(folder);
  }
  if (log_.Passes(kLogDebug)) {
    log_.WriteLog(
        "[EnsureFolderExistence] Creating folder(" + std::to_string(caller) + ") :" + folder,
        kLogDebug);
  }
  if (error != 0) {
    log_.WriteLog("[EnsureFolderExistence] Failure:" + system_.ErrorText(error), kLogSys);
    return false;
  }
  return true;
}

bool FolderOps::PathExists(const std::string& path) {
  uint32_t attributes = 0;
  return fs_.GetAttributes(path, &attributes) == 0;
}

bool FolderOps::RemoveFolder(const std::string& path) {
  const std::string folder(DropOneTrailing(path, kPathSeparator));
  if (!fs_.FolderExists(folder)) return false;
  const int error = fs_.DeleteTree(folder);
  return error == 0 && !fs_.FolderExists(folder);
}

bool FolderOps::DeleteEmptyFolders(const std::string& path,
                                   const std::function<void()>& process_messages,
                                   FolderFailure* failure) {
  const int error = Prune(path, process_messages);
  if (error == 0) return true;
  if (failure != nullptr) *failure = {error, system_.ErrorText(error)};
  return false;
}

int FolderOps::Prune(const std::string& path, const std::function<void()>& process_messages) {
  if (process_messages) process_messages();
  if (!fs_.FolderExists(path)) return 0;
  FolderContents contents;
  if (const int error = fs_.ReadFolder(path, &contents)) return error;
  // The whole list is read before the first recursion, so removals cannot disturb it.
  for (const std::string& subfolder : contents.subfolder_paths) {
    Prune(subfolder, process_messages);  // a sub-folder's failure stays inside the walk
  }
  if (fs_.ReadFolder(path, &contents) != 0) return 0;
  if (contents.file_count != 0 || !contents.subfolder_paths.empty()) return 0;
  const std::string folder = FolderPathText(path);
  if (log_.Passes(kLogDebug)) log_.WriteLog("Deleting empty folder " + folder, kLogDebug);
  fs_.RemoveEmptyFolder(folder);  // a refusal (read-only) leaves the folder in place
  return 0;
}

}  // namespace velmora
