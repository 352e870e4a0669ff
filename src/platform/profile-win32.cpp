// The profile functions of Windows, GetPrivateProfileStringW and WritePrivateProfileStringW,
// used as they are. The file they write holds its text in the ANSI code page, as the system
// keeps a file that it made; names and values are converted from UTF-8 to UTF-16 on the way in
// and back on the way out. The file's name is given in UTF-16, so that a settings folder whose
// name the ANSI code page cannot spell (a user name in another script) still takes the file.
//
// Opening checks once that the file is a readable regular file of a settings file's size;
// the values are then read by the system's own functions.

#include <vector>

#include "platform/file_system.h"
#include "platform/profile.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

using win32::Wide;

// Whether `file` can be read as a settings file. Returns 0 or an error code.
int CheckSettingsFile(const std::string& file) {
  const HANDLE handle = CreateFileW(win32::WidePath(file).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder cannot be opened as a file at all.
    const DWORD word = GetFileAttributesW(win32::WidePath(file).c_str());
    if (word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return kErrorNotRegular;
    }
    return static_cast<int>(error);
  }
  LARGE_INTEGER size{};
  int error = 0;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = kErrorNotRegular;
  } else if (!GetFileSizeEx(handle, &size)) {
    error = static_cast<int>(GetLastError());
  } else if (size.QuadPart > static_cast<LONGLONG>(kMaxProfileBytes)) {
    error = kErrorTooLarge;
  }
  CloseHandle(handle);
  return error;
}

class Win32ProfileReader final : public ProfileReader {
 public:
  explicit Win32ProfileReader(const std::string& file) : file_(Wide(file)) {}

  // The buffer is counted in characters, as the system counts it.
  std::string Read(const std::string& section, const std::string& key, const std::string& fallback,
                   std::size_t buffer_size) override {
    if (buffer_size == 0) return {};
    const DWORD size = buffer_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(buffer_size);
    std::vector<wchar_t> buffer(size, L'\0');
    const DWORD n =
        GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(fallback).c_str(),
                                 buffer.data(), size, file_.c_str());
    return win32::Utf8(std::wstring_view(buffer.data(), n < size ? n : size - 1));
  }

 private:
  std::wstring file_;
};

class Win32Profile final : public Profile {
 public:
  int Open(const std::string& file, std::unique_ptr<ProfileReader>* reader) override {
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    if (const int error = CheckSettingsFile(file)) return error;
    *reader = std::make_unique<Win32ProfileReader>(file);
    return 0;
  }

  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override {
    return WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(value).c_str(),
                                      Wide(file).c_str()) != 0;
  }

  // The system's profile writer replaces the file once per value; under the lock, the values
  // of one closing all land, whatever another process saves meanwhile.
  int WriteAll(const std::string& file, const std::vector<ProfileEntry>& entries) override {
    if (file.empty()) return ERROR_INVALID_PARAMETER;
    const HANDLE lock =
        CreateFileW(win32::WidePath(file + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    const bool locked = lock != INVALID_HANDLE_VALUE &&
                        LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
    int error = 0;
    for (const ProfileEntry& e : entries) {
      if (!Write(e.section, e.key, e.value, file) && error == 0) {
        error = static_cast<int>(GetLastError());
        if (error == 0) error = ERROR_WRITE_FAULT;
      }
    }
    if (locked) UnlockFileEx(lock, 0, 1, 0, &at);
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    return error;
  }
};

}  // namespace

Profile& RealProfile() {
  static Win32Profile profile;
  return profile;
}

}  // namespace velmora
