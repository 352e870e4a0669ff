#include "app/window_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data_folder.h"

#ifdef VELMORA_WINDOW_PATH
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "testing/temp_dir.h"
#endif

namespace velmora {
namespace {

using Action = WindowArguments::Action;

TEST(WindowArgumentsTest, HelpAndVersionPrintTheRestIsIgnored) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {{}, Action::kOpen, {}},
      {{"--help"}, Action::kHelp, {}},
      {{"--version"}, Action::kVersion, {}},
      {{"--version", "--help"}, Action::kVersion, {}},  // the first of the two
      {{"/srv/music", "--help"}, Action::kHelp, {"/srv/music"}},
      {{"/srv/music", "--source", "x"}, Action::kOpen, {"/srv/music", "--source", "x"}},
      {{"-h", "--help=1"}, Action::kOpen, {"-h", "--help=1"}},
  };
  for (const Case& c : cases) {
    const WindowArguments parsed = ParseWindowArguments(c.args);
    EXPECT_EQ(parsed.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.ignored, c.ignored) << ::testing::PrintToString(c.args);
  }
}

TEST(WindowArgumentsTest, TheIgnoredLineIsOneLineThatPointsToTheCommandLine) {
  const std::string line = IgnoredArgumentsLine({"/srv/music", "a\nb\x1b[2J"});
  EXPECT_EQ(line,
            "velmora: ignoring '/srv/music', 'a\\nb\\x1b[2J': the window takes no arguments "
            "(velmora-cli runs without one: velmora-cli --help)\n");
}

TEST(WindowArgumentsTest, TheUsageNamesBothOptionsTheFilesAndVelmoraCli) {
  const std::string usage = WindowUsage();
  EXPECT_EQ(usage.rfind("Usage: velmora [--help | --version]\n", 0), 0u);
  for (const WindowOption& option : WindowOptions()) {
    EXPECT_NE(usage.find("  " + std::string(option.name) + " "), std::string::npos) << option.name;
  }
  EXPECT_NE(usage.find("velmora-cli --help"), std::string::npos);
  EXPECT_NE(usage.find(std::string(UserDataFolderText())), std::string::npos);
  EXPECT_NE(usage.find("/usr, /bin or /sbin"), std::string::npos);
  for (std::size_t at = 0, end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 90u) << usage.substr(at, end - at);
  }
}

#ifdef VELMORA_WINDOW_PATH
// The real velmora, copied into a temporary folder so that its settings and log land there.
class WindowProgramTest : public ::testing::Test {
 protected:
  WindowProgramTest() { std::filesystem::copy_file(VELMORA_WINDOW_PATH, program_); }

  struct Output {
    int exit_code = -1;  // -1: still running when stopped
    std::string out;
    std::string err;  // the first line of velmora's own on standard error (Qt's are left out)
  };

  // Runs velmora with `args` and `platform` as QT_QPA_PLATFORM ("" unsets it, and DISPLAY and
  // WAYLAND_DISPLAY: no display at all). Once standard error holds a line of velmora's own, or
  // ends, the window is no longer awaited: it is ended with SIGTERM.
  Output Start(const std::vector<std::string>& args, const char* platform) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (*platform == '\0') {
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
      } else {
        ::setenv("QT_QPA_PLATFORM", platform, 1);
      }
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      std::vector<char*> argv{program_.data()};
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Output result;
    std::string line;
    char c;
    for (ssize_t n; (n = ::read(err[0], &c, 1)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      line += c;
      if (c != '\n') continue;
      if (line.rfind("velmora:", 0) == 0) {
        result.err = line;
        break;
      }
      line.clear();
    }
    ::kill(pid, SIGTERM);  // a window that opened; one that has exited already is not there
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
  }

  testing::TempDir dir_;
  std::string program_ = dir_ / "velmora";
};

// --help and --version print and exit without a display (no window is opened); the first of
// the two wins.
TEST_F(WindowProgramTest, HelpAndVersionPrintAndExitWithoutADisplay) {
  const Output help = Start({"--help"}, "");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, WindowUsage());
  EXPECT_EQ(help.err, "");
  const Output version = Start({"--version", "--help"}, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "Velmora - Beta 0.9.7\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "velmora.INI"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "velmora.LOG"));
}

// Any other argument opens the window all the same, with one line on standard error; Qt's own
// options are Qt's.
TEST_F(WindowProgramTest, OtherArgumentsAreIgnoredWithOneLine) {
  const Output opened = Start({"/srv/music", "-platform", "offscreen", "--source"}, "offscreen");
  EXPECT_EQ(opened.err, IgnoredArgumentsLine({"/srv/music", "--source"}));
  EXPECT_EQ(opened.exit_code, -1) << "the window was open, ended by the test";
}
#endif

}  // namespace
}  // namespace velmora
