#pragma once

// Guards that keep a run from destroying or re-reading its own library: clearing is refused
// for an output folder that is, holds or is the root above the folder to mirror, and the walk
// recognises the output folder when it lies inside the folder to mirror.

#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace velmora {

/// Why clearing the output folder is refused, if it is.
enum class ClearRefusal {
  kNone,
  kIsSource,     ///< the output folder is the folder to mirror
  kHoldsSource,  ///< the folder to mirror lies inside the output folder
  kIsRoot,       ///< the output folder is the root of a file system (or of a network share)
};

/// Decides whether clearing `output_root` could destroy `source_root` or a whole file system.
/// Paths are compared as texts after one trailing separator is dropped, and, where both
/// exist, by their identities (so that links and other spellings are seen through).
ClearRefusal CheckClearTarget(const std::string& output_root, const std::string& source_root);

/// The warning text of a refusal, naming the output folder.
std::string ClearRefusalText(ClearRefusal refusal, const std::string& output_root);

/// True when `path` names a root by its text alone: "/" (or only separators), a drive ("E:",
/// "E:\") or a network share ("\\server\share").
bool IsRootPath(std::string_view path);

/// Recognises the output folder among the sub-folders that the walk finds, cheaply: by text,
/// and by identity only for a sub-folder that carries the output folder's last name (compared
/// without regard to ASCII case, for file systems that ignore it).
class OutputFolderFilter {
 public:
  /// `output_root` and `source_root` as the run took them.
  OutputFolderFilter(const std::string& output_root, const std::string& source_root);

  /// True when the sub-folder `name` of `parent` (a folder path ending with a separator) is
  /// the output folder.
  bool IsOutput(const std::string& parent, std::string_view name);

 private:
  bool active_ = false;
  std::string output_path_;  // the output folder, one trailing separator dropped
  std::string output_name_;  // its last name
  bool identity_known_ = false;
  FileIdentity identity_;
};

}  // namespace velmora
