// The file system of Windows, through the wide (UTF-16) Win32 functions. Paths arrive as
// UTF-8 and are converted at each call; error codes are GetLastError() values.

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

using win32::Utf8;
using win32::Wide;

// The error code of a failed call: GetLastError(), or ERROR_GEN_FAILURE should a call fail
// without setting it.
int LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A real folder: the directory bit without the reparse-point bit of links and junctions.
bool IsPlainFolder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// `folder` + separator + `name`, with no doubled separator.
std::wstring JoinPath(const std::wstring& folder, const wchar_t* name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  return path;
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

// Every entry of `folder` but "." and "..", read whole before the caller acts on any.
// Returns 0 or the error that stopped the listing.
int ReadEntries(const std::wstring& folder, std::vector<WIN32_FIND_DATAW>* entries) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW(JoinPath(folder, L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;  // an empty drive root has no "."
  }
  int error = 0;
  do {
    if (!IsDotOrDotDot(data.cFileName)) entries->push_back(data);
  } while (FindNextFileW(search, &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
  FindClose(search);
  return error;
}

// Clears the read-only bit of `path` when `attributes` carry it.
void MakeWritable(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
}

int RemoveTree(const std::wstring& folder, DWORD attributes);

// Removes one entry of a folder being cleared. A link or junction is removed itself; what it
// points to is never touched.
int RemoveEntry(const std::wstring& path, DWORD attributes) {
  if (IsPlainFolder(attributes)) return RemoveTree(path, attributes);
  MakeWritable(path, attributes);
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str())
                                                                    : DeleteFileW(path.c_str());
  return removed ? 0 : LastError();
}

// Removes the folder `folder` and everything in it. Stops at the first failure.
int RemoveTree(const std::wstring& folder, DWORD attributes) {
  MakeWritable(folder, attributes);
  std::vector<WIN32_FIND_DATAW> entries;
  int error = ReadEntries(folder, &entries);
  for (std::size_t i = 0; error == 0 && i < entries.size(); ++i) {
    error = RemoveEntry(JoinPath(folder, entries[i].cFileName), entries[i].dwFileAttributes);
  }
  if (error != 0) return error;
  return RemoveDirectoryW(folder.c_str()) ? 0 : LastError();
}

constexpr std::size_t kTextBufferSize = 64 * 1024;

class Win32TextFile final : public TextFile {
 public:
  explicit Win32TextFile(HANDLE file) : file_(file) { buffer_.reserve(kTextBufferSize); }
  ~Win32TextFile() override { Close(); }
  Win32TextFile(const Win32TextFile&) = delete;
  Win32TextFile& operator=(const Win32TextFile&) = delete;

  int WriteLine(std::string_view line_utf8) override {
    if (file_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    buffer_ += win32::Ansi(line_utf8);
    buffer_ += "\r\n";
    return buffer_.size() >= kTextBufferSize ? Flush() : 0;
  }

  int Length(int64_t* length) override {
    if (file_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    if (const int error = Flush()) return error;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size)) return LastError();
    *length = size.QuadPart;
    return 0;
  }

  int Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    int error = Flush();
    if (!CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE)) && error == 0) {
      error = LastError();
    }
    return error;
  }

 private:
  int Flush() {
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
    buffer_.clear();  // a failed write loses what was buffered, as a failed write would
    return error;
  }

  HANDLE file_;
  std::string buffer_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override {
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(Wide(folder + "*.*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      *error = LastError();
      return nullptr;
    }
    Win32DirListing::Fill(data, first);
    return std::make_unique<Win32DirListing>(search);
  }

  int GetAttributes(const std::string& path, uint32_t* attributes) override {
    const DWORD word = GetFileAttributesW(Wide(path).c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    *attributes = word;
    return 0;
  }

  int CreateFolder(const std::string& path) override {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) ? 0 : LastError();
  }

  bool IsAlreadyExists(int error) const override {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  }

  bool FolderExists(const std::string& path) override {
    if (path.empty()) return false;
    const DWORD word = GetFileAttributesW(Wide(path).c_str());
    return word != INVALID_FILE_ATTRIBUTES && IsPlainFolder(word);
  }

  int DeleteTree(const std::string& path) override {
    const std::wstring folder = Wide(path);
    const DWORD word = GetFileAttributesW(folder.c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    if (!IsPlainFolder(word)) return ERROR_DIRECTORY;
    return RemoveTree(folder, word);
  }

  int ReadFolder(const std::string& path, FolderContents* contents) override {
    contents->subfolder_paths.clear();
    contents->file_count = 0;
    const std::wstring folder = Wide(path);
    const DWORD word = GetFileAttributesW(folder.c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    std::vector<WIN32_FIND_DATAW> entries;
    const int error = ReadEntries(folder, &entries);
    for (const WIN32_FIND_DATAW& entry : entries) {
      if (IsPlainFolder(entry.dwFileAttributes)) {
        contents->subfolder_paths.push_back(Utf8(JoinPath(folder, entry.cFileName)));
      } else {
        ++contents->file_count;  // files and links, hidden and system ones included
      }
    }
    return error;
  }

  int RemoveEmptyFolder(const std::string& path) override {
    const std::wstring folder = Wide(path);
    const DWORD word = GetFileAttributesW(folder.c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((word & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    if ((word & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    return RemoveDirectoryW(folder.c_str()) ? 0 : LastError();
  }

  std::unique_ptr<TextFile> OpenText(const std::string& path, bool append, int* error) override {
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      *error = LastError();
      return nullptr;
    }
    if (append) {
      LARGE_INTEGER zero{};
      if (!SetFilePointerEx(file, zero, nullptr, FILE_END)) {
        *error = LastError();
        CloseHandle(file);
        return nullptr;
      }
    }
    return std::make_unique<Win32TextFile>(file);
  }

  int GetFileLength(const std::string& path, int64_t* length) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
      return LastError();
    }
    *length = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
  }

  int CopyFile(const std::string& from, const std::string& to) override {
    return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) ? 0 : LastError();
  }

  int DeleteFile(const std::string& path) override {
    return DeleteFileW(Wide(path).c_str()) ? 0 : LastError();
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

}  // namespace velmora
