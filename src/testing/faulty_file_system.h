#pragma once

// A FileSystem for tests that passes every call on to another one (the real file system by
// default) and makes chosen calls fail with a chosen error code: the failures that the real
// system will not produce on demand, such as a full disk or no access while running as root.
//
//   testing::FaultyFileSystem fs;                                  // over RealFileSystem()
//   fs.Inject({.op = FsOp::kWriteLine, .error = ENOSPC});          // every line fails
//   fs.Inject({.op = FsOp::kRenameFile, .path_part = "_2005", .times = 1});  // one rename fails
//   fs.Inject({.op = FsOp::kAppendText, .path_part = ".LOG", .skip = 1, .times = 1});
//                                                         // the second open of a log fails
//
// A call matches a fault when its operation is the fault's and its path contains the fault's
// `path_part` (an empty part matches every path). The path of a call on an open folder is the
// folder's path, a separator and the name. Of the matching calls, the first `skip` pass, the
// next `times` fail (kAlways: all of them), and later ones pass again. A failing call does not
// reach the wrapped file system, except Close(), which closes the real file and then reports
// the error (the file handle is never leaked; a created file is then discarded). The faults of
// one operation are tried in the order they were injected; the first one that fails the call
// wins.
//
// Calls may come from several threads at once.
//
// It can also pretend that real folders are links (junctions, which wine cannot make): see
// PretendLink.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/forwarding_file_system.h"

namespace velmora::testing {

/// The operations of FileSystem, DirListing and TextFile that can be made to fail.
enum class FsOp {
  kListFirst,         ///< FileSystem::ListFirst and ListOpenFolder (the folder's path and a
                      ///< separator): null with the error
  kListNext,          ///< DirListing::Next: false (the caller sees the end of the listing)
  kGetAttributes,     ///< FileSystem::GetAttributes
  kCreateFolder,      ///< FileSystem::CreateFolder
  kFolderExists,      ///< FileSystem::FolderExists: false (no error code)
  kOpenFolder,        ///< FileSystem::OpenFolder
  kOpenSubFolder,     ///< FileSystem::OpenSubFolder for kEnter and kMade
  kOpenToList,        ///< FileSystem::OpenSubFolder for SubFolderUse::kList
  kOpenParentFolder,  ///< FileSystem::OpenParentFolder (the path of the folder itself)
  kCheckSubFolder,    ///< FileSystem::CheckSubFolder
  kListFolder,        ///< FileSystem::ListFolder: entries emptied
  kCreateSubFolder,   ///< FileSystem::CreateSubFolder
  kRemoveSubFolder,   ///< FileSystem::RemoveSubFolder
  kRemoveEntry,       ///< FileSystem::RemoveEntry
  kMakeRemovable,     ///< FileSystem::MakeRemovable
  kAppendText,        ///< FileSystem::AppendText: null with the error, the file untouched
  kCreateText,        ///< FileSystem::CreateText: null with the error, nothing made
  kWriteLine,         ///< TextFile::WriteLine: the line is not written
  kTextLength,        ///< TextFile::Length
  kTextClose,         ///< TextFile::Close, or CloseAhead when it comes first: the file is
                      ///< closed (a created file discarded)
  kGetFileLength,     ///< FileSystem::GetFileLength
  kRenameFile,        ///< FileSystem::RenameFile: matched on either path; nothing is renamed
  kTextStillAt,       ///< TextFile::StillAt (the path of the open file): nothing is asked
  kLockFolder,        ///< FileSystem::LockFolder (the folder's path): nothing is locked
};
inline constexpr int kFsOpCount = static_cast<int>(FsOp::kLockFolder) + 1;

/// `times` value for a fault that fails every matching call.
inline constexpr int kAlways = -1;

struct Fault {
  FsOp op = FsOp::kAppendText;
  int error = EIO;             ///< the code the failing call reports
  std::string path_part = {};  ///< matches paths that contain it; empty matches every path
  int times = kAlways;         ///< how many matching calls fail; kAlways for all of them
  int skip = 0;                ///< how many matching calls pass before the first failure
};

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  /// Passes calls on to `inner`, which must outlive this object and its open files.
  explicit FaultyFileSystem(FileSystem& inner = RealFileSystem());
  ~FaultyFileSystem() override;

  /// Adds a fault.
  void Inject(Fault fault);
  /// Removes every fault; call counts stay.
  void ClearFaults();
  /// How many calls of `op` were made so far, failed ones included.
  int Calls(FsOp op) const;
  /// How many calls of `op` were made to fail so far.
  int Failures(FsOp op) const;

  /// Makes the folder (or file) `path`, a real one, look like a link: listings give it the
  /// reparse-point bit, opening it as a sub-folder or removing it as a folder gives
  /// kErrorLink, making a folder or moving a created file there finds the name taken, and
  /// removing it as an entry takes away the link alone (it vanishes from listings; what it
  /// holds on the disk stays).
  void PretendLink(std::string path);
  /// Calls `hook` with the path of every folder about to be reached for a listing (ListFirst,
  /// OpenSubFolder for kList), before the call goes on: a test changes the disk there, between the
  /// listing that found a folder and the opening of it. Set it before the calls begin; it is
  /// called on the threads that make the calls.
  void BeforeReach(std::function<void(const std::string& path)> hook) {
    before_reach_ = std::move(hook);
  }

  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override;
  int GetAttributes(const std::string& path, uint32_t* attributes) override;
  /// Counted and failed as kGetAttributes, on the folder's path and the name.
  int GetAttributesIn(Folder& parent, const std::string& name, uint32_t* attributes) override;
  int CreateFolder(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override;
  /// Counted and failed as kOpenToList for SubFolderUse::kList, else as kOpenSubFolder.
  int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                    std::unique_ptr<Folder>* folder) override;
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override;
  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override;
  int CheckSubFolder(Folder& parent, const std::string& name) override;
  int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override;
  int CreateSubFolder(Folder& parent, const std::string& name) override;
  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override;
  int RemoveEntry(Folder& parent, const std::string& name) override;
  int RemoveStaleTemporary(Folder& parent, const std::string& name) override;
  int MakeRemovable(Folder& parent, const std::string& name) override;
  int LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) override;
  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override;
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override;
  int GetFileLength(const std::string& path, int64_t* length) override;
  int RenameFile(const std::string& from, const std::string& to) override;

  /// Counts a call of `op` on `path` (and `other_path`, for a rename) and returns the error
  /// code of the fault that fails it, or 0. Used by the double's listings and files.
  int Check(FsOp op, const std::string& path, const std::string& other_path = {});
  /// Whether `path` is pretended to be a link that is still there.
  bool IsPretendLink(const std::string& path) const;
  /// The attribute word a listing gives for the entry at `path`.
  uint32_t ListedAttributes(const std::string& path, uint32_t attributes) const;

 private:
  struct Rule {
    Fault fault;
    int matched = 0;
  };

  mutable std::mutex mutex_;  // calls may come from several threads (listings read ahead)
  std::vector<Rule> rules_;
  std::set<std::string> links_;          // pretended links still there
  std::set<std::string> removed_links_;  // pretended links removed, gone from listings
  std::function<void(const std::string&)> before_reach_;
  int calls_[kFsOpCount] = {};
  int failures_[kFsOpCount] = {};
};

/// `folder` + this system's separator + `name`, as the path of a call on an open folder.
std::string PathInFolder(const Folder& folder, const std::string& name);

}  // namespace velmora::testing
