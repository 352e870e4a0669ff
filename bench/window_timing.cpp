// Times the Windows programs from outside, as processes (built and run by bench/win32-window):
//
//   window_timing window VELMORA_EXE
//     starts Velmora.exe (whose Velmora.INI names the folders), waits for its "loaded." status
//     line, clicks Create!, waits for the run's summary, closes the window and waits for the
//     process to end. Prints the seconds of each stage: "loaded S" (process start to the
//     "loaded." line), "run S" (the click to the summary), "close S" (WM_CLOSE to the process's
//     end: the settings writes), "total S".
//   window_timing cli OUTPUT_FILE VELMORA_CLI_EXE ARGS...
//     runs velmora-cli.exe with ARGS, its output to OUTPUT_FILE, and prints "total S".
//
// The status line is read with WM_GETTEXT, answered between the run's steps.

#include <windows.h>

#include <cstdio>
#include <string>

#include "win32/win32_main_window.h"

namespace {

using velmora::MainControlId;
using velmora::win32::MainControlNativeId;

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring Quoted(const wchar_t* arg) {
  return std::wstring(L"\"") + arg + L"\"";
}

// Starts `command`; with `output`, its standard output and error go to that file (a real
// file: wine's NUL device costs milliseconds a write, which would time the device).
bool Start(const std::wstring& command, const wchar_t* output, PROCESS_INFORMATION* process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = INVALID_HANDLE_VALUE;
  if (output != nullptr) {
    file = CreateFileW(output, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = startup.hStdError = file;
  }
  std::wstring line = command;
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != nullptr, 0,
                                      nullptr, nullptr, &startup, process);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return started != FALSE;
}

HWND MainWindowOf(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) != velmora::win32::kMainWindowClass) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The status line keeps its text in its process: it answers WM_GETTEXT when the window's
// thread next runs its handlers (at the latest a frame after a folder ends, during a run).
std::wstring Status(HWND main) {
  wchar_t text[1024] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(GetDlgItem(main, MainControlNativeId(MainControlId::lblStatus)), WM_GETTEXT,
                      1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &got);
  return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int TimeWindow(const wchar_t* exe) {
  const double start = Now();
  PROCESS_INFORMATION process{};
  if (!Start(Quoted(exe), nullptr, &process)) return 2;
  HWND main = nullptr;
  while ((main = MainWindowOf(process.dwThreadId)) == nullptr ||
         !EndsWith(Status(main), L" loaded.")) {
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) return 3;
  }
  const double loaded = Now();
  PostMessageW(GetDlgItem(main, MainControlNativeId(MainControlId::btnCreateFolder)), BM_CLICK, 0,
               0);
  std::wstring status;
  while ((status = Status(main)).find(L"Generation completed") == std::wstring::npos) Sleep(10);
  const double ran = Now();
  PostMessageW(main, WM_CLOSE, 0, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  const double closed = Now();
  std::printf("loaded %.3f\nrun %.3f\nclose %.3f\ntotal %.3f\n", loaded - start, ran - loaded,
              closed - ran, closed - start);
  std::printf("status %ls\n", status.c_str());
  return 0;
}

int TimeCli(int argc, wchar_t** argv) {
  std::wstring command = Quoted(argv[3]);
  for (int i = 4; i < argc; ++i) command += L" " + Quoted(argv[i]);
  const double start = Now();
  PROCESS_INFORMATION process{};
  if (!Start(command, argv[2], &process)) return 2;
  WaitForSingleObject(process.hProcess, INFINITE);
  std::printf("total %.3f\n", Now() - start);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 3 && std::wstring(argv[1]) == L"window") return TimeWindow(argv[2]);
  if (argc >= 4 && std::wstring(argv[1]) == L"cli") return TimeCli(argc, argv);
  std::fprintf(stderr, "usage: window_timing window VELMORA_EXE | cli OUTPUT_FILE EXE ARGS...\n");
  return 2;
}
