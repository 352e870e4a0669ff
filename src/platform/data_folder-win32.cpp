// Where a Windows program keeps its settings file and its log: beside itself when this user
// may create files there (the portable folder), else in the user's roaming application data,
// %APPDATA%\Velmora (a program installed in C:\Program Files).

#include <shlobj.h>

#include <string>

#include "platform/data_folder.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

using win32::Utf8;
using win32::Wide;

// The folder below %APPDATA% that takes the files of an installed program.
constexpr wchar_t kAppDataFolderName[] = L"Velmora";

bool IsFolder(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(win32::ExtendedPath(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when `folder` exists and this user cannot create a file in it. Access rights on Windows
// come from the folder's list of rights, the process's token and the medium (a read-only
// share, a write-protected disk), so the one sure answer is to create a file: a hidden,
// temporary one, gone again when its handle closes. A name that happens to be taken is tried
// again under another. `folder` ends with a separator (so that "C:\" names the drive's root).
bool RefusesNewFiles(const std::wstring& folder) {
  if (!IsFolder(folder)) return false;
  for (unsigned attempt = 0; attempt < 8; ++attempt) {
    const std::wstring probe = folder + L".velmora-probe-" +
                               std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
    const HANDLE handle = CreateFileW(
        win32::ExtendedPath(probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return false;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return true;
  }
  return true;
}

// The user's roaming application data folder without a trailing separator; empty when the
// system names none.
std::wstring RoamingAppData() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

std::string_view UserDataFolderText() {
  return "%APPDATA%\\Velmora";
}

std::string DataFolder(const std::string& executable_folder) {
  if (executable_folder.empty()) return executable_folder;
  std::wstring folder = Wide(executable_folder);
  if (folder.empty()) return executable_folder;
  if (folder.back() != L'\\') folder += L'\\';
  if (!RefusesNewFiles(folder)) return executable_folder;
  const std::wstring app_data = RoamingAppData();
  if (app_data.empty()) return executable_folder;
  const std::wstring data = app_data + L"\\" + kAppDataFolderName;
  // A failure is met by the writes into it.
  CreateDirectoryW(win32::ExtendedPath(data).c_str(), nullptr);
  return Utf8(data);
}

}  // namespace velmora
