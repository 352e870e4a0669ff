#include "platform/version_info.h"

// The version resource of the running executable: the numbers of its fixed file version and
// the texts of its first translation's string table.

#include <cstdio>
#include <vector>

#include "platform/system.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

// The text of `name` in the resource's first translation; empty when there is none.
std::string StringValue(std::vector<char>& data, const wchar_t* name) {
  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translation = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &size) ||
      size < sizeof(Translation)) {
    return {};
  }
  wchar_t path[128];
  std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                translation->code_page, name);
  wchar_t* text = nullptr;
  if (!VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&text), &size) || size == 0) {
    return {};
  }
  // The size counts the closing NUL where the resource compiler stored one.
  std::wstring_view value(text, size);
  value = value.substr(0, value.find(L'\0'));
  return win32::Utf8(value);
}

// The last error, or `fallback` when the failing call set none.
int LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return static_cast<int>(error != 0 ? error : fallback);
}

}  // namespace

int ReadVersionInfo(VersionInfo* info) {
  const std::wstring path = win32::Wide(RealSystem().ExecutablePath());
  if (path.empty()) return LastErrorOr(ERROR_FILE_NOT_FOUND);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return LastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND);
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
    return LastErrorOr(ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
      fixed_size < sizeof(VS_FIXEDFILEINFO)) {
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  info->major = HIWORD(fixed->dwFileVersionMS);
  info->minor = LOWORD(fixed->dwFileVersionMS);
  info->revision = LOWORD(fixed->dwFileVersionLS);
  info->product_name = StringValue(data, L"ProductName");
  info->company = StringValue(data, L"CompanyName");
  info->file_description = StringValue(data, L"FileDescription");
  info->comments = StringValue(data, L"Comments");
  info->legal_copyright = StringValue(data, L"LegalCopyright");
  return 0;
}

}  // namespace velmora
