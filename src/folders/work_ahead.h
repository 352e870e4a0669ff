#pragma once

// The steps of the walk that make or write something on the output side, as the walk's own
// code calls them: make this mirror folder, start this playlist. Behind the interface they are
// answered from work done ahead of the walk on worker threads (PendingFolders), where that
// work is exactly the step the walk takes now, or done at once.
//
// What the walk can observe is the same either way: the step's result and, for a playlist,
// every byte of it, whatever was done ahead. Work done ahead that the walk does not take is
// taken back by identity: a folder made ahead is removed while it is still empty and still
// the one made, a playlist made ahead is removed while its name still names it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_tags.h"
#include "platform/file_system.h"
#include "sortedlist/text_forms.h"

namespace velmora {

/// What making one sub-folder gave: the calls FolderOps::EnsureFolderExistence makes.
struct MadeFolder {
  int create_error = 0;  ///< FileSystem::CreateSubFolder
  int check_error = 0;   ///< FileSystem::CheckSubFolder, when the name was taken
  /// The folder made or found, opened; null when it was not opened (the caller opens it when
  /// it needs it).
  std::shared_ptr<Folder> folder = nullptr;
};

class WorkAhead {
 public:
  virtual ~WorkAhead() = default;

  /// Makes the sub-folder `name` of `parent`: CreateSubFolder, then CheckSubFolder when the
  /// name is taken.
  virtual MadeFolder MakeSubFolder(const std::shared_ptr<Folder>& parent,
                                   const std::string& name) = 0;
  /// Starts a playlist as FileSystem::CreateText(`folder`, `name`, `options`) does.
  virtual std::unique_ptr<TextFile> CreatePlaylist(Folder* folder, const std::string& name,
                                                   const TextFileOptions& options, int* error) = 0;
  /// The order of `keys`, the keys the playlist of the folder in hand collected (listing
  /// order), when it was worked out ahead for exactly these keys: sorted, or in NTFS's order
  /// of the names without sorting; for each line, the number of the key there. Null: work it
  /// out.
  virtual std::shared_ptr<const std::vector<uint32_t>> SortedOrder(const PackedTexts& keys) = 0;
};

/// The steps done at once on a file system.
class DirectWork final : public WorkAhead {
 public:
  explicit DirectWork(FileSystem& fs) : fs_(fs) {}
  MadeFolder MakeSubFolder(const std::shared_ptr<Folder>& parent, const std::string& name) override;
  std::unique_ptr<TextFile> CreatePlaylist(Folder* folder, const std::string& name,
                                           const TextFileOptions& options, int* error) override {
    return fs_.CreateText(folder, name, options, error);
  }
  std::shared_ptr<const std::vector<uint32_t>> SortedOrder(const PackedTexts&) override {
    return nullptr;
  }

 private:
  FileSystem& fs_;
};

/// The playlist of one folder, worked out ahead of the walk from its listing: where it goes,
/// and every line of it.
struct PlaylistAhead {
  bool in_parent = false;  ///< in the parent's mirror folder (one folder higher), not its own
  std::string name;        ///< its name in that folder
  TextFileOptions options;
  PackedTexts lines;  ///< every line, in the order they are written
  /// The keys the walk collects for it, in listing order, and the order it writes them in
  /// (WorkAhead::SortedOrder).
  PackedTexts keys;
  std::shared_ptr<const std::vector<uint32_t>> order;
  /// Whether it may be put in place before the walk gets there, where its name is free: no
  /// other step of the run before it could take that name.
  bool place_ahead = false;
};

/// What the run would do ahead for one folder, which only the run can tell. Called on worker
/// threads, several at once.
class AheadPlanner {
 public:
  virtual ~AheadPlanner() = default;
  /// Whether the walk puts `entry`, an entry of a listing, on its stack as a sub-folder.
  virtual bool Pushes(const DirEntry& entry) const = 0;
  /// The name `name` as a file system that ignores letter case (and, on Windows, trailing
  /// dots and blanks) compares it: two sub-folders of one folder whose keys are equal may be
  /// one folder in the mirror, and nothing of theirs is made ahead.
  virtual std::string NameKey(std::string_view name) const = 0;
  /// Whether the mirror folder of the source folder `folder` (a path that ends with a
  /// separator) is its parent's mirror folder and `name`, and may be made ahead there.
  virtual bool MakesAhead(const std::string& folder, std::string_view name) const = 0;
  /// The playlist that the walk would write for the source folder `folder` from `entries`,
  /// its whole listing in listing order ("." and ".." included where the system gives them),
  /// with `tags` (null unless the run reads tags) read, and with the run's options as they
  /// stand; null when it writes none, or when the walk's own steps should decide.
  virtual std::shared_ptr<const PlaylistAhead> Plan(const std::string& folder,
                                                    const std::vector<DirEntry>& entries,
                                                    FolderTags* tags) = 0;
};

}  // namespace velmora
