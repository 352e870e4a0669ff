// The main window's settings across restarts: the headless window opened and closed over the
// settings file beside a (pretended) executable in a temporary folder.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logging/log_file.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "settings/control_state.h"
#include "testing/fake_system.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged.h"
#include "ui/headless_window.h"
#include "ui/main_window.h"

namespace velmora {
namespace {

using Id = MainControlId;
using testing::TempDir;

class MainWindowSettingsTest : public ::testing::Test {
 protected:
  MainWindowSettingsTest() {
    dir_.MakeFolders("bin");
    system_.executable_path = dir_ / "bin/Velmora";
  }

  std::string IniFile() { return IniFileName(system_); }

  // A window opened over the settings file, as the program starts.
  struct Started {
    HeadlessWindow headless;
    MainWindow window;
    explicit Started(System& system) : window(headless, system) {}
    Control& C(Id id) { return window.control(id); }
    std::string Selected() const {
      std::string names;
      for (const Control& c : window.form().controls()) {
        if (c.selected) names += (names.empty() ? "" : " ") + c.name;
      }
      return names;
    }
  };
  std::unique_ptr<Started> Start() {
    auto started = std::make_unique<Started>(system_);
    IniControlStore store(RealProfile(), IniFile());
    started->window.Open(store);
    return started;
  }
  void Close(Started& started) {
    IniControlStore store(RealProfile(), IniFile());
    started.window.Close(store);
  }

  TempDir dir_;
  testing::FakeSystem system_;
};

TEST_F(MainWindowSettingsTest, FirstStartWithoutAFileShowsTheDesignState) {
  auto s = Start();
  EXPECT_EQ(IniFile(), dir_ / "bin/Velmora.INI");
  EXPECT_FALSE(dir_.Exists("bin/Velmora.INI")) << "opening writes nothing";
  EXPECT_EQ(s->C(Id::txtFolderToMirror).text, "");
  EXPECT_EQ(s->C(Id::txtOutPutFolder).text, "");
  EXPECT_EQ(s->C(Id::txtLocationShift).text, "");
  EXPECT_EQ(s->C(Id::txtFilter).text, "MP3;OGG");
  EXPECT_EQ(s->C(Id::chkUseFilter).value, kChecked);
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kCheckBox || d.id == Id::chkUseFilter) continue;
    EXPECT_EQ(s->C(d.id).value, kUnchecked) << d.name;
  }
  EXPECT_EQ(s->Selected(), "optLogLevel_Sys optOutputM3U");
  EXPECT_FALSE(s->C(Id::txtLocationShift).enabled);
  EXPECT_EQ(s->C(Id::lblStatus).text, "2005-14-03 15:30:12 Velmora - Beta 0.9.7 loaded.");
}

// Whether check box `d` is set after ClosingSaves...'s changes: set there, or so designed.
bool SetAfterTheChanges(const ControlDesign& d) {
  static constexpr Id kSet[] = {Id::chkNewlogbeforerun, Id::chkSortFilesInM3U, Id::chkNaturalOrder,
                                Id::chkKeepUnchanged,   Id::chkExtendedM3U,    Id::chkUriEntries,
                                Id::chkShiftLocation,   Id::chkTrackOrder,     Id::chkAllBelow};
  return std::find(std::begin(kSet), std::end(kSet), d.id) != std::end(kSet) || d.value == kChecked;
}

TEST_F(MainWindowSettingsTest, ClosingSavesEveryControlInControlListOrderAndOpeningRestores) {
  {
    auto s = Start();
    Form& f = s->window.form();
    f.SetValue(s->C(Id::chkNewlogbeforerun), kChecked);
    f.SetValue(s->C(Id::chkSortFilesInM3U), kChecked);
    f.SetValue(s->C(Id::chkNaturalOrder), kChecked);
    f.SetValue(s->C(Id::chkKeepUnchanged), kChecked);
    f.SetValue(s->C(Id::chkExtendedM3U), kChecked);
    f.SetValue(s->C(Id::chkUriEntries), kChecked);
    f.SetValue(s->C(Id::chkTrackOrder), kChecked);
    f.SetValue(s->C(Id::chkAllBelow), kChecked);
    f.SetSelected(s->C(Id::optLogLevel_Info), true);
    f.SetSelected(s->C(Id::optOutputM3U8), true);
    f.SetText(s->C(Id::txtFolderToMirror), "/srv/Music/Bj\xC3\xB6rk");
    f.SetText(s->C(Id::txtOutPutFolder), "/srv/Playlists/\xE5\x9D\x82\xE6\x9C\xAC");
    f.SetValue(s->C(Id::chkShiftLocation), kChecked);
    f.SetText(s->C(Id::txtLocationShift), "//nas/music");
    Close(*s);
  }
  // Every check box, in the control list order.
  std::string check_boxes = "[Checkbox]\r\n";
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kCheckBox) continue;
    check_boxes += std::string(d.name) + (SetAfterTheChanges(d) ? "=1\r\n" : "=0\r\n");
  }
  EXPECT_EQ(dir_.ReadFile("bin/Velmora.INI"),
            check_boxes +
                "[OptionButton]\r\noptLogLevel_Msg=False\r\noptLogLevel_None=False\r\n"
                "optLogLevel_Sys=False\r\noptLogLevel_Info=True\r\noptLogLevel_Debug=False\r\n"
                "optOutputM3U=False\r\noptOutputM3U8=True\r\n"
                "[Textbox]\r\ntxtFilter=MP3;OGG\r\ntxtLocationShift=//nas/music\r\n"
                "txtFolderToMirror=/srv/Music/Bj\xC3\xB6rk\r\n"
                "txtOutPutFolder=/srv/Playlists/\xE5\x9D\x82\xE6\x9C\xAC\r\n");
  auto s = Start();
  EXPECT_EQ(s->C(Id::txtFolderToMirror).text, "/srv/Music/Bj\xC3\xB6rk");
  EXPECT_EQ(s->C(Id::txtOutPutFolder).text, "/srv/Playlists/\xE5\x9D\x82\xE6\x9C\xAC");
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kCheckBox) continue;
    EXPECT_EQ(s->C(d.id).value, SetAfterTheChanges(d) ? kChecked : kUnchecked) << d.name;
  }
  EXPECT_TRUE(s->C(Id::chkNaturalOrder).enabled) << "sorting is on";
  EXPECT_EQ(s->Selected(), "optLogLevel_Info optOutputM3U8");
  EXPECT_TRUE(s->C(Id::txtLocationShift).enabled);
  EXPECT_EQ(s->C(Id::txtLocationShift).text, "//nas/music");
}

TEST_F(MainWindowSettingsTest, RestoresWhatTheFileSays) {
  struct Case {
    const char* content;
    Id control;
    int value;             // check boxes
    const char* text;      // text boxes (null: not looked at)
    const char* selected;  // the selected buttons (null: not looked at)
    bool shift_enabled;
  };
  static constexpr Case kCases[] = {
      // The key present with an empty value empties the box; its tag is only for a missing key.
      {"[Textbox]\ntxtFilter=\n", Id::txtFilter, 0, "", nullptr, false},
      {"[textbox]\nTXTFILTER=flac\n", Id::txtFilter, 0, "flac", nullptr, false},
      {"[Checkbox]\nchkShiftLocation=1\n[Textbox]\ntxtLocationShift=/x\n", Id::txtLocationShift, 0,
       "/x", nullptr, true},
      // A greyed box starts greyed, and counts as set for the shift toggle.
      {"[Checkbox]\nchkSortFilesInM3U=2\n", Id::chkSortFilesInM3U, kGreyed, nullptr, nullptr,
       false},
      {"[Checkbox]\nchkShiftLocation=2\n", Id::chkShiftLocation, kGreyed, nullptr, nullptr, true},
      // Missing, empty or unconvertible values keep the design state.
      {"[Checkbox]\nchkUseFilter=\n", Id::chkUseFilter, kChecked, nullptr, nullptr, false},
      {"[Checkbox]\nchkUseFilter=ticked\n", Id::chkUseFilter, kChecked, nullptr, nullptr, false},
      {"[Checkbox]\nchkUseFilter=0\n", Id::chkUseFilter, kUnchecked, nullptr, nullptr, false},
      // Two selected buttons of one group: the later in control list order stays selected.
      {"[OptionButton]\noptLogLevel_Debug=True\noptLogLevel_Msg=True\n", Id::optLogLevel_Debug, 0,
       nullptr, "optLogLevel_Debug optOutputM3U", false},
      {"[OptionButton]\noptLogLevel_Sys=garbage\noptOutputM3U=False\n", Id::optLogLevel_Sys, 0,
       nullptr, "optLogLevel_Sys", false},
      {"[OptionButton]\noptLogLevel_Sys=false\noptLogLevel_None=TRUE\n", Id::optLogLevel_None, 0,
       nullptr, "optLogLevel_None optOutputM3U", false},
  };
  for (const Case& c : kCases) {
    dir_.WriteFile("bin/Velmora.INI", c.content);
    auto s = Start();
    const Control& control = s->C(c.control);
    if (control.kind == ControlKind::kCheckBox) {
      EXPECT_EQ(control.value, c.value) << c.content;
    }
    if (c.text) {
      EXPECT_EQ(control.text, c.text) << c.content;
    }
    if (c.selected) {
      EXPECT_EQ(s->Selected(), c.selected) << c.content;
    }
    EXPECT_EQ(s->C(Id::txtLocationShift).enabled, c.shift_enabled) << c.content;
  }
}

// A file that an earlier version wrote has none of the later controls: they keep their design
// state, and a run with it writes what that version wrote.
TEST_F(MainWindowSettingsTest, AnOlderFileLeavesTheLaterControlsAsDesigned) {
  dir_.WriteFile("bin/Velmora.INI",
                 "[Checkbox]\r\nchkNewlogbeforerun=0\r\nchkClearTargetFolder=0\r\n"
                 "chkSortFilesInM3U=1\r\nchkUseFilter=1\r\nchkRemoveEmptyFolders=0\r\n"
                 "chkCreateM3UFileOneLevelHigher=0\r\nchkShiftLocation=1\r\n"
                 "[OptionButton]\r\noptLogLevel_Msg=True\r\noptOutputM3U=True\r\n"
                 "[Textbox]\r\ntxtLocationShift=//nas/music\r\n");
  auto s = Start();
  const std::string older = dir_.ReadFile("bin/Velmora.INI");
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind != ControlKind::kCheckBox) continue;
    std::string key = "\n";
    key.append(d.name).append("=");
    if (older.find(key) != std::string::npos) continue;
    EXPECT_EQ(s->C(d.id).value, kUnchecked) << d.name << ", which the older file lacks";
  }
  EXPECT_TRUE(s->C(Id::chkNaturalOrder).enabled) << "sorting is on";
  EXPECT_EQ(s->C(Id::chkShiftLocation).value, kChecked);
  EXPECT_EQ(s->Selected(), "optLogLevel_Msg optOutputM3U");

  // A file that sets both relative entries and the shift: the later in control list order
  // (the shift) clears the other, as a click on it would.
  dir_.WriteFile("bin/Velmora.INI", "[Checkbox]\nchkRelativeEntries=1\nchkShiftLocation=1\n");
  auto both = Start();
  EXPECT_EQ(both->C(Id::chkRelativeEntries).value, kUnchecked);
  EXPECT_EQ(both->C(Id::chkShiftLocation).value, kChecked);
}

TEST_F(MainWindowSettingsTest, ALongPathIsSavedWholeAndRestoredAsItsFirst249Characters) {
  const std::string path = "/" + std::string(150, 'a') + "/" + std::string(148, 'b');
  ASSERT_EQ(path.size(), 300u);
  {
    auto s = Start();
    s->window.form().SetText(s->C(Id::txtFolderToMirror), path);
    Close(*s);
  }
  EXPECT_NE(dir_.ReadFile("bin/Velmora.INI").find("txtFolderToMirror=" + path + "\r\n"),
            std::string::npos);
  EXPECT_EQ(Start()->C(Id::txtFolderToMirror).text, path.substr(0, 249));
}

// A read-only executable folder sends the settings to the user's configuration folder; here
// that one is write-protected too.
TEST_F(MainWindowSettingsTest, AWriteProtectedFolderLosesTheSettingsSilently) {
  const std::string older = "[Textbox]\r\ntxtFolderToMirror=/older\r\n";
  dir_.WriteFile("config/velmora/Velmora.INI", older);
  testing::GiveToUnprivileged(dir_ / "config/velmora/Velmora.INI");  // the file is writable
  ASSERT_EQ(::chmod((dir_ / "bin").c_str(), 0555), 0);
  ASSERT_EQ(::chmod((dir_ / "config/velmora").c_str(), 0555), 0);
  const auto run = [&](bool change) {
    return testing::RunUnprivileged([&] {
      ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      auto s = Start();
      if (s->C(Id::txtFolderToMirror).text != "/older") return 2;
      if (change) s->window.form().SetText(s->C(Id::txtFolderToMirror), "/newer");
      Close(*s);  // nothing to see, nothing thrown
      return 0;
    });
  };
  EXPECT_EQ(run(true), 0);
  EXPECT_EQ(dir_.ReadFile("config/velmora/Velmora.INI"), older);
  EXPECT_EQ(run(false), 0) << "the next start reads the older file";
  ::chmod((dir_ / "config/velmora").c_str(), 0755);
  ::chmod((dir_ / "bin").c_str(), 0755);
}

// Saving stops part-way through one value's write (the file-size limit, as a full disk would):
// the settings file keeps its older content whole, no temporary file stays behind, and the
// controls after the failed one are still saved.
// Windows closing at once, with no settings file at first: each closing's values land in one
// replacement of the file under its lock, so the file always holds every key, once.
TEST_F(MainWindowSettingsTest, WindowsClosingAtOnceLeaveACompleteFile) {
  {
    auto s = Start();
    Close(*s);
  }
  const std::string complete = dir_.ReadFile("bin/Velmora.INI");
  constexpr int kWindows = 6;
  for (int trial = 0; trial < 5; ++trial) {
    std::filesystem::remove(std::filesystem::path(dir_ / "bin/Velmora.INI"));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> windows;
    for (int i = 0; i < kWindows; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 0) ::_exit(2);  // all start when the pipe closes
        auto s = Start();
        Close(*s);
        ::_exit(0);
      }
      windows.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : windows) {
      int status = -1;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(dir_.ReadFile("bin/Velmora.INI"), complete) << "trial " << trial;
  }
}

// A settings file linked where others could have placed or aimed the link (here: its folder is
// group-writable) is not written through: the window shows "Failure at unload" with the
// reason, the log gets it, and the file the link points to stays as it was.
TEST_F(MainWindowSettingsTest, AnUntrustedLinkIsNotWrittenThroughAndTheClosingSaysWhy) {
  dir_.WriteFile("dots/velmora.conf", "[Textbox]\ntxtFilter=MP3\n");
  ASSERT_EQ(::symlink((dir_ / "dots/velmora.conf").c_str(), IniFile().c_str()), 0);
  ASSERT_EQ(::chmod((dir_ / "bin").c_str(), 0775), 0);
  Log log(Platform{RealFileSystem(), system_});
  auto s = Start();
  EXPECT_EQ(s->C(Id::txtFilter).text, "MP3") << "read through the link";
  s->window.form().SetText(s->C(Id::txtFilter), "FLAC");
  IniControlStore store(RealProfile(), IniFile(), &log);
  s->window.Close(store);
  ::chmod((dir_ / "bin").c_str(), 0755);
  ASSERT_EQ(s->headless.messages().size(), 1u);
  EXPECT_EQ(s->headless.messages()[0].title, "Failure at unload");
  EXPECT_NE(s->headless.messages()[0].text.find("It is a link that is not written through"),
            std::string::npos)
      << s->headless.messages()[0].text;
  EXPECT_NE(dir_.ReadFile("bin/Velmora.LOG").find("SYS: [SaveControlState] Failure:It is a link"),
            std::string::npos);
  EXPECT_EQ(dir_.ReadFile("dots/velmora.conf"), "[Textbox]\ntxtFilter=MP3\n");
}

TEST_F(MainWindowSettingsTest, AFailedWriteNeverCorruptsTheFile) {
  {
    auto s = Start();
    s->window.form().SetText(s->C(Id::txtFolderToMirror), "/older");
    Close(*s);
  }
  const std::string older = dir_.ReadFile("bin/Velmora.INI");
  const int status = testing::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = older.size() + 40;
    const rlimit fsize{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) return 2;
    auto s = Start();
    s->window.form().SetText(s->C(Id::txtFolderToMirror), std::string(300, 'n'));
    s->window.form().SetText(s->C(Id::txtOutPutFolder), "/out");
    Close(*s);
    return 0;
  });
  EXPECT_EQ(status, 0);
  // The closing's values are written in one replacement, which failed whole: the older file
  // stays as it was, and no temporary file is left (only the lock file beside it).
  EXPECT_EQ(dir_.ReadFile("bin/Velmora.INI"), older);
  std::set<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "bin")) {
    entries.insert(e.path().filename().string());
  }
  EXPECT_EQ(entries, (std::set<std::string>{"Velmora.INI", "Velmora.INI.lock"}));
  auto s = Start();
  EXPECT_EQ(s->C(Id::txtFolderToMirror).text, "/older");
  EXPECT_EQ(s->C(Id::txtOutPutFolder).text, "");
}

}  // namespace
}  // namespace velmora
