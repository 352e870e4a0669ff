#pragma once

// What the two halves of the POSIX file system share: the folder API (file_system-posix.cpp:
// listing, paths, open folders) and the files (text_file-posix.cpp: text files, the log's
// length and rename, and the clearing of the temporary files that ended runs left). Only those
// two files include this; the platform's interface is file_system.h.

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/file_system.h"

namespace velmora::file_system_detail {

/// The error code of a failed call: errno, or EIO should a call fail without setting it.
int LastError();

/// The last component of `path`, trailing separators ignored.
std::string_view LastComponent(std::string_view path);

/// Reads the next entry of `dir`. Returns null at the end, and sets *error on a failure.
struct dirent* ReadEntry(DIR* dir, int* error);

/// The permission bits that a file created with mode 0666 gets in this process.
mode_t NewFileMode();

/// An open folder: a directory descriptor, which it closes.
class PosixFolder final : public Folder {
 public:
  PosixFolder(int fd, std::string path, const FileIdentity& identity, bool mount_root)
      : Folder(std::move(path), identity, mount_root), fd_(fd) {}
  /// A folder made a moment ago, on no mount point, whose identity is read (fstat) when it is
  /// first asked for.
  PosixFolder(int fd, std::string path) : Folder(std::move(path), false), fd_(fd) {}
  ~PosixFolder() override { ::close(fd_); }
  int fd() const { return fd_; }
  /// True the first time it is asked: a file is being made in this folder (and the temporary
  /// files that ended runs left in it are cleared), or it was made a moment ago and holds none.
  bool FirstFileMade() { return !file_made_.exchange(true); }

 private:
  int fd_;
  FileIdentity ReadIdentity() const override;

  std::atomic<bool> file_made_{false};
};

/// The directory descriptor of `folder`, a PosixFolder.
inline int FdOf(Folder& folder) {
  return static_cast<PosixFolder&>(folder).fd();
}

/// The file system of a POSIX system.
class PosixFileSystem final : public FileSystem {
 public:
  // The mode is read (by setting the process's umask for a moment) before any thread makes a
  // file or a folder: writer threads create while the walk replaces playlists.
  PosixFileSystem() { (void)NewFileMode(); }

  // The folder API, in file_system-posix.cpp.
  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override;
  bool IsOnShare(const std::string& path) override;
  int GetAttributes(const std::string& path, uint32_t* attributes) override;
  int GetAttributesIn(Folder& parent, const std::string& name, uint32_t* attributes) override;
  int CreateFolder(const std::string& path) override;
  bool IsAlreadyExists(int error) const override;
  bool IsNotFolder(int error) const override;
  bool IsNoSpace(int error) const override;
  bool FolderExists(const std::string& path) override;
  int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override;
  int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                    std::unique_ptr<Folder>* folder) override;
  int CheckSubFolder(Folder& parent, const std::string& name) override;
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override;
  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override;
  int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override;
  int CreateSubFolder(Folder& parent, const std::string& name) override;
  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override;
  int RemoveEntry(Folder& parent, const std::string& name) override;
  int MakeRemovable(Folder& parent, const std::string& name) override;
  int LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) override;

  // The files, in text_file-posix.cpp.
  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override;
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override;
  int HoldsLines(Folder* folder, const std::string& name, const TextFileOptions& options,
                 const std::vector<std::string>& lines, bool* same) override;
  int RemoveStaleTemporary(Folder& parent, const std::string& name) override;
  int GetFileLength(const std::string& path, int64_t* length) override;
  int RenameFile(const std::string& from, const std::string& to) override;

  // How CreateTextIn treats the file's own name: free as far as it knows, to be compared
  // first with a regular file found there (kept when unchanged), or known to be taken.
  enum class Place { kTry, kKeepUnchanged, kTaken };

  // Starts the text file `file_name` in the sub-folders `below` of `folder`, which
  // `own_folder` owns when it is not null. The lines go to a temporary file beside it; the
  // first file made in a folder also clears the temporary files that ended runs left there
  // (unless `options` say not to).
  std::unique_ptr<TextFile> CreateTextIn(Folder* folder, std::unique_ptr<Folder> own_folder,
                                         std::string below, const std::string& file_name,
                                         Place place, const TextFileOptions& options, int* error);

 private:
  int EnterBelow(Folder* folder, const std::string& below, std::unique_ptr<Folder>* folder_out);
  void ClearStaleIn(Folder& folder, const std::string& below);

  // The folders this process made (CreateSubFolder), as their parent's identity and their
  // name: a folder made by this process holds no temporary file that an ended run left, and
  // ClearStaleIn spares it the listing.
  std::mutex made_mutex_;
  std::set<std::tuple<uint64_t, uint64_t, std::string>> made_;
};

}  // namespace velmora::file_system_detail
