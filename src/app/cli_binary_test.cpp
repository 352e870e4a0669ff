// Runs the real velmora-cli, copied into a temporary folder so that its log and settings
// files land there, against libraries made in temporary folders.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/temporary_files.h"
#include "testing/mount_namespace.h"
#include "testing/temp_dir.h"
#include "testing/tree_snapshot.h"
#include "testing/unprivileged.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kTitle = "Velmora - Beta 0.9.7";
// "YYYY-DD-MM hh:nn:ss " at the start of a status line.
const std::regex kStamped(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (.*)$)");

struct Result {
  int exit_code = -1;  // -1 when the process did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  std::string out;
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The status texts of `out` without their time stamps; lines that carry none are kept whole.
std::vector<std::string> Statuses(const std::string& out) {
  std::vector<std::string> texts;
  for (const std::string& line : Lines(out)) {
    std::smatch m;
    texts.push_back(std::regex_match(line, m, kStamped) ? m[1].str() : "UNSTAMPED " + line);
  }
  return texts;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void Finish(pid_t pid, Result* result) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result->exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result->signal = WTERMSIG(status);
}

// Runs `argv` (found on the PATH) with stdin from /dev/null, stdout and stderr into `out`;
// the exit code 127 when it cannot be started.
Result RunProgram(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::execvp(args[0], const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  Result result;
  result.out = ReadAll(pipe_fds[0]);
  ::close(pipe_fds[0]);
  Finish(pid, &result);
  return result;
}

// A WAV file of 10 ms of silence (8 kHz, mono, 16 bits), which any player opens.
std::string SilentWav() {
  const auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  const uint32_t data_bytes = 160;
  return "RIFF" + le(36 + data_bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data_bytes, 4) +
         std::string(data_bytes, '\0');
}

// True when `signal_number` is pending for process `pid`, from /proc.
bool SignalPending(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (signal_number - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

class CliBinaryTest : public ::testing::Test {
 protected:
  CliBinaryTest() {
    dir_.MakeFolders("bin");
    fs::copy_file(VELMORA_CLI_PATH, bin_);
    dir_.MakeFolders("lib");
    lib_ = dir_ / "lib";
    out_ = dir_ / "out";
  }

  std::vector<const char*> Argv(const std::vector<std::string>& args) {
    argv_storage_ = args;
    std::vector<const char*> argv{bin_.c_str()};
    for (const std::string& a : argv_storage_) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return argv;
  }

  // Starts velmora-cli with stdin from /dev/null and stdout, stderr into pipes; `out_size`,
  // when not 0, is the capacity of the stdout pipe.
  pid_t Start(const std::vector<std::string>& args, int* out_fd, int* err_fd, int out_size = 0) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    if (out_size != 0) {
      EXPECT_GE(::fcntl(out[1], F_SETPIPE_SZ, out_size), out_size);
    }
    const std::vector<const char*> argv = Argv(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    *out_fd = out[0];
    *err_fd = err[0];
    return pid;
  }

  Result Run(const std::vector<std::string>& args) {
    int out = -1, err = -1;
    const pid_t pid = Start(args, &out, &err);
    Result result;
    std::thread err_reader([&] { result.err = ReadAll(err); });
    result.out = ReadAll(out);
    err_reader.join();
    ::close(out);
    ::close(err);
    Finish(pid, &result);
    return result;
  }

  // Runs velmora-cli on a new pseudo-terminal (stdin, stdout and stderr), typing `typed`
  // once the prompt "[y/N] " has appeared. Returns everything the terminal showed.
  Result RunOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
    const std::vector<const char*> argv = Argv(args);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    Result result;
    char buffer[4096];
    bool answered = false;
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO once the child has closed the terminal
      result.out.append(buffer, static_cast<std::size_t>(n));
      if (!answered && result.out.find("[y/N] ") != std::string::npos) {
        EXPECT_EQ(::write(master, typed.data(), typed.size()), ssize_t(typed.size()));
        answered = true;
      }
    }
    ::close(master);
    Finish(pid, &result);
    return result;
  }

  std::string LogText() { return dir_.ReadFile("bin/velmora-cli.LOG"); }

  // A library of artists and albums: "Artist/Album/" holding 01.mp3, 02.ogg and cover.jpg.
  void MakeLibrary() {
    dir_.WriteFile("lib/Bj\xC3\xB6rk/Homogenic/02.ogg", "x");
    dir_.WriteFile("lib/Bj\xC3\xB6rk/Homogenic/01.mp3", "x");
    dir_.WriteFile("lib/Bj\xC3\xB6rk/Homogenic/cover.jpg", "x");
    dir_.MakeFolders("lib/Empty/Nothing");
  }
  // A library of `artists` artist folders that hold no file, only `albums` album folders of
  // `tracks` files each.
  void MakeArtists(int artists, int albums, int tracks) {
    for (int a = 0; a < artists; ++a) {
      for (int b = 0; b < albums; ++b) {
        for (int t = 0; t < tracks; ++t) {
          dir_.WriteFile("lib/Artist " + std::to_string(a) + "/Album " + std::to_string(b) + "/" +
                         std::to_string(t) + ".mp3");
        }
      }
    }
  }

  // A run started with Start.
  struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
  };
  Started StartRun(const std::vector<std::string>& args) {
    Started run;
    run.pid = Start(args, &run.out, &run.err);
    return run;
  }
  // Reads what each of `runs` prints, all at once, until they have ended, and waits for them.
  static std::vector<Result> FinishRuns(const std::vector<Started>& runs) {
    std::vector<Result> results(runs.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      readers.emplace_back([&results, &runs, i] { results[i].out = ReadAll(runs[i].out); });
      readers.emplace_back([&results, &runs, i] { results[i].err = ReadAll(runs[i].err); });
    }
    for (std::thread& reader : readers) reader.join();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ::close(runs[i].out);
      ::close(runs[i].err);
      Finish(runs[i].pid, &results[i]);
    }
    return results;
  }

  std::string Playlist(const std::string& relative) { return dir_.ReadFile("out/" + relative); }
  std::string Entry(const std::string& relative) { return lib_ + "/" + relative + "\r\n"; }

  TempDir dir_;
  std::string bin_ = dir_ / "bin/velmora-cli";
  std::string lib_;
  std::string out_;
  std::vector<std::string> argv_storage_;
};

TEST_F(CliBinaryTest, HelpAndVersion) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: velmora-cli [options]\n", 0), 0u);
  for (const char* option :
       {"--settings FILE", "--source DIR", "--output DIR", "--filter LIST", "--no-filter", "--sort",
        "--shift TEXT", "--one-level-higher", "--clear", "--remove-empty", "--new-log",
        "--log-level LEVEL", "--read-ahead N", "--yes", "--no", "--help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Result version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string(kTitle) + "\n");
  EXPECT_FALSE(dir_.Exists("bin/velmora-cli.LOG"));
  EXPECT_FALSE(dir_.Exists("bin/velmora-cli.INI"));
}

TEST_F(CliBinaryTest, BadUsageGetsOneLineAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  };
  const Case cases[] = {
      {{"--bogus"}, "velmora-cli: unknown option '--bogus'"},
      {{"--source", lib_, "--output"}, "velmora-cli: option '--output' needs a value"},
      {{"--log-level", "chatty"},
       "velmora-cli: invalid log level 'chatty' (use none, sys, msg, info or debug)"},
      {{"extra"}, "velmora-cli: unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.first_line;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err[0], c.first_line);
    EXPECT_EQ(err[1], "Usage: velmora-cli [options]");
  }
  const Result missing = Run({"--settings", dir_ / "none.INI", "--source", lib_});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err.rfind(
                "velmora-cli: cannot read the settings file '" + dir_ / "none.INI" + "'", 0),
            0u)
      << missing.err;
  EXPECT_FALSE(dir_.Exists("out"));
}

TEST_F(CliBinaryTest, ARunWritesStatusLinesThePlaylistsAndTheLog) {
  MakeLibrary();
  const Result r = Run({"--source", lib_, "--output", out_});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> statuses = Statuses(r.out);
  ASSERT_EQ(statuses.size(), 3u) << r.out;
  EXPECT_EQ(statuses[0], std::string(kTitle) + " loaded.");
  EXPECT_EQ(statuses[1], "Now examining " + lib_ + "/Bj\xC3\xB6rk/Homogenic/");
  EXPECT_TRUE(std::regex_match(
      statuses[2], std::regex(R"(Generation completed, 2 files listed in 1 \.m3u-files\. )"
                              R"(Error\(s\):0\. Time elapsed \d+ seconds\.)")))
      << statuses[2];
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "no in-place lines off a terminal";

  const std::string playlist = Playlist("Bj\xC3\xB6rk/Homogenic/Homogenic.m3u");
  EXPECT_TRUE(
      playlist == Entry("Bj\xC3\xB6rk/Homogenic/01.mp3") + Entry("Bj\xC3\xB6rk/Homogenic/02.ogg") ||
      playlist == Entry("Bj\xC3\xB6rk/Homogenic/02.ogg") + Entry("Bj\xC3\xB6rk/Homogenic/01.mp3"))
      << playlist;
  EXPECT_TRUE(fs::is_directory(out_ + "/Empty/Nothing"));
  EXPECT_NE(LogText().find("Starting creation of mirror folder " + lib_), std::string::npos);
  EXPECT_FALSE(dir_.Exists("bin/velmora-cli.INI")) << "the command line writes no settings";
}

TEST_F(CliBinaryTest, EachOptionSetsItsControl) {
  struct Case {
    std::vector<std::string> args;
    const char* playlist;              // relative to out/, empty: none expected at the usual place
    std::vector<const char*> entries;  // relative to lib/, in order when sorted
    const char* shifted_root;          // what replaces lib_ in entries; null: lib_ itself
  };
  const Case cases[] = {
      {{"--filter", "JPG"},
       "Bj\xC3\xB6rk/Homogenic/Homogenic.m3u",
       {"Bj\xC3\xB6rk/Homogenic/cover.jpg"},
       nullptr},
      {{"--filter", "jpg;mp3", "--sort"},
       "Bj\xC3\xB6rk/Homogenic/Homogenic.m3u",
       {"Bj\xC3\xB6rk/Homogenic/01.mp3", "Bj\xC3\xB6rk/Homogenic/cover.jpg"},
       nullptr},
      {{"--no-filter", "--sort"},
       "Bj\xC3\xB6rk/Homogenic/Homogenic.m3u",
       {"Bj\xC3\xB6rk/Homogenic/01.mp3", "Bj\xC3\xB6rk/Homogenic/02.ogg",
        "Bj\xC3\xB6rk/Homogenic/cover.jpg"},
       nullptr},
      {{"--sort", "--shift", "//nas/music"},
       "Bj\xC3\xB6rk/Homogenic/Homogenic.m3u",
       {"Bj\xC3\xB6rk/Homogenic/01.mp3", "Bj\xC3\xB6rk/Homogenic/02.ogg"},
       "//nas/music"},
      {{"--sort", "--shift", ""},
       "Bj\xC3\xB6rk/Homogenic/Homogenic.m3u",
       {"Bj\xC3\xB6rk/Homogenic/01.mp3", "Bj\xC3\xB6rk/Homogenic/02.ogg"},
       ""},
      {{"--sort", "--one-level-higher"},
       "Bj\xC3\xB6rk/Homogenic.m3u",
       {"Bj\xC3\xB6rk/Homogenic/01.mp3", "Bj\xC3\xB6rk/Homogenic/02.ogg"},
       nullptr},
  };
  MakeLibrary();
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(out_, ignored);
    std::vector<std::string> args = {"--source", lib_, "--output", out_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << r.err;
    std::string expected;
    for (const char* e : c.entries) {
      expected += (c.shifted_root ? std::string(c.shifted_root) : lib_) + "/" + e + "\r\n";
    }
    EXPECT_EQ(Playlist(c.playlist), expected) << c.args[0] << " " << c.args.back();
  }
}

TEST_F(CliBinaryTest, RemoveEmptyPrunesTheMirror) {
  MakeLibrary();
  EXPECT_EQ(Run({"--source", lib_, "--output", out_, "--remove-empty"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(out_ + "/Empty"));
  EXPECT_TRUE(fs::exists(out_ + "/Bj\xC3\xB6rk/Homogenic/Homogenic.m3u"));
}

TEST_F(CliBinaryTest, LogLevelAndNewLog) {
  MakeLibrary();
  const std::vector<std::string> base = {"--source", lib_, "--output", out_};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };
  EXPECT_EQ(Run(with({"--log-level", "none"})).exit_code, 0);
  EXPECT_FALSE(dir_.Exists("bin/velmora-cli.LOG")) << "nothing is logged at None";

  EXPECT_EQ(Run(with({"--log-level", "debug"})).exit_code, 0);
  EXPECT_NE(LogText().find("DBG"), std::string::npos);
  EXPECT_NE(LogText().find("Writing entry "), std::string::npos);

  EXPECT_EQ(Run(with({"--new-log"})).exit_code, 0);
  int archives = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "bin")) {
    archives +=
        std::regex_match(e.path().filename().string(), std::regex(R"(velmora-cli_\d{14}\.LOG)"));
  }
  EXPECT_EQ(archives, 1);
  EXPECT_EQ(LogText().find("DBG"), std::string::npos) << "the debug lines went to the archive";
}

TEST_F(CliBinaryTest, ExitCodesAndQuestionsAnsweredFromFlags) {
  MakeLibrary();
  dir_.WriteFile("out/stray.txt", "keep?");
  struct Case {
    std::vector<std::string> extra;
    int exit_code;
    bool stray_left;
    const char* err;  // the start of standard error
  };
  const std::string clear_box =
      "WARNING: You have selected to clear the mirror(target) folder of all files and folders.\n"
      "This is useful if you have rearranged the source folder(s) but do not do this if \n"
      "you have any other data than folders and M3U-files in the mirror target folder.\n"
      "Are you sure that you want to clear the mirror folder?\n";
  const Case cases[] = {
      // No terminal and no --yes: the clear is declined, nothing is deleted.
      {{"--clear"}, 3, true, "[y/N] n\n"},
      {{"--clear", "--no"}, 3, true, "[y/N] n\n"},
      {{"--clear", "--yes"}, 0, false, "[y/N] y\n"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("out/stray.txt", "keep?");
    std::vector<std::string> args = {"--source", lib_, "--output", out_};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.extra.back();
    EXPECT_EQ(dir_.Exists("out/stray.txt"), c.stray_left) << c.extra.back();
    EXPECT_EQ(r.err, clear_box + c.err) << c.extra.back();
  }

  const Result empty = Run({"--output", out_});
  EXPECT_EQ(empty.exit_code, 3);
  EXPECT_EQ(empty.err, "Velmora: No folder or filter specified!\n");
}

// The output folder is a file: the root's mirror passes the existence test, and each of its
// two sub-folders' mirrors fails.
TEST_F(CliBinaryTest, AnErrorIsAQuestionToo) {
  MakeLibrary();
  dir_.WriteFile("blocker", "a file where the mirror folder should go");
  const std::string box_start = "Velmora: Error in generating filelist!\n";
  const std::string box_end = "\nDo you want to continue with the next folder?\n";
  struct Case {
    std::vector<std::string> extra;
    int exit_code;
    const char* answer;
  };
  const Case cases[] = {{{}, 3, "[y/N] n\n"}, {{"--yes"}, 1, "[y/N] y\n"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--source", lib_, "--output", dir_ / "blocker"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err.rfind(box_start, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(box_end + c.answer), std::string::npos) << r.err;
    if (c.exit_code == 1) {
      EXPECT_NE(r.err.find("Velmora: During execution, 2 error(s) was found! If you have "
                           "activated logging, you can find the error listed in the log-file.\n"),
                std::string::npos)
          << r.err;
      EXPECT_NE(Statuses(r.out).back().find("Error(s):2."), std::string::npos) << r.out;
    }
  }
}

TEST_F(CliBinaryTest, SettingsRestoreTheWindowAndFlagsOverrideThem) {
  MakeLibrary();
  const std::string settings =
      "[Textbox]\r\ntxtFolderToMirror=" + lib_ + "\r\ntxtOutPutFolder=" + out_ +
      "\r\ntxtFilter=JPG\r\ntxtLocationShift=//nas\r\n"
      "[Checkbox]\r\nchkSortFilesInM3U=1\r\nchkShiftLocation=1\r\nchkUseFilter=1\r\n"
      "[OptionButton]\r\noptLogLevel_Sys=False\r\noptLogLevel_None=True\r\n";
  dir_.WriteFile("my.INI", settings);
  const std::string playlist = "Bj\xC3\xB6rk/Homogenic/Homogenic.m3u";

  Result r = Run({"--settings", dir_ / "my.INI"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Playlist(playlist), "//nas/Bj\xC3\xB6rk/Homogenic/cover.jpg\r\n");
  EXPECT_FALSE(dir_.Exists("bin/velmora-cli.LOG")) << "log level None came from the file";

  fs::remove_all(out_);
  const std::string other = dir_ / "other";
  r = Run({"--settings", dir_ / "my.INI", "--output", other, "--filter", "MP3;OGG", "--shift", "/x",
           "--log-level", "sys"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(dir_.ReadFile("other/" + playlist),
            "/x/Bj\xC3\xB6rk/Homogenic/01.mp3\r\n/x/Bj\xC3\xB6rk/Homogenic/02.ogg\r\n")
      << "sorted, as the file says";
  EXPECT_TRUE(dir_.Exists("bin/velmora-cli.LOG"));

  r = Run({"--settings", dir_ / "my.INI", "--no-filter", "--output", other});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Lines(dir_.ReadFile("other/" + playlist)).size(), 3u);

  EXPECT_EQ(dir_.ReadFile("my.INI"), settings) << "the settings file is never written";
  EXPECT_FALSE(dir_.Exists("bin/velmora-cli.INI"));
}

// A clear saved in the settings file: the README's unattended run (--no) declines it and ends
// with nothing written, every night; --no-clear switches it off for the run, which then goes on
// and leaves the output's other files alone. So does the README's nightly command, quiet.
TEST_F(CliBinaryTest, ASavedClearIsSwitchedOffForOneRunByItsNegation) {
  MakeLibrary();
  dir_.WriteFile("out/Old/keep.txt", "mine");
  const std::string settings = "[Textbox]\r\ntxtFolderToMirror=" + lib_ +
                               "\r\ntxtOutPutFolder=" + out_ +
                               "\r\n[Checkbox]\r\nchkClearTargetFolder=1\r\n";
  dir_.WriteFile("my.INI", settings);
  const std::string playlist = "out/Bj\xC3\xB6rk/Homogenic/Homogenic.m3u";

  Result r = Run({"--settings", dir_ / "my.INI", "--no"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_FALSE(dir_.Exists(playlist));

  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--no-clear", "--no"},
        std::vector<std::string>{"--no-clear", "--yes", "--quiet"}}) {
    std::vector<std::string> args = {"--settings", dir_ / "my.INI"};
    args.insert(args.end(), extra.begin(), extra.end());
    r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << extra.back() << r.err;
    EXPECT_EQ(r.err, "") << "no question asked";
    EXPECT_TRUE(dir_.Exists(playlist)) << extra.back();
    EXPECT_EQ(dir_.ReadFile("out/Old/keep.txt"), "mine") << extra.back();
    fs::remove(dir_ / playlist);
  }
  EXPECT_EQ(dir_.ReadFile("my.INI"), settings);
}

// A location shift with a control character would add lines of its own to every playlist: it
// is refused before the run, from the options and from a settings file, with exit status 2
// and one line that shows the character; nothing is made. Switched off, it does no harm.
TEST_F(CliBinaryTest, AShiftWithAControlCharacterIsRefused) {
  MakeLibrary();
  const std::string settings =
      "[Textbox]\r\ntxtFolderToMirror=" + lib_ + "\r\ntxtOutPutFolder=" + out_ +
      "\r\ntxtLocationShift=//nas\tmusic\r\n[Checkbox]\r\n" + "chkShiftLocation=1\r\n";
  dir_.WriteFile("my.INI", settings);
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  const Case cases[] = {
      {{"--source", lib_, "--output", out_, "--shift", "X\r\n/etc/passwd\r\n#"},
       "X\\r\\n/etc/passwd\\r\\n#"},
      {{"--source", lib_, "--output", out_, "--shift=\x1b[2J", "--dry-run"}, "\\x1b[2J"},
      {{"--settings", dir_ / "my.INI"}, "//nas\\tmusic"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.shown;
    EXPECT_EQ(Statuses(r.out), std::vector<std::string>{std::string(kTitle) + " loaded."});
    EXPECT_EQ(r.err, "velmora-cli: The location shift \"" + std::string(c.shown) +
                         "\" holds a control character, which would write text of its own into "
                         "every playlist: the run does not start.\n");
    EXPECT_FALSE(fs::exists(out_)) << c.shown;
  }
  const Result off = Run({"--settings", dir_ / "my.INI", "--no-shift"});
  EXPECT_EQ(off.exit_code, 0) << off.err;
  EXPECT_EQ(Playlist("Bj\xC3\xB6rk/Homogenic/Homogenic.m3u").find('\t'), std::string::npos);
}

// --quiet (-q) prints the summary line alone: no "loaded." line, no "Now examining"; messages
// and questions still go to standard error, a dry run's changes to standard output; a run that
// ends without a summary prints no status at all.
TEST_F(CliBinaryTest, QuietPrintsTheSummaryAlone) {
  MakeLibrary();
  for (const char* quiet : {"--quiet", "-q"}) {
    fs::remove_all(out_);
    const Result r = Run({"--source", lib_, "--output", out_, quiet});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> statuses = Statuses(r.out);
    ASSERT_EQ(statuses.size(), 1u) << r.out;
    EXPECT_EQ(statuses[0].rfind("Generation completed, 2 files listed in 1 .m3u-files. ", 0), 0u)
        << r.out;
    EXPECT_TRUE(dir_.Exists("out/Bj\xC3\xB6rk/Homogenic/Homogenic.m3u"));
  }

  // The clear's question and its answer still show; no summary follows a declined clear.
  Result r = Run({"--source", lib_, "--output", out_, "--clear", "--no", "-q"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("[y/N] n"), std::string::npos) << r.err;

  // A dry run's changes and the summary.
  fs::remove_all(out_);
  r = Run({"--source", lib_, "--output", out_, "--dry-run", "-q"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("Would ", 0), 0u) << r.out;
  }
  EXPECT_NE(lines.back().find("Generation completed, "), std::string::npos) << r.out;

  // A run with errors: its box still goes to standard error.
  dir_.WriteFile("out", "a file where the output folder should be");
  r = Run({"--source", lib_, "--output", out_, "--yes", "-q"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("error(s) was found!"), std::string::npos) << r.err;
  ASSERT_EQ(Statuses(r.out).size(), 1u) << r.out;
  EXPECT_NE(Statuses(r.out)[0].find("Error(s):"), std::string::npos) << r.out;
}

// True when process `pid` sleeps on writing to the pipe whose read end is `fd`: the pipe is
// (nearly) full and the process sleeps, in the kernel's pipe writer where it tells.
bool BlockedOnFullPipe(pid_t pid, int fd, int pipe_size) {
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0 || queued < pipe_size - 256) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'S') {
    return false;
  }
  std::ifstream wchan_file("/proc/" + std::to_string(pid) + "/wchan");
  std::string wchan;
  std::getline(wchan_file, wchan);
  return wchan.empty() || wchan == "0" || wchan.find("pipe") != std::string::npos;
}

// Many folders, and a small pipe that the test stops reading after the first "Now examining"
// line: the run blocks on its full output, mid-walk, before any signal is sent, and cannot
// move on until the test reads again, after its signals.
class CliSignalTest : public CliBinaryTest, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr int kPipeSize = 4096;

  void MakeWideLibrary() {
    for (int i = 0; i < 300; ++i) dir_.WriteFile("lib/f" + std::to_string(i) + "/a.mp3");
  }

  // Starts a run, waits until it is blocked on its output, and sends `signals` signals, each
  // once the one before has been taken by the process. Then reads to the end.
  Result RunAndSignal(int signal_number, int signals) {
    int out = -1, err = -1;
    const pid_t pid = Start({"--source", lib_, "--output", out_}, &out, &err, kPipeSize);
    Result result;
    std::thread err_reader([&] { result.err = ReadAll(err); });
    char c = 0;
    while (result.out.find("Now examining") == std::string::npos && ::read(out, &c, 1) == 1) {
      result.out += c;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!BlockedOnFullPipe(pid, out, kPipeSize)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run never blocked on its output";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < signals; ++i) {
      ::kill(pid, signal_number);
      while (SignalPending(pid, signal_number)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    result.out += ReadAll(out);
    err_reader.join();
    ::close(out);
    ::close(err);
    Finish(pid, &result);
    return result;
  }
};

TEST_P(CliSignalTest, TheFirstSignalIsCancel) {
  MakeWideLibrary();
  const Result r = RunAndSignal(GetParam(), 1);
  EXPECT_EQ(r.exit_code, 130) << r.err;
  EXPECT_EQ(r.err, "Velmora: User interrupted by pressing Cancel!\n");
  const std::vector<std::string> statuses = Statuses(r.out);
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(
      std::regex_match(statuses.back(), std::regex(R"(Generation aborted by user after \d+\.)")))
      << statuses.back();
  EXPECT_LT(statuses.size(), 300u) << "the walk stopped early";
  EXPECT_NE(LogText().find("User interrupted by pressing Cancel"), std::string::npos);
}

TEST_P(CliSignalTest, ASecondSignalEndsTheProcess) {
  MakeWideLibrary();
  const Result r = RunAndSignal(GetParam(), 2);
  EXPECT_EQ(r.signal, GetParam());
  EXPECT_EQ(r.exit_code, -1);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest, ::testing::Values(SIGINT, SIGTERM));

// The bytes that process `pid` has read so far, from /proc; -1 once it is gone.
long long BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// A signal stops the tag reads in progress at once, on the walk's thread and the read-ahead
// workers alike: the run ends inside the folder whose tags it reads, not after the folder,
// and writes no playlist for it. Each file of the folder, all zeros, takes the tag reader a
// search to its bound before it is given up: the whole folder takes seconds. The signal comes
// once the reads have begun.
TEST_F(CliBinaryTest, ASignalStopsTheTagReadsInProgress) {
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "lib/Zeros/" + std::to_string(i) + ".mp3";
    dir_.WriteFile(name);
    fs::resize_file(dir_ / name, 1 << 20);
  }
  int out = -1, err = -1;
  const pid_t pid = Start({"--source", lib_, "--output", out_, "--extended"}, &out, &err);
  Result result;
  std::thread out_reader([&] { result.out = ReadAll(out); });
  std::thread err_reader([&] { result.err = ReadAll(err); });
  for (long long read = 0; read >= 0 && read < (2 << 20); read = BytesRead(pid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  out_reader.join();
  err_reader.join();
  ::close(out);
  ::close(err);
  Finish(pid, &result);
  const auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_EQ(result.exit_code, 130) << result.err;
  EXPECT_EQ(result.err, "Velmora: User interrupted by pressing Cancel!\n");
  EXPECT_LT(took, std::chrono::seconds(1)) << "the folder's reads went on";
  EXPECT_FALSE(fs::exists(out_ + "/Zeros/Zeros.m3u"));
}

TEST_F(CliBinaryTest, OnATerminalQuestionsAreAskedAndExaminingLinesStayInPlace) {
  MakeLibrary();
  dir_.MakeFolders("lib/Sigur R\xC3\xB3s/()");
  dir_.WriteFile("lib/Sigur R\xC3\xB3s/()/untitled 1.mp3");
  struct Case {
    const char* typed;
    int exit_code;
    bool stray_left;
  };
  static constexpr Case kCases[] = {{"y\n", 0, false}, {"\n", 3, true}, {"no\n", 3, true}};
  for (const Case& c : kCases) {
    dir_.WriteFile("out/stray.txt");
    const Result r = RunOnTerminal({"--source", lib_, "--output", out_, "--clear"}, c.typed);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(dir_.Exists("out/stray.txt"), c.stray_left);
    EXPECT_NE(r.out.find("Are you sure that you want to clear the mirror folder?\r\n[y/N] "),
              std::string::npos)
        << r.out;
    if (c.exit_code == 0) {
      // Two folders examined, each overwriting the line; the summary replaces the last.
      const std::size_t first = r.out.find("\r\x1b[K");
      ASSERT_NE(first, std::string::npos) << r.out;
      const std::size_t summary = r.out.find("Generation completed");
      ASSERT_NE(summary, std::string::npos);
      const std::string in_place = r.out.substr(first, summary - first);
      EXPECT_EQ(std::count(in_place.begin(), in_place.end(), '\n'), 0) << in_place;
      EXPECT_NE(in_place.find("Now examining "), std::string::npos);
    }
  }
}

// What cannot be read as a settings file is bad usage, with the reason, and nothing is read
// that could block or never end.
TEST_F(CliBinaryTest, OnlyAReadableRegularFileOfASettingsFilesSizeIsASettingsFile) {
  MakeLibrary();
  ASSERT_EQ(::mkfifo((dir_ / "fifo.INI").c_str(), 0666), 0);
  ASSERT_EQ(::symlink((dir_ / "none.INI").c_str(), (dir_ / "dangling.INI").c_str()), 0);
  dir_.WriteFile("huge.INI", std::string(2 * 1024 * 1024, ';'));
  dir_.WriteFile("locked.INI", "[Textbox]\r\n");
  ASSERT_EQ(::chmod((dir_ / "locked.INI").c_str(), 0), 0);
  const struct {
    std::string file;
    std::string reason;
  } kCases[] = {
      {dir_ / "fifo.INI", "It is not a regular file."},
      {"/dev/zero", "It is not a regular file."},
      {dir_.path(), "It is not a regular file."},
      {dir_ / "dangling.INI", std::strerror(ENOENT)},
      {dir_ / "huge.INI", "It is too large."},
  };
  for (const auto& c : kCases) {
    const Result r = Run({"--settings", c.file, "--source", lib_, "--output", out_});
    EXPECT_EQ(r.exit_code, 2) << c.file;
    EXPECT_EQ(Lines(r.err).at(0),
              "velmora-cli: cannot read the settings file '" + c.file + "': " + c.reason);
  }
  // Root reads any file; the user a scheduler runs as cannot read this one.
  testing::GiveToUnprivileged(dir_.path());
  ASSERT_EQ(::chmod((dir_ / "locked.INI").c_str(), 0), 0);
  const std::string locked = dir_ / "locked.INI";
  EXPECT_EQ(testing::RunUnprivileged([&] {
              return Run({"--settings", locked, "--source", lib_, "--output", out_}).exit_code;
            }),
            2);
  EXPECT_FALSE(fs::exists(out_));
}

// A byte-order mark and lines that end with a lone CR, as some editors write them, are read.
TEST_F(CliBinaryTest, SettingsWithAByteOrderMarkOrCrOnlyLinesAreRead) {
  MakeLibrary();
  for (const std::string& start : {std::string("\xEF\xBB\xBF"), std::string()}) {
    fs::remove_all(out_);
    dir_.WriteFile("my.INI", start + "[Textbox]\rtxtFolderToMirror=" + lib_ +
                                 "\rtxtOutPutFolder=" + out_ + "\rtxtFilter=JPG\r");
    const Result r = Run({"--settings", dir_ / "my.INI"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Playlist("Bj\xC3\xB6rk/Homogenic/Homogenic.m3u"),
              Entry("Bj\xC3\xB6rk/Homogenic/cover.jpg"));
  }
}

// A trailing separator on the command line is dropped as the window drops it: the playlist of
// the folder to mirror is not a hidden ".m3u" and no entry holds a doubled separator.
TEST_F(CliBinaryTest, ATrailingSeparatorIsDroppedFromThePathOptions) {
  dir_.WriteFile("lib/a.mp3");
  const Result r = Run({"--source", lib_ + "/", "--output", out_ + "/", "--shift", "/x/"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Playlist("out.m3u"), "/x/a.mp3\r\n");
  EXPECT_FALSE(fs::exists(out_ + "/.m3u"));
}

// Control characters in names reach a terminal as visible escapes; the log keeps the bytes.
TEST_F(CliBinaryTest, ControlCharactersAreShownNotObeyedOnATerminal) {
  dir_.WriteFile("lib/\x1b]0;pwned\x07\x1b[2J/a.mp3");
  const Result r = RunOnTerminal({"--source", lib_, "--output", out_}, "");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(r.out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(r.out.find("\\x1b]0;pwned\\x07\\x1b[2J"), std::string::npos) << r.out;
  EXPECT_NE(Playlist("\x1b]0;pwned\x07\x1b[2J/\x1b]0;pwned\x07\x1b[2J.m3u")
                .find("\x1b]0;pwned\x07\x1b[2J/a.mp3"),
            std::string::npos);
}

// A prune that fails for ever, answered Yes by the command line: repeated once, then the run
// ends; it used to loop, filling the log and the output, deaf to signals.
TEST_F(CliBinaryTest, AnUnattendedYesNeverRepeatsAFailingPruneForEver) {
  MakeLibrary();
  dir_.MakeFolders("out");
  testing::GiveToUnprivileged(dir_.path());
  ASSERT_EQ(::chmod(out_.c_str(), 0300), 0);
  // A user who may write into the output folder and enter it, but not read it: the walk makes
  // the mirror, and the prune cannot start.
  const int code = testing::RunUnprivileged([&] {
    const Result r = Run({"--source", lib_, "--output", out_, "--remove-empty", "--yes"});
    std::size_t questions = 0;
    for (std::size_t at = 0; (at = r.err.find("[y/N] y", at)) != std::string::npos; ++at) {
      ++questions;
    }
    if (r.exit_code != 3) return 10;
    if (questions != 1) return 11;
    return r.err.find("The same step failed again, and nobody can be asked: the run ends.") !=
                   std::string::npos
               ? 0
               : 12;
  });
  ::chmod(out_.c_str(), 0755);
  EXPECT_EQ(code, 0);
}

// The id of a process that has ended: a child that exited and was waited for.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The name of the `n`th temporary file of the process `pid` of this machine and PID namespace.
std::string OwnTemporary(uint64_t pid, uint64_t n) {
  return TemporaryNameOf({.process = pid, .machine = MachineToken()}, n);
}

// The temporary files that a killed run left in the mirror are cleared by the next run: in a
// folder it writes a playlist into, and in a folder it prunes, which is then empty. Those of a
// process that still runs stay, and keep their folder.
TEST_F(CliBinaryTest, TemporaryFilesOfAKilledRunGoWithTheNextRun) {
  const pid_t child = EndedProcess();
  const auto named = OwnTemporary;
  dir_.WriteFile("lib/A/x.mp3");
  dir_.WriteFile("lib/B/cover.jpg");
  dir_.WriteFile("lib/C/cover.jpg");
  dir_.WriteFile("out/A/" + named(child, 0), "cut");
  dir_.WriteFile("out/B/" + named(child, 1), "cut");
  dir_.WriteFile("out/C/" + named(1, 2), "being written");
  const Result r = Run({"--source", lib_, "--output", out_, "--remove-empty"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testing::TreeSnapshot(out_).size(), 5u);
  EXPECT_TRUE(dir_.Exists("out/A/A.m3u"));
  EXPECT_FALSE(dir_.Exists("out/A/" + named(child, 0)));
  EXPECT_FALSE(dir_.Exists("out/B"));
  EXPECT_TRUE(dir_.Exists("out/C/" + named(1, 2)));
}

// Two runs into one output started at once: every playlist is whole, whichever run wrote it.
TEST_F(CliBinaryTest, TwoRunsAtOnceLeaveEveryPlaylistWhole) {
  const auto album_name = [](int album) { return std::string("A").append(std::to_string(album)); };
  for (int album = 0; album < 200; ++album) {
    for (int track = 0; track < 30; ++track) {
      dir_.WriteFile("lib/" + album_name(album) + "/" + std::to_string(track) + ".mp3");
    }
  }
  for (int trial = 0; trial < 5; ++trial) {
    const std::vector<std::string> args = {"--source", lib_, "--output", out_, "--sort"};
    const std::vector<Result> results = FinishRuns({StartRun(args), StartRun(args)});
    EXPECT_EQ(results[0].exit_code, 0);
    EXPECT_EQ(results[1].exit_code, 0);
    for (int album = 0; album < 200; ++album) {
      const std::string name = album_name(album);
      EXPECT_EQ(Lines(Playlist(name + "/" + name + ".m3u")).size(), 30u) << trial << " " << name;
    }
  }
}

// The log's lines without their time stamps and line ends, the summary without its time.
std::vector<std::string> Unstamped(const std::string& log) {
  static const std::regex kStamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
  static const std::regex kElapsed(R"( Time elapsed \d+ seconds\.)");
  std::vector<std::string> lines;
  for (std::string line : Lines(log)) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::regex_replace(std::regex_replace(line, kStamp, ""), kElapsed, ""));
  }
  return lines;
}

// Two runs into one output folder take turns: the second waits for the first's lock and says
// so, and the first, cancelled meanwhile (SIGINT, at various moments of the wait), takes back
// only what it made itself. The second then leaves the whole mirror, as a run alone does: when
// both ran at once, the first's take-back removed folders made ahead that the second was
// writing into. The first is held (SIGSTOP) from the moment it has the lock until the second
// has logged that it waits, so that the second surely meets the lock however slowly it starts.
TEST_F(CliBinaryTest, ASecondRunIntoTheSameOutputWaitsForTheFirstAndMirrorsEverything) {
  MakeArtists(300, 10, 2);
  const std::string alone = dir_ / "alone";
  ASSERT_EQ(Run({"--source", lib_, "--output", alone, "-q"}).exit_code, 0);
  const std::map<std::string, std::string> whole = testing::TreeContents(alone);
  const std::string lock = out_ + "/.velmora.lock";
  const std::string waiting = "Waiting for another run into " + out_ + " to end.";
  const fs::path log_file = dir_ / "bin/velmora-cli.LOG";
  const auto logged_waiting = [&] {
    std::ifstream in(log_file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.find(waiting) != std::string::npos;
  };
  const struct {
    int held_after_ms;       // after the lock's file appeared
    int cancelled_after_ms;  // after the first went on
  } kCases[] = {{0, 0}, {0, 5}, {2, 20}, {5, 50}, {0, 150}};
  int cancelled = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE("held " + std::to_string(c.held_after_ms) + " ms after it locked, SIGINT " +
                 std::to_string(c.cancelled_after_ms) + " ms after it went on");
    fs::remove_all(out_);
    fs::remove(log_file);
    const Started first = StartRun({"--source", lib_, "--output", out_, "-q"});
    for (int wait = 0; wait < 10000 && !fs::exists(lock); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fs::exists(lock)) << "the first run holds the output folder's lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(c.held_after_ms));
    ::kill(first.pid, SIGSTOP);
    const Started second = StartRun({"--source", lib_, "--output", out_});
    for (int wait = 0; wait < 10000 && !logged_waiting(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(first.pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelled_after_ms));
    ::kill(first.pid, SIGINT);
    const std::vector<Result> results = FinishRuns({first, second});

    EXPECT_TRUE(results[0].exit_code == 130 || results[0].exit_code == 0) << results[0].err;
    cancelled += results[0].exit_code == 130;
    EXPECT_EQ(results[1].exit_code, 0) << results[1].err;
    const std::vector<std::string> statuses = Statuses(results[1].out);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), waiting), 1) << results[1].out;
    const std::vector<std::string> log = Unstamped(LogText());
    EXPECT_EQ(std::count(log.begin(), log.end(), "SYS: " + waiting), 1);
    EXPECT_EQ(testing::TreeDifference(testing::TreeContents(out_), whole), "");
  }
  EXPECT_GT(cancelled, 0) << "no first run was cancelled before its end";
}

// A run in another PID namespace (a container writing into the same output folder) cannot know
// whether a process of this one runs: a fresh temporary file of a run here stays, however its
// process looks from there; one a day old goes. Skipped where no PID namespace can be made.
TEST_F(CliBinaryTest, ARunInAnotherPidNamespaceLeavesThisNamespacesTemporaryFilesAlone) {
  const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc"};
  std::vector<std::string> probe = unshare;
  probe.push_back("true");
  if (RunProgram(probe).exit_code != 0) GTEST_SKIP() << "no PID namespace can be made here";
  const std::string live = OwnTemporary(static_cast<uint64_t>(::getpid()), 1);
  const std::string old = OwnTemporary(static_cast<uint64_t>(EndedProcess()), 2);
  dir_.WriteFile("lib/A/a.mp3");
  dir_.WriteFile("out/A/" + live, "being written");
  dir_.WriteFile("out/A/" + old, "cut");
  fs::last_write_time(out_ + "/A/" + old,
                      fs::file_time_type::clock::now() - std::chrono::hours(49));

  std::vector<std::string> args = unshare;
  for (const std::string& a :
       {bin_, std::string("--source"), lib_, std::string("--output"), out_}) {
    args.push_back(a);
  }
  const Result r = RunProgram(args);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(Playlist("A/A.m3u"), Entry("A/a.mp3"));
  EXPECT_EQ(dir_.ReadFile("out/A/" + live), "being written");
  EXPECT_FALSE(dir_.Exists("out/A/" + old));
}

// The temporary files of playlists below `top`, by their paths relative to it.
std::vector<std::string> TemporariesBelow(const std::string& top) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
       it.increment(error)) {
    if (IsTemporaryName(it->path().filename().string())) {
      found.push_back(fs::relative(it->path(), top).string());
    }
  }
  return found;
}

// A run killed outright (SIGKILL) at any moment leaves temporary files only where the next run
// meets them: after one plain run no temporary file is left in the output folder, which then
// holds exactly what a run alone leaves. The artists hold album folders only: a playlist begun
// ahead in an artist's folder, where none may come, would stay there for good.
class CliKillTest : public CliBinaryTest {
 protected:
  // Runs into `out`, each killed at a random moment within `span` of its start and followed by a
  // plain run, which must leave `whole`. Returns in how many the kill left temporary files.
  int KillAndRunAgain(const std::string& out, const std::map<std::string, std::string>& whole,
                      std::chrono::microseconds span, int trials) {
    std::mt19937 random(std::random_device{}());
    int left = 0;
    for (int trial = 0; trial < trials; ++trial) {
      const std::chrono::microseconds delay(random() % static_cast<unsigned>(span.count()));
      SCOPED_TRACE("SIGKILL after " + std::to_string(delay.count()) + " us");
      fs::remove_all(out);
      const Started killed = StartRun({"--source", lib_, "--output", out, "-q"});
      std::this_thread::sleep_for(delay);
      ::kill(killed.pid, SIGKILL);
      FinishRuns({killed});
      left += !TemporariesBelow(out).empty();

      const Result again = Run({"--source", lib_, "--output", out, "-q"});
      EXPECT_EQ(again.exit_code, 0) << again.err;
      EXPECT_EQ(TemporariesBelow(out), std::vector<std::string>{});
      EXPECT_EQ(testing::TreeDifference(testing::TreeContents(out), whole), "");
    }
    return left;
  }

  // A run alone into `out`: what it leaves there, and in `*took` how long it took.
  std::map<std::string, std::string> RunAlone(const std::string& out,
                                              std::chrono::microseconds* took) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"--source", lib_, "--output", out, "-q"}).exit_code, 0);
    *took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  start);
    return testing::TreeContents(out);
  }
};

TEST_F(CliKillTest, OnALocalDisk) {
  MakeArtists(200, 5, 3);
  std::chrono::microseconds took{};
  const std::map<std::string, std::string> whole = RunAlone(dir_ / "alone", &took);
  KillAndRunAgain(out_, whole, took, 12);
}

#ifdef VELMORA_SLOWFS_PATH
// The slow share of the benchmarks (bench/slowfs.c): a FUSE file system that passes every call
// on to the folder `backing` after `delay_us`, mounted on the folder `mount` while the object
// lives. mounted() is false where FUSE cannot be mounted (no /dev/fuse, a container).
class SlowShare {
 public:
  SlowShare(const std::string& backing, const std::string& mount, int delay_us) : mount_(mount) {
    const std::string delay = "SLOWFS_DELAY_US=" + std::to_string(delay_us);
    char* const env[] = {const_cast<char*>(delay.c_str()), nullptr};
    struct stat before {};
    if (::stat(mount.c_str(), &before) != 0) return;
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Should the test end without the destructor (killed, a closed pipe), the share unmounts
      // and ends with it rather than staying mounted.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != test) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execle(VELMORA_SLOWFS_PATH, "slowfs", backing.c_str(), mount.c_str(), "-f", nullptr, env);
      ::_exit(127);
    }
    for (int wait = 0; wait < 5000 && !mounted_; ++wait) {
      struct stat now {};
      mounted_ = ::stat(mount.c_str(), &now) == 0 && now.st_dev != before.st_dev;
      int status = 0;
      if (!mounted_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // it could not mount
        return;
      }
      if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~SlowShare() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // libfuse unmounts and ends
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::umount2(mount_.c_str(), MNT_DETACH);  // should it still be there
  }
  SlowShare(const SlowShare&) = delete;
  SlowShare& operator=(const SlowShare&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string mount_;
  pid_t pid_ = -1;
  bool mounted_ = false;
};
#endif

// The same with the output folder on a share, where writers work ahead of the walk (the
// default: several, which write playlists too). Skipped where FUSE is not at hand.
TEST_F(CliKillTest, OnAShare) {
#ifndef VELMORA_SLOWFS_PATH
  GTEST_SKIP() << "built without fuse3";
#else
  dir_.MakeFolders("backing");
  dir_.MakeFolders("share");
  SlowShare share(dir_ / "backing", dir_ / "share", 200);
  if (!share.mounted()) GTEST_SKIP() << "FUSE cannot be mounted here";
  MakeArtists(40, 4, 3);
  std::chrono::microseconds took{};
  const std::map<std::string, std::string> whole = RunAlone(dir_ / "share/alone", &took);
  EXPECT_GT(KillAndRunAgain(dir_ / "share/out", whole, took, 8), 0)
      << "no kill caught a playlist being written";
#endif
}

// A full disk gives the same result whatever works ahead. On a disk of 300 inodes, too small for
// the library's mirror, a run without writers, runs with the default ones and one with 8 write the
// same playlists with the same errors, and print and log the same: folders made ahead must not
// take the inodes that the walk's playlists need. Skipped where no mount namespace can be made.
TEST_F(CliBinaryTest, AFullDiskGivesTheSameResultWithAndWithoutWriters) {
  MakeArtists(100, 5, 2);
  dir_.MakeFolders("disk");
  dir_.MakeFolders("runs");
  const std::string out = dir_ / "disk/out";
  const std::vector<std::vector<std::string>> kWriters = {
      {"--writers", "0"}, {}, {}, {}, {"--writers", "8"}};
  const int status = testing::RunWithMounts([&] {
    for (std::size_t i = 0; i < kWriters.size(); ++i) {
      // Each run gets an empty disk of its own, mounted over the one before.
      if (!testing::MountScratch(dir_ / "disk", "nr_inodes=300")) return testing::kNoMountNamespace;
      std::vector<std::string> args = {"--source", lib_, "--output", out, "--yes"};
      args.insert(args.end(), kWriters[i].begin(), kWriters[i].end());
      const Result r = Run(args);
      const std::string run = "runs/" + std::to_string(i);
      dir_.WriteFile(run + ".txt", std::to_string(r.exit_code) + "\n" + r.out + "\n" + r.err);
      dir_.WriteFile(run + ".LOG", LogText());
      fs::remove(dir_ / "bin/velmora-cli.LOG");
      fs::copy(out, dir_ / run, fs::copy_options::recursive);
    }
    return 0;
  });
  if (status == testing::kNoMountNamespace) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(status, 0);
  const std::string alone = dir_.ReadFile("runs/0.txt");
  EXPECT_EQ(alone.rfind("1\n", 0), 0u) << "the run without writers found the disk full\n" << alone;
  const std::vector<std::string> alone_log = Unstamped(dir_.ReadFile("runs/0.LOG"));
  const std::map<std::string, std::string> alone_mirror = testing::TreeContents(dir_ / "runs/0");
  for (std::size_t i = 1; i < kWriters.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i) +
                 (kWriters[i].empty() ? " (default)" : " (8 writers)"));
    const std::string run = "runs/" + std::to_string(i);
    EXPECT_EQ(Unstamped(dir_.ReadFile(run + ".txt")), Unstamped(alone));
    EXPECT_EQ(Unstamped(dir_.ReadFile(run + ".LOG")), alone_log);
    EXPECT_EQ(testing::TreeDifference(testing::TreeContents(dir_ / run), alone_mirror), "");
  }
}

// What a dry run printed, replayed onto the entries of the tree it ran on: the entries of the tree
// (relative to `top`, '/' between names, folders ending in '/') and the playlists it would write
// with their line counts.
struct DryRunPrediction {
  std::set<std::string> entries;
  std::map<std::string, int> written;
  std::vector<std::string> unknown;  // lines that begin with "Would " but say nothing known
};

std::set<std::string> TreeEntries(const std::string& top) {
  std::set<std::string> entries;
  for (const auto& [relative, what] : testing::TreeSnapshot(top)) {
    if (relative != ".") entries.insert(relative + (what.rfind("folder", 0) == 0 ? "/" : ""));
  }
  return entries;
}

DryRunPrediction Replay(const std::string& top, std::set<std::string> entries,
                        const std::string& out) {
  static const std::regex kWould(
      R"(^Would (make folder|write playlist|remove folder|remove file) (.*?)(?: \((\d+) entr(?:y|ies)\))?$)");
  DryRunPrediction prediction{std::move(entries), {}, {}};
  for (const std::string& line : Lines(out)) {
    if (line.rfind("Would ", 0) != 0) continue;
    std::smatch m;
    if (!std::regex_match(line, m, kWould) || m[2].str().rfind(top + "/", 0) != 0) {
      prediction.unknown.push_back(line);
      continue;
    }
    const std::string what = m[1].str();
    const std::string relative = m[2].str().substr(top.size() + 1);
    if (what == "make folder") {
      EXPECT_TRUE(prediction.entries.insert(relative + "/").second) << line;
    } else if (what == "write playlist") {
      prediction.entries.insert(relative);
      prediction.written[relative] = std::stoi(m[3].str());
    } else {
      EXPECT_EQ(prediction.entries.erase(relative + (what == "remove folder" ? "/" : "")), 1u)
          << line;
      prediction.written.erase(relative);
    }
  }
  return prediction;
}

// The summary's text without its time.
std::string SummaryOf(const std::string& out) {
  for (const std::string& status : Statuses(out)) {
    if (status.rfind("Generation completed", 0) == 0) return status.substr(0, status.find(" Time"));
  }
  return "no summary";
}

// A dry run changes nothing on disk, and what it prints is what the same run then does.
TEST_F(CliBinaryTest, TheFilterNoteFollowsTheSummary) {
  dir_.WriteFile("lib/Album/01.mp3");
  dir_.WriteFile("lib/Album/02.flac");
  dir_.WriteFile("lib/Flac Only/01.FLAC");
  dir_.WriteFile("lib/Flac Only/cover.jpg");
  // The note is part of the summary: --quiet prints it too.
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"--source", lib_, "--output", out_};
    if (quiet) args.push_back("-q");
    const Result r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_NE(lines[lines.size() - 2].find("Generation completed, 1 files listed"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(lines.back(),
              "velmora-cli: the filter left out 2 music files (FLAC 2); --filter 'MP3;OGG;FLAC' "
              "lists them too")
        << r.out;
  }
  const Result r = Run({"--source", lib_, "--output", out_, "--filter", "MP3;FLAC"});
  EXPECT_EQ(r.out.find("left out"), std::string::npos) << r.out;
  EXPECT_TRUE(dir_.Exists("out/Flac Only/Flac Only.m3u"));
}

TEST_F(CliBinaryTest, ADryRunChangesNothingAndPrintsWhatTheRunThenDoes) {
  MakeLibrary();
  dir_.WriteFile("lib/Bj\xC3\xB6rk/Debut/01.mp3", "x");
  dir_.WriteFile("lib/Bj\xC3\xB6rk/Debut/02.mp3", "x");
  dir_.WriteFile("lib/Bj\xC3\xB6rk/Debut/03.mp3", "x");
  dir_.WriteFile("lib/Single.mp3", "x");
  const std::string top = fs::canonical(fs::u8path(dir_.path())).string();
  const auto old_mirror = [&] {
    fs::remove_all(fs::u8path(out_));
    dir_.WriteFile("out/Bj\xC3\xB6rk/Homogenic/Homogenic.m3u", "old\r\n");
    dir_.WriteFile("out/Bj\xC3\xB6rk/Debut/Debut.m3u", "old\r\n");
    dir_.WriteFile("out/Gone/Album/Album.m3u", "gone\r\n");
    dir_.MakeFolders("out/Gone/Empty/Deeper");
    dir_.MakeFolders("out/Empty");
  };
  const auto fresh = [&] { fs::remove_all(fs::u8path(out_)); };
  // The mirror of a real run, with one playlist edited since: only that one has changed.
  const auto mirrored = [&] {
    fresh();
    ASSERT_EQ(Run({"--source", lib_, "--output", out_, "--sort"}).exit_code, 0);
    dir_.WriteFile("out/Bj\xC3\xB6rk/Debut/Debut.m3u", "edited\r\n");
  };
  struct Case {
    std::vector<std::string> options;
    std::function<void()> output;
  };
  const Case cases[] = {
      {{"--clear", "--yes"}, old_mirror},
      {{"--remove-empty"}, old_mirror},
      {{"--sort", "--one-level-higher"}, old_mirror},
      {{"--clear", "--yes", "--remove-empty", "--sort", "--one-level-higher"}, old_mirror},
      {{"--remove-empty", "--no-filter"}, fresh},
      {{"--one-level-higher", "--remove-empty"}, fresh},
      {{"--sort", "--keep-unchanged"}, mirrored},
      {{"--extended", "--keep-unchanged"}, mirrored},
      {{"--extended", "--sort", "--one-level-higher"}, fresh},
      {{"--all-below", "--sort", "--one-level-higher"}, old_mirror},
      {{"--all-below", "--extended", "--track-order", "--keep-unchanged"}, mirrored},
      {{"--all-below", "--relative", "--remove-empty"}, fresh},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& option : c.options) label += option + " ";
    SCOPED_TRACE(label);
    std::vector<std::string> args = {"--source", lib_, "--output", out_, "--log-level", "debug"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    c.output();
    fs::remove(fs::u8path(dir_ / "bin/velmora-cli.LOG"));
    const auto library = testing::TreeSnapshot(lib_);
    const auto before = testing::TreeSnapshot(top);
    const std::set<std::string> entries_before = TreeEntries(top);

    std::vector<std::string> dry_args = args;
    dry_args.push_back("--dry-run");
    const Result dry = Run(dry_args);
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    std::map<std::string, std::string> after = testing::TreeSnapshot(top);
    after.erase("bin/velmora-cli.LOG");
    after["bin"] = before.at("bin");  // the log's folder got the log
    EXPECT_EQ(after, before) << "the dry run changed the disk";
    for (const std::string& line : Lines(LogText())) {
      EXPECT_NE(line.find(": Dry run: "), std::string::npos) << line;
    }
    const DryRunPrediction prediction = Replay(top, entries_before, dry.out);
    EXPECT_EQ(prediction.unknown, std::vector<std::string>{});

    const Result real = Run(args);
    EXPECT_EQ(real.exit_code, 0) << real.err;
    EXPECT_EQ(SummaryOf(dry.out), SummaryOf(real.out));
    EXPECT_EQ(testing::TreeSnapshot(lib_), library);
    std::set<std::string> entries = TreeEntries(top);
    entries.erase("bin/velmora-cli.LOG");
    EXPECT_EQ(entries, prediction.entries);
    // Every file that the real run wrote was said to be written, with its number of entries
    // (of an extended playlist, the lines that do not begin with "#").
    const std::map<std::string, std::string> now = testing::TreeSnapshot(top);
    for (const auto& [relative, what] : now) {
      if (relative.rfind("out", 0) != 0 || what.rfind("file", 0) != 0) continue;
      const auto old = before.find(relative);
      const auto said = prediction.written.find(relative);
      if (said == prediction.written.end()) {
        EXPECT_TRUE(old != before.end() && old->second == what)
            << "written unannounced: " << relative;
      } else {
        const std::vector<std::string> lines = Lines(dir_.ReadFile(relative));
        const bool extended = !lines.empty() && lines[0] == "#EXTM3U\r";
        const auto entries = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
          return !extended || !l.starts_with('#');
        });
        EXPECT_EQ(static_cast<int>(entries), said->second) << relative;
        EXPECT_TRUE(old == before.end() || old->second != what)
            << "said to be written, left as it was: " << relative;
      }
    }
  }
}

// A player reads the entries as written: relative entries that begin with a blank or U+FEFF
// (playlists made inside the library, that of everything below it too) open in mpv, which trims the
// lines it reads, like every other entry; so does one that begins with "#", which many players skip
// as a comment. Skipped where mpv is not installed.
TEST_F(CliBinaryTest, EveryRelativeEntryOpensInMpv) {
  if (RunProgram({"mpv", "--version"}).exit_code != 0) GTEST_SKIP() << "mpv is not installed";
  const std::string wav = SilentWav();
  for (const char* file : {"lib/A/ 4.wav",
                           "lib/A/\xEF\xBB\xBF"
                           "5.wav",
                           "lib/A/6.wav", "lib/A/#7.wav", "lib/ lead/8.wav"}) {
    dir_.WriteFile(file, wav);
  }
  for (const std::string format : {"m3u8", "m3u"}) {
    for (const bool one_higher : {false, true}) {
      for (const auto& entry : fs::recursive_directory_iterator(lib_)) {
        if (entry.path().extension() == ".m3u8" || entry.path().extension() == ".m3u") {
          fs::remove(entry.path());
        }
      }
      std::vector<std::string> args = {"--source", lib_,   "--output", lib_,  "--relative",
                                       "--format", format, "--filter", "WAV", "--all-below"};
      if (one_higher) args.push_back("--one-level-higher");
      const Result run = Run(args);
      ASSERT_EQ(run.exit_code, 0) << run.err;
      // With the playlist of everything below the library.
      const std::vector<std::string> playlists =
          one_higher
              ? std::vector<std::string>{"lib/A." + format, "lib/ lead." + format, "lib/." + format}
              : std::vector<std::string>{"lib/A/A." + format, "lib/ lead/ lead." + format,
                                         "lib/." + format};
      for (const std::string& playlist : playlists) {
        const std::size_t entries = Lines(dir_.ReadFile(playlist)).size();
        ASSERT_GT(entries, 0u) << playlist;
        const Result mpv = RunProgram(
            {"mpv", "--no-config", "--vo=null", "--ao=null", "--playlist=" + dir_ / playlist});
        std::size_t opened = 0;
        for (std::size_t at = 0; (at = mpv.out.find("(+) Audio", at)) != std::string::npos; ++at) {
          ++opened;
        }
        EXPECT_EQ(mpv.exit_code, 0) << playlist << "\n" << dir_.ReadFile(playlist) << mpv.out;
        EXPECT_EQ(opened, entries) << playlist << "\n" << mpv.out;
      }
    }
  }
}

// mpv opens every entry of an extended playlist and takes none of its "#" lines for a file,
// in both formats, sorted or not, absolute or relative. Skipped where mpv is not installed.
TEST_F(CliBinaryTest, MpvOpensEveryEntryOfAnExtendedPlaylist) {
  if (RunProgram({"mpv", "--version"}).exit_code != 0) GTEST_SKIP() << "mpv is not installed";
  const std::string wav = SilentWav();
  for (const char* file :
       {"lib/A/01 One.wav", "lib/A/#2 Two.wav", "lib/A/ 3.wav", "lib/A/4, with a comma.wav"}) {
    dir_.WriteFile(file, wav);
  }
  struct Case {
    std::vector<std::string> options;
    std::string playlist;
  };
  const std::vector<Case> cases = {
      {{"--output", out_}, "out/A/A.m3u8"},
      {{"--output", out_, "--sort", "--format", "m3u"}, "out/A/A.m3u"},
      {{"--output", lib_, "--relative"}, "lib/A/A.m3u8"},
      {{"--output", lib_, "--relative", "--sort"}, "lib/A/A.m3u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playlist);
    std::vector<std::string> args = {"--source", lib_,       "--extended", "--filter",
                                     "WAV",      "--format", "m3u8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = Lines(dir_.ReadFile(c.playlist));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "#EXTM3U\r");
    std::size_t entries = 0;
    for (const std::string& line : lines) entries += line.starts_with('#') ? 0 : 1;
    EXPECT_EQ(entries, 4u);
    const Result mpv = RunProgram(
        {"mpv", "--no-config", "--vo=null", "--ao=null", "--playlist=" + dir_ / c.playlist});
    std::size_t opened = 0;
    for (std::size_t at = 0; (at = mpv.out.find("(+) Audio", at)) != std::string::npos; ++at) {
      ++opened;
    }
    EXPECT_EQ(mpv.exit_code, 0) << dir_.ReadFile(c.playlist) << mpv.out;
    EXPECT_EQ(opened, entries) << dir_.ReadFile(c.playlist) << mpv.out;
    EXPECT_EQ(mpv.out.find("Playing: #"), std::string::npos) << mpv.out;
  }
}

// VLC reads "#" in a plain entry as the start of a URL fragment: "01 Hells Bells #1.wav" is
// cut there and "#4 ..." opens the folder. With --uri every entry is a file:// URI, and VLC
// (run as an unprivileged user, as it refuses root) and mpv open each one, in both formats,
// sorted or not. Skipped where VLC or mpv is not installed.
TEST_F(CliBinaryTest, VlcAndMpvOpenEveryUriEntry) {
  // Found on the PATH: VLC answers even --version with a refusal when root runs it.
  const bool vlc = RunProgram({"sh", "-c", "command -v cvlc"}).exit_code == 0;
  const bool mpv = RunProgram({"mpv", "--version"}).exit_code == 0;
  if (!vlc && !mpv) GTEST_SKIP() << "neither VLC nor mpv is installed";
  const std::string wav = SilentWav();
  for (const char* file :
       {"lib/AC DC/01 Hells Bells #1.wav", "lib/AC DC/#4 Given the Dog a Bone.wav",
        "lib/AC DC/100% fun?.wav", "lib/AC DC/Bj\xC3\xB6rk & \xE5\x9D\x82\xE6\x9C\xAC.wav",
        "lib/AC DC/ lead;x=1.wav"}) {
    dir_.WriteFile(file, wav);
  }
  dir_.MakeFolders("home");
  for (const std::string format : {"m3u8", "m3u"}) {
    for (const bool sorted : {false, true}) {
      SCOPED_TRACE(format + (sorted ? " sorted" : ""));
      std::vector<std::string> args = {"--source", lib_,   "--output", out_, "--uri",
                                       "--format", format, "--filter", "WAV"};
      if (sorted) args.push_back("--sort");
      const Result run = Run(args);
      ASSERT_EQ(run.exit_code, 0) << run.err;
      const std::string playlist = dir_ / ("out/AC DC/AC DC." + format);
      const std::vector<std::string> lines = Lines(dir_.ReadFile("out/AC DC/AC DC." + format));
      ASSERT_EQ(lines.size(), 5u);
      for (const std::string& line : lines) EXPECT_EQ(line.rfind("file:///", 0), 0u) << line;
      if (mpv) {
        const Result played =
            RunProgram({"mpv", "--no-config", "--vo=null", "--ao=null", "--playlist=" + playlist});
        std::size_t opened = 0;
        for (std::size_t at = 0; (at = played.out.find("(+) Audio", at)) != std::string::npos;
             ++at) {
          ++opened;
        }
        EXPECT_EQ(opened, lines.size()) << played.out;
      }
      if (vlc) {
        testing::GiveToUnprivileged(dir_.path());
        const std::string log = dir_ / "vlc.out";
        EXPECT_EQ(testing::RunUnprivileged([&] {
                    ::setenv("HOME", (dir_ / "home").c_str(), 1);
                    const Result played = RunProgram({"cvlc", "-I", "dummy", "--aout=dummy",
                                                      "--play-and-exit", "-vv", playlist});
                    std::ofstream(log) << played.out;
                    return played.exit_code;
                  }),
                  0);
        const std::string out = dir_.ReadFile("vlc.out");
        std::size_t opened = 0;
        for (const std::string& line : Lines(out)) {
          if (line.find(".wav' successfully opened") != std::string::npos) ++opened;
        }
        EXPECT_EQ(opened, lines.size()) << out;
        EXPECT_EQ(out.find("can't be opened"), std::string::npos) << out;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
