#pragma once

// Guards that keep a run from destroying or re-reading its own library. Clearing is refused
// for an output folder that is, holds or is the root above the folder to mirror, that is the
// root of a file system, or that lies inside the folder to mirror while it holds more than
// folders and playlists; pruning is refused for the first three. The folders that clearing and
// pruning must never enter (the folder to mirror and all that hold it) are found by identity.
// The walk recognises the output folder when it lies inside the folder to mirror.

#include <string>
#include <string_view>

#include "folders/folder_ops.h"
#include "platform/file_system.h"

namespace velmora {

/// Why clearing or pruning the output folder is refused, if it is.
enum class OutputRefusal {
  kNone,
  kIsSource,       ///< the output folder is the folder to mirror
  kHoldsSource,    ///< the folder to mirror lies inside the output folder
  kIsRoot,         ///< the root of a file system, a mounted one included, or of a share
  kHoldsNonMirror, ///< inside the folder to mirror, and holds more than folders and playlists
};

/// What the checks found.
struct OutputCheck {
  OutputRefusal refusal = OutputRefusal::kNone;
  /// For kHoldsNonMirror: the first entry found that is neither a folder nor a playlist.
  std::string offender;
  /// The folder to mirror and every folder that holds it, up to its file system's root.
  RemovalGuard guard;
};

/// What is about to happen to the output folder.
enum class OutputUse { kClear, kPrune };

/// Decides whether clearing (or pruning) `output_root` could destroy `source_root`, a whole
/// file system or, when clearing an output folder inside the folder to mirror, anything but
/// the mirror. Paths are compared as texts after one trailing separator is dropped, and by
/// identity, the output folder followed as named: the parents of each are walked by identity,
/// without a limit and without building paths, so that links and other spellings are seen
/// through at any depth.
OutputCheck CheckOutputFolder(FileSystem& fs, const std::string& output_root,
                              const std::string& source_root, OutputUse use);

/// True when a run from `source_root` into `output_root` may write into the tree it reads: the
/// output folder is the folder to mirror, holds it, or lies inside it, by identity (through
/// links and other spellings). An output folder not made yet is judged by the nearest folder
/// above it that exists. True as well when that cannot be decided.
bool RunWritesIntoSource(FileSystem& fs, const std::string& output_root,
                         const std::string& source_root);

/// The warning text of a refusal, naming the output folder.
std::string OutputRefusalText(const OutputCheck& check, const std::string& output_root,
                              OutputUse use);

/// True when `path` names a root by its text alone: "/" (or only separators), a drive ("E:",
/// "E:\") or a network share ("\\server\share").
bool IsRootPath(std::string_view path);

/// True for a playlist's file name: it ends with ".m3u" or ".m3u8", in any letter case.
bool IsPlaylistName(std::string_view name);

/// Recognises the output folder among the sub-folders that the walk finds, cheaply: by its
/// real last name (ASCII case ignored, for file systems that ignore it) and then by identity.
/// Both are taken once, when first needed, after the walk has made the output folder.
class OutputFolderFilter {
 public:
  /// `output_root` and `source_root` as the run took them.
  OutputFolderFilter(FileSystem& fs, const std::string& output_root,
                     const std::string& source_root);

  /// True when the sub-folder `name` of `parent` (a folder path ending with a separator) is
  /// the output folder.
  bool IsOutput(const std::string& parent, std::string_view name);
  /// The output folder's identity, when it is not the folder to mirror itself and can be
  /// opened: true and `*identity` set.
  bool OutputIdentity(FileIdentity* identity);

 private:
  void Learn();

  FileSystem& fs_;
  std::string output_path_;  // the output folder, one trailing separator dropped
  bool active_ = false;
  bool learned_ = false;
  std::string real_name_;
  FileIdentity identity_;
};

}  // namespace velmora
