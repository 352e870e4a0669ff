// The file system of Windows, through the wide (UTF-16) Win32 functions. Paths arrive as
// UTF-8 and are converted at each call; error codes are GetLastError() values.
//
// An open folder is a handle that does not share deletion, so that the folder can be neither
// renamed nor removed while it is held, and its full path in the "\\?\" form, which reaches
// paths of any length. What is made or removed in it goes by that path, which cannot change.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/temporary_files.h"
#include "platform/utf16-win32.h"
#include "util/text.h"

namespace velmora {
namespace {

using win32::Utf8;
using win32::Wide;
using win32::WidePath;

// The error code of a failed call: GetLastError(), or ERROR_GEN_FAILURE should a call fail
// without setting it.
int LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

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

// `folder` + separator + `name`, with no doubled separator.
std::wstring JoinPath(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  return path;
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

// The folder that holds `path`; a root is its own parent.
std::wstring ParentPath(const std::wstring& path) {
  const std::wstring folder = WithoutTrailingSeparator(path);
  const std::size_t root = RootLength(folder);
  if (folder.size() <= root) return folder;
  const std::size_t slash = folder.rfind(L'\\');
  if (slash == std::wstring::npos || slash < root) return folder.substr(0, root);
  return WithoutTrailingSeparator(folder.substr(0, slash + 1));
}

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;  // no rename, no removal

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

class Win32Folder final : public Folder {
 public:
  Win32Folder(HANDLE handle, std::wstring path, const FileIdentity& identity, bool mount_root)
      : Folder(DisplayPath(path), identity, mount_root), handle_(handle), path_(std::move(path)) {}
  // A sub-folder, whose identity is read when it is first asked for: the volume's serial
  // number that it holds may cost far more than the opening (a third of a millisecond under
  // wine), and writing a playlist into the folder needs none of it.
  Win32Folder(HANDLE handle, std::wstring path)
      : Folder(DisplayPath(path), /*mount_root=*/false), handle_(handle), path_(std::move(path)) {}
  ~Win32Folder() override { CloseHandle(handle_); }
  const std::wstring& wide_path() const { return path_; }
  HANDLE handle() const { return handle_; }
  // True the first time it is asked: a file is being made in this folder.
  bool FirstFileMade() { return !file_made_.exchange(true); }

 private:
  FileIdentity ReadIdentity() const override {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(handle_, &info) ? IdentityOf(info) : FileIdentity{};
  }

  HANDLE handle_;
  std::wstring path_;
  std::atomic<bool> file_made_{false};
};

const std::wstring& PathOf(Folder& folder) {
  return static_cast<Win32Folder&>(folder).wide_path();
}

std::wstring PathIn(Folder& folder, const std::string& name) {
  return JoinPath(PathOf(folder), Wide(name));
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

// Under wine, whether the file open as `file` by the name `path` is reached through a Unix
// link at that name, which shows as the file itself: the file's real path is then not the real
// path of the folder `path` names followed by the last name of `path`. A link on the way to
// the folder is not one at the name. Always false outside wine, where a link at the name is a
// reparse point.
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

// Whether a link (a reparse point, or under wine a Unix link) stands at `path`: 0 when none
// does, kErrorLink when one does, or the error of looking.
int CheckNoLinkAt(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  int error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = LastError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
             OpenedThroughUnixLink(file, path)) {
    error = kErrorLink;
  }
  CloseHandle(file);
  return error;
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

constexpr std::size_t kTextBufferSize = 64 * 1024;

// `line_utf8` in `encoding`, appended to `out`.
void AppendEncoded(std::string_view line_utf8, TextEncoding encoding, std::string* out) {
  if (encoding == TextEncoding::kUtf8) {
    out->append(line_utf8);
  } else {
    out->append(win32::Ansi(line_utf8));
  }
}

// The lines of a text file, buffered, in the ANSI code page or in UTF-8. A file may start
// without a handle (Attach() gives it one): its lines are then held in the buffer, which
// Flush() leaves as it is, and Length() counts them.
class Win32TextFile : public TextFile {
 public:
  Win32TextFile(HANDLE file, int64_t initial_length, TextEncoding encoding)
      : file_(file), length_(initial_length), encoding_(encoding) {
    buffer_.reserve(kTextBufferSize);
  }
  ~Win32TextFile() override { CloseFile(); }
  Win32TextFile(const Win32TextFile&) = delete;
  Win32TextFile& operator=(const Win32TextFile&) = delete;

  int WriteLine(std::string_view line_utf8) override {
    if (!open()) return ERROR_INVALID_HANDLE;
    AppendEncoded(line_utf8, encoding_, &buffer_);
    buffer_ += "\r\n";
    return buffer_.size() >= kTextBufferSize ? BufferFull() : 0;
  }

  int Length(int64_t* length) override {
    if (!open()) return ERROR_INVALID_HANDLE;
    if (const int error = Flush()) return error;
    *length = length_ + static_cast<int64_t>(buffer_.size());  // what is held, if any
    return 0;
  }

  int Close() override {
    if (!open()) return ERROR_INVALID_HANDLE;
    const int error = Flush();
    const int close_error = CloseFile();
    return error != 0 ? error : close_error;
  }

  void Discard() override { CloseFile(); }

 protected:
  // Called once the buffer holds kTextBufferSize bytes or more, after each line.
  virtual int BufferFull() { return Flush(); }

  // Writes the buffer to the file; a file without a handle keeps holding it.
  int Flush() {
    if (file_ == INVALID_HANDLE_VALUE) return 0;
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < buffer_.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1 << 30));
      DWORD written = 0;
      if (!WriteFile(file_, buffer_.data() + done, chunk, &written, nullptr)) {
        error = LastError();
      } else if (written == 0) {
        error = ERROR_WRITE_FAULT;
      }
      done += written;
    }
    if (error == 0) length_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();  // a failed write loses what was buffered, as a failed write would
    return error;
  }

  // Closes the handle, if any; after it every call but Discard() fails.
  int CloseFile() {
    open_ = false;
    if (file_ == INVALID_HANDLE_VALUE) return 0;
    return CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE)) ? 0 : LastError();
  }

  // Gives a file that held its lines the handle that Flush() writes them to.
  void Attach(HANDLE file) { file_ = file; }

  bool open() const { return open_; }
  HANDLE handle() const { return file_; }
  const std::string& buffer() const { return buffer_; }
  void set_length(int64_t length) { length_ = length; }

 private:
  HANDLE file_;
  bool open_ = true;
  int64_t length_;
  TextEncoding encoding_;
  std::string buffer_;
};

int64_t LengthOf(DWORD high, DWORD low) {
  return (static_cast<int64_t>(high) << 32) | low;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A file opened for appending, which can tell whether its path still names it.
class Win32AppendedFile final : public Win32TextFile {
 public:
  using Win32TextFile::Win32TextFile;

  // The path's attributes, read without opening it, against the handle's: the same creation
  // time, last write time and length tell the same file. A file made in the place of one
  // renamed a moment ago may inherit its creation time (file-name tunnelling), but it differs
  // in its length or its last write almost always; should all three agree, a line goes to the
  // renamed file, after which they differ.
  int StillAt(const std::string& path) override {
    if (!open()) return ERROR_INVALID_HANDLE;
    if (const int error = Flush()) return error;
    WIN32_FILE_ATTRIBUTE_DATA named;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &named)) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? kErrorMoved
                 : static_cast<int>(error);
    }
    BY_HANDLE_FILE_INFORMATION held{};
    if (!GetFileInformationByHandle(handle(), &held)) return LastError();
    const int64_t length = LengthOf(held.nFileSizeHigh, held.nFileSizeLow);
    if ((named.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !SameTime(named.ftCreationTime, held.ftCreationTime) ||
        !SameTime(named.ftLastWriteTime, held.ftLastWriteTime) ||
        LengthOf(named.nFileSizeHigh, named.nFileSizeLow) != length) {
      return kErrorMoved;
    }
    if ((named.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    set_length(length);
    return 0;
  }

  // One byte far beyond any end the file reaches is locked: Windows' locks forbid the I/O of
  // others in the range they lock, and appending never comes near it.
  int Lock() override {
    if (!open() || handle() == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    OVERLAPPED at = LockPlace();
    if (!LockFileEx(handle(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return LastError();
    locked_ = true;
    return 0;
  }

  void Unlock() override {
    if (!locked_ || handle() == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at = LockPlace();
    UnlockFileEx(handle(), 0, 1, 0, &at);
    locked_ = false;
  }

  int Close() override {
    Unlock();
    return Win32TextFile::Close();
  }

  void Discard() override {
    Unlock();
    Win32TextFile::Discard();
  }

 private:
  static OVERLAPPED LockPlace() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
  }

  bool locked_ = false;
};

// A name for a temporary file that no other run, thread or earlier file of this run uses.
std::wstring TempName() {
  static std::atomic<unsigned> counter{0};
  static const std::wstring prefix =
      Wide(std::string(kTempPrefix)) + std::to_wstring(GetCurrentProcessId()) + L"-";
  return prefix + std::to_wstring(counter++) + Wide(std::string(kTempSuffix));
}

// Makes the new file `path` for writing, replacing nothing (CREATE_NEW). Deletion is shared,
// so that another run may replace the file meanwhile.
HANDLE CreateNewFile(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Makes a new temporary file in the folder `dir`. Returns 0 or an error code.
int MakeTemporaryFile(const std::wstring& dir, HANDLE* file, std::wstring* made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = JoinPath(dir, TempName());
    const HANDLE handle = CreateNewFile(path);
    if (handle != INVALID_HANDLE_VALUE) {
      *file = handle;
      *made = std::move(path);
      return 0;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return LastError();
}

// Removes the file `path` when its name is that of a temporary file of a process that has
// ended and it is a plain file: never a folder or a link (a reparse point, or under wine a Unix
// link), which is opened itself and refused. The file is deleted through its own handle.
int RemoveStaleAt(const std::wstring& path, std::wstring_view name) {
  if (!IsStaleTemporaryName(Utf8(name))) return ERROR_INVALID_PARAMETER;
  const HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  int error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = LastError();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
             OpenedThroughUnixLink(file, path)) {
    error = kErrorLink;
  } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    error = kErrorNotRegular;
  } else {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
      error = LastError();
    }
  }
  CloseHandle(file);
  return error;
}

// Removes from the folder `dir` every temporary file that a run which has ended (a killed one)
// left there, as RemoveStaleAt does. Costs one listing of the folder's temporary names.
void RemoveStaleTemporaries(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileExW(JoinPath(dir, L".velmora-*.tmp").c_str(), FindExInfoBasic,
                                         &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(data.cFileName);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  for (const std::wstring& name : names) (void)RemoveStaleAt(JoinPath(dir, name), name);
}

// Opens the file that stands at `path` for reading, sharing everything, when it is a plain
// file: neither a folder nor a reparse point, which is opened itself and never followed. Fills
// `length`; INVALID_HANDLE_VALUE for anything else.
HANDLE OpenPlainFile(const std::wstring& path, int64_t* length) {
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & kNotPlain) == 0) {
    *length = LengthOf(info.nFileSizeHigh, info.nFileSizeLow);
    return file;
  }
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// Whether `file`, read from where it stands to its end, holds exactly `bytes`.
bool HoldsExactly(HANDLE file, std::string_view bytes) {
  std::string chunk(std::min(bytes.size() + 1, kTextBufferSize), '\0');
  std::size_t done = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      return false;
    }
    if (got == 0) return done == bytes.size();
    if (got > bytes.size() - done || std::memcmp(chunk.data(), bytes.data() + done, got) != 0) {
      return false;
    }
    done += got;
  }
}

// A file that Close() puts in place. Its lines go to a temporary file beside its place, moved
// there once complete, so that a file under its own name is always whole: onto a name that was
// free by a move that replaces nothing, and an existing file (or one that appeared meanwhile)
// only after it was looked at. Whatever fails takes away what this object made, and only that:
// the file is deleted through its own handle.
//
// When an unchanged file is to be left alone, the lines for a plain file already in place are
// held instead, at most as many bytes as that file has: more, or other bytes at the close,
// and they go to a temporary file as above; the same bytes, and nothing is made at all.
class Win32CreatedFile final : public Win32TextFile {
 public:
  // `made` is the path of the temporary file made; `taken` says that something stood at
  // `target` a moment ago. `pinned` (may be null) is the folder it is made in, held until it
  // is in place.
  Win32CreatedFile(HANDLE file, std::wstring made, std::wstring target, bool taken,
                   std::unique_ptr<Folder> pinned, TextEncoding encoding)
      : Win32TextFile(file, 0, encoding),
        made_(std::move(made)),
        target_(std::move(target)),
        pinned_(std::move(pinned)),
        found_old_(taken) {}
  // Holds the lines for comparison with `old`, the plain file of `old_length` bytes at
  // `target`, open for reading.
  Win32CreatedFile(HANDLE old, int64_t old_length, std::wstring target,
                   std::unique_ptr<Folder> pinned, TextEncoding encoding)
      : Win32TextFile(INVALID_HANDLE_VALUE, 0, encoding),
        target_(std::move(target)),
        pinned_(std::move(pinned)),
        old_(old),
        old_length_(old_length),
        found_old_(true) {}
  ~Win32CreatedFile() override { Discard(); }

  int Close() override {
    if (!open()) return ERROR_INVALID_HANDLE;
    if (holding()) {
      if (static_cast<int64_t>(buffer().size()) == old_length_ && HoldsExactly(old_, buffer())) {
        LetGoOfOld();
        CloseFile();
        unchanged_ = true;
        return 0;
      }
      if (const int error = StopHolding()) {
        CloseFile();
        return error;
      }
    }
    int error = Flush();
    if (error != 0) {
      RemoveMade();
      CloseFile();
      return error;
    }
    error = CloseFile();
    if (error == 0) error = MoveIntoPlace();
    if (error != 0) DeleteFileW(made_.c_str());
    return error;
  }

  void Discard() override {
    if (!open()) return;
    LetGoOfOld();
    if (handle() != INVALID_HANDLE_VALUE) RemoveMade();
    CloseFile();
  }

  bool Unchanged() const override { return unchanged_; }

 private:
  // More lines than the old file holds: they go to a temporary file from here on.
  int BufferFull() override {
    if (holding() && static_cast<int64_t>(buffer().size()) > old_length_) {
      if (const int error = StopHolding()) {
        CloseFile();
        return error;
      }
    }
    return holding() ? 0 : Flush();
  }

  bool holding() const { return old_ != INVALID_HANDLE_VALUE; }

  void LetGoOfOld() {
    if (holding()) CloseHandle(std::exchange(old_, INVALID_HANDLE_VALUE));
  }

  // The lines differ from the old file's: the old file is let go of, and a temporary file
  // beside it takes the lines held and those to come.
  int StopHolding() {
    LetGoOfOld();
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const int error = MakeTemporaryFile(ParentPath(target_), &file, &made_)) return error;
    Attach(file);
    return 0;
  }

  // Marks the file this object made for deletion when its handle closes.
  void RemoveMade() {
    FILE_DISPOSITION_INFO disposition{TRUE};  // its one member (whose name windows.h changes)
    SetFileInformationByHandle(handle(), FileDispositionInfo, &disposition, sizeof disposition);
  }

  // A name free again costs the one move; an existing file is looked at only when that move
  // found it, or when the comparison did, which spares the move that would fail.
  int MoveIntoPlace() {
    if (!found_old_) {
      if (MoveFileExW(made_.c_str(), target_.c_str(), 0)) return 0;
      const int error = LastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return error;
    }
    const DWORD word = GetFileAttributesW(target_.c_str());
    if (word != INVALID_FILE_ATTRIBUTES) {
      if ((word & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorLink;
      if ((word & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return ERROR_ACCESS_DENIED;
      }
    }
    return MoveFileExW(made_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
  }

  std::wstring made_;
  std::wstring target_;
  std::unique_ptr<Folder> pinned_;
  HANDLE old_ = INVALID_HANDLE_VALUE;  // the file in place, while the lines are held
  int64_t old_length_ = 0;
  bool found_old_ = false;  // a file was in place when the lines were compared
  bool unchanged_ = false;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override {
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
  bool IsOnShare(const std::string& path) override {
    if (path.starts_with("\\\\")) return true;
    if (path.size() < 2 || path[1] != ':') return false;
    return GetDriveTypeW(Wide(path.substr(0, 2) + "\\").c_str()) == DRIVE_REMOTE;
  }

  int GetAttributes(const std::string& path, uint32_t* attributes) override {
    const DWORD word = GetFileAttributesW(WidePath(path).c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    *attributes = word;
    return 0;
  }

  int GetAttributesIn(Folder& parent, const std::string& name, uint32_t* attributes) override {
    const DWORD word = GetFileAttributesW(PathIn(parent, name).c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    *attributes = word;
    return 0;
  }

  int CreateFolder(const std::string& path) override {
    return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : LastError();
  }

  bool IsAlreadyExists(int error) const override {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  }

  bool IsNotFolder(int error) const override { return error == ERROR_DIRECTORY; }

  bool FolderExists(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD word = GetFileAttributesW(WidePath(path).c_str());
    return word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    return OpenFolderHandle(WidePath(path), Reach::kNamed, folder);
  }

  // Every mount point below a root is a reparse point, refused as a link; the volume is asked
  // for only when the folder's identity is (a walk that removes compares it with its parent's).
  int OpenSubFolder(Folder& parent, const std::string& name,
                    std::unique_ptr<Folder>* folder) override {
    return OpenFolderHandle(PathIn(parent, name), Reach::kBelow, folder);
  }

  // A reparse point is refused, whatever it points to; every mount point below a root is one.
  int OpenSubFolderToList(Folder& parent, const std::string& name,
                          std::unique_ptr<Folder>* folder) override {
    std::unique_ptr<Folder> opened;
    if (const int error = OpenFolderHandle(PathIn(parent, name), Reach::kBelow, &opened)) {
      return error;
    }
    (void)opened->identity();
    *folder = std::move(opened);
    return 0;
  }

  // Lists by the folder's own handle: one listing of a folder at a time.
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override {
    auto listing = std::make_unique<Win32HandleListing>(static_cast<Win32Folder&>(folder).handle());
    if ((*error = listing->Start(first)) != 0) return nullptr;
    return listing;
  }

  // Every mount point below a root is a reparse point, so the attribute word tells it all.
  int CheckSubFolder(Folder& parent, const std::string& name) override {
    const DWORD word = GetFileAttributesW(PathIn(parent, name).c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((word & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorLink;
    if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    return 0;
  }

  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override {
    return OpenFolderHandle(ParentPath(PathOf(folder)), Reach::kAbove, parent);
  }

  int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override {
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

  int CreateSubFolder(Folder& parent, const std::string& name) override {
    return CreateDirectoryW(PathIn(parent, name).c_str(), nullptr) ? 0 : LastError();
  }

  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override {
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
  int RemoveEntry(Folder& parent, const std::string& name) override {
    const std::wstring path = PathIn(parent, name);
    const DWORD word = GetFileAttributesW(path.c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsHiddenUnixLink(path)) return kErrorLink;
    MakeWritable(path, word);
    const bool removed = (word & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str())
                                                                : DeleteFileW(path.c_str());
    return removed ? 0 : LastError();
  }

  int MakeRemovable(Folder&, const std::string&) override { return 0; }

  int RemoveStaleTemporary(Folder& parent, const std::string& name) override {
    return RemoveStaleAt(PathIn(parent, name), Wide(name));
  }

  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override {
    // Appended data lands at the end, whatever another writer did meanwhile; sharing writes and
    // deletion lets two runs log at once and either of them archive the log.
    // A link at the name is opened itself (FILE_FLAG_OPEN_REPARSE_POINT) and refused, never
    // appended through. Reading is asked for only because locking (Lock()) needs it; without
    // FILE_WRITE_DATA every write still goes to the end.
    const std::wstring wide = WidePath(path);
    const HANDLE file =
        CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      *error = LastError();
      return nullptr;
    }
    // The file's information gives its length and its read-only mark, which is honoured even
    // where the system would let the file be written (wine running as root).
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
      *error = kErrorNotRegular;
    } else if (!GetFileInformationByHandle(file, &info)) {
      *error = LastError();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
               OpenedThroughUnixLink(file, wide)) {
      *error = kErrorLink;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      *error = ERROR_ACCESS_DENIED;
    } else {
      *error = 0;
    }
    if (*error != 0) {
      CloseHandle(file);
      return nullptr;
    }
    return std::make_unique<Win32AppendedFile>(
        file, LengthOf(info.nFileSizeHigh, info.nFileSizeLow), TextEncoding::kCodePage);
  }

  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override {
    std::wstring target;
    std::unique_ptr<Folder> pinned;  // the sub-folders on the way, held while the file is made
    if ((*error = TargetOf(folder, name, &target, &pinned)) != 0) return nullptr;
    // First the name itself, which a new playlist makes at once; once it is taken, the file
    // there to compare with, or a temporary name beside it.
    // The name is looked at first: a name the file system refuses fails here, and a file
    // already there is to be compared with (keep_unchanged) or replaced. The lines go to a
    // temporary name beside it in every case, so that the file under its name is always whole.
    const DWORD word = GetFileAttributesW(target.c_str());
    if (word == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND) {
      *error = LastError();
      return nullptr;
    }
    const bool taken = word != INVALID_FILE_ATTRIBUTES;
    if (taken && options.keep_unchanged) {
      int64_t length = 0;
      const HANDLE old = OpenPlainFile(target, &length);
      if (old != INVALID_HANDLE_VALUE) {
        return std::make_unique<Win32CreatedFile>(old, length, std::move(target), std::move(pinned),
                                                  options.encoding);
      }
    }
    HANDLE temporary = INVALID_HANDLE_VALUE;
    std::wstring made;
    const std::wstring dir = ParentPath(target);
    if ((*error = MakeTemporaryFile(dir, &temporary, &made)) != 0) return nullptr;
    Folder* in = pinned != nullptr ? pinned.get() : folder;
    if (in == nullptr || static_cast<Win32Folder*>(in)->FirstFileMade()) {
      RemoveStaleTemporaries(dir);
    }
    return std::make_unique<Win32CreatedFile>(temporary, std::move(made), std::move(target), taken,
                                              std::move(pinned), options.encoding);
  }

  int HoldsLines(Folder* folder, const std::string& name, const TextFileOptions& options,
                 const std::vector<std::string>& lines, bool* same) override {
    *same = false;
    std::wstring target;
    std::unique_ptr<Folder> pinned;
    if (const int error = TargetOf(folder, name, &target, &pinned)) return error;
    int64_t length = 0;
    const HANDLE file = OpenPlainFile(target, &length);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::string bytes;
    for (const std::string& line : lines) {
      AppendEncoded(line, options.encoding, &bytes);
      bytes.append("\r\n");
    }
    *same = static_cast<int64_t>(bytes.size()) == length && HoldsExactly(file, bytes);
    CloseHandle(file);
    return 0;
  }

  int GetFileLength(const std::string& path, int64_t* length) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
      return LastError();
    }
    *length = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
  }

  int RenameFile(const std::string& from, const std::string& to) override {
    if (const int error = CheckNoLinkAt(WidePath(from))) return error;
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0) ? 0 : LastError();
  }

 private:
  // The path of the file `name` in `folder` (with sub-folders on the way, which `*pinned` then
  // holds), or named by the path `name` when `folder` is null.
  int TargetOf(Folder* folder, const std::string& name, std::wstring* target,
               std::unique_ptr<Folder>* pinned) {
    if (folder == nullptr) {
      *target = WidePath(name);
    } else if (const std::size_t slash = name.rfind('\\'); slash != std::string::npos) {
      if (const int error = EnterBelow(*folder, name.substr(0, slash), pinned)) return error;
      *target = PathIn(**pinned, name.substr(slash + 1));
    } else {
      *target = PathIn(*folder, name);
    }
    return 0;
  }

  // Enters the sub-folders `below` ("a\\b") of `folder` one by one, as OpenSubFolder does.
  int EnterBelow(Folder& folder, const std::string& below, std::unique_ptr<Folder>* entered) {
    std::unique_ptr<Folder> current;
    for (std::size_t at = 0; at <= below.size();) {
      const std::size_t slash = std::min(below.find('\\', at), below.size());
      std::unique_ptr<Folder> next;
      const int error =
          OpenSubFolder(current ? *current : folder, below.substr(at, slash - at), &next);
      if (error != 0) return error;
      current = std::move(next);
      at = slash + 1;
    }
    *entered = std::move(current);
    return 0;
  }
};

}  // namespace

std::size_t NameLength(std::string_view name) {
  return Utf16Length(name);
}

bool ProcessEnded(uint64_t pid) {
  if (pid == 0 || pid > 0xFFFFFFFFull || pid == CurrentProcessId()) return false;
  // No process of that id at all; or one that has exited and that a handle still keeps.
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool exited = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return exited;
}

uint64_t CurrentProcessId() {
  return GetCurrentProcessId();
}

FileSystem& RealFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

}  // namespace velmora
