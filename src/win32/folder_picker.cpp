#include "win32/folder_picker.h"

#include <objbase.h>
#include <shlobj.h>

namespace velmora::win32 {
namespace {

// The dialog calls this on its own thread while it is open; `data` is the start folder. A
// step that fails is skipped; the callback always answers 0.
int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM parameter, LPARAM data) {
  switch (message) {
    case BFFM_INITIALIZED:
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
      break;
    case BFFM_SELCHANGED: {
      wchar_t path[MAX_PATH] = {};
      if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path) == 1) {
        SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

FolderChoice BrowseForFolder(HWND owner, const std::string& start, const std::string& title,
                             System& system) {
  // The new dialog style needs a single-threaded apartment; a thread that is one already
  // (the program's) only counts one more use of it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) {
    const int code = static_cast<int>(com);
    return FolderChoice{{}, Failure{code, system.ErrorText(code)}};
  }
  const std::wstring wide_title = Wide(title);
  const std::wstring wide_start = Wide(start);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = nullptr;
  info.lpszTitle = wide_title.c_str();
  info.ulFlags = kBrowseFlags;
  // Without a start folder there is nothing to select, and no callback at all.
  if (!wide_start.empty()) {
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(wide_start.c_str());
  }
  FolderChoice choice;
  if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
    wchar_t path[512] = {};
    if (SHGetPathFromIDListW(chosen, path)) choice.path = Utf8(path);
    CoTaskMemFree(chosen);
  }
  CoUninitialize();
  return choice;
}

}  // namespace velmora::win32
