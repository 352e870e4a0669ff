// The profile functions on POSIX: a small INI reader and writer of our own over IniText
// (util/ini_text.h, which tells the file's format).
//
// A file is read once per opening, and only a regular file of a settings file's size: a
// FIFO, a device or a huge file is refused rather than read (or waited for).
//
// A write never leaves a half-written file behind: the new content goes to a temporary file
// beside the old one, which is flushed to the disk and then renamed over it. A crash at any
// moment leaves either the old file or the new one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/profile.h"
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

// Replaces `target` by `content` atomically, giving the new file `mode` (before the umask when
// `mode_is_new`). Returns 0 or an errno value; on failure `target` is untouched.
int ReplaceFile(const std::string& target, std::string_view content, mode_t mode,
                bool mode_is_new) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_is_new ? mode : 0600);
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
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// Writes `section`/`key`=`value` into `file`. Returns 0 or an errno value.
int WriteEntry(const std::string& section, const std::string& key, const std::string& value,
               const std::string& file) {
  if (file.empty() || !IniText::CanWrite(section, key, value)) return EINVAL;

  // Keep a symbolic link in place: replace the file it points to.
  std::string target = file;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved) != nullptr) target = resolved;
  }

  std::string content;
  mode_t mode = 0666;
  bool mode_is_new = true;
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
  ini.Set(section, key, value);
  return ReplaceFile(target, ini.Text(), mode, mode_is_new);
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
    const int error = WriteEntry(section, key, value, file);
    if (error != 0) errno = error;
    return error == 0;
  }
};

}  // namespace

Profile& RealProfile() {
  static PosixProfile profile;
  return profile;
}

}  // namespace velmora
