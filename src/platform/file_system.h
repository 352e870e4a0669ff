#pragma once

// The file-system services that the core stands on. The core never calls the operating
// system itself: it is handed a FileSystem, the real one in the program (RealFileSystem) or
// a fault-injecting double in tests. Paths and names are UTF-8 texts; the Win32
// implementation converts them to UTF-16 at each call. Every operation reports by its result
// and never throws; a failure carries the system's error code (errno, or GetLastError()) or
// one of Velmora's own codes below, whose text System::ErrorText gives.
//
// Everything that writes or removes on the output side goes through an open Folder: a folder
// held open and identified (device and inode; volume and file index), below which nothing is
// ever reached through a link or on another file system.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.h"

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

/// Whether the file systems of this build's paths take names without regard to case.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

/// The longest name of one file or folder that the file systems in use take: 255 bytes on
/// POSIX, 255 UTF-16 units on Windows.
inline constexpr std::size_t kMaxNameLength = 255;

/// The length of `name` as the file system counts it against kMaxNameLength: bytes on POSIX,
/// UTF-16 units on Windows.
std::size_t NameLength(std::string_view name);

/// Failures that no system call reports, with codes above every errno and Win32 error code.
enum OwnError : int {
  kErrorLink = 0x7E560001,  ///< a link (symbolic link, junction, any reparse point) met in a tree
  kErrorOtherFileSystem,    ///< a mount point, or a folder of another device or volume
  kErrorProtected,          ///< the folder to mirror, or a folder that holds it
  kErrorMoved,              ///< a folder (or a file held open) was moved or replaced meanwhile
  kErrorNotRegular,         ///< not a regular file (a FIFO, a device, a folder)
  kErrorTooLarge,           ///< a file far larger than what it claims to be can be
  kErrorNotAName,           ///< a path below a held folder holds ".", ".." or an empty name
  kErrorUntrustedLink,      ///< a link to write through that others could have placed or aimed
  kErrorLocked,             ///< another run holds the folder's lock (FileSystem::LockFolder)
  kErrorPlacedByRun,        ///< the file in place is one this run put there (PlacedFiles)
};

/// The description of one of Velmora's own codes; empty for any other code.
std::string_view OwnErrorText(int code);

/// Bits of the 32-bit attribute word, with the values of Win32's FILE_ATTRIBUTE_*.
enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x1,
  kAttrHidden = 0x2,
  kAttrSystem = 0x4,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrReparsePoint = 0x400,
};

/// True for a folder that is no link: the directory bit without the reparse-point bit of
/// links and junctions, whatever other bits stand beside them. The steps that remove, clear
/// or look into a folder they made go by this; the walk of the folder to mirror has a rule of
/// its own, stricter about the other bits (IsFolderAttribute).
inline bool IsFolderNotLink(uint32_t attributes) {
  return (attributes & kAttrDirectory) != 0 && (attributes & kAttrReparsePoint) == 0;
}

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

/// A listing of entries already read, as ListFirst gives it: `entries[0]` went out as the
/// first entry, and Next hands out the others in order.
class ReadListing : public DirListing {
 public:
  explicit ReadListing(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
  bool Next(DirEntry* entry) override {
    if (next_ >= entries_.size()) return false;
    *entry = std::move(entries_[next_++]);
    return true;
  }

 private:
  std::vector<DirEntry> entries_;
  std::size_t next_ = 1;
};

/// How the lines of a text file are encoded.
enum class TextEncoding {
  kCodePage,  ///< the system's 8-bit code page (Windows: ANSI; POSIX: the bytes as they are)
  kUtf8,      ///< UTF-8, without a byte-order mark
};

/// The files that one run has put in place, by identity, each with a text that the run gives
/// (the folder it was written for). Safe for use from several threads at once.
class PlacedFiles {
 public:
  void Add(const FileIdentity& identity, std::string owner) {
    std::lock_guard lock(mutex_);
    owners_[{identity.volume, identity.file}] = std::move(owner);
  }
  /// The owner of the file of `identity`, if this run placed it.
  std::optional<std::string> Find(const FileIdentity& identity) const {
    std::lock_guard lock(mutex_);
    const auto it = owners_.find({identity.volume, identity.file});
    if (it == owners_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<uint64_t, uint64_t>, std::string> owners_;
};

/// How CreateText writes its file.
struct TextFileOptions {
  TextEncoding encoding = TextEncoding::kCodePage;
  /// When a regular file is already in the file's place and Close() finds that its bytes
  /// equal the new ones, the file is left exactly as it is (not written, not replaced: its
  /// dates, attributes, mode and owner stay) and Unchanged() is true. Costs one read of the
  /// old file, at most, and spares the temporary file, the write and the rename.
  bool keep_unchanged = false;
  /// Whether the first file made in a folder (by this file system object) also removes the
  /// temporary files that ended runs left there (RemoveStaleTemporary). Off for a folder that
  /// may hold what the run lists: a temporary file there may be one of the user's files.
  bool clear_stale = true;
  /// The files this run has put in place so far, which this file is never to replace: Close()
  /// refuses with kErrorPlacedByRun where it would (a second folder whose playlist the file
  /// system does not tell apart from the first's, by letter case, say). Null: none are known.
  /// Must outlive the file.
  const PlacedFiles* placed = nullptr;

  bool operator==(const TextFileOptions&) const = default;
};

/// A text file open for writing. Lines may be buffered; Length() and Close() flush them, and
/// report a failed write of buffered lines (ENOSPC, say). After Close() or Discard() every
/// call returns an error.
///
/// A file made by CreateText is written to a temporary file beside its place (a new name
/// included: a file under its own name is always whole), and only Close() moves the complete
/// file into place, by a rename that replaces nothing when the name is free; Discard(), or
/// destroying it unclosed, removes the temporary file and leaves the place as it was. A file
/// opened by AppendText is the file itself; Discard() closes it.
///
/// A created file may also be finished in two steps, the first of which can be taken back:
/// CloseAhead() completes the file and puts it in place only where that replaces nothing;
/// Close() then does the rest (replacing an older file, when one is in the way), and Discard()
/// takes everything back.
class TextFile {
 public:
  virtual ~TextFile() = default;
  /// Appends `line_utf8`, converted to the file's encoding (in the 8-bit code page a character
  /// that the code page lacks becomes its replacement character), followed by CR LF. Returns
  /// 0 or an error code.
  [[nodiscard]] virtual int WriteLine(std::string_view line_utf8) = 0;
  /// The length of the file in bytes, every line written so far included: the length it had
  /// when it was opened and what this object wrote. Returns 0 or an error code.
  [[nodiscard]] virtual int Length(int64_t* length) = 0;
  /// Writes what is buffered, closes the file and, for a created file, moves it into place.
  /// Returns 0 or an error code; on failure a created file's place is left as it was.
  [[nodiscard]] virtual int Close() = 0;
  /// For a created file: writes what is buffered and closes the file, and, with
  /// `take_free_name`, moves it into place when that replaces nothing (its name is free; with
  /// keep_unchanged a file in place that holds exactly these bytes stays as it is); a file
  /// that would replace another, or is not to be placed yet, waits, complete, beside its place.
  /// Returns 0 or an error code, after which the file is given up as a failed Close() gives it up.
  /// Close() then finishes the move and returns what Close() would have; Discard() takes the file
  /// back: the waiting temporary file removed, or the file moved into place removed while its name
  /// still names it. No line may follow. For an appended file it does nothing and returns 0.
  [[nodiscard]] virtual int CloseAhead(bool take_free_name) = 0;
  /// Gives the file up: a created file's temporary file is removed, an appended file closed.
  virtual void Discard() = 0;
  /// After a Close() that returned 0: true when the file in place already held exactly the
  /// bytes written and was left untouched (TextFileOptions::keep_unchanged).
  virtual bool Unchanged() const = 0;
  /// For a created file, once Close() (or CloseAhead()) put it in place: the identity of the
  /// file in its place; once Close() refused with kErrorPlacedByRun, that of the file in the
  /// way. {0, 0} otherwise.
  virtual FileIdentity identity() const = 0;
  /// For a file opened by AppendText and held open from one use to the next: whether `path`
  /// still names this very file, as a regular file not marked read-only, so that what is
  /// written next lands where an AppendText of `path` would put it. On success the length is
  /// taken from the system anew, so that Length() counts what other writers appended
  /// meanwhile. Returns 0, or an error code when the caller must open `path` again instead:
  /// kErrorMoved when it names another file or nothing (the file was renamed, removed or
  /// replaced), EACCES when the file is now marked read-only, or the error of asking. Buffered
  /// lines are written first. A file that cannot tell answers kErrorMoved.
  [[nodiscard]] virtual int StillAt(const std::string& path) = 0;
  /// For a file opened by AppendText: waits until no other holder (another process, or
  /// another open of the same file in this one) holds the file's lock, then holds it until
  /// Unlock() or Close(). Lines are appended all the same while it is held: the lock only
  /// orders those who take it (the log's archiving). Returns 0 or an error code. A file
  /// without a lock holds nothing and returns 0.
  [[nodiscard]] virtual int Lock() = 0;
  /// Lets go of the lock that Lock() took, if any.
  virtual void Unlock() = 0;
};

/// The advisory lock of one folder, held while the object lives (FileSystem::LockFolder).
class FolderLock {
 public:
  virtual ~FolderLock() = default;
  /// The identity of the lock's file in the folder, kFolderLockName: the one entry of the
  /// folder that clearing and pruning leave to the lock's holder.
  virtual FileIdentity identity() const = 0;
};

/// The name of a folder's lock file (FileSystem::LockFolder).
inline constexpr std::string_view kFolderLockName = ".velmora.lock";

/// An open folder. What is made or removed through it happens in exactly this folder,
/// whatever happens meanwhile to the path that named it (POSIX: a directory descriptor;
/// Windows: a handle that keeps the folder from being renamed or removed).
class Folder {
 public:
  virtual ~Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  /// The folder's full path, without a trailing separator (except a root's): the real path
  /// of the folder that was opened by name, then the names of the sub-folders entered.
  const std::string& path() const { return path_; }
  /// The folder's identity; a folder may read it from the system on its first use.
  const FileIdentity& identity() const {
    if (!identity_known_) {
      identity_ = ReadIdentity();
      identity_known_ = true;
    }
    return identity_;
  }
  /// True for the root of a mounted file system (POSIX) or of a volume (Windows).
  bool is_mount_root() const { return mount_root_; }

 protected:
  Folder(std::string path, FileIdentity identity, bool mount_root)
      : path_(std::move(path)),
        identity_(identity),
        identity_known_(true),
        mount_root_(mount_root) {}
  /// A folder whose identity is read by ReadIdentity() when it is first asked for.
  Folder(std::string path, bool mount_root)
      : path_(std::move(path)), identity_known_(false), mount_root_(mount_root) {}
  /// The identity of a folder made with the constructor above; {0, 0} when the system
  /// cannot tell, which matches no real folder's.
  virtual FileIdentity ReadIdentity() const { return {}; }

 private:
  std::string path_;
  mutable FileIdentity identity_{};
  mutable bool identity_known_;
  bool mount_root_;
};

/// What FileSystem::OpenSubFolder opens a sub-folder for.
enum class SubFolderUse {
  kEnter,  ///< to make or remove things in it: never a mount point or another file system
  kMade,   ///< the folder the caller has just made: as kEnter, its file system not asked for
  kList,   ///< to list it: mount points are entered (POSIX), the identity is read at once
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- Listing by path -----------------------------------------------------------------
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

  // --- Paths ---------------------------------------------------------------------------
  /// Reads the attribute word of `path`, without following a final symbolic link. Returns 0
  /// or an error code (missing path, empty text, invalid name, no access). On POSIX:
  /// directory 16, symbolic link 1024, read-only 1 when the owner lacks write permission,
  /// hidden 2 when the last name begins with "." (other than "." and "..").
  [[nodiscard]] virtual int GetAttributes(const std::string& path, uint32_t* attributes) = 0;
  /// Reads the attribute word of the entry `name` of the open folder `parent`, as
  /// GetAttributes reads a path's, without building its path (so at any depth) and without
  /// following a link. Returns 0 or an error code.
  [[nodiscard]] virtual int GetAttributesIn(Folder& parent, const std::string& name,
                                            uint32_t* attributes) = 0;
  /// Creates exactly one folder; its parent must exist. Returns 0 or an error code.
  [[nodiscard]] virtual int CreateFolder(const std::string& path) = 0;
  /// Whether `error`, as CreateFolder reports it, says that the name is taken: something
  /// (a folder, a file or a link) already exists under it. Makes no system call.
  virtual bool IsAlreadyExists(int error) const = 0;
  /// Whether `error`, as OpenFolder or OpenSubFolder reports it, says that the name is taken
  /// by something that is not a folder (a file). Makes no system call.
  virtual bool IsNotFolder(int error) const = 0;
  /// Whether `error`, as any call that makes or writes reports it, says that the disk (or the
  /// user's quota) is full: POSIX ENOSPC and EDQUOT, Windows ERROR_DISK_FULL and
  /// ERROR_HANDLE_DISK_FULL. Makes no system call.
  virtual bool IsNoSpace(int error) const = 0;
  /// True for an existing folder, links on the way followed (the user named it); false for
  /// a file or a missing path.
  virtual bool FolderExists(const std::string& path) = 0;
  /// Whether the folder `path` (or, when it is missing, the nearest folder above it that
  /// exists) lies on a network share or a file system in user space (FUSE), where every call
  /// is a round trip to a server. False when it cannot tell.
  virtual bool IsOnShare(const std::string& path) = 0;

  // --- Open folders --------------------------------------------------------------------
  /// Opens the folder that `path` names, following links on the way: the user named it.
  /// Returns 0 or an error code (ENOTDIR for a file).
  [[nodiscard]] virtual int OpenFolder(const std::string& path,
                                       std::unique_ptr<Folder>* folder) = 0;
  /// Opens the sub-folder `name` of `parent`, never through a link (a link gives kErrorLink,
  /// on Windows any reparse point; a file ENOTDIR / ERROR_DIRECTORY), for `use`:
  /// - kEnter: to make or remove things in it. A mount point or a folder on another file
  ///   system gives kErrorOtherFileSystem (on Windows, where every mount point below a root is
  ///   a reparse point, kErrorLink, and the volume is not compared until the identity is asked
  ///   for).
  /// - kMade: the folder the caller has just made (CreateSubFolder), as kEnter; a folder made
  ///   a moment ago is no mount point and holds no temporary file of an ended run, so neither
  ///   is asked for; its identity is read when it is first asked for.
  /// - kList: to list it. Unlike kEnter it enters a mount point on POSIX: a walk that reads a
  ///   tree goes where the tree goes, but never where a link points. The identity is read at
  ///   once, so that the caller can compare it with what it must not enter.
  [[nodiscard]] virtual int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                          std::unique_ptr<Folder>* folder) = 0;
  /// Whether the sub-folder `name` of `parent` is a real folder on `parent`'s file system,
  /// without opening it: 0, kErrorLink for a link, kErrorOtherFileSystem for a mount point or
  /// another device, ENOTDIR / ERROR_DIRECTORY for a file, or the error of asking.
  [[nodiscard]] virtual int CheckSubFolder(Folder& parent, const std::string& name) = 0;
  /// Starts listing the open `folder` as ListFirst lists a path, entry by entry, "." and ".."
  /// included where the system gives them: on success fills `first` and returns the listing;
  /// on failure (an empty listing included) returns null and sets `*error`. Each call starts
  /// the listing from its beginning; `folder` must outlive the listing, and is listed by one
  /// listing at a time (on Windows the listing reads by the folder's own handle).
  virtual std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first,
                                                     int* error) = 0;
  /// Opens the folder that holds `folder` (".."; a root is its own parent). The caller checks
  /// the parent's identity where it matters.
  [[nodiscard]] virtual int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) = 0;
  /// Every entry of `folder` but "." and "..", read whole, in the system's order, with the
  /// attribute words of a listing. Returns 0 or the error that stopped the listing.
  [[nodiscard]] virtual int ListFolder(Folder& folder, std::vector<DirEntry>* entries) = 0;
  /// Creates the one folder `name` in `parent`. Returns 0 or an error code (IsAlreadyExists
  /// when the name is taken).
  [[nodiscard]] virtual int CreateSubFolder(Folder& parent, const std::string& name) = 0;
  /// Removes the empty folder `name` of `parent`. A folder marked read-only (its owner lacks
  /// write permission) is refused with EACCES / ERROR_ACCESS_DENIED, even where the system
  /// would allow it (root on POSIX), unless `force`, which clears the mark first.
  [[nodiscard]] virtual int RemoveSubFolder(Folder& parent, const std::string& name,
                                            bool force) = 0;
  /// Removes the entry `name` of `parent` that is not a folder to enter: a file, read-only
  /// ones included, or a link itself (never what it points to).
  [[nodiscard]] virtual int RemoveEntry(Folder& parent, const std::string& name) = 0;
  /// Gives the owner of the sub-folder `name` of `parent` the access that listing and removing
  /// its entries needs (POSIX: read, write and search), where it lacks any; never through a
  /// link, and a no-op where the system needs none (root, Windows). Returns 0 or an error code.
  [[nodiscard]] virtual int MakeRemovable(Folder& parent, const std::string& name) = 0;
  /// Takes the advisory lock of the open `folder` for this process: a lock file
  /// (kFolderLockName) in it, made when missing, that other runs, in this process or another,
  /// on this machine or another that shares the folder where the file system carries locks
  /// (NFS; SMB on Windows), cannot take while `*lock` lives. Never waits: kErrorLocked when
  /// another holds it. The lock file goes when the lock is let go (or, on Windows, when its
  /// holder ends however it ends). Returns 0, kErrorLocked, or the error of a folder or file
  /// system that cannot be locked.
  [[nodiscard]] virtual int LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) = 0;

  // --- Files -----------------------------------------------------------------------------
  /// Opens the file `path` for appending text lines, creating it when missing. Refuses what
  /// is not a regular file (kErrorNotRegular; a FIFO never blocks the call), a link at the
  /// name, never followed (kErrorLink; under wine also a Unix link that shows as a plain file)
  /// and a file marked read-only (EACCES), for root as well. On failure returns null and sets
  /// `*error`.
  virtual std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) = 0;
  /// Starts the text file `name` in `folder`, or, when `folder` is null, the file `name` names
  /// as a path (links on the way to its folder followed). Below `folder`, `name` may hold
  /// sub-folders ("Album/Album.m3u"), which are reached as OpenSubFolder reaches them. The lines go
  /// to a new temporary file beside it; TextFile::Close() moves that into place, replacing an
  /// existing regular file unless it is marked read-only (EACCES / ERROR_ACCESS_DENIED, for root as
  /// well) and never replacing a link (kErrorLink) or a folder. `options` give the encoding and
  /// whether an unchanged file is left untouched. On failure returns null and sets `*error`.
  virtual std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                               const TextFileOptions& options, int* error) = 0;
  /// Whether the file that CreateText(`folder`, `name`, `options`) would replace already holds
  /// exactly the bytes it would write for `lines` (each followed by CR LF, in the options'
  /// encoding): a regular file, found as CreateText finds it and never through a link, read
  /// once at most. Sets `*same`; a missing file or anything but a regular file is not the
  /// same. Returns 0 or the error of looking.
  [[nodiscard]] virtual int HoldsLines(Folder* folder, const std::string& name,
                                       const TextFileOptions& options,
                                       const std::vector<std::string>& lines, bool* same) = 0;
  /// Removes the entry `name` of `parent` when it is a temporary file that a run of this
  /// program left when it was killed (IsStaleTemporary in temporary_files.h: its process is
  /// known to have ended, or, made where that cannot be known, it is clearly old), standing
  /// for a regular file (never a link, a folder or anything else). Returns 0 when it was
  /// removed, EINVAL / ERROR_INVALID_PARAMETER for any other name or a temporary file that may
  /// still be written, kErrorLink, kErrorNotRegular, or the error of removing. (CreateText
  /// clears such files itself from the folder it writes into, the first time it writes there,
  /// unless TextFileOptions::clear_stale is off.)
  [[nodiscard]] virtual int RemoveStaleTemporary(Folder& parent, const std::string& name) = 0;
  /// The length of the file `path` in bytes. Returns 0 or an error code.
  [[nodiscard]] virtual int GetFileLength(const std::string& path, int64_t* length) = 0;
  /// Renames the file `from` to `to`, which must not exist: nothing is ever replaced (EEXIST /
  /// ERROR_ALREADY_EXISTS when `to` exists). A link at `from` is not moved (kErrorLink).
  /// Returns 0 or an error code.
  [[nodiscard]] virtual int RenameFile(const std::string& from, const std::string& to) = 0;
};

/// The operating system's file system.
FileSystem& RealFileSystem();

}  // namespace velmora
