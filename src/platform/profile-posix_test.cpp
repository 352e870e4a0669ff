#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_system.h"
#include "platform/profile.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged.h"

namespace velmora {
namespace {

using testing::TempDir;

constexpr std::size_t kBuffer = 250;

std::string Read(const std::string& file, const char* section, const char* key,
                 const char* fallback = "<missing>") {
  return RealProfile().Read(section, key, fallback, file, kBuffer);
}

// The names in `folder`, "." and ".." left out, joined by blanks.
std::string Names(const std::string& folder) {
  std::string names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names += (names.empty() ? "" : " ") + name;
    }
    ::closedir(dir);
  }
  return names;
}

TEST(PosixProfileTest, MissingFileSectionOrKeyGivesTheFallback) {
  TempDir dir;
  EXPECT_EQ(Read(dir / "none.INI", "Textbox", "txtFilter", "MP3;OGG"), "MP3;OGG");
  dir.WriteFile("a.INI", "[Textbox]\r\ntxtFilter=\r\n");
  EXPECT_EQ(Read(dir / "a.INI", "Checkbox", "txtFilter"), "<missing>");
  EXPECT_EQ(Read(dir / "a.INI", "Textbox", "txtOther"), "<missing>");
  EXPECT_EQ(Read(dir / "a.INI", "Textbox", "txtFilter"), "") << "an empty value is a value";
  EXPECT_EQ(Read(dir.path(), "Textbox", "txtFilter"), "<missing>") << "a folder is unreadable";
  EXPECT_EQ(Read("", "Textbox", "txtFilter"), "<missing>");
}

TEST(PosixProfileTest, ReadsHandWrittenFiles) {
  struct Case {
    const char* content;
    const char* section;
    const char* key;
    const char* expected;
  };
  static constexpr Case kCases[] = {
      {"[Textbox]\ntxtA=one\n", "Textbox", "txtA", "one"},              // LF line ends
      {"[Textbox]\r\ntxtA=one\r\n", "Textbox", "txtA", "one"},          // CR LF
      {"[Textbox]\r\ntxtA=one", "Textbox", "txtA", "one"},              // no final line end
      {"[TEXTBOX]\ntxta=one\n", "textbox", "TXTA", "one"},              // case-blind names
      {"  [ Textbox ]  \n  txtA  =one\n", "Textbox", "txtA", "one"},    // blanks around names
      {"[Textbox]\ntxtA= one \n", "Textbox", "txtA", " one "},          // the value is raw
      {"[Textbox]\ntxtA=a=b\n", "Textbox", "txtA", "a=b"},              // first "=" splits
      {"txtA=outside\n[Textbox]\ntxtA=in\n", "Textbox", "txtA", "in"},  // no section: ignored
      {"[Textbox]\n;txtA=comment\n", "Textbox", "txtA", "<missing>"},   // comment line
      {"[Textbox]\ntxtA=first\ntxtA=second\n", "Textbox", "txtA", "first"},
      {"[Other]\ntxtA=x\n[Textbox]\njunk\n\ntxtA=y\n", "Textbox", "txtA", "y"},
      {"[Textbox]\n[Checkbox]\ntxtA=x\n", "Textbox", "txtA", "<missing>"},
      {"[Textbox]\ntxtA=Bj\xC3\xB6rk\n", "Textbox", "txtA", "Bj\xC3\xB6rk"},
      {"\xEF\xBB\xBF[Textbox]\r\ntxtA=one\r\n", "Textbox", "txtA", "one"},  // byte-order mark
      {"[Textbox]\rtxtA=one\rtxtB=two\r", "Textbox", "txtB", "two"},        // CR-only line ends
      {"[Textbox]\r\r\ntxtA=one", "Textbox", "txtA", "one"},                // an empty line
  };
  TempDir dir;
  for (const Case& c : kCases) {
    dir.WriteFile("s.INI", c.content);
    EXPECT_EQ(Read(dir / "s.INI", c.section, c.key), c.expected) << c.content;
  }
}

TEST(PosixProfileTest, CutsToTheBufferOnAWholeCharacter) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  const std::string a248(248, 'a');
  const Case cases[] = {
      {std::string(300, 'x'), std::string(249, 'x')},
      {std::string(249, 'x'), std::string(249, 'x')},
      {a248 + "\xC3\xA9z", a248},          // "é" would straddle the cut
      {a248 + "z\xC3\xA9", a248 + "z"},    // a whole character before the cut
      {a248 + "\xE5\x9D\x82", a248},       // three-byte character
      {a248 + "\xF0\x9F\x8E\xB5", a248},   // four-byte character
      {a248 + "\xFF\xFE", a248 + "\xFF"},  // invalid bytes count one each
      {std::string(247, 'a') + "\xC3\xA9", std::string(247, 'a') + "\xC3\xA9"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(RealProfile().Write("Textbox", "txtA", c.stored, dir / "s.INI"));
    EXPECT_EQ(Read(dir / "s.INI", "Textbox", "txtA"), c.expected) << c.stored.size();
    EXPECT_EQ(RealProfile().Read("Textbox", "none", c.stored, dir / "s.INI", kBuffer), c.expected)
        << "the fallback is cut as well";
  }
}

TEST(PosixProfileTest, WritesCreateAndReplaceEntries) {
  TempDir dir;
  const std::string file = dir / "v.INI";
  Profile& p = RealProfile();
  ASSERT_TRUE(p.Write("Checkbox", "chkA", "1", file));
  ASSERT_TRUE(p.Write("Textbox", "txtA", "D:/Music", file));
  ASSERT_TRUE(p.Write("Checkbox", "chkB", "0", file));
  ASSERT_TRUE(p.Write("CHECKBOX", "CHKA", "2", file)) << "replaces, case-blind";
  ASSERT_TRUE(p.Write("Textbox", "txtB", "", file));
  EXPECT_EQ(dir.ReadFile("v.INI"),
            "[Checkbox]\r\nCHKA=2\r\nchkB=0\r\n[Textbox]\r\ntxtA=D:/Music\r\ntxtB=\r\n");
  EXPECT_EQ(Read(file, "Checkbox", "chkA"), "2");
  EXPECT_EQ(Read(file, "Textbox", "txtB"), "");
}

TEST(PosixProfileTest, NewKeysGoToTheEndOfTheirSectionAndOtherLinesStay) {
  TempDir dir;
  dir.WriteFile("v.INI", "; kept\n[Checkbox]\nchkA=1\n\n[Textbox]\nodd line\ntxtA=x\n");
  ASSERT_TRUE(RealProfile().Write("Checkbox", "chkB", "0", dir / "v.INI"));
  EXPECT_EQ(dir.ReadFile("v.INI"),
            "; kept\r\n[Checkbox]\r\nchkA=1\r\nchkB=0\r\n\r\n[Textbox]\r\nodd line\r\ntxtA=x\r\n");
}

TEST(PosixProfileTest, RefusesEntriesThatWouldChangeOtherLines) {
  struct Case {
    const char* section;
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {"Textbox", "txtA", "x\r\n[Checkbox]\r\nchkA=1"},
      {"Textbox", "txtA", "x\ny"},
      {"Textbox", "txtA", std::string("x\0y", 3)},
      {"Textbox", "txt=A", "x"},
      {"Text]box", "txtA", "x"},
      {"Textbox", "", "x"},
      {"", "txtA", "x"},
      {"Textbox", ";txtA", "x"},
  };
  TempDir dir;
  dir.WriteFile("v.INI", "[Textbox]\r\ntxtA=old\r\n");
  for (const Case& c : cases) {
    EXPECT_FALSE(RealProfile().Write(c.section, c.key, c.value, dir / "v.INI")) << c.value;
    EXPECT_EQ(dir.ReadFile("v.INI"), "[Textbox]\r\ntxtA=old\r\n");
  }
}

TEST(PosixProfileTest, KeepsTheFilesModeAndSymbolicLink) {
  TempDir dir;
  dir.WriteFile("real.INI", "[Textbox]\r\ntxtA=old\r\n");
  ASSERT_EQ(::chmod((dir / "real.INI").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.INI", (dir / "link.INI").c_str()), 0);
  ASSERT_TRUE(RealProfile().Write("Textbox", "txtA", "new", dir / "link.INI"));
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link.INI").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir / "real.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.ReadFile("real.INI"), "[Textbox]\r\ntxtA=new\r\n");
  EXPECT_EQ(Names(dir.path()).find(".tmp-"), std::string::npos) << "no temporary file left";
}

TEST(PosixProfileTest, AReadOnlyFileIsNotReplacedEvenForRoot) {
  TempDir dir;
  dir.WriteFile("v.INI", "[Textbox]\r\ntxtA=old\r\n");
  ASSERT_EQ(::chmod((dir / "v.INI").c_str(), 0444), 0);
  EXPECT_FALSE(RealProfile().Write("Textbox", "txtA", "new", dir / "v.INI"));
  EXPECT_EQ(dir.ReadFile("v.INI"), "[Textbox]\r\ntxtA=old\r\n");
  EXPECT_EQ(Read(dir / "v.INI", "Textbox", "txtA"), "old");
}

TEST(PosixProfileTest, AnUnwritableFolderFailsTheWrite) {
  TempDir dir;
  dir.MakeFolders("locked");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  const std::string file = dir / "locked/v.INI";
  // Root writes anywhere: the write is tried as an ordinary user.
  const int status = testing::RunInChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    return RealProfile().Write("Textbox", "txtA", "x", file) ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(dir.Exists("locked/v.INI"));
  EXPECT_EQ(Names(dir / "locked"), "");
  ::chmod((dir / "locked").c_str(), 0755);
}

// A settings file that is a symbolic link (a dotfile manager's) is written through, the file
// it points to replaced with its LF line ends kept, only where nobody else could have placed
// or aimed the link: the folder holding the link and the folder holding its target may be
// written by their owner alone (this user, or root), and the target is this user's own
// regular file. Otherwise the write is refused and nothing changes. Run as an unprivileged
// user, who owns the folders unless a case hands one to root.
TEST(PosixProfileTest, ALinkIsWrittenThroughOnlyWhereNobodyElseCouldHavePlacedIt) {
  struct Case {
    const char* name;
    mode_t home;          // the folder that holds the link
    mode_t dots;          // the folder that holds the file it points to
    bool home_of_root;    // the link's folder belongs to root (as /etc does)
    bool target_of_root;  // the file it points to belongs to root
    bool dangling;        // the link points to nothing
    bool written;
  };
  const std::vector<Case> kCases = {
      {"both folders the owner's alone", 0755, 0700, false, false, false, true},
      {"the link's folder of root", 0755, 0755, true, false, false, true},
      {"the link's folder group-writable", 0775, 0755, false, false, false, false},
      {"the link's folder writable by all", 0757, 0755, false, false, false, false},
      {"the link's folder a sticky /tmp", 01777, 0755, false, false, false, false},
      {"the target's folder group-writable", 0755, 0775, false, false, false, false},
      {"the target's folder writable by all", 0755, 0777, false, false, false, false},
      {"the target another user's", 0755, 0755, false, true, false, false},
      {"a dangling link", 0755, 0755, false, false, true, false},
  };
  const std::string kDotfile = "[Textbox]\ntxtFilter=MP3\n";
  for (const Case& c : kCases) {
    TempDir dir;
    dir.MakeFolders("home");
    dir.MakeFolders("dots");
    if (!c.dangling) dir.WriteFile("dots/velmora.conf", kDotfile);
    const std::string link = dir / "home/velmora.INI";
    ASSERT_EQ(::symlink((dir / "dots/velmora.conf").c_str(), link.c_str()), 0);
    testing::GiveToUnprivileged(dir.path());
    if (::geteuid() == 0) {
      if (c.home_of_root) {
        ASSERT_EQ(::chown((dir / "home").c_str(), 0, 0), 0);
      }
      if (c.target_of_root) {
        ASSERT_EQ(::chown((dir / "dots/velmora.conf").c_str(), 0, 0), 0);
      }
    } else if (c.home_of_root || c.target_of_root) {
      continue;  // only root can hand a file to another user
    }
    ASSERT_EQ(::chmod((dir / "home").c_str(), c.home), 0);
    ASSERT_EQ(::chmod((dir / "dots").c_str(), c.dots), 0);
    const int result = testing::RunUnprivileged([&] {
      const int error = RealProfile().WriteAll(
          link, {{"Textbox", "txtFilter", "FLAC"}, {"Checkbox", "chkUseFilter", "1"}});
      return error == 0 ? 0 : error == kErrorUntrustedLink ? 1 : 2;
    });
    ::chmod((dir / "home").c_str(), 0755);
    ::chmod((dir / "dots").c_str(), 0755);
    EXPECT_EQ(result, c.written ? 0 : 1) << c.name;
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link stays";
    if (c.dangling) {
      EXPECT_FALSE(dir.Exists("dots/velmora.conf")) << c.name;
      continue;
    }
    EXPECT_EQ(dir.ReadFile("dots/velmora.conf"),
              c.written ? "[Textbox]\ntxtFilter=FLAC\n[Checkbox]\nchkUseFilter=1\n" : kDotfile)
        << c.name;
    EXPECT_EQ(Names(dir / "dots").find(".tmp-"), std::string::npos) << c.name;
  }
}

// The temporary files of the settings file that a killed process left go at the next write:
// only regular files of exactly that name, of a process that no longer runs.
TEST(PosixProfileTest, AWriteClearsTheTemporaryFilesOfEndedProcesses) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string dead = "v.INI.tmp-" + std::to_string(child) + "-";
  dir.WriteFile(dead + "3", "cut");
  dir.WriteFile(dead + "3x", "not ours");
  dir.WriteFile("v.INI.tmp-1-3", "being written");
  dir.WriteFile("victim", "precious");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / (dead + "4")).c_str()), 0);
  ASSERT_TRUE(RealProfile().Write("Textbox", "txtA", "x", dir / "v.INI"));
  std::istringstream listed(Names(dir.path()));
  std::set<std::string> names{std::istream_iterator<std::string>(listed), {}};
  EXPECT_EQ(names, (std::set<std::string>{"v.INI", "v.INI.lock", "v.INI.tmp-1-3", dead + "3x",
                                          dead + "4", "victim"}));
  EXPECT_EQ(dir.ReadFile("victim"), "precious");
}

// A write that fails half-way (here: the file-size limit is reached, as a full disk would)
// leaves the old file whole and no temporary file behind.
TEST(PosixProfileTest, AFailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string old = "[Textbox]\r\ntxtA=" + std::string(100, 'o') + "\r\n";
  dir.WriteFile("v.INI", old);
  const std::string file = dir / "v.INI";
  const int status = testing::RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200, 200};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return RealProfile().Write("Textbox", "txtA", std::string(400, 'n'), file) ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.ReadFile("v.INI"), old);
  EXPECT_EQ(Names(dir.path()), "v.INI v.INI.lock") << "no temporary file; the lock file stays";
}

// Only a regular file of a settings file's size is read; a FIFO is not waited for.
TEST(PosixProfileTest, OpenRefusesWhatIsNoSettingsFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.INI").c_str(), 0666), 0);
  dir.WriteFile("huge.INI", std::string(kMaxProfileBytes + 1, ';'));
  dir.WriteFile("fits.INI", "[Textbox]\r\ntxtA=x\r\n" + std::string(kMaxProfileBytes - 20, ';'));
  const struct {
    std::string file;
    int error;
  } kCases[] = {{dir / "fifo.INI", kErrorNotRegular}, {"/dev/zero", kErrorNotRegular},
                {dir.path(), kErrorNotRegular},       {dir / "huge.INI", kErrorTooLarge},
                {dir / "none.INI", ENOENT},           {dir / "fits.INI", 0}};
  for (const auto& c : kCases) {
    std::unique_ptr<ProfileReader> reader;
    EXPECT_EQ(RealProfile().Open(c.file, &reader), c.error) << c.file;
  }
  EXPECT_EQ(Read(dir / "fifo.INI", "Textbox", "txtA"), "<missing>");
  EXPECT_EQ(Read(dir / "fits.INI", "Textbox", "txtA"), "x");
}

}  // namespace
}  // namespace velmora
