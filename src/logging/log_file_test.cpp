#include "logging/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testing/fake_system.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#ifdef _WIN32
#include "testing/unix_command-win32.h"
#endif

namespace velmora {
namespace {

using testing::Fault;
using testing::FsOp;

constexpr int64_t kCap = 10485760;
constexpr char kLocaleTime[] = "14.03.2005 15:30:13";
constexpr char kResetLine[] =
    "14.03.2005 15:30:13 SYS: Log file reset due to filesize larger than allowed(10485760 "
    "bytes)\r\n";

// Whether the test runs under wine, whose appends to one file by two handles at once are not
// atomic: lines of one overwrite lines of the other, with or without archiving.
bool UnderWine() {
#ifdef _WIN32
  return testing::UnderWine();
#else
  return false;
#endif
}

// A log beside an executable "Velmora.exe" in a temporary folder, with a clock that starts at
// 2005-03-14 15:30:12 and the file system in front of the real one for injected faults.
class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    system_.executable_path = dir_ / "Velmora.exe";
    system_.locale_date_time_text = kLocaleTime;
  }

  std::string LogText() const { return dir_.ReadFile("Velmora.LOG"); }
  bool LogExists() const { return dir_.Exists("Velmora.LOG"); }
  std::string ArchivePath(const char* stamp) const {
    return dir_ / ("Velmora_" + std::string(stamp) + ".LOG");
  }
  std::string ArchiveText(const char* stamp) const {
    return dir_.ReadFile("Velmora_" + std::string(stamp) + ".LOG");
  }
  // How many entries the temporary folder holds.
  int Entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(std::filesystem::u8path(dir_.path()))) {
      ++n;
    }
    return n;
  }
  // A log whose length after one more line of `text` at level SYS will be `after` bytes.
  std::string FillLog(int64_t after, const std::string& text) {
    const std::size_t line = std::string("2005-03-14 15:30:12 SYS: ").size() + text.size() + 2;
    std::string content(static_cast<std::size_t>(after) - line - 2, 'x');
    content += "\r\n";
    dir_.WriteFile("Velmora.LOG", content);
    return content;
  }

  testing::TempDir dir_;
  testing::FaultyFileSystem fs_;
  testing::FakeSystem system_;
  Log log_{Platform{fs_, system_}};
};

TEST_F(LogTest, NamesComeFromTheExecutablesFolderAndName) {
  EXPECT_EQ(log_.LogBaseName(), dir_ / "Velmora");
  EXPECT_EQ(log_.LogFileName(), dir_ / "Velmora.LOG");
#ifdef _WIN32
  system_.executable_path = "C:\\Tools\\velmora-cli.exe";
  EXPECT_EQ(log_.LogFileName(), "C:\\Tools\\velmora-cli.LOG");
#else
  system_.executable_path = "/opt/velmora/velmora-cli";
  EXPECT_EQ(log_.LogFileName(), "/opt/velmora/velmora-cli.LOG");
  system_.executable_path = "/velmora";
  EXPECT_EQ(log_.LogFileName(), "/velmora.LOG");
#endif
  system_.executable_path = "";
  EXPECT_EQ(log_.LogBaseName(), "");
  EXPECT_EQ(log_.LogFileName(), "");
  EXPECT_FALSE(log_.WriteLog("text", kLogSys));
  EXPECT_FALSE(log_.StartNewLog());
}

TEST_F(LogTest, ThresholdDecidesWhichLinesAreWritten) {
  EXPECT_EQ(log_.GetLogLevel(), 0);
  struct Case {
    int32_t threshold;
    int32_t level;
    const char* line;  // null: nothing is written
  };
  static constexpr Case kCases[] = {
      {kLogNone, kLogSys, nullptr},
      {kLogNone, kLogDebug, nullptr},
      {kLogSys, kLogSys, "2005-03-14 15:30:12 SYS: text\r\n"},
      {kLogSys, kLogMsg, nullptr},
      {kLogMsg, kLogSys, "2005-03-14 15:30:12 SYS: text\r\n"},
      {kLogMsg, kLogMsg, "2005-03-14 15:30:12 MSG: text\r\n"},
      {kLogMsg, kLogInfo, nullptr},
      {kLogMsg, kLogDebug, nullptr},
      {kLogInfo, kLogInfo, "2005-03-14 15:30:12 NF0: text\r\n"},
      {kLogInfo, kLogDebug, nullptr},
      {kLogDebug, kLogDebug, "2005-03-14 15:30:12 DBG: text\r\n"},
      {kLogDebug, kLogInfo, "2005-03-14 15:30:12 NF0: text\r\n"},
      // A level outside -1..2 that passes is written with an empty tag.
      {kLogNone, kLogNone, "2005-03-14 15:30:12 : text\r\n"},
      {kLogDebug, -7, "2005-03-14 15:30:12 : text\r\n"},
      {kLogDebug, 3, nullptr},
  };
  for (const Case& c : kCases) {
    const std::string label = std::to_string(c.threshold) + "/" + std::to_string(c.level);
    std::filesystem::remove(std::filesystem::u8path(log_.LogFileName()));
    const int opens = fs_.Calls(FsOp::kAppendText);
    log_.SetLogLevel(c.threshold);
    EXPECT_EQ(log_.GetLogLevel(), c.threshold);
    EXPECT_EQ(log_.WriteLog("text", c.level), c.line != nullptr) << label;
    if (c.line != nullptr) {
      EXPECT_EQ(LogText(), c.line) << label;
    } else {
      EXPECT_FALSE(LogExists()) << label;
      EXPECT_EQ(fs_.Calls(FsOp::kAppendText), opens) << label << ": no file is opened";
    }
  }
}

TEST_F(LogTest, LinesAreAppendedAndTextIsWrittenUnchanged) {
  dir_.WriteFile("Velmora.LOG", "older line\r\n");
  EXPECT_TRUE(log_.WriteLog("Starting creation of mirror folder /music", kLogSys));
  system_.now.second = 13;
  EXPECT_TRUE(log_.WriteLog("one\r\ntwo\nthree %s \\", kLogMsg));
  EXPECT_EQ(LogText(),
            "older line\r\n"
            "2005-03-14 15:30:12 SYS: Starting creation of mirror folder /music\r\n"
            "2005-03-14 15:30:13 MSG: one\r\ntwo\nthree %s \\\r\n");
}

#ifndef _WIN32
TEST_F(LogTest, TextBytesPassThroughAsTheyAre) {
  EXPECT_TRUE(log_.WriteLog("caf\xc3\xa9 \xff\xfe", kLogSys));
  EXPECT_EQ(LogText(), "2005-03-14 15:30:12 SYS: caf\xc3\xa9 \xff\xfe\r\n");
}
#endif

TEST_F(LogTest, ALogOfExactlyTheCapStaysInPlace) {
  const std::string before = FillLog(kCap, "at the cap");
  EXPECT_TRUE(log_.WriteLog("at the cap", kLogSys));
  EXPECT_EQ(LogText(), before + "2005-03-14 15:30:12 SYS: at the cap\r\n");
  EXPECT_EQ(static_cast<int64_t>(LogText().size()), kCap);
  EXPECT_EQ(Entries(), 1);
}

TEST_F(LogTest, OneByteMoreArchivesTheLogAndStartsANewOne) {
  system_.tick_seconds = 1;  // line at :12, stamp and reset line at :13, continuation at :14
  const std::string before = FillLog(kCap + 1, "past the cap");
  EXPECT_TRUE(log_.WriteLog("past the cap", kLogSys));
  EXPECT_EQ(ArchiveText("20050314153013"),
            before + "2005-03-14 15:30:12 SYS: past the cap\r\n" + kResetLine);
  EXPECT_EQ(LogText(), "2005-03-14 15:30:14 SYS: Logfile continues from file: " +
                           ArchivePath("20050314153013") + "\r\n");
  EXPECT_EQ(Entries(), 2);
}

TEST_F(LogTest, ALinePrefixGoesBeforeTheTextOfEveryMessageLineButNotTheResetLine) {
  system_.tick_seconds = 1;
  log_.SetLinePrefix("Dry run: ");
  EXPECT_TRUE(log_.WriteLog("first", kLogSys));
  const std::string before = LogText();
  EXPECT_EQ(before, "2005-03-14 15:30:12 SYS: Dry run: first\r\n");
  dir_.WriteFile("Velmora.LOG", before + std::string(kCap, 'x'));
  EXPECT_TRUE(log_.WriteLog("past the cap", kLogMsg));
  EXPECT_EQ(ArchiveText("20050314153014"),
            before + std::string(kCap, 'x') + "2005-03-14 15:30:13 MSG: Dry run: past the cap\r\n" +
                kResetLine);
  EXPECT_EQ(LogText(), "2005-03-14 15:30:15 SYS: Dry run: Logfile continues from file: " +
                           ArchivePath("20050314153014") + "\r\n");
  log_.SetLinePrefix("");
  EXPECT_TRUE(log_.WriteLog("plain", kLogSys));
  EXPECT_EQ(LogText().substr(LogText().find("\r\n") + 2), "2005-03-14 15:30:16 SYS: plain\r\n");
}

TEST_F(LogTest, MissingLogFolderLosesTheLine) {
  system_.executable_path = dir_ / "missing/Velmora.exe";
  EXPECT_FALSE(log_.WriteLog("text", kLogSys));
  EXPECT_FALSE(log_.StartNewLog());
  EXPECT_EQ(Entries(), 0);
}

// A failure after the log was opened ends the call with false, and the next call starts over.
TEST_F(LogTest, FailuresOfTheLineLeaveTheLogAsItWas) {
  static constexpr FsOp kOps[] = {FsOp::kAppendText, FsOp::kWriteLine, FsOp::kTextLength,
                                  FsOp::kTextClose, FsOp::kGetFileLength};
  for (const FsOp op : kOps) {
    const int i = static_cast<int>(op);
    dir_.WriteFile("Velmora.LOG", "older line\r\n");
    fs_.Inject({.op = op, .error = ENOSPC, .times = 1});
    EXPECT_FALSE(log_.WriteLog("lost", kLogSys)) << i;
    if (op == FsOp::kAppendText || op == FsOp::kWriteLine) {
      EXPECT_EQ(LogText(), "older line\r\n") << i;
    }
    EXPECT_TRUE(log_.WriteLog("kept", kLogSys)) << i;
    EXPECT_TRUE(LogText().ends_with("\r\n2005-03-14 15:30:12 SYS: kept\r\n")) << i;
    EXPECT_EQ(Entries(), 1) << i;
  }
}

TEST_F(LogTest, FailingArchiveKeepsTheLogAndTriesAgainUnderANewStamp) {
  system_.tick_seconds = 1;
  const std::string before = FillLog(kCap + 1, "first");
  fs_.Inject({.op = FsOp::kRenameFile, .error = ENOSPC, .times = 1});
  EXPECT_FALSE(log_.WriteLog("first", kLogSys));  // line :12, stamp :13
  const std::string after_first = before + "2005-03-14 15:30:12 SYS: first\r\n" + kResetLine;
  EXPECT_EQ(LogText(), after_first);
  EXPECT_EQ(Entries(), 1);

  EXPECT_TRUE(log_.WriteLog("second", kLogSys));  // line :14, stamp :15, continuation :16
  EXPECT_EQ(ArchiveText("20050314153015"),
            after_first + "2005-03-14 15:30:14 SYS: second\r\n" + kResetLine);
  EXPECT_EQ(LogText(), "2005-03-14 15:30:16 SYS: Logfile continues from file: " +
                           ArchivePath("20050314153015") + "\r\n");
}

// Another run that has the log open while this one archives it keeps its line: the log
// becomes the archive, so the line lands there.
TEST_F(LogTest, ALineOfAnotherRunDuringTheArchiveIsKept) {
  FillLog(kCap + 1, "mine");
  int error = 0;
  std::unique_ptr<TextFile> other = fs_.AppendText(log_.LogFileName(), &error);
  ASSERT_NE(other, nullptr) << error;
  EXPECT_TRUE(log_.WriteLog("mine", kLogSys));
  EXPECT_EQ(other->WriteLine("theirs"), 0);
  EXPECT_EQ(other->Close(), 0);
  EXPECT_TRUE(ArchiveText("20050314153012").ends_with(std::string(kResetLine) + "theirs\r\n"));
  EXPECT_EQ(LogText(), "2005-03-14 15:30:12 SYS: Logfile continues from file: " +
                           ArchivePath("20050314153012") + "\r\n");
}

TEST_F(LogTest, FailingContinuationLineStillCountsAsWritten) {
  FillLog(kCap + 1, "first");
  // The outer open passes; the nested one, for the continuation line, fails.
  fs_.Inject({.op = FsOp::kAppendText, .error = EACCES, .times = 1, .skip = 1});
  EXPECT_TRUE(log_.WriteLog("first", kLogSys));
  EXPECT_FALSE(LogExists());
  EXPECT_TRUE(dir_.Exists("Velmora_20050314153012.LOG"));
  EXPECT_TRUE(log_.WriteLog("next", kLogSys));
  EXPECT_EQ(LogText(), "2005-03-14 15:30:12 SYS: next\r\n");
}

TEST_F(LogTest, StartNewLogArchivesWithoutResetLine) {
  system_.tick_seconds = 1;
  dir_.WriteFile("Velmora.LOG", "a line\r\n");
  EXPECT_TRUE(log_.StartNewLog());
  EXPECT_EQ(ArchiveText("20050314153012"), "a line\r\n");
  EXPECT_EQ(LogText(), "2005-03-14 15:30:13 SYS: Logfile continues from file: " +
                           ArchivePath("20050314153012") + "\r\n");
}

TEST_F(LogTest, StartNewLogWithoutALogCreatesNothing) {
  EXPECT_FALSE(log_.StartNewLog());
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 0);
  EXPECT_TRUE(log_.WriteLog("first", kLogSys));
  EXPECT_EQ(LogText(), "2005-03-14 15:30:12 SYS: first\r\n");
}

TEST_F(LogTest, StartNewLogStopsAtAFailingArchive) {
  dir_.WriteFile("Velmora.LOG", "a line\r\n");
  fs_.Inject({.op = FsOp::kRenameFile, .error = ENOSPC, .times = 1});
  EXPECT_FALSE(log_.StartNewLog());
  EXPECT_EQ(LogText(), "a line\r\n");
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 0) << "no continuation line";
}

TEST_F(LogTest, StartNewLogIgnoresAFailingContinuationLine) {
  dir_.WriteFile("Velmora.LOG", "a line\r\n");
  fs_.Inject({.op = FsOp::kAppendText, .error = EACCES});
  EXPECT_TRUE(log_.StartNewLog());
  EXPECT_FALSE(LogExists());
  EXPECT_EQ(ArchiveText("20050314153012"), "a line\r\n");
}

TEST_F(LogTest, AnArchiveOfTheSameSecondIsNeverReplaced) {
  dir_.WriteFile("Velmora.LOG", "first log\r\n");
  EXPECT_TRUE(log_.StartNewLog());
  const std::string archived = ArchiveText("20050314153012");
  EXPECT_FALSE(log_.StartNewLog());  // the clock stands still
  EXPECT_EQ(ArchiveText("20050314153012"), archived);
  system_.now.second = 13;
  EXPECT_TRUE(log_.StartNewLog());
  EXPECT_EQ(ArchiveText("20050314153013").substr(0, 25), "2005-03-14 15:30:12 SYS: ");
}

// A log that is marked read-only is not written, by root either; whatever else stands in its
// place (a FIFO, a folder) is not written and never makes the call wait.
TEST_F(LogTest, OnlyAWritableRegularFileIsWritten) {
  dir_.WriteFile("Velmora.LOG", "older line\r\n");
  namespace fs = std::filesystem;
  const fs::path log = fs::u8path(log_.LogFileName());
  fs::permissions(log, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(log_.WriteLog("lost", kLogSys));
  EXPECT_EQ(LogText(), "older line\r\n");
  fs::permissions(log, fs::perms::owner_write, fs::perm_options::add);
  fs::remove(log);
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
  EXPECT_FALSE(log_.WriteLog("lost", kLogSys));
  fs::remove(log);
#endif
  fs::create_directory(log);
  EXPECT_FALSE(log_.WriteLog("lost", kLogSys));
}

#ifndef _WIN32
// A link at the log's name is neither appended through nor archived: the file it points to,
// wherever that is, stays as it was, and so does the link.
TEST_F(LogTest, ALinkAtTheLogsNameIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  dir_.WriteFile("victim.conf", "setting=1\n");
  const fs::path log = fs::u8path(log_.LogFileName());
  fs::create_symlink(fs::u8path(dir_ / "victim.conf"), log);
  EXPECT_FALSE(log_.WriteLog("lost", kLogSys));
  EXPECT_FALSE(log_.StartNewLog());
  {
    LogSession session(log_);
    EXPECT_FALSE(log_.WriteLog("lost", kLogSys));
  }
  EXPECT_EQ(dir_.ReadFile("victim.conf"), "setting=1\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(log)));
  EXPECT_EQ(Entries(), 2);
  // A log swapped for a link while a run holds it open is let go and not written either.
  fs::remove(log);
  LogSession session(log_);
  EXPECT_TRUE(log_.WriteLog("kept", kLogSys));
  fs::rename(log, fs::u8path(dir_ / "moved.LOG"));
  fs::create_symlink(fs::u8path(dir_ / "victim.conf"), log);
  log_.LookAgain();  // the next folder's first line
  EXPECT_FALSE(log_.WriteLog("lost", kLogSys));
  EXPECT_EQ(dir_.ReadFile("victim.conf"), "setting=1\n");
  EXPECT_EQ(dir_.ReadFile("moved.LOG"), "2005-03-14 15:30:12 SYS: kept\r\n");
}
#endif

// An archive of this second's stamp is kept: the log goes to the stamp's next free name, with
// one reset line, and a line that takes the next log past the cap takes the name after it.
TEST_F(LogTest, ATakenArchiveNameGivesTheNextFreeOne) {
  dir_.WriteFile("Velmora_20050314153012.LOG", "an older archive\r\n");
  for (const char* name : {"Velmora_20050314153012-1.LOG", "Velmora_20050314153012-2.LOG"}) {
    const std::string before = FillLog(kCap + 1, "past the cap");
    EXPECT_TRUE(log_.WriteLog("past the cap", kLogSys)) << name;
    EXPECT_EQ(dir_.ReadFile(name),
              before + "2005-03-14 15:30:12 SYS: past the cap\r\n" + kResetLine)
        << name;
    EXPECT_EQ(LogText(), "2005-03-14 15:30:12 SYS: Logfile continues from file: " +
                             std::string(dir_ / name) + "\r\n");
  }
  EXPECT_EQ(ArchiveText("20050314153012"), "an older archive\r\n");
  EXPECT_EQ(Entries(), 4);
}

// Two writers (two runs) whose lines keep taking one log past a small cap within the same
// second: each crossing of the cap gives one reset line and one archive, every archive is named
// by one continuation line, and every line of both is in the log or an archive, once.
TEST_F(LogTest, TwoWritersRollTheLogOverOncePerCrossingAndKeepEveryLine) {
  namespace fs = std::filesystem;
  constexpr int kLines = 1500;
  constexpr int64_t kSmallCap = 4096;
  const auto write = [&](const std::string& who, bool keep_open) {
    testing::FakeSystem system;  // one clock per writer, both standing still at the same second
    system.executable_path = dir_ / "Velmora.exe";
    system.locale_date_time_text = kLocaleTime;
    Log log(Platform{RealFileSystem(), system}, kSmallCap);
    log.SetLogLevel(kLogDebug);
    if (keep_open) log.KeepOpen();
    for (int i = 0; i < kLines; ++i) {
      EXPECT_TRUE(log.WriteLog(who + " " + std::to_string(i), kLogDebug)) << who << " " << i;
    }
    log.LetGo();
  };
  std::thread a(write, "A", true);
  std::thread b(write, "B", false);
  a.join();
  b.join();

  std::map<std::string, int> lines;
  int resets = 0;
  int archives = 0;
  std::map<std::string, int> continued;  // archive path: continuation lines naming it
  for (const auto& e : fs::directory_iterator(fs::u8path(dir_.path()))) {
    const std::string name = e.path().filename().string();
    if (name != "Velmora.LOG") {
      ++archives;
      continued.emplace(dir_ / name, 0);
    }
    std::istringstream text(dir_.ReadFile(name));
    for (std::string line; std::getline(text, line);) {
      if (line.find("Log file reset due to filesize larger than allowed(4096 bytes)") !=
          std::string::npos) {
        ++resets;
      } else if (const std::size_t at = line.find("Logfile continues from file: ");
                 at != std::string::npos) {
        ++continued[line.substr(at + 29, line.size() - at - 30)];
      } else {
        ++lines[line.size() > 25 ? line.substr(25) : "(cut) " + line];
      }
    }
  }
  if (UnderWine()) {
    // Lines lost to each other's appends leave the log shorter, so fewer crossings: at least
    // one rollover is all that can be counted on there.
    EXPECT_GT(archives, 0);
    GTEST_SKIP() << "wine's appends by two handles at once overwrite each other's lines";
  }
  EXPECT_GT(archives, 10);
  EXPECT_EQ(resets, archives);
  for (const auto& [archive, n] : continued) EXPECT_EQ(n, 1) << archive;
  EXPECT_EQ(continued.size(), static_cast<std::size_t>(archives));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 * kLines));
  for (const auto& [line, n] : lines) EXPECT_EQ(n, 1) << line;
}

// What another party does to the log between two lines of a run.
enum class Step {
  kLine,         // the run writes a line of `text` at level SYS
  kStartNewLog,  // the run archives the log
  kOtherWriter,  // another process appends a line of `text`
  kRenameAway,   // another party renames the log to "moved.LOG"
  kReadOnly,     // the log is marked read-only
  kWritable,     // the mark is taken away again
  kFifo,         // the log is moved away and a FIFO takes its place (POSIX)
  kRemove,       // the log is removed (POSIX; Windows keeps an open file until it is closed)
};

struct Action {
  Step step;
  const char* text = "";
};

// A log kept open for a run leaves on the disk what one open and close per line leaves: every
// scenario runs both ways from the same start and the folders are compared file by file.
class KeptOpenLogTest : public LogTest {
 protected:
  struct Outcome {
    std::map<std::string, std::string> files;  // name: content ("<fifo>" for a FIFO)
    std::vector<bool> results;                 // of the run's calls, in order
  };

  // Runs `actions` from a folder that holds a log that one more SYS line of `fill_text` takes
  // to `fill_after` bytes (no log for 0).
  Outcome Run(bool keep_open, int64_t fill_after, const char* fill_text,
              const std::vector<Action>& actions) {
    Wipe();
    system_.now = {2005, 3, 14, 15, 30, 12};
    system_.tick_seconds = 1;
    if (fill_after > 0) FillLog(fill_after, fill_text);
    Outcome outcome;
    if (keep_open) log_.KeepOpen();
    for (const Action& a : actions) {
      log_.LookAgain();  // each line the first of its folder
      Do(a, &outcome.results);
    }
    log_.LetGo();
    outcome.files = Snapshot();
    return outcome;
  }

  void Do(const Action& a, std::vector<bool>* results) {
    namespace fs = std::filesystem;
    const fs::path log = fs::u8path(log_.LogFileName());
    switch (a.step) {
      case Step::kLine:
        results->push_back(log_.WriteLog(a.text, kLogSys));
        break;
      case Step::kStartNewLog:
        results->push_back(log_.StartNewLog());
        break;
      case Step::kOtherWriter: {
        int error = 0;
        std::unique_ptr<TextFile> other = RealFileSystem().AppendText(log_.LogFileName(), &error);
        ASSERT_NE(other, nullptr) << error;
        EXPECT_EQ(other->WriteLine(a.text), 0);
        EXPECT_EQ(other->Close(), 0);
        break;
      }
      case Step::kRenameAway:
        fs::rename(log, fs::u8path(dir_ / "moved.LOG"));
        break;
      case Step::kReadOnly:
        fs::permissions(log,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        break;
      case Step::kWritable:
        fs::permissions(log, fs::perms::owner_write, fs::perm_options::add);
        break;
      case Step::kFifo:
#ifndef _WIN32
        fs::rename(log, fs::u8path(dir_ / "moved.LOG"));
        ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
#endif
        break;
      case Step::kRemove:
#ifndef _WIN32
        fs::remove(log);
#endif
        break;
    }
  }

  void Wipe() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(fs::u8path(dir_.path()))) {
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
      fs::remove(e.path());
    }
  }

  std::map<std::string, std::string> Snapshot() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(fs::u8path(dir_.path()))) {
      const std::u8string u8 = e.path().filename().u8string();
      const std::string name(u8.begin(), u8.end());
      files[name] = fs::is_fifo(e.status()) ? "<fifo>" : dir_.ReadFile(name);
    }
    return files;
  }
};

TEST_F(KeptOpenLogTest, LeavesWhatALineByLineRunLeaves) {
  using enum Step;
  struct Case {
    const char* name;
    int64_t fill_after;  // 0: no log at the start
    std::vector<Action> actions;
    std::vector<std::string> files;  // the files the scenario must leave
  };
  const std::vector<Case> kCases = {
      {"plain lines", 0, {{kLine, "one"}, {kLine, "two"}, {kLine, "three"}}, {"Velmora.LOG"}},
      {"exactly the cap, then past it",
       kCap,
       {{kLine, "at the cap"}, {kLine, "past"}, {kLine, "after"}},
       {"Velmora.LOG", "Velmora_20050314153014.LOG"}},
      {"two rollovers in a row",
       kCap + 1,
       {{kLine, "at the cap"}, {kLine, "next"}},
       {"Velmora.LOG", "Velmora_20050314153013.LOG"}},
      {"new log between lines",
       0,
       {{kLine, "one"}, {kStartNewLog}, {kLine, "two"}, {kStartNewLog}, {kLine, "three"}},
       {"Velmora.LOG", "Velmora_20050314153013.LOG", "Velmora_20050314153016.LOG"}},
      {"another writer between lines",
       0,
       {{kLine, "one"}, {kOtherWriter, "theirs"}, {kLine, "two"}, {kOtherWriter, "again"}},
       {"Velmora.LOG"}},
      {"another writer takes the log past the cap",
       kCap - 40,
       {{kLine, "at the cap"},
        {kOtherWriter, "theirs, long enough to pass the cap"},
        {kLine, "mine"}},
       {"Velmora.LOG", "Velmora_20050314153014.LOG"}},
      {"renamed by another party",
       0,
       {{kLine, "one"}, {kRenameAway}, {kLine, "two"}, {kLine, "three"}},
       {"Velmora.LOG", "moved.LOG"}},
      {"archived by another run, which starts the next log",
       0,
       {{kLine, "one"}, {kRenameAway}, {kOtherWriter, "theirs"}, {kLine, "two"}},
       {"Velmora.LOG", "moved.LOG"}},
      {"read-only between lines",
       0,
       {{kLine, "one"}, {kReadOnly}, {kLine, "lost"}, {kWritable}, {kLine, "two"}},
       {"Velmora.LOG"}},
#ifndef _WIN32
      {"a FIFO in its place",
       0,
       {{kLine, "one"}, {kFifo}, {kLine, "lost"}},
       {"Velmora.LOG", "moved.LOG"}},
      {"removed between lines", 0, {{kLine, "one"}, {kRemove}, {kLine, "two"}}, {"Velmora.LOG"}},
#endif
  };
  for (const Case& c : kCases) {
    const Outcome per_line = Run(false, c.fill_after, "at the cap", c.actions);
    const Outcome kept = Run(true, c.fill_after, "at the cap", c.actions);
    EXPECT_EQ(kept.results, per_line.results) << c.name;
    EXPECT_EQ(kept.files, per_line.files) << c.name;
    std::vector<std::string> names;
    for (const auto& [name, content] : kept.files) names.push_back(name);
    EXPECT_EQ(names, c.files) << c.name;
  }
}

TEST_F(KeptOpenLogTest, ARunOpensTheLogOnceUntilItIsMovedOrArchived) {
  {
    LogSession session(log_);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(log_.WriteLog("line", kLogSys));
    EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 1);
    EXPECT_EQ(fs_.Calls(FsOp::kGetFileLength), 0) << "the open file tells its length";
    std::filesystem::rename(std::filesystem::u8path(log_.LogFileName()),
                            std::filesystem::u8path(dir_ / "moved.LOG"));
    log_.LookAgain();
    EXPECT_TRUE(log_.WriteLog("after the rename", kLogSys));
    EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 2);
    EXPECT_TRUE(log_.StartNewLog());
    EXPECT_TRUE(log_.WriteLog("after the archive", kLogSys));
    EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 3);
  }
  EXPECT_EQ(dir_.ReadFile("moved.LOG").size(),
            50 * std::string("2005-03-14 15:30:12 SYS: line\r\n").size());
  EXPECT_TRUE(LogText().ends_with("SYS: after the archive\r\n"));
  // Once the session is over, every line opens and closes the log again.
  EXPECT_TRUE(log_.WriteLog("between runs", kLogSys));
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 4);
  EXPECT_EQ(fs_.Calls(FsOp::kGetFileLength), 1);
}

// A failure of a line ends it with false and lets the open log go; the next line opens it again.
TEST_F(KeptOpenLogTest, AFailingLineLetsTheLogGo) {
  static constexpr FsOp kOps[] = {FsOp::kAppendText, FsOp::kWriteLine, FsOp::kTextLength};
  LogSession session(log_);
  for (const FsOp op : kOps) {
    const int i = static_cast<int>(op);
    EXPECT_TRUE(log_.WriteLog("before", kLogSys)) << i;
    fs_.Inject({.op = op, .error = ENOSPC, .times = 1});
    // The open log is found in its place, so that only a failing check makes it open again.
    if (op == FsOp::kAppendText) fs_.Inject({.op = FsOp::kTextStillAt, .error = EIO, .times = 1});
    const int opens = fs_.Calls(FsOp::kAppendText);
    log_.LookAgain();
    EXPECT_FALSE(log_.WriteLog("lost", kLogSys)) << i;
    log_.LookAgain();
    EXPECT_TRUE(log_.WriteLog("kept", kLogSys)) << i;
    EXPECT_EQ(fs_.Calls(FsOp::kAppendText), opens + (op == FsOp::kAppendText ? 2 : 1)) << i;
    EXPECT_TRUE(LogText().ends_with("SYS: before\r\n2005-03-14 15:30:12 SYS: kept\r\n")) << i;
  }
}

// Within one folder the log kept open is looked at by its name once: a rename by another party
// takes the rest of that folder's lines with it, and the next folder's first line opens the
// log by its name again. A line that takes the log past the cap by what the run wrote looks
// again before the rollover.
TEST_F(KeptOpenLogTest, TheLogsNameIsLookedAtOncePerFolder) {
  LogSession session(log_);
  log_.LookAgain();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(log_.WriteLog("first folder", kLogSys));
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 1);
  EXPECT_EQ(fs_.Calls(FsOp::kTextStillAt), 0) << "opened by its name for the first line";
  log_.LookAgain();
  EXPECT_TRUE(log_.WriteLog("second folder", kLogSys));
  std::filesystem::rename(std::filesystem::u8path(log_.LogFileName()),
                          std::filesystem::u8path(dir_ / "moved.LOG"));
  EXPECT_TRUE(log_.WriteLog("second folder, after the rename", kLogSys));
  EXPECT_EQ(fs_.Calls(FsOp::kTextStillAt), 1);
  log_.LookAgain();
  EXPECT_TRUE(log_.WriteLog("third folder", kLogSys));
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 2);
  EXPECT_TRUE(dir_.ReadFile("moved.LOG").ends_with("SYS: second folder, after the rename\r\n"));
  EXPECT_EQ(LogText(), "2005-03-14 15:30:12 SYS: third folder\r\n");

  const std::string line = "2005-03-14 15:30:12 SYS: to the cap\r\n";
  for (auto size = static_cast<int64_t>(LogText().size()); size + line.size() <= kCap;
       size += static_cast<int64_t>(line.size())) {
    ASSERT_TRUE(log_.WriteLog("to the cap", kLogSys));
  }
  const int looks = fs_.Calls(FsOp::kTextStillAt);
  EXPECT_TRUE(log_.WriteLog("past the cap", kLogSys));
  EXPECT_GT(fs_.Calls(FsOp::kTextStillAt), looks) << "the rollover looks again";
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::u8path(dir_ / "Velmora_20050314153012.LOG")));
}

}  // namespace
}  // namespace velmora
