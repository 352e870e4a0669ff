#include "ui/app_title.h"

// The title from the running executable's version resource: its ProductName text and the
// first, second and fourth number of its file version (0,9,0,7 gives 0.9.7).

#include <cstdio>
#include <vector>

#include "platform/system.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

struct VersionInfo {
  std::string product;
  int major = 0;
  int minor = 0;
  int revision = 0;
};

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
  return win32::Utf8(std::wstring_view(text, size - 1));  // size counts the closing NUL
}

VersionInfo ReadVersionInfo() {
  VersionInfo info;
  const std::wstring path = win32::Wide(RealSystem().ExecutablePath());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return info;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return info;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) &&
      fixed_size >= sizeof(VS_FIXEDFILEINFO)) {
    info.major = HIWORD(fixed->dwFileVersionMS);
    info.minor = LOWORD(fixed->dwFileVersionMS);
    info.revision = LOWORD(fixed->dwFileVersionLS);
  }
  info.product = StringValue(data, L"ProductName");
  return info;
}

}  // namespace

std::string AppTitle() {
  static const VersionInfo info = ReadVersionInfo();
  return FormatAppTitle(info.product, info.major, info.minor, info.revision);
}

}  // namespace velmora
