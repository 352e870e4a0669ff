#include "testing/unix_command-win32.h"

#include "platform/utf16-win32.h"

namespace velmora::testing {
namespace {

using UnixName = char*(__cdecl*)(const wchar_t*);

constexpr ULONGLONG kWaitMilliseconds = 30'000;

UnixName UnixNameFunction() {
  return reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

std::wstring Path(const std::wstring& program) {
  return L"Z:\\bin\\" + program;
}

// Starts /bin/`program` with the command line `command`; false when it could not start.
bool Start(const std::wstring& program, std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(Path(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

bool UnderWine() {
  return UnixNameFunction() != nullptr;
}

bool RunUnixCommand(const std::wstring& program, const std::wstring& option,
                    const std::vector<std::string>& paths, const std::function<bool()>& done) {
  const UnixName unix_name = UnixNameFunction();
  if (unix_name == nullptr) return false;
  if (GetFileAttributesW(Path(program).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  std::wstring command = program + L" " + option;
  for (const std::string& path : paths) {
    char* name = unix_name(win32::Wide(path).c_str());
    if (name == nullptr) return false;
    command += L" \"" + win32::ToWide(name, CP_UTF8) + L"\"";
    HeapFree(GetProcessHeap(), 0, name);
  }
  // A loaded machine may refuse a start (no process left to fork) or run the program late. A
  // refused start is tried again; a started program is waited for, never started twice, so
  // that a late one cannot undo a later command.
  const ULONGLONG deadline = GetTickCount64() + kWaitMilliseconds;
  bool started = false;
  while (GetTickCount64() < deadline) {
    if (!started) started = Start(program, command);
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

}  // namespace velmora::testing
