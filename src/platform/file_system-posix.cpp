// The folder API of a POSIX system: listing, paths and open folders. Paths are the file
// system's bytes as they are. The files (text files, the temporary files that write them, the
// log's length and rename) are in text_file-posix.cpp.
//
// Open folders are directory descriptors, and everything done below one is done relative to
// it (openat, mkdirat, unlinkat, renameat), so that a folder renamed or replaced by a link
// meanwhile can never redirect a write or a removal.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_internal-posix.h"

namespace velmora::file_system_detail {

namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool IsHiddenName(const char* name) {
  return name[0] == '.' && !IsDotOrDotDot(name);
}

// The attribute word of what lstat found, except the hidden bit, which comes from the name.
uint32_t AttributesOf(const struct stat& st) {
  uint32_t word = 0;
  if (S_ISDIR(st.st_mode)) word |= kAttrDirectory;
  if (S_ISLNK(st.st_mode)) word |= kAttrReparsePoint;
  if ((st.st_mode & S_IWUSR) == 0) word |= kAttrReadOnly;
  return word;
}

// `folder` + separator + `name`, with no doubled separator.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// The path one level up from `path`, a folder's full path; the root stays the root.
std::string ParentPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What statx (or, where the system lacks it, fstatat) says of a file.
struct Facts {
  FileIdentity identity;
  mode_t mode = 0;
  bool mount_root = false;
  bool mount_root_known = false;  // false where the system cannot tell
};

int StatAt(int dir_fd, const char* name, int flags, Facts* facts) {
  struct statx stx;
  if (::statx(dir_fd, name, flags, STATX_TYPE | STATX_MODE | STATX_INO, &stx) == 0) {
    facts->identity.volume = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    facts->identity.file = stx.stx_ino;
    facts->mode = stx.stx_mode;
    facts->mount_root_known = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    facts->mount_root = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return 0;
  }
  if (errno != ENOSYS) return LastError();
  struct stat st;
  if (::fstatat(dir_fd, name, &st, flags & (AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW)) != 0) {
    return LastError();
  }
  facts->identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  facts->mode = st.st_mode;
  facts->mount_root_known = false;
  return 0;
}

int StatOpen(int fd, Facts* facts) {
  return StatAt(fd, "", AT_EMPTY_PATH, facts);
}

// Whether the open folder `fd` is the root of a mounted file system. Where statx cannot tell,
// a folder whose parent lies on another device, or is the folder itself, is one.
bool IsMountRoot(int fd, const Facts& facts) {
  if (facts.mount_root_known) return facts.mount_root;
  Facts parent;
  if (StatAt(fd, "..", AT_SYMLINK_NOFOLLOW, &parent) != 0) return false;
  return parent.identity.volume != facts.identity.volume || parent.identity == facts.identity;
}

// Opens a folder for reading its entries, never through a link.
int OpenFolderAt(int dir_fd, const char* path) {
  return ::openat(dir_fd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Wraps the directory descriptor `fd` (which it takes over) with its facts and `path`.
int MakeFolder(int fd, std::string path, std::unique_ptr<Folder>* folder) {
  Facts facts;
  if (const int error = StatOpen(fd, &facts)) {
    ::close(fd);
    return error;
  }
  *folder =
      std::make_unique<PosixFolder>(fd, std::move(path), facts.identity, IsMountRoot(fd, facts));
  return 0;
}

// The path of `path` as the system resolves it; `path` itself when it cannot be resolved.
std::string RealPathOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string real(resolved);
  std::free(resolved);
  return real;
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
  if (::fstatat(dir_fd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *kind = S_ISDIR(st.st_mode) ? Kind::kFolder : S_ISLNK(st.st_mode) ? Kind::kLink : Kind::kOther;
  return true;
}

// The attribute word of a listed entry: from d_type and the name; one fstatat only where
// d_type is unknown.
void FillEntry(int dir_fd, const struct dirent& d, DirEntry* entry) {
  entry->name.assign(d.d_name);
  uint32_t word = IsHiddenName(d.d_name) ? kAttrHidden : 0u;
  Kind kind = Kind::kOther;
  if (KindOf(dir_fd, d, &kind)) {
    if (kind == Kind::kFolder) word |= kAttrDirectory;
    if (kind == Kind::kLink) word |= kAttrReparsePoint;
  }
  entry->attributes = word;
}

class PosixDirListing final : public DirListing {
 public:
  explicit PosixDirListing(DIR* dir) : dir_(dir) {}
  ~PosixDirListing() override { ::closedir(dir_); }
  PosixDirListing(const PosixDirListing&) = delete;
  PosixDirListing& operator=(const PosixDirListing&) = delete;

  bool Next(DirEntry* entry) override {
    int error = 0;
    struct dirent* d = ReadEntry(dir_, &error);
    if (d == nullptr) return false;
    FillEntry(::dirfd(dir_), *d, entry);
    return true;
  }

 private:
  DIR* dir_;
};

// Whether the entry `name` of the folder `dir_fd` is a symbolic link.
bool IsLinkAt(int dir_fd, const std::string& name) {
  struct stat st;
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the sub-folder `name` of `parent` into `*fd`, never through a link.
int OpenBelow(Folder& parent, const std::string& name, int* fd) {
  *fd = OpenFolderAt(FdOf(parent), name.c_str());
  if (*fd >= 0) return 0;
  if (errno != ELOOP && errno != ENOTDIR) return LastError();
  return IsLinkAt(FdOf(parent), name) ? kErrorLink : ENOTDIR;
}

}  // namespace

// Shared with the files (file_system_internal-posix.h).

int LastError() {
  return errno != 0 ? errno : EIO;
}

std::string_view LastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct dirent* ReadEntry(DIR* dir, int* error) {
  errno = 0;
  struct dirent* d = ::readdir(dir);
  *error = d == nullptr ? errno : 0;
  return d;
}

// The folder API of PosixFileSystem.

std::unique_ptr<DirListing> PosixFileSystem::ListFirst(const std::string& folder, DirEntry* first,
                                                       int* error) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    *error = LastError();
    return nullptr;
  }
  auto listing = std::make_unique<PosixDirListing>(dir);
  if (!listing->Next(first)) {
    *error = errno != 0 ? errno : ENOENT;
    return nullptr;
  }
  return listing;
}

// The file systems whose calls go to a server: NFS, SMB and CIFS, FUSE, Ceph, AFS, Coda,
// 9P, Lustre.
bool PosixFileSystem::IsOnShare(const std::string& path) {
  static constexpr unsigned long kShareTypes[] = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42,
                                                  0x65735546, 0x00C36400, 0x5346414F, 0x73757245,
                                                  0x01021997, 0x0BD00BD0};
  std::string at = path.empty() ? std::string(".") : path;
  for (;;) {
    struct statfs fs;
    if (::statfs(at.c_str(), &fs) == 0) {
      for (const unsigned long type : kShareTypes) {
        if (static_cast<unsigned long>(fs.f_type) == type) return true;
      }
      return false;
    }
    if ((errno != ENOENT && errno != ENOTDIR) || at == "/" || at == ".") return false;
    while (at.size() > 1 && at.back() == '/') at.pop_back();  // the folder above
    const std::size_t slash = at.rfind('/');
    at = slash == std::string::npos ? std::string(".") : at.substr(0, slash == 0 ? 1 : slash);
  }
}

int PosixFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return LastError();
  const std::string name(LastComponent(path));
  *attributes = AttributesOf(st) | (IsHiddenName(name.c_str()) ? kAttrHidden : 0u);
  return 0;
}

int PosixFileSystem::GetAttributesIn(Folder& parent, const std::string& name,
                                     uint32_t* attributes) {
  struct stat st;
  if (::fstatat(FdOf(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  *attributes = AttributesOf(st) | (IsHiddenName(name.c_str()) ? kAttrHidden : 0u);
  return 0;
}

int PosixFileSystem::CreateFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : LastError();
}

bool PosixFileSystem::IsAlreadyExists(int error) const {
  return error == EEXIST;
}

bool PosixFileSystem::IsNotFolder(int error) const {
  return error == ENOTDIR;
}

bool PosixFileSystem::IsNoSpace(int error) const {
  return error == ENOSPC || error == EDQUOT;
}

bool PosixFileSystem::FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int PosixFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  if (path.empty()) return ENOENT;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  return MakeFolder(fd, RealPathOf(path), folder);
}

FileIdentity PosixFolder::ReadIdentity() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int PosixFileSystem::OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                   std::unique_ptr<Folder>* folder) {
  int fd = -1;
  if (const int error = OpenBelow(parent, name, &fd)) return error;
  const std::string path = JoinPath(parent.path(), name);
  if (use == SubFolderUse::kMade) {
    // A folder made a moment ago is mounted on by nobody, and holds no temporary file that an
    // ended run left; its identity is read only when it is asked for.
    auto made = std::make_unique<PosixFolder>(fd, path);
    (void)made->FirstFileMade();
    *folder = std::move(made);
    return 0;
  }
  std::unique_ptr<Folder> opened;
  if (const int error = MakeFolder(fd, path, &opened)) return error;
  if (use == SubFolderUse::kEnter &&
      (opened->identity().volume != parent.identity().volume || opened->is_mount_root())) {
    return kErrorOtherFileSystem;
  }
  *folder = std::move(opened);
  return 0;
}

int PosixFileSystem::CheckSubFolder(Folder& parent, const std::string& name) {
  Facts facts;
  if (const int error = StatAt(FdOf(parent), name.c_str(), AT_SYMLINK_NOFOLLOW, &facts)) {
    return error;
  }
  if (S_ISLNK(facts.mode)) return kErrorLink;
  if (!S_ISDIR(facts.mode)) return ENOTDIR;
  if (facts.identity.volume != parent.identity().volume || facts.mount_root) {
    return kErrorOtherFileSystem;
  }
  return 0;
}

namespace {

// A listing reads a duplicate of the folder's descriptor, rewound, which the listing closes
// while the folder stays open for what is done below it. A duplicate costs no call to the file
// system (opening "." again would be one more round trip on a share); it shares its position
// with the folder's own descriptor, which nothing else reads: one listing of a folder at a time.
int ListingDescriptor(Folder& folder) {
  const int fd = ::fcntl(FdOf(folder), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<DirListing> PosixFileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                            int* error) {
  const int list_fd = ListingDescriptor(folder);
  if (list_fd < 0) {
    *error = LastError();
    return nullptr;
  }
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    *error = LastError();
    ::close(list_fd);
    return nullptr;
  }
  auto listing = std::make_unique<PosixDirListing>(dir);
  errno = 0;
  if (!listing->Next(first)) {
    *error = errno != 0 ? errno : ENOENT;
    return nullptr;
  }
  return listing;
}

int PosixFileSystem::OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) {
  const int fd = ::openat(FdOf(folder), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  return MakeFolder(fd, ParentPath(folder.path()), parent);
}

int PosixFileSystem::ListFolder(Folder& folder, std::vector<DirEntry>* entries) {
  entries->clear();
  const int list_fd = ListingDescriptor(folder);
  if (list_fd < 0) return LastError();
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    const int error = LastError();
    ::close(list_fd);
    return error;
  }
  int error = 0;
  while (struct dirent* d = ReadEntry(dir, &error)) {
    if (IsDotOrDotDot(d->d_name)) continue;
    FillEntry(FdOf(folder), *d, &entries->emplace_back());
  }
  ::closedir(dir);
  return error;
}

int PosixFileSystem::CreateSubFolder(Folder& parent, const std::string& name) {
  if (::mkdirat(FdOf(parent), name.c_str(), 0777) != 0) return LastError();
  std::lock_guard lock(made_mutex_);
  made_.emplace(parent.identity().volume, parent.identity().file, name);
  return 0;
}

int PosixFileSystem::RemoveSubFolder(Folder& parent, const std::string& name, bool force) {
  struct stat st;
  if (::fstatat(FdOf(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (S_ISLNK(st.st_mode)) return kErrorLink;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // Removing a folder needs no access to the folder itself, only to its parent.
  if (!force && (st.st_mode & S_IWUSR) == 0) return EACCES;
  return ::unlinkat(FdOf(parent), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : LastError();
}

int PosixFileSystem::RemoveEntry(Folder& parent, const std::string& name) {
  return ::unlinkat(FdOf(parent), name.c_str(), 0) == 0 ? 0 : LastError();
}

int PosixFileSystem::MakeRemovable(Folder& parent, const std::string& name) {
  if (::geteuid() == 0) return 0;  // root needs no permission bits
  struct stat st;
  if (::fstatat(FdOf(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (!S_ISDIR(st.st_mode) || (st.st_mode & S_IRWXU) == S_IRWXU) return 0;
  // Should the folder be replaced by a link meanwhile, the change of mode reaches only a file
  // of this user's own: nobody else's file takes it.
  const mode_t mode = (st.st_mode & 07777) | S_IRWXU;
  return ::fchmodat(FdOf(parent), name.c_str(), mode, 0) == 0 ? 0 : LastError();
}

}  // namespace velmora::file_system_detail

namespace velmora {

std::size_t NameLength(std::string_view name) {
  return name.size();
}

FileSystem& RealFileSystem() {
  static file_system_detail::PosixFileSystem file_system;
  return file_system;
}

}  // namespace velmora
