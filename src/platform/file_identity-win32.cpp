#include <windows.h>

#include "platform/file_identity.h"
#include "platform/utf16-win32.h"

namespace velmora {

int GetFileIdentity(const std::string& path, FileIdentity* identity) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders as well as files; no access right is needed to
  // read the file's information.
  const HANDLE handle = CreateFileW(win32::WidePath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = GetFileInformationByHandle(handle, &info);
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(handle);
  if (!ok) return static_cast<int>(error);
  identity->volume = info.dwVolumeSerialNumber;
  identity->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

}  // namespace velmora
