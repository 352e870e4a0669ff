#pragma once

// What the two halves of the Win32 file system share: the folder API (file_system-win32.cpp:
// listing, paths, open folders) and the files (text_file-win32.cpp: text files, the log's
// length and rename, and the clearing of the temporary files that ended runs left). Only those
// two files include this; the platform's interface is file_system.h.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf16-win32.h"

namespace velmora::file_system_detail {

/// The error code of a failed call: GetLastError(), or ERROR_GEN_FAILURE should a call fail
/// without setting it.
int LastError();

/// `folder` + separator + `name`, with no doubled separator.
std::wstring JoinPath(const std::wstring& folder, std::wstring_view name);

/// The folder that holds `path` ("\\?\" form); a root is its own parent.
std::wstring ParentPath(const std::wstring& path);

/// Under wine, whether the file open as `file` by the name `path` is reached through a Unix
/// link at that name, which shows as the file itself: the file's real path is then not the real
/// path of the folder `path` names followed by the last name of `path`. A link on the way to
/// the folder is not one at the name. Always false outside wine, where a link at the name is a
/// reparse point.
bool OpenedThroughUnixLink(HANDLE file, const std::wstring& path);

/// An open folder: a handle that shares neither renaming nor removal, which it closes, and the
/// folder's full path in the "\\?\" form.
class Win32Folder final : public Folder {
 public:
  Win32Folder(HANDLE handle, std::wstring path, const FileIdentity& identity, bool mount_root);
  /// A sub-folder, whose identity is read when it is first asked for: the volume's serial
  /// number that it holds may cost far more than the opening (a third of a millisecond under
  /// wine), and writing a playlist into the folder needs none of it.
  Win32Folder(HANDLE handle, std::wstring path);
  ~Win32Folder() override { CloseHandle(handle_); }
  const std::wstring& wide_path() const { return path_; }
  HANDLE handle() const { return handle_; }
  /// True the first time it is asked: a file is being made in this folder (and the temporary
  /// files that ended runs left in it are cleared).
  bool FirstFileMade() { return !file_made_.exchange(true); }

 private:
  FileIdentity ReadIdentity() const override;

  HANDLE handle_;
  std::wstring path_;
  std::atomic<bool> file_made_{false};
};

/// The full path of `folder`, a Win32Folder, in the "\\?\" form.
inline const std::wstring& PathOf(Folder& folder) {
  return static_cast<Win32Folder&>(folder).wide_path();
}

/// The full path of the entry `name` of `folder`.
std::wstring PathIn(Folder& folder, const std::string& name);

/// The file system of Windows.
class Win32FileSystem final : public FileSystem {
 public:
  // The folder API, in file_system-win32.cpp.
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
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override;
  int CheckSubFolder(Folder& parent, const std::string& name) override;
  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override;
  int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override;
  int CreateSubFolder(Folder& parent, const std::string& name) override;
  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override;
  int RemoveEntry(Folder& parent, const std::string& name) override;
  int MakeRemovable(Folder& parent, const std::string& name) override;

  // The files, in text_file-win32.cpp.
  int LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) override;
  int RemoveStaleTemporary(Folder& parent, const std::string& name) override;
  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override;
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override;
  int HoldsLines(Folder* folder, const std::string& name, const TextFileOptions& options,
                 const std::vector<std::string>& lines, bool* same) override;
  int GetFileLength(const std::string& path, int64_t* length) override;
  int RenameFile(const std::string& from, const std::string& to) override;

 private:
  int TargetOf(Folder* folder, const std::string& name, std::wstring* target,
               std::unique_ptr<Folder>* pinned);
  int EnterBelow(Folder& folder, const std::string& below, std::unique_ptr<Folder>* entered);
};

}  // namespace velmora::file_system_detail
