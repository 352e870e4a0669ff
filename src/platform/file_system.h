#pragma once

// The file-system services that the core stands on. The core never calls the operating
// system itself: it is handed a FileSystem, the real one in the program (RealFileSystem) or
// a fault-injecting double in tests. Paths and names are UTF-8 texts; the Win32
// implementation converts them to UTF-16 at each call. Every operation reports by its result
// and never throws; a failure carries the system's error code (errno, or GetLastError()),
// whose text System::ErrorText gives.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The separator, the length of a root ("E:\" or "/") and the prefix of a network path
/// ("\\server" or "//server") of this build's paths.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::size_t kRootLength = 3;
inline constexpr std::string_view kNetworkPrefix = "\\\\";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::size_t kRootLength = 1;
inline constexpr std::string_view kNetworkPrefix = "//";
#endif

/// Bits of the 32-bit attribute word, with the values of Win32's FILE_ATTRIBUTE_*.
enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x1,
  kAttrHidden = 0x2,
  kAttrSystem = 0x4,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrReparsePoint = 0x400,
};

/// One entry of a folder listing.
struct DirEntry {
  uint32_t attributes = 0;
  std::string name;  ///< UTF-8; on POSIX the file system's bytes as they are.
};

/// An open listing of one folder. Destroying it ends the listing.
class DirListing {
 public:
  virtual ~DirListing() = default;
  /// Fills `entry` with the next entry. False at the end of the listing or on any failure,
  /// which the caller does not tell apart.
  virtual bool Next(DirEntry* entry) = 0;
};

/// A text file open for writing. Lines may be buffered; Length() and Close() flush them, and
/// report a failed write of buffered lines (ENOSPC, say). Destroying an open file closes it
/// and drops the result of that close. After Close() every call returns an error.
class TextFile {
 public:
  virtual ~TextFile() = default;
  /// Appends `line_utf8`, converted to the 8-bit code page (a character that the code page
  /// lacks becomes its replacement character), followed by CR LF. Returns 0 or an error code.
  virtual int WriteLine(std::string_view line_utf8) = 0;
  /// The length of the open file in bytes, every line written so far included.
  /// Returns 0 or an error code.
  virtual int Length(int64_t* length) = 0;
  /// Writes what is buffered and closes the file. Returns 0 or an error code.
  virtual int Close() = 0;
};

/// The sub-folders and the file count of one folder, as one read of it found them.
struct FolderContents {
  std::vector<std::string> subfolder_paths;  ///< full paths, in the file system's order
  int64_t file_count = 0;                    ///< hidden and system files included
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- Listing -------------------------------------------------------------------------
  /// Starts listing `folder`, a path that ends with a separator: every entry, "." and ".."
  /// included where the system gives them, in the system's order. On success fills `first`
  /// and returns the listing; on failure returns null and sets `*error`.
  ///
  /// On POSIX a listing reads no more than the directory itself: the directory (16) and the
  /// reparse-point (1024, a symbolic link, whatever it points to) bits come from the entry's
  /// type, looked up without following a link only where the file system does not record it;
  /// hidden (2) comes from a name beginning with "." other than "." and "..". The read-only
  /// bit is never set in a listing (finding it would cost one stat per entry); GetAttributes
  /// gives the full word.
  virtual std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                                int* error) = 0;

  // --- Paths and folders ---------------------------------------------------------------
  /// Reads the attribute word of `path`, without following a final symbolic link. Returns 0
  /// or an error code (missing path, empty text, invalid name, no access). On POSIX:
  /// directory 16, symbolic link 1024, read-only 1 when the owner lacks write permission,
  /// hidden 2 when the last name begins with "." (other than "." and "..").
  virtual int GetAttributes(const std::string& path, uint32_t* attributes) = 0;
  /// Creates exactly one folder; its parent must exist. Returns 0 or an error code.
  virtual int CreateFolder(const std::string& path) = 0;
  /// Whether `error`, as CreateFolder reports it, says that the name is taken: something
  /// (a folder, a file or a link) already exists under it. Makes no system call.
  virtual bool IsAlreadyExists(int error) const = 0;

  // --- Folder objects (clearing and pruning the output tree) ---------------------------
  /// True only for an existing folder; false for a file, a link or a missing path.
  virtual bool FolderExists(const std::string& path) = 0;
  /// Removes the folder with all its files and sub-folders, read-only ones included, never
  /// following a symbolic link (a link is removed, not what it points to). On POSIX a folder
  /// whose owner lacks access is given it first, so that its entries can be removed. Stops at
  /// the first failure and leaves the rest in place. Returns 0 or the error that stopped it
  /// (ENOTDIR for a path that is not a folder).
  virtual int DeleteTree(const std::string& path) = 0;
  /// Reads the folder's direct sub-folders and counts its files. A sub-folder's path is
  /// `path`, a separator (unless `path` ends with one) and its name. Everything that is not a
  /// sub-folder counts as a file, symbolic links included, so that a folder holding a link is
  /// never empty. Returns 0 or an error code (the folder cannot be opened, or is a link).
  virtual int ReadFolder(const std::string& path, FolderContents* contents) = 0;
  /// Removes one empty folder, refusing a folder marked read-only even where the system
  /// would allow it (root on POSIX): EACCES when the owner-write bit is clear. Returns 0 or
  /// an error code.
  virtual int RemoveEmptyFolder(const std::string& path) = 0;

  // --- Files -----------------------------------------------------------------------------
  /// Opens `path` for writing text: emptied or created when `append` is false, appended to
  /// (created when missing) when it is true. On failure returns null and sets `*error`.
  virtual std::unique_ptr<TextFile> OpenText(const std::string& path, bool append, int* error) = 0;
  /// The length of the file `path` in bytes. Returns 0 or an error code.
  virtual int GetFileLength(const std::string& path, int64_t* length) = 0;
  /// Copies the file `from` to `to`, replacing `to` when it exists. `to` is not touched when
  /// `from` cannot be opened; copying a file onto itself fails (EINVAL) and loses nothing.
  /// Returns 0 or an error code.
  virtual int CopyFile(const std::string& from, const std::string& to) = 0;
  /// Deletes the file `path`. Returns 0 or an error code.
  virtual int DeleteFile(const std::string& path) = 0;
};

/// The operating system's file system.
FileSystem& RealFileSystem();

}  // namespace velmora
