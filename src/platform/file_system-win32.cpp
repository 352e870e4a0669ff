// The folder API of Windows, through the wide (UTF-16) Win32 functions: listing, paths and
// open folders. Paths arrive as UTF-8 and are converted at each call; error codes are
// GetLastError() values. The files (text files, the temporary files that write them, the log's
// length and rename) are in text_file-win32.cpp.
//
// An open folder is a handle that does not share deletion, so that the folder can be neither
// renamed nor removed while it is held, and its full path in the "\\?\" form, which reaches
// paths of any length. What is made or removed in it goes by that path, which cannot change.

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_internal-win32.h"
#include "platform/utf16-win32.h"
#include "util/text.h"

namespace velmora::file_system_detail {

using win32::Utf8;
using win32::Wide;
using win32::WidePath;

namespace {

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// A "\\?\" path as the user writes it.
std::string DisplayPath(std::wstring_view path) {
  if (path.starts_with(kLongUncPrefix)) return "\\\\" + Utf8(path.substr(kLongUncPrefix.size()));
  if (path.starts_with(kLongPrefix)) return Utf8(path.substr(kLongPrefix.size()));
  return Utf8(path);
}

// The length of the root of a "\\?\" path: "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t RootLength(const std::wstring& path) {
  if (path.starts_with(kLongUncPrefix)) {
    const std::size_t server = path.find(L'\\', kLongUncPrefix.size());
    if (server == std::wstring::npos) return path.size();
    const std::size_t share = path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path.size() : share + 1;
  }
  const std::size_t root = path.find(L'\\', kLongPrefix.size());
  return root == std::wstring::npos ? path.size() : root + 1;
}

// `path` without trailing separators, except the root's own.
std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > RootLength(path) && path.back() == L'\\') path.pop_back();
  return path;
}

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;  // no rename, no removal

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Whether `path` ("\\?\" form) is the root of a volume: a drive, a share or a mounted folder.
bool IsVolumeRoot(const std::wstring& path) {
  const std::wstring folder = WithoutTrailingSeparator(path) + L"\\";
  std::wstring volume(folder.size() + MAX_PATH, L'\0');
  if (!GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return ParentPath(path) == WithoutTrailingSeparator(path);
  }
  volume.resize(wcslen(volume.c_str()));
  const auto comparable = [](std::wstring_view p) {
    std::wstring text(p.starts_with(kLongPrefix) ? p.substr(kLongPrefix.size()) : p);
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    std::transform(text.begin(), text.end(), text.begin(), towupper);
    return text;
  };
  return comparable(volume) == comparable(folder);
}

// The real path of the open `handle` in the "\\?\" form; empty when the system cannot tell.
std::wstring FinalPath(HANDLE handle) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), size, flags);
  if (n == 0 || n >= size) return {};
  path.resize(n);
  return path;
}

// Whether this process runs under wine.
bool UnderWine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
  return wine;
}

// `path` as it can be compared with what GetFinalPathNameByHandleW gives: without the "\\?\"
// prefix and trailing separators, letters' case ignored, and every name without the dots and
// blanks it ends with, which wine's answer drops.
std::wstring ComparableFinal(std::wstring_view path) {
  if (path.starts_with(kLongPrefix)) path.remove_prefix(kLongPrefix.size());
  std::wstring text;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    std::wstring_view name = path.substr(start, end - start);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
    if (!name.empty()) {
      if (!text.empty()) text += L'\\';
      text += name;
    }
    start = end + 1;
  }
  std::transform(text.begin(), text.end(), text.begin(), towupper);
  return text;
}

// Whether a name of `path` ends in a dot or a blank (other than "." and "..").
bool HasNameEndingInDotOrBlank(std::wstring_view path) {
  for (std::size_t end = 0; end < path.size(); ++end) {
    const bool name_end = end + 1 == path.size() || path[end + 1] == L'\\';
    if (!name_end || (path[end] != L'.' && path[end] != L' ')) continue;
    const std::size_t start = path.rfind(L'\\', end);
    const std::wstring_view name =
        path.substr(start == std::wstring_view::npos ? 0 : start + 1,
                    end + 1 - (start == std::wstring_view::npos ? 0 : start + 1));
    if (name != L"." && name != L".." && name != L"?") return true;
  }
  return false;
}

// Under wine a Unix symbolic link to a file shows as the file itself, no reparse point, and
// deleting it by its name deletes the file it points to, wherever that is. Such a link is known
// by the real path of what its name opens, which is another name: true then. Always false
// outside wine, where every link is a reparse point.
bool IsHiddenUnixLink(const std::wstring& path) {
  if (!UnderWine()) return false;
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;  // a dangling link: nothing to lose
  const std::wstring real = FinalPath(file);
  CloseHandle(file);
  return !real.empty() && ComparableFinal(real) != ComparableFinal(path);
}

// How a folder is reached: by the name the user gave (links followed, its real path and
// whether it is a volume root asked of the system), as a sub-folder (never through a link;
// never a volume root, since every mount point is a reparse point), or as a parent (a real
// folder above a real one; a root by its path).
enum class Reach { kNamed, kBelow, kAbove };

// Opens the folder `path` ("\\?\" form) as `reach` says; the handle shares neither renaming
// nor removal.
int OpenFolderHandle(const std::wstring& path, Reach reach, std::unique_ptr<Folder>* folder) {
  const bool follow = reach == Reach::kNamed;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // A sub-folder needs its attributes only; the others their identity at once.
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool read = reach == Reach::kBelow ? GetFileInformationByHandleEx(
                                                 handle, FileAttributeTagInfo, &tag, sizeof tag)
                                           : GetFileInformationByHandle(handle, &info);
  const DWORD attributes = reach == Reach::kBelow ? tag.FileAttributes : info.dwFileAttributes;
  int error = read ? 0 : LastError();
  if (error == 0 && !follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = kErrorLink;
  }
  // Under wine a sub-folder's handle opened through a Unix link is the target's, without the
  // reparse-point bit: its real path, another one, tells it.
  if (error == 0 && reach == Reach::kBelow && UnderWine()) {
    const std::wstring real = FinalPath(handle);
    if (!real.empty() && ComparableFinal(real) != ComparableFinal(path)) error = kErrorLink;
  }
  if (error == 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
  if (error != 0) {
    CloseHandle(handle);
    return error;
  }
  if (reach == Reach::kBelow) {
    *folder = std::make_unique<Win32Folder>(handle, WithoutTrailingSeparator(path));
    return 0;
  }
  std::wstring real = follow ? FinalPath(handle) : std::wstring();
  // The names as written where the real path is the same path (wine drops the dots and blanks
  // that names end with).
  if (real.empty() ||
      (HasNameEndingInDotOrBlank(path) && ComparableFinal(real) == ComparableFinal(path))) {
    real = path;
  }
  real = WithoutTrailingSeparator(real);
  const bool mount_root = follow ? IsVolumeRoot(real) : real.size() <= RootLength(real);
  *folder = std::make_unique<Win32Folder>(handle, std::move(real), IdentityOf(info), mount_root);
  return 0;
}

class Win32DirListing final : public DirListing {
 public:
  explicit Win32DirListing(HANDLE search) : search_(search) {}
  ~Win32DirListing() override { FindClose(search_); }
  Win32DirListing(const Win32DirListing&) = delete;
  Win32DirListing& operator=(const Win32DirListing&) = delete;

  bool Next(DirEntry* entry) override {
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(search_, &data)) return false;
    Fill(data, entry);
    return true;
  }

  // The attribute word as the system gives it, and the name up to its first NUL.
  static void Fill(const WIN32_FIND_DATAW& data, DirEntry* entry) {
    entry->attributes = data.dwFileAttributes;
    entry->name = Utf8(data.cFileName);
  }

 private:
  HANDLE search_;
};

// A listing of an open folder by its handle, a buffer of entries at a time: what the folder
// holds, whatever its name now names.
class Win32HandleListing final : public DirListing {
 public:
  explicit Win32HandleListing(HANDLE folder) : folder_(folder) {}

  // Starts from the first entry. Returns 0 or the error; an empty listing gives
  // ERROR_FILE_NOT_FOUND, as a search by path does.
  int Start(DirEntry* first) {
    if (!Fill(FileIdBothDirectoryRestartInfo)) {
      const int error = LastError();
      return error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error;
    }
    return Next(first) ? 0 : ERROR_FILE_NOT_FOUND;
  }

  bool Next(DirEntry* entry) override {
    if (at_ == nullptr && (done_ || !Fill(FileIdBothDirectoryInfo))) return false;
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at_);
    entry->attributes = info->FileAttributes;
    entry->name = Utf8(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
    at_ = info->NextEntryOffset == 0 ? nullptr : at_ + info->NextEntryOffset;
    return true;
  }

 private:
  bool Fill(FILE_INFO_BY_HANDLE_CLASS kind) {
    if (!GetFileInformationByHandleEx(folder_, kind, buffer_, sizeof buffer_)) {
      done_ = true;
      at_ = nullptr;
      return false;
    }
    at_ = buffer_;
    return true;
  }

  HANDLE folder_;
  alignas(8) unsigned char buffer_[64 * 1024];
  const unsigned char* at_ = nullptr;  // the next entry in the buffer; null: read the next buffer
  bool done_ = false;
};

// Clears the read-only bit of `path` when `attributes` carry it.
void MakeWritable(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
}

}  // namespace

// Shared with the files (file_system_internal-win32.h).

int LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

std::wstring JoinPath(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  return path;
}

std::wstring ParentPath(const std::wstring& path) {
  const std::wstring folder = WithoutTrailingSeparator(path);
  const std::size_t root = RootLength(folder);
  if (folder.size() <= root) return folder;
  const std::size_t slash = folder.rfind(L'\\');
  if (slash == std::wstring::npos || slash < root) return folder.substr(0, root);
  return WithoutTrailingSeparator(folder.substr(0, slash + 1));
}

Win32Folder::Win32Folder(HANDLE handle, std::wstring path, const FileIdentity& identity,
                         bool mount_root)
    : Folder(DisplayPath(path), identity, mount_root), handle_(handle), path_(std::move(path)) {}

Win32Folder::Win32Folder(HANDLE handle, std::wstring path)
    : Folder(DisplayPath(path), /*mount_root=*/false), handle_(handle), path_(std::move(path)) {}

FileIdentity Win32Folder::ReadIdentity() const {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle_, &info) ? IdentityOf(info) : FileIdentity{};
}

std::wstring PathIn(Folder& folder, const std::string& name) {
  return JoinPath(PathOf(folder), Wide(name));
}

bool OpenedThroughUnixLink(HANDLE file, const std::wstring& path) {
  if (!UnderWine()) return false;
  const std::wstring& long_path = path;  // in the "\\?\" form, as every path here
  const std::wstring folder_path = ParentPath(long_path);
  const std::size_t slash = long_path.find_last_of(L'\\');
  if (slash == std::wstring::npos || folder_path.size() >= long_path.size()) return false;
  const HANDLE folder = CreateFileW(folder_path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring real_folder = FinalPath(folder);
  CloseHandle(folder);
  const std::wstring real = FinalPath(file);
  if (real.empty() || real_folder.empty()) return false;
  // Wine's real paths drop some of the dots and blanks that end a name ("dots..." may come back
  // as "dots.." or "dots"), so names are compared without them.
  const auto comparable = [](std::wstring_view p) {
    std::wstring text(p.starts_with(kLongPrefix) ? p.substr(kLongPrefix.size()) : p);
    std::transform(text.begin(), text.end(), text.begin(), towupper);
    std::wstring out;
    std::size_t kept = 0;  // the length of `out` up to its last character not a dot or blank
    for (const wchar_t c : text) {
      if (c == L'\\') out.resize(kept);
      out += c;
      if (c != L'.' && c != L' ') kept = out.size();
    }
    out.resize(kept);
    return out;
  };
  return comparable(real) != comparable(JoinPath(real_folder, long_path.substr(slash + 1)));
}

// The folder API of Win32FileSystem.

std::unique_ptr<DirListing> Win32FileSystem::ListFirst(const std::string& folder, DirEntry* first,
                                                       int* error) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW(WidePath(folder + "*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return nullptr;
  }
  Win32DirListing::Fill(data, first);
  return std::make_unique<Win32DirListing>(search);
}

// A UNC path names a share; a drive letter is asked for its kind.
bool Win32FileSystem::IsOnShare(const std::string& path) {
  if (path.starts_with("\\\\")) return true;
  if (path.size() < 2 || path[1] != ':') return false;
  return GetDriveTypeW(Wide(path.substr(0, 2) + "\\").c_str()) == DRIVE_REMOTE;
}

int Win32FileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  const DWORD word = GetFileAttributesW(WidePath(path).c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return LastError();
  *attributes = word;
  return 0;
}

int Win32FileSystem::GetAttributesIn(Folder& parent, const std::string& name,
                                     uint32_t* attributes) {
  const DWORD word = GetFileAttributesW(PathIn(parent, name).c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return LastError();
  *attributes = word;
  return 0;
}

int Win32FileSystem::CreateFolder(const std::string& path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : LastError();
}

bool Win32FileSystem::IsAlreadyExists(int error) const {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool Win32FileSystem::IsNotFolder(int error) const {
  return error == ERROR_DIRECTORY;
}

bool Win32FileSystem::IsNoSpace(int error) const {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

bool Win32FileSystem::FolderExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD word = GetFileAttributesW(WidePath(path).c_str());
  return word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int Win32FileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  return OpenFolderHandle(WidePath(path), Reach::kNamed, folder);
}

// Every mount point below a root is a reparse point, refused as a link, whatever it points to;
// the volume is asked for only when the folder's identity is (a walk that removes compares it
// with its parent's), at once when the folder is opened to be listed. A folder made a moment
// ago holds no temporary file that an ended run left.
int Win32FileSystem::OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                   std::unique_ptr<Folder>* folder) {
  std::unique_ptr<Folder> opened;
  if (const int error = OpenFolderHandle(PathIn(parent, name), Reach::kBelow, &opened)) {
    return error;
  }
  if (use == SubFolderUse::kList) (void)opened->identity();
  if (use == SubFolderUse::kMade) (void)static_cast<Win32Folder&>(*opened).FirstFileMade();
  *folder = std::move(opened);
  return 0;
}

// Lists by the folder's own handle: one listing of a folder at a time.
std::unique_ptr<DirListing> Win32FileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                            int* error) {
  auto listing = std::make_unique<Win32HandleListing>(static_cast<Win32Folder&>(folder).handle());
  if ((*error = listing->Start(first)) != 0) return nullptr;
  return listing;
}

// Every mount point below a root is a reparse point, so the attribute word tells it all.
int Win32FileSystem::CheckSubFolder(Folder& parent, const std::string& name) {
  const DWORD word = GetFileAttributesW(PathIn(parent, name).c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((word & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorLink;
  if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
  return 0;
}

int Win32FileSystem::OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) {
  return OpenFolderHandle(ParentPath(PathOf(folder)), Reach::kAbove, parent);
}

int Win32FileSystem::ListFolder(Folder& folder, std::vector<DirEntry>* entries) {
  entries->clear();
  WIN32_FIND_DATAW data;
  const HANDLE search =
      FindFirstFileExW(JoinPath(PathOf(folder), L"*").c_str(), FindExInfoBasic, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;  // an empty drive root has no "."
  }
  do {
    if (!IsDotOrDotDot(data.cFileName)) Win32DirListing::Fill(data, &entries->emplace_back());
  } while (FindNextFileW(search, &data));
  const int error = GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
  FindClose(search);
  return error;
}

int Win32FileSystem::CreateSubFolder(Folder& parent, const std::string& name) {
  return CreateDirectoryW(PathIn(parent, name).c_str(), nullptr) ? 0 : LastError();
}

int Win32FileSystem::RemoveSubFolder(Folder& parent, const std::string& name, bool force) {
  const std::wstring path = PathIn(parent, name);
  const DWORD word = GetFileAttributesW(path.c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((word & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorLink;
  if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
  if ((word & FILE_ATTRIBUTE_READONLY) != 0) {
    if (!force) return ERROR_ACCESS_DENIED;
    MakeWritable(path, word);
  }
  return RemoveDirectoryW(path.c_str()) ? 0 : LastError();
}

// A link or a junction is removed itself; what it points to is never touched.
int Win32FileSystem::RemoveEntry(Folder& parent, const std::string& name) {
  const std::wstring path = PathIn(parent, name);
  const DWORD word = GetFileAttributesW(path.c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsHiddenUnixLink(path)) return kErrorLink;
  MakeWritable(path, word);
  const bool removed = (word & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str())
                                                              : DeleteFileW(path.c_str());
  return removed ? 0 : LastError();
}

int Win32FileSystem::MakeRemovable(Folder&, const std::string&) {
  return 0;
}

}  // namespace velmora::file_system_detail

namespace velmora {

std::size_t NameLength(std::string_view name) {
  return Utf16Length(name);
}

FileSystem& RealFileSystem() {
  static file_system_detail::Win32FileSystem file_system;
  return file_system;
}

}  // namespace velmora
