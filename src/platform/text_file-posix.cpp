// The files of a POSIX system: the text files, each written to a temporary file beside its
// place and renamed into it once complete (a playlist) or appended to (the log), the log's
// length and its archiving rename, and the clearing of the temporary files that ended runs
// left. Paths are the file system's bytes as they are.
//
// As in the folder API (file_system-posix.cpp), everything done below an open folder is done
// relative to its descriptor (openat, openat2, renameat, unlinkat), so that a folder renamed or
// replaced by a link meanwhile can never redirect a write or a removal.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_internal-posix.h"
#include "platform/temporary_files.h"

namespace velmora::file_system_detail {

namespace {

// A file is read-only when nobody has write permission: the rule that root, who may write it
// all the same, honours too.
bool IsReadOnlyMode(mode_t mode) {
  return (mode & 0222) == 0;
}

// The folder part of `path`: what precedes its last separator ("/" for a name in the root,
// "." for a bare name).
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens `path` below the folder `dir_fd` with openat2, resolving no link, never leaving the
// folder and never entering another file system. Returns the descriptor, or -1 with errno:
// ELOOP for a link on the way, EXDEV for a mount point, ENOSYS where the system cannot.
int OpenBeneath(int dir_fd, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = flags & O_CREAT ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EAGAIN) break;  // a rename elsewhere made the walk start over
  }
  // A system without openat2, or a filter that forbids it.
  if (errno == EPERM || errno == E2BIG) errno = ENOSYS;
  return -1;
}

constexpr std::size_t kTextBufferSize = 64 * 1024;

// Writes all of `data` to `fd`. Returns 0 or the error code.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The lines of a text file, buffered; the 8-bit code page of a POSIX system is the text's
// bytes as they are.
class PosixTextFile : public TextFile {
 public:
  PosixTextFile(int fd, int64_t initial_length) : fd_(fd), length_(initial_length) {
    buffer_.reserve(kTextBufferSize);
  }
  ~PosixTextFile() override { CloseFd(); }
  PosixTextFile(const PosixTextFile&) = delete;
  PosixTextFile& operator=(const PosixTextFile&) = delete;

  int WriteLine(std::string_view line_utf8) override {
    if (fd_ < 0) return EBADF;
    buffer_.append(line_utf8);
    buffer_.append("\r\n");
    return buffer_.size() >= kTextBufferSize ? Flush() : 0;
  }

  int Length(int64_t* length) override {
    if (fd_ < 0) return EBADF;
    if (const int error = Flush()) return error;
    *length = length_;
    return 0;
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    const int error = Flush();
    const int close_error = CloseFd();
    return error != 0 ? error : close_error;
  }

  void Discard() override { CloseFd(); }

  // An appended file has nothing to do ahead, is never left unchanged, has no identity of a
  // place and cannot tell where it is; the appended file below says more.
  int CloseAhead(bool) override { return 0; }
  bool Unchanged() const override { return false; }
  FileIdentity identity() const override { return {}; }
  int StillAt(const std::string& path) override {
    (void)path;
    return kErrorMoved;
  }
  int Lock() override { return 0; }
  void Unlock() override {}

 protected:
  int Flush() {
    const int error = WriteAll(fd_, buffer_.data(), buffer_.size());
    if (error == 0) length_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();  // a failed write loses what was buffered, as a failed write would
    return error;
  }

  int CloseFd() {
    if (fd_ < 0) return 0;
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : LastError();
  }

  int fd() const { return fd_; }
  void set_length(int64_t length) { length_ = length; }

 private:
  int fd_;
  int64_t length_;
  std::string buffer_;
};

// A file opened for appending, which knows its identity, so that a holder can tell whether its
// path still names it.
class PosixAppendedFile final : public PosixTextFile {
 public:
  PosixAppendedFile(int fd, const struct stat& st)
      : PosixTextFile(fd, static_cast<int64_t>(st.st_size)),
        device_(st.st_dev),
        inode_(st.st_ino) {}

  // One lstat of the path, a link at its name not followed, as the open follows none: the
  // identity tells the same file, the mode a read-only mark set meanwhile, and the size what
  // others appended.
  int StillAt(const std::string& path) override {
    if (fd() < 0) return EBADF;
    if (const int error = Flush()) return error;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? kErrorMoved : LastError();
    if (st.st_dev != device_ || st.st_ino != inode_ || !S_ISREG(st.st_mode)) return kErrorMoved;
    if (IsReadOnlyMode(st.st_mode)) return EACCES;
    set_length(static_cast<int64_t>(st.st_size));
    return 0;
  }

  // flock locks the open file itself: every open of it, in this process or another, takes
  // turns, and the close lets go.
  int Lock() override {
    if (fd() < 0) return EBADF;
    while (::flock(fd(), LOCK_EX) != 0) {
      if (errno != EINTR) return LastError();
    }
    return 0;
  }

  void Unlock() override {
    if (fd() >= 0) (void)::flock(fd(), LOCK_UN);
  }

 private:
  dev_t device_;
  ino_t inode_;
};

// A file that Close() puts in place. Its lines go to a temporary file beside its place, which
// is moved there once complete: under its own name a file is always whole. A new name is taken
// by a rename that replaces nothing, so that a file that appeared there meanwhile is looked at
// (and replaced only as an existing file is) before anything is replaced. Whatever fails takes
// away what this object made, and only that.
//
// CloseAhead() completes the file and takes a free name at once; a name taken waits for
// Close(). What was done ahead is taken back by identity: the temporary file, or the file in
// place while its name still names it.
class PosixCreatedFile final : public PosixTextFile {
 public:
  // `dir_fd` stays owned by `folder` (when given) or by this object (`own_folder`). `made` is
  // the temporary name made below `dir_fd`; `taken` says that a file was seen under `name` a
  // moment ago; `placed` (may be null) the files this run put in place.
  PosixCreatedFile(int fd, int dir_fd, std::unique_ptr<Folder> own_folder, std::string made,
                   std::string name, bool taken, const PlacedFiles* placed)
      : PosixTextFile(fd, 0),
        dir_fd_(dir_fd),
        own_folder_(std::move(own_folder)),
        made_(std::move(made)),
        name_(std::move(name)),
        taken_(taken),
        placed_(placed) {}
  ~PosixCreatedFile() override { Discard(); }

  int Close() override {
    if (state_ == State::kPlaced) {
      state_ = State::kDone;
      return StillPlaced();
    }
    if (state_ == State::kWaiting) {
      state_ = State::kDone;
      const int error = looked_ ? FinishMove() : MoveIntoPlace();
      if (error != 0) RemoveByIdentity(made_);
      return error;
    }
    if (fd() < 0) return EBADF;
    if (const int error = Complete()) return error;
    state_ = State::kDone;
    const int error = MoveIntoPlace();
    if (error != 0) RemoveByIdentity(made_);
    return error;
  }

  int CloseAhead(bool take_free_name) override {
    if (fd() < 0) return EBADF;
    if (const int error = Complete()) return error;
    if (!taken_ && take_free_name) {
      const int error = MoveToFreeName();
      if (error == 0) {
        state_ = State::kPlaced;
        return 0;
      }
      if (error != EEXIST) {
        RemoveByIdentity(made_);
        state_ = State::kDone;
        return error;
      }
    }
    // What stands at the name is looked at now, so that Close() is one rename.
    LookAtTarget();
    state_ = State::kWaiting;
    return 0;
  }

  void Discard() override {
    switch (state_) {
      case State::kOpen:
        if (fd() >= 0) {
          RemoveMade();
          CloseFd();
        }
        break;
      case State::kWaiting:
        RemoveByIdentity(made_);
        break;
      case State::kPlaced:
        RemoveByIdentity(name_);
        break;
      case State::kDone:
        break;
    }
    state_ = State::kDone;
  }

  FileIdentity identity() const override { return identity_; }

 private:
  enum class State {
    kOpen,     // lines may come
    kWaiting,  // complete and closed beside its place (made_), which another file takes
    kPlaced,   // in place ahead (name_), a name that was free
    kDone,     // closed, or given up
  };

  // Writes what is buffered and closes the file, keeping its identity; a failure removes it.
  int Complete() {
    int error = Flush();
    struct stat st;
    if (error == 0 && ::fstat(fd(), &st) != 0) error = LastError();
    if (error != 0) {
      RemoveMade();
      CloseFd();
      state_ = State::kDone;
      return error;
    }
    made_identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // Write errors that a network file system reports only at the close come before the file
    // is put in place.
    error = CloseFd();
    if (error != 0) {
      RemoveByIdentity(made_);
      state_ = State::kDone;
    }
    return error;
  }

  // Removes the file this object made, while it is still open: only when the name still
  // names that file, which another run may have replaced meanwhile.
  void RemoveMade() {
    struct stat mine, named;
    if (made_.empty() || ::fstat(fd(), &mine) != 0) return;
    if (::fstatat(dir_fd_, made_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
      ::unlinkat(dir_fd_, made_.c_str(), 0);
    }
  }

  // Removes `name` when it names the file this object made (closed by now).
  void RemoveByIdentity(const std::string& name) {
    struct stat named;
    if (!name.empty() && ::fstatat(dir_fd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<uint64_t>(named.st_dev) == made_identity_.volume &&
        static_cast<uint64_t>(named.st_ino) == made_identity_.file) {
      ::unlinkat(dir_fd_, name.c_str(), 0);
    }
  }

  // Whether the file placed ahead is still the one in place: another folder's playlist, put
  // in place by the walk, may have replaced it since.
  int StillPlaced() {
    struct stat named;
    if (::fstatat(dir_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return kErrorMoved;
    const FileIdentity there{static_cast<uint64_t>(named.st_dev),
                             static_cast<uint64_t>(named.st_ino)};
    if (there == made_identity_) return 0;
    identity_ = there;
    return placed_ != nullptr && placed_->Find(there) ? kErrorPlacedByRun : kErrorMoved;
  }

  // The rename that replaces nothing (or, where the file system lacks it, a hard link, which
  // replaces nothing either, and the removal of the temporary name). 0, EEXIST when the name
  // is taken, or the error.
  int MoveToFreeName() {
    if (::renameat2(dir_fd_, made_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) {
      identity_ = made_identity_;
      return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    if (::linkat(dir_fd_, made_.c_str(), dir_fd_, name_.c_str(), 0) == 0) {
      ::unlinkat(dir_fd_, made_.c_str(), 0);
      identity_ = made_identity_;
      return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links either is left to the checks of a taken name.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV) return EEXIST;
    return LastError();
  }

  // Looks at what stands at the file's name, as MoveIntoPlace does, for a Close() that comes
  // later: nothing there, or why it may not be replaced, or the file it replaces, whose mode
  // and owner the new file gets now.
  void LookAtTarget() {
    looked_ = true;
    struct stat target;
    if (::fstatat(dir_fd_, name_.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        free_ = true;
      } else {
        target_error_ = LastError();
      }
      return;
    }
    if (S_ISLNK(target.st_mode)) {
      target_error_ = kErrorLink;
    } else if (S_ISDIR(target.st_mode)) {
      target_error_ = EISDIR;
    } else if (!S_ISREG(target.st_mode)) {
      target_error_ = kErrorNotRegular;
    } else if (IsReadOnlyMode(target.st_mode)) {
      target_error_ = EACCES;
    } else {
      there_ = {static_cast<uint64_t>(target.st_dev), static_cast<uint64_t>(target.st_ino)};
      KeepModeAndOwner(target);
    }
  }

  // The move after LookAtTarget: the one rename, never over a file this run put in place.
  int FinishMove() {
    if (target_error_ != 0) return target_error_;
    if (free_) {
      const int error = MoveToFreeName();
      if (error != EEXIST) return error;
      return MoveIntoPlace();  // taken meanwhile: looked at again
    }
    if (placed_ != nullptr && placed_->Find(there_)) {
      identity_ = there_;
      return kErrorPlacedByRun;
    }
    if (::renameat(dir_fd_, made_.c_str(), dir_fd_, name_.c_str()) != 0) return LastError();
    identity_ = made_identity_;
    return 0;
  }

  // A name that is free costs the one rename that replaces nothing; an existing file is looked
  // at only when that found it, or at once when the name was seen taken. A file this run put
  // in place is never replaced.
  int MoveIntoPlace() {
    if (!taken_) {
      const int error = MoveToFreeName();
      if (error != EEXIST) return error;
    }
    struct stat target;
    if (::fstatat(dir_fd_, name_.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return LastError();
    } else {
      if (S_ISLNK(target.st_mode)) return kErrorLink;
      if (S_ISDIR(target.st_mode)) return EISDIR;
      if (!S_ISREG(target.st_mode)) return kErrorNotRegular;
      const FileIdentity there{static_cast<uint64_t>(target.st_dev),
                               static_cast<uint64_t>(target.st_ino)};
      if (placed_ != nullptr && placed_->Find(there)) {
        identity_ = there;
        return kErrorPlacedByRun;
      }
      if (IsReadOnlyMode(target.st_mode)) return EACCES;
      KeepModeAndOwner(target);
    }
    if (::renameat(dir_fd_, made_.c_str(), dir_fd_, name_.c_str()) != 0) return LastError();
    identity_ = made_identity_;
    return 0;
  }

  // The new file keeps the permissions and the owner of the file it replaces, as a write in
  // place would. The temporary file is reopened without following a link on the way, so that
  // nothing else can be changed in its stead.
  void KeepModeAndOwner(const struct stat& target) {
    const mode_t mode = target.st_mode & 07777;
    if (mode == NewFileMode() && target.st_uid == ::geteuid() && target.st_gid == ::getegid()) {
      return;
    }
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    int fd = OpenBeneath(dir_fd_, made_, flags, 0);
    if (fd < 0 && errno == ENOSYS && made_.find('/') == std::string::npos) {
      fd = ::openat(dir_fd_, made_.c_str(), flags);
    }
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        st.st_uid == ::geteuid()) {
      if ((st.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
      if (st.st_uid != target.st_uid || st.st_gid != target.st_gid) {
        // Only root may give a file away; for anyone else the file stays their own, as a
        // write in place would leave it, so the result changes nothing.
        [[maybe_unused]] const int given = ::fchown(fd, target.st_uid, target.st_gid);
      }
    }
    ::close(fd);
  }

  int dir_fd_;
  std::unique_ptr<Folder> own_folder_;
  std::string made_;
  std::string name_;
  bool taken_;
  const PlacedFiles* placed_;
  State state_ = State::kOpen;
  FileIdentity made_identity_{};  // of the temporary file, once complete
  FileIdentity identity_{};       // of the file in place, or of the one in the way
  // What LookAtTarget found at the name: nothing (free_), why it stays (target_error_), or
  // the file to replace (there_).
  bool looked_ = false;
  bool free_ = false;
  int target_error_ = 0;
  FileIdentity there_{};
};

// Opens the regular file `path` below `folder` for reading, never through a link, never
// blocking on a FIFO, and fills `*st`; -1 when there is none there (or it cannot be read), and
// the file is then made as a new one.
int OpenExisting(Folder& folder, const std::string& path, struct stat* st) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = path.find('/') == std::string::npos ? ::openat(FdOf(folder), path.c_str(), flags)
                                                     : OpenBeneath(FdOf(folder), path, flags, 0);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the file `fd`, read once from its start to its end, holds exactly `bytes`.
bool HoldsExactly(int fd, std::string_view bytes) {
  char chunk[64 * 1024];
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const std::size_t got = static_cast<std::size_t>(n);
    if (got > bytes.size() - at || std::memcmp(chunk, bytes.data() + at, got) != 0) return false;
    at += got;
  }
  char extra;
  return ::pread(fd, &extra, 1, static_cast<off_t>(at)) == 0;  // nothing more
}

// A file made with keep_unchanged over an existing regular file. Its lines are held while
// they may still equal the old file's bytes; Close() compares them, reading the old file once,
// and leaves it untouched when they are equal. As soon as they cannot be (more bytes than the
// old file has, or a difference at the close) the file is made as any other: the lines go to a
// temporary file that replaces the old one.
class PosixKeptFile final : public TextFile {
 public:
  PosixKeptFile(PosixFileSystem& fs, int old_fd, const struct stat& old, Folder* folder,
                std::unique_ptr<Folder> own_folder, std::string below, std::string file_name,
                const TextFileOptions& options);
  ~PosixKeptFile() override { CloseOld(); }
  PosixKeptFile(const PosixKeptFile&) = delete;
  PosixKeptFile& operator=(const PosixKeptFile&) = delete;

  int WriteLine(std::string_view line_utf8) override {
    if (closed_) return EBADF;
    if (made_ != nullptr) return made_->WriteLine(line_utf8);
    held_.append(line_utf8).append("\r\n");
    return held_.size() > old_size_ ? Make() : 0;
  }
  int Length(int64_t* length) override {
    if (closed_) return EBADF;
    if (made_ != nullptr) return made_->Length(length);
    *length = static_cast<int64_t>(held_.size());
    return 0;
  }
  int Close() override;
  int CloseAhead(bool take_free_name) override;
  void Discard() override {
    closed_ = true;
    CloseOld();
    if (made_ != nullptr) made_->Discard();
  }
  bool Unchanged() const override { return unchanged_; }
  FileIdentity identity() const override {
    if (made_ != nullptr) return made_->identity();
    return unchanged_
               ? FileIdentity{static_cast<uint64_t>(old_device_), static_cast<uint64_t>(old_inode_)}
               : FileIdentity{};
  }
  int StillAt(const std::string& path) override {
    (void)path;
    return kErrorMoved;
  }
  int Lock() override { return 0; }
  void Unlock() override {}

 private:
  bool KeepsOld();
  int Make();
  bool SameAsOld();
  bool OldStillInPlace();
  void CloseOld() {
    if (old_fd_ >= 0) ::close(std::exchange(old_fd_, -1));
  }

  PosixFileSystem& fs_;
  int old_fd_;
  std::size_t old_size_;
  dev_t old_device_;
  ino_t old_inode_;
  Folder* folder_;
  std::unique_ptr<Folder> own_folder_;
  std::string below_;
  std::string file_name_;
  TextFileOptions options_;
  std::string held_;  // the lines while no file is made
  std::unique_ptr<TextFile> made_;
  bool closed_ = false;
  bool ahead_ = false;  // CloseAhead() succeeded: Close() finishes
  bool unchanged_ = false;
};

PosixKeptFile::PosixKeptFile(PosixFileSystem& fs, int old_fd, const struct stat& old,
                             Folder* folder, std::unique_ptr<Folder> own_folder, std::string below,
                             std::string file_name, const TextFileOptions& options)
    : fs_(fs),
      old_fd_(old_fd),
      old_size_(static_cast<std::size_t>(old.st_size)),
      old_device_(old.st_dev),
      old_inode_(old.st_ino),
      folder_(folder),
      own_folder_(std::move(own_folder)),
      below_(std::move(below)),
      file_name_(std::move(file_name)),
      options_(options) {}

// The lines differ from the old file: from here on the file is made as any other.
int PosixKeptFile::Make() {
  CloseOld();
  int error = 0;
  made_ = fs_.CreateTextIn(folder_, std::move(own_folder_), below_, file_name_,
                           PosixFileSystem::Place::kTaken, options_, &error);
  if (made_ == nullptr) return error;
  // WriteLine adds the line end itself: the held bytes go in as one line without their last
  // CR LF, which it puts back.
  if (!held_.empty()) error = made_->WriteLine(std::string_view(held_).substr(0, held_.size() - 2));
  std::string().swap(held_);
  return error;
}

// Whether the held lines are the old file's, which then stays as it is: never a file that this
// run put there itself, for another folder, which is refused as it would be replaced.
bool PosixKeptFile::KeepsOld() {
  if (made_ != nullptr || !SameAsOld() || !OldStillInPlace()) return false;
  if (options_.placed != nullptr && options_.placed->Find({static_cast<uint64_t>(old_device_),
                                                           static_cast<uint64_t>(old_inode_)})) {
    return false;
  }
  unchanged_ = true;
  CloseOld();
  return true;
}

int PosixKeptFile::Close() {
  if (ahead_) {
    ahead_ = false;
    closed_ = true;
    return made_ != nullptr ? made_->Close() : 0;
  }
  if (closed_) return EBADF;
  closed_ = true;
  if (KeepsOld()) return 0;
  if (made_ == nullptr) {
    if (const int error = Make(); error != 0) {
      if (made_ != nullptr) made_->Discard();
      return error;
    }
  }
  return made_->Close();
}

// The comparison is made ahead; new lines wait, complete, beside the old file, which only
// Close() replaces.
int PosixKeptFile::CloseAhead(bool take_free_name) {
  if (closed_) return EBADF;
  closed_ = true;
  if (KeepsOld()) {
    ahead_ = true;
    return 0;
  }
  if (made_ == nullptr) {
    if (const int error = Make(); error != 0) {
      if (made_ != nullptr) made_->Discard();
      return error;
    }
  }
  const int error = made_->CloseAhead(take_free_name);
  ahead_ = error == 0;
  return error;
}

// Whether the held bytes are the old file's, read once from its start.
bool PosixKeptFile::SameAsOld() {
  return held_.size() == old_size_ && HoldsExactly(old_fd_, held_);
}

// Whether the file's name still names the file that was read (another run may have replaced
// it meanwhile), looked up without following a link.
bool PosixKeptFile::OldStillInPlace() {
  struct stat named;
  const std::string path = below_ + file_name_;
  if (below_.empty()) {
    if (::fstatat(FdOf(*folder_), path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  } else {
    const int fd = OpenBeneath(FdOf(*folder_), path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const int error = ::fstat(fd, &named);
    ::close(fd);
    if (error != 0) return false;
  }
  return named.st_dev == old_device_ && named.st_ino == old_inode_;
}

// A name for a temporary file that no other run, thread or earlier file of this run uses.
std::string TempName() {
  static std::atomic<uint64_t> counter{0};
  return TemporaryName(counter++);
}

// Removes the entry `name` of the folder `dir_fd` when it is a regular file (never a link, a
// folder or anything else) whose name is that of a temporary file of a run that has ended.
// Returns 0 or an error code.
int RemoveStaleAt(int dir_fd, const char* name) {
  if (!IsTemporaryName(name)) return EINVAL;
  struct stat st;
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (S_ISLNK(st.st_mode)) return kErrorLink;
  if (!S_ISREG(st.st_mode)) return kErrorNotRegular;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (!IsStaleTemporary(name, static_cast<int64_t>(now.tv_sec - st.st_mtim.tv_sec))) return EINVAL;
  return ::unlinkat(dir_fd, name, 0) == 0 ? 0 : LastError();
}

// Removes from the folder `dir_fd` every temporary file that a run which has ended (a killed
// one) left there, as RemoveStaleAt does. Costs one listing of the folder.
void RemoveStaleTemporaries(int dir_fd) {
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> temporaries;
  int error = 0;
  while (struct dirent* d = ReadEntry(dir, &error)) {
    if (d->d_name[0] == '.' && IsTemporaryName(d->d_name)) temporaries.emplace_back(d->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : temporaries) (void)RemoveStaleAt(dir_fd, name.c_str());
}

// The lock of a folder: its lock file, open and locked with flock. The file is removed while
// the lock is still held, so that a run that waited for the lock finds, once it has it, that
// the name no longer names the file it locked, and starts again (LockFolder).
class PosixFolderLock final : public FolderLock {
 public:
  PosixFolderLock(int dir_fd, int fd, FileIdentity identity)
      : dir_fd_(dir_fd), fd_(fd), identity_(identity) {}
  ~PosixFolderLock() override {
    struct stat named;
    if (::fstatat(dir_fd_, std::string(kFolderLockName).c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        static_cast<uint64_t>(named.st_dev) == identity_.volume &&
        static_cast<uint64_t>(named.st_ino) == identity_.file) {
      ::unlinkat(dir_fd_, std::string(kFolderLockName).c_str(), 0);
    }
    ::close(fd_);
    ::close(dir_fd_);
  }
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;
  FileIdentity identity() const override { return identity_; }

 private:
  int dir_fd_;
  int fd_;
  FileIdentity identity_;
};

}  // namespace

// Shared with the folder API (file_system_internal-posix.h).

mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// The files of PosixFileSystem.

std::unique_ptr<TextFile> PosixFileSystem::AppendText(const std::string& path, int* error) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it changes nothing for a regular file.
  // O_NOFOLLOW: a link at the name is refused, never appended through.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = errno == ELOOP ? kErrorLink : LastError();
    return nullptr;
  }
  struct stat st;
  *error = ::fstat(fd, &st) != 0        ? LastError()
           : !S_ISREG(st.st_mode)       ? kErrorNotRegular
           : IsReadOnlyMode(st.st_mode) ? EACCES
                                        : 0;
  if (*error != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixAppendedFile>(fd, st);
}

// The 8-bit code page of a POSIX system is the text's bytes as they are, which are UTF-8:
// both encodings write the same bytes.
std::unique_ptr<TextFile> PosixFileSystem::CreateText(Folder* folder, const std::string& name,
                                                      const TextFileOptions& options, int* error) {
  std::unique_ptr<Folder> own_folder;
  std::string below;  // the sub-folders of `folder` on the way, each with its separator
  std::string file_name = name;
  if (folder == nullptr) {
    if ((*error = OpenFolder(FolderPart(name), &own_folder)) != 0) return nullptr;
    folder = own_folder.get();
    file_name = std::string(LastComponent(name));
  } else if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
    below = name.substr(0, slash + 1);
    file_name = name.substr(slash + 1);
  }
  return CreateTextIn(folder, std::move(own_folder), std::move(below), file_name,
                      options.keep_unchanged ? Place::kKeepUnchanged : Place::kTry, options, error);
}

int PosixFileSystem::HoldsLines(Folder* folder, const std::string& name,
                                const TextFileOptions& options,
                                const std::vector<std::string>& lines, bool* same) {
  (void)options;  // both encodings are the text's bytes
  *same = false;
  std::unique_ptr<Folder> own_folder;
  std::string path = name;
  if (folder == nullptr) {
    if (const int error = OpenFolder(FolderPart(name), &own_folder)) return error;
    folder = own_folder.get();
    path = std::string(LastComponent(name));
  }
  struct stat st;
  const int fd = OpenExisting(*folder, path, &st);
  if (fd < 0) return 0;
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append("\r\n");
  *same = bytes.size() == static_cast<std::size_t>(st.st_size) && HoldsExactly(fd, bytes);
  ::close(fd);
  return 0;
}

std::unique_ptr<TextFile> PosixFileSystem::CreateTextIn(
    Folder* folder, std::unique_ptr<Folder> own_folder, std::string below,
    const std::string& file_name, Place place, const TextFileOptions& options, int* error) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt == 0 && place == Place::kKeepUnchanged) {
      struct stat old;
      const int old_fd = OpenExisting(*folder, below + file_name, &old);
      if (old_fd >= 0) {
        return std::make_unique<PosixKeptFile>(*this, old_fd, old, folder, std::move(own_folder),
                                               std::move(below), file_name, options);
      }
    }
    std::string made = below + TempName();
    const int fd = below.empty() ? ::openat(FdOf(*folder), made.c_str(), flags, 0666)
                                 : OpenBeneath(FdOf(*folder), made, flags, 0666);
    if (fd < 0 && errno == ENOSYS) {
      // No openat2 here: the sub-folders are entered one by one instead.
      if ((*error = EnterBelow(folder, below, &own_folder)) != 0) return nullptr;
      folder = own_folder.get();
      below.clear();
      attempt = -1;
      continue;
    }
    if (fd >= 0) {
      if (options.clear_stale) ClearStaleIn(*folder, below);
      return std::make_unique<PosixCreatedFile>(fd, FdOf(*folder), std::move(own_folder),
                                                std::move(made), below + file_name,
                                                place == Place::kTaken, options.placed);
    }
    if (errno != EEXIST) break;
  }
  *error = errno == ELOOP ? kErrorLink : errno == EXDEV ? kErrorOtherFileSystem : LastError();
  return nullptr;
}

int PosixFileSystem::RemoveStaleTemporary(Folder& parent, const std::string& name) {
  return RemoveStaleAt(FdOf(parent), name.c_str());
}

// The lock file is opened for writing where that is allowed (NFS carries the locks of such
// files to its server), else for reading (a lock file that another user's run made), and
// locked without waiting. A file removed between its open and its lock is opened again.
int PosixFileSystem::LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) {
  const std::string name(kFolderLockName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(FdOf(folder), name.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) fd = ::openat(FdOf(folder), name.c_str(), O_RDONLY | flags);
    if (fd < 0) return errno == ELOOP ? kErrorLink : LastError();
    struct stat mine;
    int error = ::fstat(fd, &mine) != 0  ? LastError()
                : !S_ISREG(mine.st_mode) ? kErrorNotRegular
                : ::flock(fd, LOCK_EX | LOCK_NB) != 0
                    ? (errno == EWOULDBLOCK ? kErrorLocked : LastError())
                    : 0;
    struct stat named;
    if (error == 0 && (::fstatat(FdOf(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                       named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)) {
      ::close(fd);  // removed by the holder that let go meanwhile: again
      continue;
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    const int dir_fd = ::fcntl(FdOf(folder), F_DUPFD_CLOEXEC, 0);
    if (dir_fd < 0) {
      error = LastError();
      ::close(fd);
      return error;
    }
    *lock = std::make_unique<PosixFolderLock>(
        dir_fd, fd,
        FileIdentity{static_cast<uint64_t>(mine.st_dev), static_cast<uint64_t>(mine.st_ino)});
    return 0;
  }
  return kErrorLocked;
}

int PosixFileSystem::GetFileLength(const std::string& path, int64_t* length) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return LastError();
  *length = st.st_size;
  return 0;
}

int PosixFileSystem::RenameFile(const std::string& from, const std::string& to) {
  struct stat from_st;
  if (::lstat(from.c_str(), &from_st) != 0) return LastError();
  if (S_ISLNK(from_st.st_mode)) return kErrorLink;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without the no-replace rename: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    return ::unlink(from.c_str()) == 0 ? 0 : LastError();
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

// Enters the sub-folders `below` ("a/b/") of `folder` one by one, as OpenSubFolder does,
// into `*folder_out`.
int PosixFileSystem::EnterBelow(Folder* folder, const std::string& below,
                                std::unique_ptr<Folder>* folder_out) {
  std::unique_ptr<Folder> current;
  for (std::size_t at = 0; at < below.size();) {
    const std::size_t slash = below.find('/', at);
    std::unique_ptr<Folder> next;
    const int error = OpenSubFolder(current ? *current : *folder, below.substr(at, slash - at),
                                    SubFolderUse::kEnter, &next);
    if (error != 0) return error;
    current = std::move(next);
    at = slash + 1;
  }
  *folder_out = std::move(current);
  return 0;
}

// Clears the temporary files that ended runs left in the sub-folders `below` of `folder`
// (in `folder` itself when empty): once per open folder, and every time for a folder below
// one, which no open folder stands for, unless this process made it (CreateSubFolder).
void PosixFileSystem::ClearStaleIn(Folder& folder, const std::string& below) {
  if (below.empty()) {
    if (static_cast<PosixFolder&>(folder).FirstFileMade()) RemoveStaleTemporaries(FdOf(folder));
    return;
  }
  if (const std::size_t slash = below.find('/'); slash + 1 == below.size()) {
    std::lock_guard lock(made_mutex_);
    if (made_.contains(
            {folder.identity().volume, folder.identity().file, below.substr(0, slash)})) {
      return;
    }
  }
  const int fd = OpenBeneath(FdOf(folder), below, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  RemoveStaleTemporaries(fd);
  ::close(fd);
}

}  // namespace velmora::file_system_detail

namespace velmora {

// Whether the process of a temporary name runs (temporary_files.h).

bool ProcessEnded(uint64_t pid) {
  if (pid == 0 || pid > static_cast<uint64_t>(INT_MAX) || pid == CurrentProcessId()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

uint64_t CurrentProcessId() {
  return static_cast<uint64_t>(::getpid());
}

// The host's name and the process namespace's inode (/proc/self/ns/pid), hashed (FNV-1a): the
// processes of one machine whose ids mean the same.
uint32_t MachineToken() {
  static const uint32_t token = [] {
    std::string seen(256, '\0');
    if (::gethostname(seen.data(), seen.size() - 1) != 0) seen.clear();
    seen.resize(std::strlen(seen.c_str()));
    struct stat ns;
    if (::stat("/proc/self/ns/pid", &ns) == 0) seen.append("/").append(std::to_string(ns.st_ino));
    uint32_t hash = 2166136261u;
    for (const char c : seen) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
  }();
  return token;
}

}  // namespace velmora
