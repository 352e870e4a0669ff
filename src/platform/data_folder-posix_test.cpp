#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "platform/data_folder.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged.h"

namespace velmora {
namespace {

using testing::TempDir;

// The settings-and-log folder of an executable in `folder`, asked in a child process as an
// unprivileged user with the given environment (nullptr: unset). The answer comes back
// through the file `answer`.
std::string AskUnprivileged(const std::string& folder, const char* xdg, const char* home,
                            const std::string& answer) {
  const int status = testing::RunUnprivileged([&] {
    if (xdg != nullptr)
      ::setenv("XDG_CONFIG_HOME", xdg, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    if (home != nullptr)
      ::setenv("HOME", home, 1);
    else
      ::unsetenv("HOME");
    const std::string result = DataFolder(folder);
    FILE* out = std::fopen(answer.c_str(), "wb");
    if (out == nullptr) return 1;
    std::fputs(result.c_str(), out);
    return std::fclose(out) == 0 ? 0 : 1;
  });
  if (status != 0) return "<the child failed: " + std::to_string(status) + ">";
  std::string text;
  if (FILE* in = std::fopen(answer.c_str(), "rb")) {
    char buffer[4096];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    text.assign(buffer, n);
    std::fclose(in);
  }
  std::remove(answer.c_str());
  return text;
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() {
    // An open tree that the unprivileged user can walk; "open" and "config" take its files,
    // "locked" does not.
    ::chmod(dir_.path().c_str(), 0755);
    for (const char* name : {"open", "locked", "config", "home", "answers"}) {
      dir_.MakeFolders(name);
    }
    testing::GiveToUnprivileged(dir_ / "open");
    testing::GiveToUnprivileged(dir_ / "config");
    testing::GiveToUnprivileged(dir_ / "home");
    testing::GiveToUnprivileged(dir_ / "answers");
    ::chmod((dir_ / "locked").c_str(), 0555);
  }

  TempDir dir_;
};

TEST_F(DataFolderTest, BesideTheExecutableWhenWritableElseInTheConfigurationFolder) {
  const std::string config = dir_ / "config";
  const std::string home = dir_ / "home";
  struct Case {
    const char* what;
    std::string folder;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const std::string xdg_slash = config + "/";
  const Case cases[] = {
      {"a writable folder", dir_ / "open", config.c_str(), home.c_str(), dir_ / "open"},
      {"a read-only folder", dir_ / "locked", config.c_str(), home.c_str(), config + "/velmora"},
      {"XDG_CONFIG_HOME with a final separator", dir_ / "locked", xdg_slash.c_str(), home.c_str(),
       config + "/velmora"},
      {"no XDG_CONFIG_HOME", dir_ / "locked", nullptr, home.c_str(), home + "/.config/velmora"},
      {"a relative XDG_CONFIG_HOME", dir_ / "locked", "relative/config", home.c_str(),
       home + "/.config/velmora"},
      {"a missing folder", dir_ / "missing", config.c_str(), home.c_str(), dir_ / "missing"},
      {"the root folder", "", config.c_str(), home.c_str(), ""},
      {"the system's program folder", "/usr/bin", config.c_str(), home.c_str(),
       config + "/velmora"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string answer = dir_ / ("answers/" + std::to_string(n++));
    EXPECT_EQ(AskUnprivileged(c.folder, c.xdg, c.home, answer), c.expected) << c.what;
  }
  EXPECT_EQ(ModeOf(config + "/velmora"), 0700u) << "made for the user alone";
  EXPECT_EQ(ModeOf(home + "/.config"), 0700u);
  EXPECT_EQ(ModeOf(home + "/.config/velmora"), 0700u);
}

// Whoever runs it, an installed program keeps out of the system's program folders.
TEST_F(DataFolderTest, TheSystemsProgramFoldersAreNeverUsedEvenByRoot) {
  const std::string config = dir_ / "config";
  const int status = testing::RunInChild([&] {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const bool ok = DataFolder("/usr/bin") == config + "/velmora" &&
                    DataFolder("/usr") == config + "/velmora" &&
                    DataFolder("/usrlocal") == "/usrlocal";  // missing, and not the system's
    return ok ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// The log and the settings file of one start land in one folder: the folder is decided at the
// first ask and kept, though the executable's folder turns read-only meanwhile.
TEST_F(DataFolderTest, OneStartDecidesOnce) {
  const std::string open = dir_ / "open";
  const std::string config = dir_ / "config";
  const int status = testing::RunUnprivileged([&] {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int wrong = 0;
    if (DataFolderOfThisStart(open) != open) wrong |= 1;
    if (::chmod(open.c_str(), 0555) != 0) return 8;
    if (DataFolder(open) != config + "/velmora") wrong |= 2;  // asked anew
    if (DataFolderOfThisStart(open) != open) wrong |= 4;      // as decided
    ::chmod(open.c_str(), 0755);
    return wrong;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace velmora
