// The file system of a POSIX system. Paths are the file system's bytes as they are.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace velmora {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool IsHiddenName(const char* name) {
  return name[0] == '.' && !IsDotOrDotDot(name);
}

// The error code of a failed call: errno, or EIO should a call fail without setting it.
int LastError() {
  return errno != 0 ? errno : EIO;
}

// The attribute word of what lstat found, except the hidden bit, which comes from the name.
uint32_t AttributesOf(const struct stat& st) {
  uint32_t word = 0;
  if (S_ISDIR(st.st_mode)) word |= kAttrDirectory;
  if (S_ISLNK(st.st_mode)) word |= kAttrReparsePoint;
  if ((st.st_mode & S_IWUSR) == 0) word |= kAttrReadOnly;
  return word;
}

// The last component of `path`, trailing separators ignored.
std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `folder` + separator + `name`, with no doubled separator.
std::string JoinPath(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// What a directory entry is, from d_type where the file system fills it, else from fstatat
// without following a link. Returns false when neither tells.
enum class Kind { kFolder, kLink, kOther };
bool KindOf(int dir_fd, const struct dirent& d, Kind* kind) {
  switch (d.d_type) {
    case DT_DIR:
      *kind = Kind::kFolder;
      return true;
    case DT_LNK:
      *kind = Kind::kLink;
      return true;
    case DT_UNKNOWN:
      break;
    default:
      *kind = Kind::kOther;
      return true;
  }
  struct stat st;
  if (fstatat(dir_fd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *kind = S_ISDIR(st.st_mode) ? Kind::kFolder : S_ISLNK(st.st_mode) ? Kind::kLink : Kind::kOther;
  return true;
}

// Reads the next entry of `dir`. Returns null at the end, and sets *error on a failure.
struct dirent* ReadEntry(DIR* dir, int* error) {
  errno = 0;
  struct dirent* d = readdir(dir);
  *error = d == nullptr ? errno : 0;
  return d;
}

class PosixDirListing final : public DirListing {
 public:
  explicit PosixDirListing(DIR* dir) : dir_(dir) {}
  ~PosixDirListing() override { closedir(dir_); }
  PosixDirListing(const PosixDirListing&) = delete;
  PosixDirListing& operator=(const PosixDirListing&) = delete;

  bool Next(DirEntry* entry) override {
    int error = 0;
    struct dirent* d = ReadEntry(dir_, &error);
    if (d == nullptr) return false;
    Fill(*d, entry);
    return true;
  }

  // The attribute word from d_type and the name; one fstatat only where d_type is unknown.
  void Fill(const struct dirent& d, DirEntry* entry) {
    entry->name.assign(d.d_name);
    uint32_t word = IsHiddenName(d.d_name) ? kAttrHidden : 0u;
    Kind kind = Kind::kOther;
    if (KindOf(dirfd(dir_), d, &kind)) {
      if (kind == Kind::kFolder) word |= kAttrDirectory;
      if (kind == Kind::kLink) word |= kAttrReparsePoint;
    }
    entry->attributes = word;
  }

 private:
  DIR* dir_;
};

constexpr std::size_t kTextBufferSize = 64 * 1024;

// Writes all of `data` to `fd`. Returns 0 or the error code.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

class PosixTextFile final : public TextFile {
 public:
  explicit PosixTextFile(int fd) : fd_(fd) { buffer_.reserve(kTextBufferSize); }
  ~PosixTextFile() override { Close(); }
  PosixTextFile(const PosixTextFile&) = delete;
  PosixTextFile& operator=(const PosixTextFile&) = delete;

  // The 8-bit code page of a POSIX system is the text's bytes as they are.
  int WriteLine(std::string_view line_utf8) override {
    if (fd_ < 0) return EBADF;
    buffer_.append(line_utf8);
    buffer_.append("\r\n");
    return buffer_.size() >= kTextBufferSize ? Flush() : 0;
  }

  int Length(int64_t* length) override {
    if (fd_ < 0) return EBADF;
    if (const int error = Flush()) return error;
    struct stat st;
    if (fstat(fd_, &st) != 0) return LastError();
    *length = st.st_size;
    return 0;
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    int error = Flush();
    if (close(std::exchange(fd_, -1)) != 0 && error == 0) error = LastError();
    return error;
  }

 private:
  int Flush() {
    const int error = WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();  // a failed write loses what was buffered, as a failed write would
    return error;
  }

  int fd_;
  std::string buffer_;
};

// Opens a folder for reading its entries, never through a link.
int OpenFolderAt(int dir_fd, const char* path) {
  return openat(dir_fd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder `name` below `dir_fd`; when its owner lacks access, grants it first, as
// the folder is about to be removed.
int OpenFolderForRemoval(int dir_fd, const char* name) {
  int fd = OpenFolderAt(dir_fd, name);
  if (fd < 0 && errno == EACCES) {
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        fchmodat(dir_fd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0) {
      fd = OpenFolderAt(dir_fd, name);
    }
  }
  return fd;
}

int RemoveContents(int dir_fd);

// Removes the entry `name` of the folder `dir_fd`, a folder with all its contents.
int RemoveEntry(int dir_fd, const char* name, Kind kind) {
  if (kind != Kind::kFolder) return unlinkat(dir_fd, name, 0) == 0 ? 0 : LastError();
  const int fd = OpenFolderForRemoval(dir_fd, name);
  if (fd < 0) return LastError();
  const int error = RemoveContents(fd);
  close(fd);
  if (error != 0) return error;
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 ? 0 : LastError();
}

// Removes everything inside the open folder `dir_fd`. The whole listing is read before the
// first removal, so that removals cannot disturb it. Stops at the first failure.
int RemoveContents(int dir_fd) {
  // Write access to the folder itself is what removing its entries needs.
  struct stat st;
  if (fstat(dir_fd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
    fchmod(dir_fd, (st.st_mode & 07777) | S_IRWXU);
  }
  const int list_fd = dup(dir_fd);
  if (list_fd < 0) return LastError();
  DIR* dir = fdopendir(list_fd);
  if (dir == nullptr) {
    const int error = LastError();
    close(list_fd);
    return error;
  }
  std::vector<std::pair<std::string, Kind>> entries;
  int error = 0;
  while (struct dirent* d = ReadEntry(dir, &error)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    Kind kind = Kind::kOther;
    if (!KindOf(dir_fd, *d, &kind)) {
      if (errno == ENOENT) continue;  // gone already
      error = LastError();
      break;
    }
    entries.emplace_back(d->d_name, kind);
  }
  closedir(dir);
  for (std::size_t i = 0; error == 0 && i < entries.size(); ++i) {
    error = RemoveEntry(dir_fd, entries[i].first.c_str(), entries[i].second);
  }
  return error;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
      *error = LastError();
      return nullptr;
    }
    auto listing = std::make_unique<PosixDirListing>(dir);
    int read_error = 0;
    struct dirent* d = ReadEntry(dir, &read_error);
    if (d == nullptr) {
      *error = read_error != 0 ? read_error : ENOENT;
      return nullptr;
    }
    listing->Fill(*d, first);
    return listing;
  }

  int GetAttributes(const std::string& path, uint32_t* attributes) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return LastError();
    const std::string name(LastComponent(path));
    *attributes = AttributesOf(st) | (IsHiddenName(name.c_str()) ? kAttrHidden : 0u);
    return 0;
  }

  int CreateFolder(const std::string& path) override {
    return mkdir(path.c_str(), 0777) == 0 ? 0 : LastError();
  }

  bool IsAlreadyExists(int error) const override { return error == EEXIST; }

  bool FolderExists(const std::string& path) override {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  int DeleteTree(const std::string& path) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return LastError();
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    const int fd = OpenFolderForRemoval(AT_FDCWD, path.c_str());
    if (fd < 0) return LastError();
    const int error = RemoveContents(fd);
    close(fd);
    if (error != 0) return error;
    return rmdir(path.c_str()) == 0 ? 0 : LastError();
  }

  int ReadFolder(const std::string& path, FolderContents* contents) override {
    contents->subfolder_paths.clear();
    contents->file_count = 0;
    const int fd = OpenFolderAt(AT_FDCWD, path.c_str());
    if (fd < 0) return LastError();
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      const int error = LastError();
      close(fd);
      return error;
    }
    int error = 0;
    while (struct dirent* d = ReadEntry(dir, &error)) {
      if (IsDotOrDotDot(d->d_name)) continue;
      Kind kind = Kind::kOther;
      if (KindOf(fd, *d, &kind) && kind == Kind::kFolder) {
        contents->subfolder_paths.push_back(JoinPath(path, d->d_name));
      } else {
        ++contents->file_count;  // files, links and whatever else is not a folder
      }
    }
    closedir(dir);
    return error;
  }

  int RemoveEmptyFolder(const std::string& path) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return LastError();
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if ((st.st_mode & S_IWUSR) == 0) return EACCES;
    return rmdir(path.c_str()) == 0 ? 0 : LastError();
  }

  std::unique_ptr<TextFile> OpenText(const std::string& path, bool append, int* error) override {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
      *error = LastError();
      return nullptr;
    }
    return std::make_unique<PosixTextFile>(fd);
  }

  int GetFileLength(const std::string& path, int64_t* length) override {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return LastError();
    *length = st.st_size;
    return 0;
  }

  int CopyFile(const std::string& from, const std::string& to) override {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return LastError();
    const int error = CopyFrom(in, to);
    close(in);
    return error;
  }

  int DeleteFile(const std::string& path) override {
    return unlink(path.c_str()) == 0 ? 0 : LastError();
  }

 private:
  // Copies the open file `in` to `to`, which is emptied first unless it is `in` itself.
  static int CopyFrom(int in, const std::string& to) {
    struct stat from_st;
    if (fstat(in, &from_st) != 0) return LastError();
    if (S_ISDIR(from_st.st_mode)) return EISDIR;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, from_st.st_mode & 0777);
    if (out < 0) return LastError();
    int error = CopyInto(in, out, from_st);
    if (close(out) != 0 && error == 0) error = LastError();
    return error;
  }

  static int CopyInto(int in, int out, const struct stat& from_st) {
    struct stat to_st;
    if (fstat(out, &to_st) != 0) return LastError();
    // Emptying the target when it is the source would lose the file.
    if (to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino) return EINVAL;
    if (ftruncate(out, 0) != 0) return LastError();
    std::vector<char> buffer(128 * 1024);
    for (;;) {
      const ssize_t n = read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return 0;
      if (const int error = WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) {
        return error;
      }
    }
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace velmora
