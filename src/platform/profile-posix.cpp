// The profile functions on POSIX: a small INI reader and writer of our own over IniText
// (util/ini_text.h, which tells the file's format).
//
// A file is read once per opening, and only a regular file of a settings file's size: a
// FIFO, a device or a huge file is refused rather than read (or waited for).
//
// A write never leaves a half-written file behind: the new content goes to a temporary file
// beside the old one, which is flushed to the disk and then renamed over it. A crash at any
// moment leaves either the old file or the new one, and the temporary file of a crashed (or
// killed) process goes at the next write. Writes take the file's lock, so that two processes
// saving at once never lose each other's values. A symbolic link is written through (the
// file it points to is replaced) only where nobody else could have placed or aimed it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/profile.h"
#include "platform/temporary_files.h"
#include "util/ini_text.h"
#include "util/text.h"

namespace velmora {
namespace {

// Reads the regular file open as `fd`, of at most kMaxProfileBytes, into `content`. Returns 0
// or an error code.
int ReadOpenFile(int fd, std::string* content) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kErrorNotRegular;
  if (st.st_size > static_cast<off_t>(kMaxProfileBytes)) return kErrorTooLarge;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    content->append(buffer, static_cast<std::size_t>(n));
    if (content->size() > kMaxProfileBytes) return kErrorTooLarge;  // it grew meanwhile
  }
}

// Reads the settings file `file` whole into `content`. Returns 0 or an error code.
int ReadWhole(const std::string& file, std::string* content) {
  if (file.empty()) return ENOENT;
  // O_NONBLOCK keeps a FIFO from blocking the open; it changes nothing for a regular file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ReadOpenFile(fd, content);
  ::close(fd);
  return error;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes from the folder `folder` the temporary files of the settings file `name` that a
// process which has ended (a killed one) left: regular files only, never through a link.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  const int list_fd = ::dup(dir_fd);
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> stale;
  while (const struct dirent* d = ::readdir(dir)) {
    if (IsStaleSettingsTemporary(d->d_name, name)) stale.emplace_back(d->d_name);
  }
  ::closedir(dir);
  for (const std::string& entry : stale) {
    struct stat st;
    if (::fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(dir_fd, entry.c_str(), 0);
    }
  }
  ::close(dir_fd);
}

// Replaces `target` by `content` atomically, giving the new file `mode` (before the umask when
// `mode_is_new`). Returns 0 or an errno value; on failure `target` is untouched.
int ReplaceFile(const std::string& target, std::string_view content, mode_t mode,
                bool mode_is_new) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(target);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (target.find('/') == std::string::npos ? "" : folder + "/") +
           SettingsTemporaryName(LastNameOf(target), counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                mode_is_new ? mode : 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = mode_is_new ? 0 : (::fchmod(fd, mode) == 0 ? 0 : errno);
  if (error == 0) error = WriteAll(fd, content);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable; the file is complete whether or not this succeeds.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// Whether the folder `folder` is one that only its owner, this user or root, may write: the
// rule ssh applies to the folders of its files. Returns 0 or kErrorUntrustedLink (or the error
// of looking).
int CheckOwnersAlone(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return kErrorUntrustedLink;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? kErrorUntrustedLink : 0;
}

// The file that writing `file` replaces: `file` itself, or, when it is a symbolic link (as
// dotfile managers make), the file it points to, in `*target`. A link is written through only
// when nobody else could have placed it or aimed it: the folder that holds the link and the
// folder that holds the file it points to may be written by their owner alone (this user or
// root), and that file is a regular file of this user's own. Otherwise, and for a link that
// points to nothing, kErrorUntrustedLink.
int TargetOf(const std::string& file, std::string* target) {
  *target = file;
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
  if (const int error = CheckOwnersAlone(FolderOf(file))) return error;
  char* resolved = ::realpath(file.c_str(), nullptr);
  if (resolved == nullptr) return kErrorUntrustedLink;
  *target = resolved;
  std::free(resolved);
  if (const int error = CheckOwnersAlone(FolderOf(*target))) return error;
  if (::lstat(target->c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kErrorNotRegular;
  return st.st_uid == ::geteuid() ? 0 : kErrorUntrustedLink;
}

// Holds the settings file's lock, the file `file` + ".lock" beside it, for as long as it lives.
// Where the lock file cannot be made (a folder that cannot be written), nothing is held: the
// writing then fails as it would.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& file) {
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 0666);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(std::exchange(fd_, -1));
    }
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~SettingsLock() {
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  int fd_ = -1;
};

// Writes every entry of `entries` into `file` in one replacement, under the file's lock.
// Returns 0 or an errno value (or one of Velmora's own codes).
int WriteEntries(const std::vector<ProfileEntry>& entries, const std::string& file) {
  if (file.empty()) return EINVAL;
  const SettingsLock lock(file);

  std::string target;
  if (const int error = TargetOf(file, &target)) return error;
  RemoveStaleTemporaries(FolderOf(target), LastNameOf(target));

  std::string content;
  mode_t mode = 0666;
  bool mode_is_new = true;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kErrorNotRegular;
    // A read-only file stays as it is, for root as well, as the Windows program's files do.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return EACCES;
    if (const int error = ReadWhole(target, &content); error != 0) return error;
    mode = st.st_mode & 07777;
    mode_is_new = false;
  } else if (errno != ENOENT) {
    return errno;
  }

  IniText ini(content);
  int refused = 0;
  for (const ProfileEntry& e : entries) {
    if (IniText::CanWrite(e.section, e.key, e.value)) {
      ini.Set(e.section, e.key, e.value);
    } else {
      refused = EINVAL;
    }
  }
  // The program's own file has CR LF line ends, as the Windows program's; a file written
  // through a link (the user's own, kept by a dotfile manager, say) keeps its LF line ends.
  const bool lf_only = target != file && content.find('\n') != std::string::npos &&
                       content.find('\r') == std::string::npos;
  const int error = ReplaceFile(target, ini.Text(lf_only ? "\n" : "\r\n"), mode, mode_is_new);
  return error != 0 ? error : refused;
}

class PosixProfileReader final : public ProfileReader {
 public:
  explicit PosixProfileReader(const std::string& content) : ini_(content) {}

  std::string Read(const std::string& section, const std::string& key, const std::string& fallback,
                   std::size_t buffer_size) override {
    const std::size_t max_bytes = buffer_size == 0 ? 0 : buffer_size - 1;
    const std::optional<std::string_view> value = ini_.Find(section, key);
    return std::string(Utf8PrefixBytes(value ? *value : std::string_view(fallback), max_bytes));
  }

 private:
  IniText ini_;
};

class PosixProfile : public Profile {
 public:
  int Open(const std::string& file, std::unique_ptr<ProfileReader>* reader) override {
    std::string content;
    if (const int error = ReadWhole(file, &content)) return error;
    *reader = std::make_unique<PosixProfileReader>(content);
    return 0;
  }

  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override {
    if (!IniText::CanWrite(section, key, value)) {
      errno = EINVAL;
      return false;
    }
    const int error = WriteEntries({{section, key, value}}, file);
    if (error != 0) errno = error;
    return error == 0;
  }

  int WriteAll(const std::string& file, const std::vector<ProfileEntry>& entries) override {
    return WriteEntries(entries, file);
  }
};

}  // namespace

Profile& RealProfile() {
  static PosixProfile profile;
  return profile;
}

}  // namespace velmora
