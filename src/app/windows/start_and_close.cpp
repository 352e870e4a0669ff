// velmora-start-and-close: a test tool for the installed Velmora.exe under wine. It starts the
// program, waits until its main window is shown, closes it as the close box does (WM_CLOSE)
// and waits for the process to end. A message box that comes up meanwhile (such as "Failure
// at unload" when the settings cannot be written) fails the run: its text is printed and the
// program is ended.
//
//   velmora-start-and-close PROGRAM
//
// Exit status: 0 closed cleanly; 1 the program ended with another status; 2 it did not start
// or never showed its window; 3 a message box came up.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kPatienceMs = 30000;

struct Search {
  DWORD process_id;
  bool dialog;  // a message box (class #32770) rather than the main window
  HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if ((std::wstring(name) == L"#32770") != search->dialog) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindWindowOf(DWORD process_id, bool dialog) {
  Search search{process_id, dialog};
  EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
  wchar_t text[1024] = {};
  if (GetWindowTextW(child, text, 1024) > 0) std::printf("  %ls\n", text);
  return TRUE;
}

// Prints the box's title and texts and ends the program.
int Refuse(HWND box, const PROCESS_INFORMATION& process) {
  wchar_t title[256] = {};
  GetWindowTextW(box, title, 256);
  std::printf("a message box came up: %ls\n", title);
  EnumChildWindows(box, PrintText, 0);
  TerminateProcess(process.hProcess, 3);
  return 3;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    std::fputs("usage: velmora-start-and-close PROGRAM\n", stderr);
    return 2;
  }
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("cannot start %ls: error %lu\n", argv[1], GetLastError());
    return 2;
  }
  HWND main = nullptr;
  for (DWORD waited = 0; main == nullptr && waited < kPatienceMs; waited += 20) {
    if (HWND box = FindWindowOf(process.dwProcessId, true)) return Refuse(box, process);
    if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
    main = FindWindowOf(process.dwProcessId, false);
  }
  if (main == nullptr) {
    std::puts("the main window never came up");
    TerminateProcess(process.hProcess, 2);
    return 2;
  }
  PostMessageW(main, WM_CLOSE, 0, 0);
  for (DWORD waited = 0; waited < kPatienceMs; waited += 20) {
    if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
      DWORD code = 1;
      GetExitCodeProcess(process.hProcess, &code);
      std::printf("closed, exit status %lu\n", code);
      return code == 0 ? 0 : 1;
    }
    if (HWND box = FindWindowOf(process.dwProcessId, true)) return Refuse(box, process);
  }
  std::puts("the program did not end after its close");
  TerminateProcess(process.hProcess, 2);
  return 2;
}
