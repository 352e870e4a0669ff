// The main window as a screen reader reads it: through oleacc, from a second process
// (velmora-msaa-names.exe, built beside this test), while this thread answers the questions
// that reach its windows as messages.

#include "win32/accessible_name.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <map>
#include <sstream>
#include <string>

#include "win32/window_fixture.h"

namespace velmora::win32::testing {
namespace {

using Id = MainControlId;
using ScreenReaderTest = WindowTest;

struct Announced {
  long role = -1;
  std::string name;
  std::string value;
};

// What a screen reader reads of each child of `window`, by control id; the reader writes into
// the file `output` of `dir`.
std::map<int, Announced> ReadAsAScreenReader(HWND window, const velmora::testing::TempDir& dir,
                                             const std::string& output) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring tool = self;
  tool = tool.substr(0, tool.find_last_of(L'\\') + 1) + L"velmora-msaa-names.exe";
  std::wstring command = L"\"" + tool + L"\" " + std::to_wstring(reinterpret_cast<INT_PTR>(window));
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE out = CreateFileW(Wide(dir / output).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = out;
  start.hStdError = out;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(tool.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
  CloseHandle(out);
  EXPECT_TRUE(started) << "velmora-msaa-names.exe beside the test";
  if (!started) return {};
  EXPECT_TRUE(
      PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 20000));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  std::map<int, Announced> read;
  std::istringstream lines(dir.ReadFile(output));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the reader's text mode
    std::istringstream fields(line);
    std::string id;
    std::string role;
    Announced a;
    std::getline(fields, id, '\t');
    std::getline(fields, role, '\t');
    std::getline(fields, a.name, '\t');
    std::getline(fields, a.value);
    a.role = std::stol(role);
    read[std::stoi(id)] = a;
  }
  return read;
}

// Each text box by its label (the filter box by its check box's caption), each "..." button by
// the folder it picks, the status line by the text it shows, every other control by its
// caption. Apart from its name a control is the system's: a text box is read as one, with its
// text as its value.
TEST_F(ScreenReaderTest, EveryControlIsAnnouncedByWhatItIsFor) {
  Open();
  Type(Id::txtFolderToMirror, "D:\\Music");  // a text box is named by its label, not its text
  struct Named {
    Id id;
    const char* name;
  };
  static constexpr Named kNamed[] = {
      {Id::txtFolderToMirror, "Folder to mirror"},
      {Id::txtLocationShift, "Location Shift"},
      {Id::txtOutPutFolder, "Create mirrored folderstructure with playlists here"},
      {Id::txtFilter, "Only include files with the following extensions"},
      {Id::btnBrowseMirrorFolder, "Browse for the folder to mirror"},
      {Id::btnBrowseOutputFolder, "Browse for the output folder"},
      {Id::Frame7, "Logging Level"},
  };
  const auto expected = [&](const ControlDesign& d) {
    for (const Named& n : kNamed) {
      if (n.id == d.id) return std::string(n.name);
    }
    return d.id == Id::lblStatus ? Text(Id::lblStatus) : std::string(d.caption);
  };
  std::map<int, Announced> read = ReadAsAScreenReader(main(), dir, "read.txt");
  for (const ControlDesign& d : MainWindowDesign()) {
    const auto it = read.find(MainControlNativeId(d.id));
    ASSERT_NE(it, read.end()) << d.name;
    EXPECT_EQ(it->second.name, expected(d)) << d.name;
    if (d.kind == ControlKind::kTextBox) {
      EXPECT_EQ(it->second.role, ROLE_SYSTEM_TEXT) << d.name;
      EXPECT_EQ(it->second.value, Text(d.id)) << d.name;
    }
  }
  EXPECT_EQ(read[MainControlNativeId(Id::txtFolderToMirror)].value, "D:\\Music");

  // The status line is read as it is now.
  window->model().SetStatus("Now examining D:\\Music\\");
  ASSERT_TRUE(PumpUntil([&] { return Text(Id::lblStatus) == M(Id::lblStatus).text; }));
  read = ReadAsAScreenReader(main(), dir, "read.txt");
  EXPECT_EQ(read[MainControlNativeId(Id::lblStatus)].name, M(Id::lblStatus).text);
}

}  // namespace
}  // namespace velmora::win32::testing
