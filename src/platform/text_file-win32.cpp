// The files of Windows, through the wide (UTF-16) Win32 functions: the text files, each
// written to a temporary file beside its place and moved into it once complete (a playlist) or
// appended to (the log), the log's length and its archiving rename, and the clearing of the
// temporary files that ended runs left. Paths arrive as UTF-8 and are converted at each call;
// error codes are GetLastError() values.
//
// A file is made in an open folder (file_system-win32.cpp) by the folder's full path, which
// cannot change while the folder is held.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_internal-win32.h"
#include "platform/temporary_files.h"
#include "platform/utf16-win32.h"

namespace velmora::file_system_detail {

using win32::Utf8;
using win32::Wide;
using win32::WidePath;

namespace {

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
  static std::atomic<uint64_t> counter{0};
  return Wide(TemporaryName(counter++));
}

// The identity of the open `file`: its volume's serial number and its file index.
FileIdentity IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return {};
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The seconds since `time` was, by the system's clock.
int64_t SecondsSince(const FILETIME& time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (ticks(now) - ticks(time)) / 10000000;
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

// Opens what stands at `path` itself for `access` and for reading its attributes, sharing
// everything, and fills `*info`: never what a link points to, since a link is opened itself and
// refused. Returns the handle, or INVALID_HANDLE_VALUE with `*error` set: kErrorLink for a link
// (a reparse point, or under wine a Unix link), else the error of opening or asking.
HANDLE OpenUnlessLink(const std::wstring& path, DWORD access, BY_HANDLE_FILE_INFORMATION* info,
                      int* error) {
  HANDLE file = CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return file;
  }
  *error = 0;
  if (!GetFileInformationByHandle(file, info)) {
    *error = LastError();
  } else if ((info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
             OpenedThroughUnixLink(file, path)) {
    *error = kErrorLink;
  }
  if (*error != 0) CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE));
  return file;
}

// Whether a link (a reparse point, or under wine a Unix link) stands at `path`: 0 when none
// does, kErrorLink when one does, or the error of looking.
int CheckNoLinkAt(const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  int error = 0;
  const HANDLE file = OpenUnlessLink(path, 0, &info, &error);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return error;
}

// Removes the file `path` when its name is that of a temporary file of a process that has
// ended and it is a plain file: never a folder or a link (a reparse point, or under wine a Unix
// link), which is opened itself and refused. The file is deleted through its own handle.
int RemoveStaleAt(const std::wstring& path, std::wstring_view name) {
  const std::string utf8 = Utf8(name);
  if (!IsTemporaryName(utf8)) return ERROR_INVALID_PARAMETER;
  BY_HANDLE_FILE_INFORMATION info{};
  int error = 0;
  const HANDLE file = OpenUnlessLink(path, DELETE, &info, &error);
  if (file == INVALID_HANDLE_VALUE) return error;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    error = kErrorNotRegular;
  } else if (!IsStaleTemporary(utf8, SecondsSince(info.ftLastWriteTime))) {
    error = ERROR_INVALID_PARAMETER;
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
// the file is deleted through its own handle, or through a handle that opened it by identity.
//
// When an unchanged file is to be left alone, the lines for a plain file already in place are
// held instead, at most as many bytes as that file has: more, or other bytes at the close,
// and they go to a temporary file as above; the same bytes, and nothing is made at all.
//
// CloseAhead() completes the file and takes a free name at once; a name taken waits for
// Close().
class Win32CreatedFile final : public Win32TextFile {
 public:
  // `made` is the path of the temporary file made; `taken` says that something stood at
  // `target` a moment ago. `pinned` (may be null) is the folder it is made in, held until it
  // is in place; `placed` (may be null) the files this run put in place.
  Win32CreatedFile(HANDLE file, std::wstring made, std::wstring target, bool taken,
                   std::unique_ptr<Folder> pinned, TextEncoding encoding, const PlacedFiles* placed)
      : Win32TextFile(file, 0, encoding),
        made_(std::move(made)),
        target_(std::move(target)),
        pinned_(std::move(pinned)),
        found_old_(taken),
        placed_(placed) {}
  // Holds the lines for comparison with `old`, the plain file of `old_length` bytes at
  // `target`, open for reading.
  Win32CreatedFile(HANDLE old, int64_t old_length, std::wstring target,
                   std::unique_ptr<Folder> pinned, TextEncoding encoding, const PlacedFiles* placed)
      : Win32TextFile(INVALID_HANDLE_VALUE, 0, encoding),
        target_(std::move(target)),
        pinned_(std::move(pinned)),
        old_(old),
        old_length_(old_length),
        found_old_(true),
        placed_(placed) {}
  ~Win32CreatedFile() override { Discard(); }

  int Close() override {
    switch (state_) {
      case State::kUnchanged:
        state_ = State::kDone;
        return 0;
      case State::kPlaced:
        state_ = State::kDone;
        return StillPlaced();
      case State::kWaiting: {
        state_ = State::kDone;
        const int error = looked_ ? FinishMove() : MoveIntoPlace();
        if (error != 0) RemoveByIdentity(made_);
        return error;
      }
      case State::kDone:
        return ERROR_INVALID_HANDLE;
      case State::kOpen:
        break;
    }
    if (!open()) return ERROR_INVALID_HANDLE;
    if (KeepsOld()) {
      state_ = State::kDone;
      return 0;
    }
    if (const int error = Complete()) return error;
    state_ = State::kDone;
    const int error = MoveIntoPlace();
    if (error != 0) RemoveByIdentity(made_);
    return error;
  }

  int CloseAhead(bool take_free_name) override {
    if (state_ != State::kOpen || !open()) return ERROR_INVALID_HANDLE;
    if (KeepsOld()) {
      state_ = State::kUnchanged;
      return 0;
    }
    if (const int error = Complete()) return error;
    if (!found_old_ && take_free_name) {
      const int error = MoveToFreeName();
      if (error == 0) {
        state_ = State::kPlaced;
        return 0;
      }
      if (error != ERROR_ALREADY_EXISTS) {
        RemoveByIdentity(made_);
        state_ = State::kDone;
        return error;
      }
    }
    // What stands at the name is looked at now, so that Close() is one move.
    LookAtTarget();
    state_ = State::kWaiting;
    return 0;
  }

  void Discard() override {
    switch (state_) {
      case State::kOpen:
        if (open()) {
          LetGoOfOld();
          if (handle() != INVALID_HANDLE_VALUE) RemoveMade();
          CloseFile();
        }
        break;
      case State::kWaiting:
        RemoveByIdentity(made_);
        break;
      case State::kPlaced:
        RemoveByIdentity(target_);
        break;
      case State::kUnchanged:
      case State::kDone:
        break;
    }
    state_ = State::kDone;
  }

  bool Unchanged() const override { return unchanged_; }
  FileIdentity identity() const override { return identity_; }

 private:
  enum class State {
    kOpen,       // lines may come
    kUnchanged,  // the file in place holds these bytes and stays
    kWaiting,    // complete and closed beside its place (made_), which another file takes
    kPlaced,     // in place ahead (target_), a name that was free
    kDone,       // closed, or given up
  };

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

  // Whether the held lines are the old file's, which then stays as it is: never a file that
  // this run put there itself, for another folder, which is refused as it would be replaced.
  bool KeepsOld() {
    if (!holding() || static_cast<int64_t>(buffer().size()) != old_length_ ||
        !HoldsExactly(old_, buffer())) {
      return false;
    }
    if (placed_ != nullptr && placed_->Find(IdentityOf(old_))) return false;
    identity_ = IdentityOf(old_);
    LetGoOfOld();
    CloseFile();
    unchanged_ = true;
    return true;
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

  // Writes what is buffered and closes the file, keeping its identity; a failure removes it.
  int Complete() {
    if (holding()) {
      if (const int error = StopHolding()) {
        CloseFile();
        state_ = State::kDone;
        return error;
      }
    }
    const int error = Flush();
    if (error != 0) {
      RemoveMade();
      CloseFile();
      state_ = State::kDone;
      return error;
    }
    made_identity_ = IdentityOf(handle());
    const int close_error = CloseFile();
    if (close_error != 0) {
      RemoveByIdentity(made_);
      state_ = State::kDone;
    }
    return close_error;
  }

  // Marks the file this object made for deletion when its handle closes.
  void RemoveMade() {
    FILE_DISPOSITION_INFO disposition{TRUE};  // its one member (whose name windows.h changes)
    SetFileInformationByHandle(handle(), FileDispositionInfo, &disposition, sizeof disposition);
  }

  // Deletes what stands at `path` when it is the file this object made (closed by now).
  void RemoveByIdentity(const std::wstring& path) {
    if (path.empty()) return;
    BY_HANDLE_FILE_INFORMATION info{};
    int error = 0;
    const HANDLE file = OpenUnlessLink(path, DELETE, &info, &error);
    if (file == INVALID_HANDLE_VALUE) return;
    if (IdentityOf(file) == made_identity_) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
  }

  // The identity of what stands at `path` itself (a link is not followed); {0, 0} when
  // nothing can be opened there.
  static FileIdentity IdentityAt(const std::wstring& path) {
    const HANDLE file = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = IdentityOf(file);
    CloseHandle(file);
    return identity;
  }

  // Whether the file placed ahead is still the one in place: another folder's playlist, put
  // in place by the walk, may have replaced it since.
  int StillPlaced() {
    const FileIdentity there = IdentityAt(target_);
    if (there == made_identity_) return 0;
    identity_ = there;
    return placed_ != nullptr && placed_->Find(there) ? kErrorPlacedByRun : kErrorMoved;
  }

  // The move that replaces nothing: 0, ERROR_ALREADY_EXISTS when the name is taken, or the
  // error.
  int MoveToFreeName() {
    if (MoveFileExW(made_.c_str(), target_.c_str(), 0)) {
      identity_ = made_identity_;
      return 0;
    }
    const int error = LastError();
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
  }

  // Looks at what stands at the file's name, as MoveIntoPlace does, for a Close() that comes
  // later: nothing there, why it may not be replaced, or the file it replaces.
  void LookAtTarget() {
    looked_ = true;
    const DWORD word = GetFileAttributesW(target_.c_str());
    if (word == INVALID_FILE_ATTRIBUTES) {
      free_ = true;
    } else if ((word & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      target_error_ = kErrorLink;
    } else if ((word & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      target_error_ = ERROR_ACCESS_DENIED;
    } else if (placed_ != nullptr) {
      there_ = IdentityAt(target_);
    }
  }

  // The move after LookAtTarget: the one move, never over a file this run put in place.
  int FinishMove() {
    if (target_error_ != 0) return target_error_;
    if (free_) {
      const int error = MoveToFreeName();
      if (error != ERROR_ALREADY_EXISTS) return error;
      return MoveIntoPlace();  // taken meanwhile: looked at again
    }
    if (placed_ != nullptr && placed_->Find(there_)) {
      identity_ = there_;
      return kErrorPlacedByRun;
    }
    if (!MoveFileExW(made_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) return LastError();
    identity_ = made_identity_;
    return 0;
  }

  // A name free again costs the one move; an existing file is looked at only when that move
  // found it, or when the comparison did, which spares the move that would fail. A file this
  // run put in place is never replaced.
  int MoveIntoPlace() {
    if (!found_old_) {
      const int error = MoveToFreeName();
      if (error != ERROR_ALREADY_EXISTS) return error;
    }
    const DWORD word = GetFileAttributesW(target_.c_str());
    if (word != INVALID_FILE_ATTRIBUTES) {
      if ((word & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorLink;
      if ((word & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return ERROR_ACCESS_DENIED;
      }
      if (placed_ != nullptr) {
        const FileIdentity there = IdentityAt(target_);
        if (placed_->Find(there)) {
          identity_ = there;
          return kErrorPlacedByRun;
        }
      }
    }
    if (!MoveFileExW(made_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) return LastError();
    identity_ = made_identity_;
    return 0;
  }

  std::wstring made_;
  std::wstring target_;
  std::unique_ptr<Folder> pinned_;
  HANDLE old_ = INVALID_HANDLE_VALUE;  // the file in place, while the lines are held
  int64_t old_length_ = 0;
  bool found_old_ = false;  // a file was in place when the lines were compared
  const PlacedFiles* placed_;
  State state_ = State::kOpen;
  // What LookAtTarget found at the name: nothing (free_), why it stays (target_error_), or
  // the file to replace (there_).
  bool looked_ = false;
  bool free_ = false;
  int target_error_ = 0;
  FileIdentity there_{};
  bool unchanged_ = false;
  FileIdentity made_identity_{};  // of the temporary file, once complete
  FileIdentity identity_{};       // of the file in place, or of the one in the way
};

// The lock of a folder: its lock file, opened by this object alone (no other open of it may
// share it, not even one from another machine through a share) and deleted when its handle
// closes, however the process ends.
class Win32FolderLock final : public FolderLock {
 public:
  Win32FolderLock(HANDLE file, FileIdentity identity) : file_(file), identity_(identity) {}
  ~Win32FolderLock() override { CloseHandle(file_); }
  Win32FolderLock(const Win32FolderLock&) = delete;
  Win32FolderLock& operator=(const Win32FolderLock&) = delete;
  FileIdentity identity() const override { return identity_; }

 private:
  HANDLE file_;
  FileIdentity identity_;
};

}  // namespace

// The files of Win32FileSystem.

int Win32FileSystem::RemoveStaleTemporary(Folder& parent, const std::string& name) {
  return RemoveStaleAt(PathIn(parent, name), Wide(name));
}

// No other open may share the lock file, so that a second run's open fails while the first
// holds it, on this machine or through a share from another; it is hidden, and deleted when
// the handle closes.
int Win32FileSystem::LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) {
  const std::wstring path = PathIn(folder, std::string(kFolderLockName));
  const HANDLE file = CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    // Held by another run, or deleted by one that let go a moment ago and not yet gone.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? kErrorLocked : error;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(file);
    return kErrorNotRegular;
  }
  *lock = std::make_unique<Win32FolderLock>(file, IdentityOf(file));
  return 0;
}

std::unique_ptr<TextFile> Win32FileSystem::AppendText(const std::string& path, int* error) {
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
  return std::make_unique<Win32AppendedFile>(file, LengthOf(info.nFileSizeHigh, info.nFileSizeLow),
                                             TextEncoding::kCodePage);
}

std::unique_ptr<TextFile> Win32FileSystem::CreateText(Folder* folder, const std::string& name,
                                                      const TextFileOptions& options, int* error) {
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
                                                options.encoding, options.placed);
    }
  }
  HANDLE temporary = INVALID_HANDLE_VALUE;
  std::wstring made;
  const std::wstring dir = ParentPath(target);
  if ((*error = MakeTemporaryFile(dir, &temporary, &made)) != 0) return nullptr;
  Folder* in = pinned != nullptr ? pinned.get() : folder;
  if (options.clear_stale && (in == nullptr || static_cast<Win32Folder*>(in)->FirstFileMade())) {
    RemoveStaleTemporaries(dir);
  }
  return std::make_unique<Win32CreatedFile>(temporary, std::move(made), std::move(target), taken,
                                            std::move(pinned), options.encoding, options.placed);
}

int Win32FileSystem::HoldsLines(Folder* folder, const std::string& name,
                                const TextFileOptions& options,
                                const std::vector<std::string>& lines, bool* same) {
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

int Win32FileSystem::GetFileLength(const std::string& path, int64_t* length) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    return LastError();
  }
  *length = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return 0;
}

int Win32FileSystem::RenameFile(const std::string& from, const std::string& to) {
  if (const int error = CheckNoLinkAt(WidePath(from))) return error;
  return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0) ? 0 : LastError();
}

// The path of the file `name` in `folder` (with sub-folders on the way, which `*pinned` then
// holds), or named by the path `name` when `folder` is null.
int Win32FileSystem::TargetOf(Folder* folder, const std::string& name, std::wstring* target,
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
int Win32FileSystem::EnterBelow(Folder& folder, const std::string& below,
                                std::unique_ptr<Folder>* entered) {
  std::unique_ptr<Folder> current;
  for (std::size_t at = 0; at <= below.size();) {
    const std::size_t slash = std::min(below.find('\\', at), below.size());
    std::unique_ptr<Folder> next;
    const int error = OpenSubFolder(current ? *current : folder, below.substr(at, slash - at),
                                    SubFolderUse::kEnter, &next);
    if (error != 0) return error;
    current = std::move(next);
    at = slash + 1;
  }
  *entered = std::move(current);
  return 0;
}

}  // namespace velmora::file_system_detail

namespace velmora {

// Whether the process of a temporary name runs (temporary_files.h).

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

// The computer's name, hashed (FNV-1a): the processes whose ids mean the same.
uint32_t MachineToken() {
  static const uint32_t token = [] {
    wchar_t name[256];
    DWORD size = 256;
    std::string seen;
    if (GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size)) {
      seen = win32::Utf8(std::wstring_view(name, size));
    }
    uint32_t hash = 2166136261u;
    for (const char c : seen) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
  }();
  return token;
}

}  // namespace velmora
