#pragma once

// A file system that writes nothing: the ground of a dry run. Over another file system (the
// real one), it reads as that one does, records every write and removal instead of making
// it, tells each to a sink, and from then on answers as if it had happened: a folder it
// "made" exists, can be opened, listed, entered and written into; an entry it "removed" is
// gone from every question about it; a text file it "wrote" exists.
//
// The one thing it writes for real is the log: AppendText, GetFileLength and RenameFile (the
// log's lines, its length and its archives) pass through unchanged. ListFirst,
// OpenSubFolder for kList and ListOpenFolder, with which a run walks the folder to mirror, read
// the disk unchanged as well: a run writes only into the output folder, which its walk leaves
// out.
//
// It makes no system call of its own; what it learns of the disk it asks the inner file
// system. Its record lives as long as it does. Safe for use from several threads at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace velmora {

/// One change that a RecordingFileSystem recorded instead of making it.
struct RecordedChange {
  enum class Kind {
    kFolderMade,     ///< CreateFolder, CreateSubFolder
    kFileWritten,    ///< a file of CreateText, closed: made, or replacing the one in place
    kFolderRemoved,  ///< RemoveSubFolder
    kFileRemoved,    ///< RemoveEntry: a file or a link
  };
  Kind kind;
  std::string path;   ///< full path: an open folder's path, a separator and the name
  int64_t lines = 0;  ///< kFileWritten: the lines written into it, of an extended playlist
                      ///< (first line #EXTM3U) those that do not begin with "#"
  friend bool operator==(const RecordedChange&, const RecordedChange&) = default;
};

/// Receives each change as it is recorded, on the thread that asked for it.
using ChangeSink = std::function<void(const RecordedChange&)>;

class RecordingFileSystem final : public FileSystem {
 public:
  /// Reads from `inner`, which must outlive this object, and tells `sink` (may be empty)
  /// every change it records.
  ///
  /// Every Folder handed to it must be one that it handed out. Where it answers for the
  /// disk, it answers as the inner file system would: a name taken gives an error that
  /// IsAlreadyExists knows, a file where a folder is wanted one that IsNotFolder knows, a
  /// folder that is not empty (after the changes recorded) cannot be removed, a folder
  /// marked read-only is not removed without `force` (one it made never is), and a file is
  /// not written over a folder, a link or a file marked read-only; such calls record nothing.
  ///
  /// What it cannot tell without writing: MakeRemovable succeeds and records nothing (a
  /// folder that lacks access for its owner stays unlistable here, where a real removal
  /// would first give the access). A file created with TextFileOptions::keep_unchanged whose
  /// lines the file on the disk already holds (HoldsLines of the inner file system, which
  /// reads it) records nothing and is Unchanged(), as the real file would be.
  RecordingFileSystem(FileSystem& inner, ChangeSink sink);
  ~RecordingFileSystem() override;

  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override;
  [[nodiscard]] int GetAttributes(const std::string& path, uint32_t* attributes) override;
  [[nodiscard]] int GetAttributesIn(Folder& parent, const std::string& name,
                                    uint32_t* attributes) override;
  /// As the inner file system says.
  bool IsOnShare(const std::string& path) override;
  bool IsNoSpace(int error) const override;
  [[nodiscard]] int CreateFolder(const std::string& path) override;
  bool IsAlreadyExists(int error) const override;
  bool IsNotFolder(int error) const override;
  bool FolderExists(const std::string& path) override;
  [[nodiscard]] int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override;
  /// kList opens the real folder (the walk of the folder to mirror reads the disk as it is).
  [[nodiscard]] int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                  std::unique_ptr<Folder>* folder) override;
  [[nodiscard]] int CheckSubFolder(Folder& parent, const std::string& name) override;
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override;
  [[nodiscard]] int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override;
  [[nodiscard]] int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override;
  [[nodiscard]] int CreateSubFolder(Folder& parent, const std::string& name) override;
  [[nodiscard]] int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override;
  [[nodiscard]] int RemoveEntry(Folder& parent, const std::string& name) override;
  /// Recorded as the removal of the file, when the inner file system finds it a stale
  /// temporary file that is a regular file; nothing is removed.
  [[nodiscard]] int RemoveStaleTemporary(Folder& parent, const std::string& name) override;
  [[nodiscard]] int MakeRemovable(Folder& parent, const std::string& name) override;
  /// A lock that holds nothing: a dry run writes no lock file and waits for nobody.
  [[nodiscard]] int LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) override;
  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override;
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override;
  [[nodiscard]] int HoldsLines(Folder* folder, const std::string& name,
                               const TextFileOptions& options,
                               const std::vector<std::string>& lines, bool* same) override;
  [[nodiscard]] int GetFileLength(const std::string& path, int64_t* length) override;
  [[nodiscard]] int RenameFile(const std::string& from, const std::string& to) override;

 private:
  class RecordedFolder;
  class RecordedTextFile;

  // What the record says of one path.
  enum class Mark { kRemoved, kFolder, kFile };
  struct Entry {
    Mark mark = Mark::kRemoved;
    std::string name;             // as it was given, for listings
    bool virtual_folder = false;  // kFolder where no real folder is: nothing real below it
    uint64_t file_id = 0;         // kFolder, virtual: the made-up identity's file number
    uint64_t volume = 0;          // kFolder, virtual: the volume, once asked for
    bool volume_known = false;
  };
  // The record of one folder's entries, by their names as keys compare them.
  struct Changes {
    std::map<std::string, Entry> entries;
  };
  // How a path stands after the changes recorded.
  enum class Standing { kMissing, kFolder, kVirtualFolder, kFile, kReal };

  static RecordedFolder& Own(Folder& folder);
  std::unique_ptr<Folder> Wrap(std::unique_ptr<Folder> real);
  std::unique_ptr<Folder> MakeVirtual(const std::string& path);
  Entry* EntryAt(const std::string& path);
  Entry& Record(const std::string& path, Mark mark);
  /// What a recorded entry stands for.
  static Standing StandingOfEntry(const Entry& entry);
  /// True for a folder of the record, made on the disk or only in the record.
  static bool IsFolder(Standing standing);
  /// Why no folder can be opened where `standing` holds (nothing there, a file); 0 for a
  /// folder of the record or the disk's answer.
  static int FolderError(Standing standing);
  Standing StandingOf(const std::string& path);
  Standing StandingIn(RecordedFolder& parent, const std::string& name);
  bool FolderStands(const std::string& path);
  bool MayBeOnDisk(const std::string& path, Standing standing);
  std::string KeyPath(const std::string& path, bool follow_last);
  using OpenReal = std::function<int(std::unique_ptr<Folder>*)>;
  int OpenStanding(Standing standing, const std::string& path, const OpenReal& open_real,
                   std::unique_ptr<Folder>* folder);
  int OpenAt(const std::string& path, std::unique_ptr<Folder>* folder);
  int ListIn(RecordedFolder& parent, const std::string& name, std::vector<DirEntry>* entries);
  void Merge(const std::string& folder, std::vector<DirEntry>* entries);
  FileIdentity VirtualIdentity(const std::string& path);
  int CheckPlace(const std::string& path);
  // Whether something stands where a folder is to be made: a change of the record, or a real
  // entry that the record leaves in place and that `real_there` found on disk.
  static bool Stands(Standing standing, bool real_there);
  // Records the folder `path` as made and tells it: over a real plain folder that the record
  // had removed (`over_real_folder`), the real one stands again; anywhere else the folder is
  // made up, with an identity of its own. Returns 0.
  int RecordMadeFolder(const std::string& path, bool over_real_folder);
  void Tell(RecordedChange change);

  FileSystem& inner_;
  ChangeSink sink_;
  mutable std::recursive_mutex mutex_;
  std::unordered_map<std::string, Changes> changes_;  // by the folder's key
  uint64_t next_file_id_ = 1;
};

}  // namespace velmora
