#include "testing/unix_command-win32.h"

#include "platform/utf16-win32.h"

namespace velmora::testing {
namespace {

using UnixName = char*(__cdecl*)(const wchar_t*);

UnixName UnixNameFunction() {
  return reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

}  // namespace

bool UnderWine() {
  return UnixNameFunction() != nullptr;
}

bool RunUnixCommand(const std::wstring& program, const std::wstring& option,
                    const std::vector<std::string>& paths, const std::function<bool()>& done) {
  const UnixName unix_name = UnixNameFunction();
  if (unix_name == nullptr) return false;
  std::wstring command = program + L" " + option;
  for (const std::string& path : paths) {
    char* name = unix_name(win32::Wide(path).c_str());
    if (name == nullptr) return false;
    command += L" \"" + win32::ToWide(name, CP_UTF8) + L"\"";
    HeapFree(GetProcessHeap(), 0, name);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW((L"Z:\\bin\\" + program).c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 500 && !done(); ++i) Sleep(10);
  return done();
}

}  // namespace velmora::testing
