#pragma once

// A FileSystem for tests that passes every call on to another one (the real file system by
// default) and makes chosen calls fail with a chosen error code: the failures that the real
// system will not produce on demand, such as a full disk or no access while running as root.
//
//   testing::FaultyFileSystem fs;                                  // over RealFileSystem()
//   fs.Inject({.op = FsOp::kWriteLine, .error = ENOSPC});          // every line fails
//   fs.Inject({.op = FsOp::kCopyFile, .path_part = "_2005", .times = 1});  // one copy fails
//   fs.Inject({.op = FsOp::kOpenText, .path_part = ".LOG", .skip = 1, .times = 1});
//                                                         // the second open of a log fails
//
// A call matches a fault when its operation is the fault's and its path contains the fault's
// `path_part` (an empty part matches every path). Of the matching calls, the first `skip`
// pass, the next `times` fail (kAlways: all of them), and later ones pass again. A failing
// call does not reach the wrapped file system, except Close(), which closes the real file and
// then reports the error (the file handle is never leaked). The faults of one operation are
// tried in the order they were injected; the first one that fails the call wins.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velmora::testing {

/// The operations of FileSystem, DirListing and TextFile that can be made to fail.
enum class FsOp {
  kListFirst,          ///< FileSystem::ListFirst: null with the error
  kListNext,           ///< DirListing::Next: false (the caller sees the end of the listing)
  kGetAttributes,      ///< FileSystem::GetAttributes
  kCreateFolder,       ///< FileSystem::CreateFolder
  kFolderExists,       ///< FileSystem::FolderExists: false (no error code)
  kDeleteTree,         ///< FileSystem::DeleteTree: nothing is deleted
  kReadFolder,         ///< FileSystem::ReadFolder: contents emptied
  kRemoveEmptyFolder,  ///< FileSystem::RemoveEmptyFolder
  kOpenText,           ///< FileSystem::OpenText: null with the error, the file untouched
  kWriteLine,          ///< TextFile::WriteLine: the line is not written
  kTextLength,         ///< TextFile::Length
  kTextClose,          ///< TextFile::Close: the file is closed all the same
  kGetFileLength,      ///< FileSystem::GetFileLength
  kCopyFile,           ///< FileSystem::CopyFile: matched on either path; nothing is copied
  kDeleteFile,         ///< FileSystem::DeleteFile
};
inline constexpr int kFsOpCount = static_cast<int>(FsOp::kDeleteFile) + 1;

/// `times` value for a fault that fails every matching call.
inline constexpr int kAlways = -1;

struct Fault {
  FsOp op = FsOp::kOpenText;
  int error = EIO;             ///< the code the failing call reports
  std::string path_part = {};  ///< matches paths that contain it; empty matches every path
  int times = kAlways;         ///< how many matching calls fail; kAlways for all of them
  int skip = 0;                ///< how many matching calls pass before the first failure
};

class FaultyFileSystem : public FileSystem {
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

  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override;
  int GetAttributes(const std::string& path, uint32_t* attributes) override;
  int CreateFolder(const std::string& path) override;
  /// Asks the wrapped file system; not counted as a call, since it makes none.
  bool IsAlreadyExists(int error) const override;
  bool FolderExists(const std::string& path) override;
  int DeleteTree(const std::string& path) override;
  int ReadFolder(const std::string& path, FolderContents* contents) override;
  int RemoveEmptyFolder(const std::string& path) override;
  std::unique_ptr<TextFile> OpenText(const std::string& path, bool append, int* error) override;
  int GetFileLength(const std::string& path, int64_t* length) override;
  int CopyFile(const std::string& from, const std::string& to) override;
  int DeleteFile(const std::string& path) override;

  /// Counts a call of `op` on `path` (and `other_path`, for a copy) and returns the error
  /// code of the fault that fails it, or 0. Used by the double's listings and files.
  int Check(FsOp op, const std::string& path, const std::string& other_path = {});

 private:
  struct Rule {
    Fault fault;
    int matched = 0;
  };

  FileSystem& inner_;
  std::vector<Rule> rules_;
  int calls_[kFsOpCount] = {};
  int failures_[kFsOpCount] = {};
};

}  // namespace velmora::testing
