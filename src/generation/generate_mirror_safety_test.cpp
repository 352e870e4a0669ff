// Runs attacked from outside, as a careless user and a hostile one would: mounts and links in
// the output folder, output folders that are, hold or lie inside the library, playlists that
// cannot be replaced, and names that would break a playlist's lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "folders/folder_ops.h"
#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "platform/file_identity.h"
#include "platform/temporary_files.h"
#include "testing/forwarding_file_system.h"
#include "testing/tree_snapshot.h"

#ifdef _WIN32
#include "testing/unix_command-win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "testing/mount_namespace.h"
#endif

namespace velmora {
namespace {

using testing::Concat;
using testing::DuringExecution;
using testing::ErrorBox;
using testing::ErrorLines;
using testing::FsOp;
using testing::Strings;
using testing::Summary;

// A process id that no system gives out (Linux stops far below it, Windows counts in fours
// and nowhere near it): the process of a temporary name that has ended.
constexpr uint64_t kEndedProcess = 2147483644;

// Sets the modification time of the file `path` to `hours` ago.
void MakeOlder(const std::string& path, int hours) {
  std::filesystem::last_write_time(
      std::filesystem::u8path(path),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
}

class SafetyTest : public testing::RunFixture {
 protected:
  void Check(Id id) { SetCheck(id, true); }
  // The texts of the boxes with the warning icon.
  Strings Warnings() const {
    Strings texts;
    for (const MessageRecord& box : headless.messages()) {
      if (box.icon == MessageIcon::kWarning && box.buttons == MessageButtons::kOk) {
        texts.push_back(box.text);
      }
    }
    return texts;
  }
};

// A link planted in the output folder (a symbolic link or a junction: here one that the test
// pretends) never sends a playlist or a mirror folder anywhere: the playlist in its place is
// refused, and so is the mirror folder, whose sub-tree is skipped.
TEST_F(SafetyTest, LinksPlantedInTheOutputAreNeverFollowed) {
  dir.WriteFile("Music/Album/a.mp3");
  dir.WriteFile("Music/Artist/Sub/b.mp3");
  dir.WriteFile("Mirror/Album/Album.m3u", "victim\r\n");
  dir.MakeFolders("Mirror/Artist");
  faulty.PretendLink(At("Mirror/Album/Album.m3u"));
  faulty.PretendLink(At("Mirror/Artist"));
  headless.default_answer = MessageAnswer::kYes;

  const RunReport report = Run();

  EXPECT_EQ(report.error_count, 2);
  EXPECT_EQ(report.playlists_created, 0);
  EXPECT_EQ(dir.ReadFile("Mirror/Album/Album.m3u"), "victim\r\n");
  EXPECT_EQ(Names("Mirror/Artist"), Strings{}) << "nothing made through the link";
  const std::string link = system.ErrorText(kErrorLink);
  EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(""), ErrorBox(link), DuringExecution(2)}));
}

#ifndef _WIN32
// A source folder that is real when its parent is listed and a link when the walk gets to it
// (swapped by someone else meanwhile) is not entered: it is a folder that cannot be listed,
// whether the link points to the output folder (which would be mirrored into itself without
// end) or to a folder of somebody else's, and whether or not the walk reads ahead.
TEST_F(SafetyTest, AFolderSwappedForALinkDuringTheWalkIsNotEntered) {
  const struct {
    const char* target;
    int threads;
  } kCases[] = {{"Mirror", 0}, {"Mirror", 4}, {"private", 0}, {"private", 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.target) + ", read-ahead " + std::to_string(c.threads));
    std::filesystem::remove_all(At("Music"));
    std::filesystem::remove_all(At("Mirror"));
    std::filesystem::remove_all(At("bin"));
    dir.WriteFile("Music/Album/a.mp3");
    dir.WriteFile("Music/Swap/Deep/s.mp3");
    dir.WriteFile("private/secret.mp3");
    dir.MakeFolders("bin");
    std::atomic<bool> swapped{false};  // the hook is called by the read-ahead's threads too
    faulty.BeforeReach([&](const std::string& path) {
      if (path != S("Swap/") || swapped.exchange(true)) return;
      std::filesystem::rename(At("Music/Swap"), At("Swap.away"));
      std::filesystem::create_directory_symlink(At(c.target), At("Music/Swap"));
    });
    tuning.read_ahead_threads = c.threads;
    headless.default_answer = MessageAnswer::kYes;

    const RunReport report = Run();
    faulty.BeforeReach(nullptr);
    std::filesystem::remove_all(At("Swap.away"));

    ASSERT_TRUE(swapped);
    EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
    EXPECT_EQ(report.error_count, 1);
    const Strings lines = LogLines();
    const std::string refused = "SYS: [Main] Error: Invalid search handle, " +
                                system.ErrorText(kErrorLink) + " for [" + S("Swap/") + "]";
    EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end());
    EXPECT_EQ(Names("Mirror"), (Strings{"Album", "Swap"}));
    EXPECT_EQ(Names("Mirror/Swap"), Strings{}) << "nothing below the link is mirrored";
    EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u"), (Strings{S("Album/a.mp3")}));
    EXPECT_EQ(report.files_listed, 1);
  }
}

TEST_F(SafetyTest, RealLinksInTheOutputAreNeverFollowed) {
  dir.WriteFile("Music/Album/a.mp3");
  dir.WriteFile("Music/Artist/Sub/b.mp3");
  dir.WriteFile("victim.conf", "precious\n");
  dir.MakeFolders("elsewhere");
  dir.MakeFolders("Mirror/Album");
  ASSERT_EQ(::symlink(At("victim.conf").c_str(), At("Mirror/Album/Album.m3u").c_str()), 0);
  ASSERT_EQ(::symlink(At("elsewhere").c_str(), At("Mirror/Artist").c_str()), 0);
  headless.default_answer = MessageAnswer::kYes;

  EXPECT_EQ(Run().error_count, 2);
  EXPECT_EQ(dir.ReadFile("victim.conf"), "precious\n");
  EXPECT_EQ(Names("elsewhere"), Strings{});
  EXPECT_EQ(Names("Mirror/Album"), Strings{"Album.m3u"}) << "the link stays, nothing beside it";
}
#endif

// Pruning gets the clear's guard: never the folder to mirror, a folder that holds it or a root.
TEST_F(SafetyTest, PruningIsRefusedWhereItWouldReachTheLibrary) {
  dir.WriteFile("Music/a.mp3");
  dir.MakeFolders("Music/Incoming");
  Check(Id::chkRemoveEmptyFolders);
  const struct {
    std::string output;
    std::string why;
  } kCases[] = {
      {Source(), "it is the folder to mirror."},
      {dir.path(), "it holds the folder to mirror."},
      {At("Music") + Sep() + "..", "it holds the folder to mirror."},
  };
  for (const auto& c : kCases) {
    headless.ClearRecords();
    SetText(Id::txtOutPutFolder, c.output);
    EXPECT_EQ(Run().outcome, RunOutcome::kCompleted) << c.output;
    const std::string text =
        "Empty folders in the mirror(target) folder " + c.output + " are not removed: " + c.why;
    EXPECT_EQ(Warnings(), Strings{text});
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "SYS: " + text), LogLines().end());
    EXPECT_TRUE(dir.Exists("Music/Incoming")) << c.output;
  }
}

// An output folder inside the library is cleared only while it holds the mirror alone.
TEST_F(SafetyTest, ClearingAnOutputInsideTheLibraryThatHoldsMusicIsRefused) {
  dir.WriteFile("Music/A/Album/01.mp3", "music");
  dir.WriteFile("Music/Playlists/A/Album/Album.m3u");
  Check(Id::chkClearTargetFolder);
  headless.default_answer = MessageAnswer::kYes;

  SetText(Id::txtOutPutFolder, S("A"));
  EXPECT_EQ(Run().outcome, RunOutcome::kNotStarted);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_TRUE(Warnings()[0].starts_with("The mirror(target) folder " + S("A") +
                                        " is not cleared: it lies inside the folder to mirror"))
      << Warnings()[0];
  EXPECT_EQ(dir.ReadFile("Music/A/Album/01.mp3"), "music");

  headless.ClearRecords();
  SetText(Id::txtOutPutFolder, S("Playlists"));
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted) << "a playlists folder in the library";
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(dir.ReadFile("Music/A/Album/01.mp3"), "music");
  EXPECT_TRUE(dir.Exists("Music/Playlists/A/Album/Album.m3u"));
}

// A playlist marked read-only is not replaced, by root either: its folder goes through the
// error policy.
TEST_F(SafetyTest, AReadOnlyPlaylistStays) {
  dir.WriteFile("Music/A/a.mp3");
  dir.WriteFile("Mirror/A/A.m3u", "kept\r\n");
  namespace fs = std::filesystem;
  fs::permissions(fs::u8path(At("Mirror/A/A.m3u")),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  headless.default_answer = MessageAnswer::kYes;
  const RunReport report = Run();
  EXPECT_EQ(report.error_count, 1);
  EXPECT_EQ(report.playlists_created, 0);
  EXPECT_EQ(dir.ReadFile("Mirror/A/A.m3u"), "kept\r\n");
  EXPECT_EQ(Names("Mirror/A"), Strings{"A.m3u"}) << "no temporary file is left";
  fs::permissions(fs::u8path(At("Mirror/A/A.m3u")), fs::perms::owner_write,
                  fs::perm_options::add);
}

// A playlist that cannot be completed (a full disk) leaves the older one whole.
TEST_F(SafetyTest, AFullDiskLeavesTheOlderPlaylistWhole) {
  dir.WriteFile("Music/A/1.mp3");
  dir.WriteFile("Music/A/2.mp3");
  dir.WriteFile("Mirror/A/A.m3u", "older\r\n");
  faulty.Inject({.op = FsOp::kTextClose, .error = ENOSPC, .path_part = "A.m3u"});
  headless.default_answer = MessageAnswer::kYes;
  const RunReport report = Run();
  EXPECT_EQ(report.error_count, 1);
  EXPECT_EQ(report.files_listed, 0);
  EXPECT_EQ(dir.ReadFile("Mirror/A/A.m3u"), "older\r\n");
  EXPECT_EQ(Names("Mirror/A"), Strings{"A.m3u"});
}

#ifndef _WIN32
// A file named to add a line of its own choosing to a playlist is left out, and so is a folder
// whose name would do the same to every entry below it; a line names each, escaped.
TEST_F(SafetyTest, NamesWithLineBreaksAreLeftOut) {
  dir.WriteFile("Music/ok.mp3");
  dir.WriteFile("Music/x\r\nhttp:\\\\example.com\\x.mp3");
  dir.WriteFile("Music/bad\nfolder/y.mp3");
  Select(Id::optLogLevel_Msg);
  const RunReport report = Run();
  EXPECT_EQ(report.files_listed, 1);
  EXPECT_EQ(report.playlists_created, 1);
  EXPECT_EQ(PlaylistLines("Mirror/Mirror.m3u"), Strings{S("ok.mp3")});
  EXPECT_FALSE(dir.Exists("Mirror/bad\nfolder"));
  const Strings lines = LogLines();
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("MSG: File not listed, its name holds a line break: " + S() +
                  "x\\r\\nhttp:\\\\example.com\\x.mp3"));
  EXPECT_TRUE(has("MSG: Folder not mirrored, its name holds a line break: " + S() + "bad\\nfolder"));
}

// A playlist's name is shortened to the file system's limit of 255 bytes, on a whole
// character, and the line says so: a folder of 84 CJK characters has a name of 252 bytes.
TEST_F(SafetyTest, APlaylistNameIsShortenedToTheNameLimit) {
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\xE9\x9F\xB3";  // 音
  dir.WriteFile("Music/" + name + "/a.mp3");
  Select(Id::optLogLevel_Msg);
  EXPECT_EQ(Run().error_count, 0);
  const std::string kept = name.substr(0, 83 * 3);
  EXPECT_EQ(PlaylistLines("Mirror/" + name + "/" + kept + ".m3u"), Strings{S(name + "/a.mp3")});
  const Strings lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "MSG: Name>255 :" + O(name + "/" + kept + ".m3u")),
            lines.end());
}

// A source far deeper below the output folder than a search with a limit would go.
TEST_F(SafetyTest, AnOutputFarAboveTheSourceIsNeverCleared) {
  std::string deep = "Top";
  ASSERT_EQ(::mkdir(At(deep).c_str(), 0777), 0);
  for (int i = 0; i < 1030; ++i) {
    deep += "/d";
    ASSERT_EQ(::mkdir(At(deep).c_str(), 0777), 0);
  }
  dir.WriteFile(deep + "/a.mp3", "music");
  SetText(Id::txtFolderToMirror, At(deep));
  SetText(Id::txtOutPutFolder, At("Top/d/.."));  // the same folder as Top, spelled otherwise
  Check(Id::chkClearTargetFolder);
  headless.default_answer = MessageAnswer::kYes;
  EXPECT_EQ(Run().outcome, RunOutcome::kNotStarted);
  EXPECT_EQ(Warnings(), Strings{"The mirror(target) folder " + At("Top/d/..") +
                                " is not cleared: it holds the folder to mirror."});
  EXPECT_EQ(dir.ReadFile(deep + "/a.mp3"), "music");
  // Deeper than the temporary folder's own cleanup may go.
  EXPECT_TRUE(FolderOps(fs, system, log).RemoveFolder(At("Top"), {}));
}

// The output folder named by a link is followed: its folder is cleared and pruned, and both
// the link and the folder stay, holding the new mirror.
TEST_F(SafetyTest, AnOutputNamedByALinkIsClearedAndPruned) {
  dir.WriteFile("Music/A/a.mp3");
  dir.MakeFolders("Music/Empty");
  dir.WriteFile("real/old/old.m3u");
  ASSERT_EQ(::symlink(At("real").c_str(), At("link").c_str()), 0);
  SetText(Id::txtOutPutFolder, At("link"));
  Check(Id::chkClearTargetFolder);
  Check(Id::chkRemoveEmptyFolders);
  headless.default_answer = MessageAnswer::kYes;
  EXPECT_EQ(Run().error_count, 0);
  EXPECT_EQ(Names("real"), Strings{"A"}) << "old cleared, Empty pruned";
  EXPECT_EQ(PlaylistLines("real/A/A.m3u"), Strings{S("A/a.mp3")});
  struct stat st {};
  ASSERT_EQ(::lstat(At("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The library mounted inside the output folder is never cleared, and the root of a mounted
// file system is never cleared or pruned.
TEST_F(SafetyTest, MountedFoldersAreNeverClearedOrPruned) {
  dir.WriteFile("Music/Album/a.mp3", "music");
  dir.MakeFolders("Music/Empty");
  dir.MakeFolders("Mirror/music");
  dir.MakeFolders("usb");
  const int status = testing::RunWithMounts([&] {
    if (!testing::BindMount(Source(), O("music")) || !testing::MountScratch(At("usb"))) {
      return testing::kNoMountNamespace;
    }
    Check(Id::chkClearTargetFolder);
    Check(Id::chkRemoveEmptyFolders);
    headless.default_answer = MessageAnswer::kYes;
    if (Run().outcome != RunOutcome::kCompleted) return 10;
    if (dir.ReadFile("Music/Album/a.mp3") != "music" || !dir.Exists("Music/Empty")) return 11;
    const Strings lines = LogLines();
    const std::string failure = "SYS: [RemoveFolder] Failure:" + system.ErrorText(kErrorOtherFileSystem);
    if (std::find(lines.begin(), lines.end(), failure) == lines.end()) return 12;

    headless.ClearRecords();
    SetText(Id::txtOutPutFolder, At("usb"));
    if (Run().outcome != RunOutcome::kNotStarted) return 13;
    const Strings warnings = Warnings();
    if (warnings.size() != 1 || !warnings[0].ends_with("it is the root of a file system.")) {
      return 14;
    }
    SetCheck(Id::chkClearTargetFolder, false);
    headless.ClearRecords();
    if (Run().outcome != RunOutcome::kCompleted) return 15;
    if (Warnings().size() != 1 || !Warnings()[0].ends_with("it is the root of a file system.")) {
      return 16;
    }
    return 0;
  });
  if (status == testing::kNoMountNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.ReadFile("Music/Album/a.mp3"), "music");
}
#endif

// Two runs into one output folder take turns. A run that finds the output folder's lock held
// by another run waits, says so once in its status line and its log, and goes on when the
// other lets go; Cancel ends the wait, and the run then writes nothing. The lock's file goes
// with its holder.
TEST_F(SafetyTest, ARunIntoALockedOutputWaitsForTheOtherRun) {
  dir.WriteFile("Music/A/a.mp3");
  dir.MakeFolders("Mirror");
  const std::string waiting = "Waiting for another run into " + Output() + " to end.";
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled while waiting" : "the other run ends");
    std::filesystem::remove_all(std::filesystem::u8path(At("Mirror/A")));
    std::filesystem::remove(std::filesystem::u8path(At("bin/velmora.LOG")));
    headless.ClearRecords();
    std::unique_ptr<Folder> output;
    ASSERT_EQ(fs.OpenFolder(Output(), &output), 0);
    std::unique_ptr<FolderLock> other;
    ASSERT_EQ(fs.LockFolder(*output, &other), 0);
    int asked = 0;
    headless.on_process_messages = [&] {
      if (other == nullptr || ++asked < 3) return;  // the run has waited for a while
      if (cancel) {
        window.SetCancelRequested(true);
      } else {
        other.reset();
      }
    };
    const RunReport report = Run();
    headless.on_process_messages = nullptr;
    other.reset();
    output.reset();

    const Strings statuses = Statuses();
    const auto place = [&](const std::string& status) {
      return std::find(statuses.begin(), statuses.end(), status) - statuses.begin();
    };
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), waiting), 1);
    const Strings lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SYS: " + waiting), 1);
    if (cancel) {
      EXPECT_EQ(report.outcome, RunOutcome::kCancelled);
      ASSERT_FALSE(statuses.empty());
      EXPECT_EQ(statuses.back(), "Generation aborted by user after 0.");
      EXPECT_EQ(Names("Mirror"), Strings{}) << "nothing is written while the run waits";
    } else {
      EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
      EXPECT_EQ(report.error_count, 0);
      EXPECT_LT(place(waiting), place("Now examining " + S("A/")))
          << "the walk begins once the other run has ended";
      EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"), Strings{S("A/a.mp3")});
      EXPECT_EQ(Names("Mirror"), Strings{"A"}) << "the run's lock file went with the run";
    }
  }
}

// Where the output folder's lock cannot be taken (a file system without locks), the run says
// so in the log and goes on without, making nothing ahead of its walk: a folder it made ahead
// and took back could be one that another run into the same folder is using meanwhile.
TEST_F(SafetyTest, ARunThatCannotLockItsOutputMakesNothingAhead) {
#ifdef _WIN32
  constexpr int kNoLocks = 50;  // ERROR_NOT_SUPPORTED
#else
  constexpr int kNoLocks = ENOLCK;
#endif
  for (int i = 0; i < 40; ++i) dir.WriteFile("Music/A" + std::to_string(10 + i) + "/a.mp3");
  Select(Id::optLogLevel_Msg);
  // The folders that stand in the mirror while the walk, after the root, waits a while for the
  // writers to make some ahead.
  const auto run = [&] {
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    std::size_t made_ahead = 0;
    bool root = true;
    headless.on_process_messages = [&] {
      if (!std::exchange(root, false)) return;
      for (int wait = 0; wait < 300 && made_ahead < 4; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Strings names = Names("Mirror");
        made_ahead = static_cast<std::size_t>(std::count_if(
            names.begin(), names.end(), [](const std::string& n) { return n.starts_with("A"); }));
      }
    };
    const RunReport report = Run();
    headless.on_process_messages = nullptr;
    EXPECT_EQ(report.error_count, 0);
    EXPECT_EQ(report.playlists_created, 40);
    return std::pair{made_ahead, report.work};
  };
  EXPECT_GE(run().first, 4u) << "the writers work ahead of a run that holds its lock";

  faulty.Inject({.op = FsOp::kLockFolder, .error = kNoLocks, .path_part = Output()});
  std::filesystem::remove(std::filesystem::u8path(At("bin/velmora.LOG")));
  const auto [made_ahead, work] = run();
  EXPECT_EQ(made_ahead, 0u);
  EXPECT_EQ(work.folders_ahead, 0u);
  EXPECT_EQ(work.playlists_ahead, 0u);
  const Strings lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "MSG: Runs into " + Output() +
                          " are not kept from each other: its lock cannot be taken (" +
                          system.ErrorText(kNoLocks) + ")."),
            lines.end());
  EXPECT_EQ(Names("Mirror").size(), 40u) << "no lock file is left";
}

// A run that writes into its own source tree removes no temporary file, not even one named
// as a killed run of this machine names it: there such a name may be one of the user's files,
// which the run lists (a filter that takes TMP files) or leaves alone, and whose folder the
// prune keeps.
TEST_F(SafetyTest, ARunIntoItsOwnSourceRemovesNoTemporaryFile) {
  const std::string name =
      TemporaryNameOf({.process = kEndedProcess, .machine = MachineToken()}, 1);
  ASSERT_TRUE(IsStaleTemporary(name, 0)) << "elsewhere a killed run's, which a run removes";
  const struct {
    std::string mirror;  // the output folder, where the temporary files lie, below "Music/"
    const char* filter;
    bool prune;
    std::vector<std::pair<std::string, Strings>> playlists;  // below "Music/", with their entries
  } kCases[] = {
      {"",
       "MP3;TMP",
       false,
       {{"A/A.m3u", {S("A/a.mp3"), S("A/" + name)}}, {"B/B.m3u", {S("B/" + name)}}}},
      {"", "MP3", false, {{"A/A.m3u", {S("A/a.mp3")}}}},
      {"Playlists/", "MP3", true, {{"Playlists/A/A.m3u", {S("A/a.mp3")}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mirror + " " + c.filter + (c.prune ? ", pruned" : ""));
    std::filesystem::remove_all(std::filesystem::u8path(Source()));
    dir.WriteFile("Music/A/a.mp3");
    for (const char* folder : {"A/", "B/"}) {
      dir.WriteFile("Music/" + c.mirror + folder + name, "mine");
    }
    SetText(Id::txtOutPutFolder,
            c.mirror.empty() ? Source() : S(c.mirror.substr(0, c.mirror.size() - 1)));
    SetText(Id::txtFilter, c.filter);
    SetCheck(Id::chkRemoveEmptyFolders, c.prune);

    EXPECT_EQ(Run().error_count, 0);
    for (const auto& [playlist, entries] : c.playlists) {
      Strings lines = PlaylistLines("Music/" + playlist);
      Strings expected = entries;
      std::sort(lines.begin(), lines.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(lines, expected) << playlist;
    }
    EXPECT_EQ(dir.Exists("Music/" + c.mirror + "B/B.m3u"), c.playlists.size() == 2);
    for (const char* folder : {"A/", "B/"}) {
      EXPECT_EQ(dir.ReadFile("Music/" + c.mirror + folder + name), "mine") << folder;
    }
  }
}

// A temporary file whose run cannot be asked about (another machine writing into the same
// share, another PID namespace) may be one that a run there is still writing: it stays while
// it is fresh, and goes, as one of a killed run of this machine does, once it is a day old.
TEST_F(SafetyTest, TemporaryFilesOfOtherMachinesStayUntilTheyAreOld) {
  const uint32_t elsewhere = MachineToken() ^ 0x5A5A5A5Au;
  const struct {
    std::string name;
    int hours;  // since it was last written
    bool removed;
  } kCases[] = {
      {TemporaryNameOf({.process = kEndedProcess, .machine = elsewhere}, 1), 0, false},
      {TemporaryNameOf({.process = kEndedProcess, .machine = elsewhere}, 2), 23, false},
      {TemporaryNameOf({.process = kEndedProcess, .machine = elsewhere}, 3), 49, true},
      {TemporaryNameOf({.process = kEndedProcess, .machine = MachineToken()}, 4), 0, true},
  };
  ASSERT_TRUE(ProcessEnded(kEndedProcess));
  dir.WriteFile("Music/A/a.mp3");
  for (const auto& c : kCases) {
    dir.WriteFile("Mirror/A/" + c.name, "being written");
    if (c.hours > 0) MakeOlder(At("Mirror/A/" + c.name), c.hours);
  }
  EXPECT_EQ(Run().error_count, 0);
  EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"), Strings{S("A/a.mp3")});
  for (const auto& c : kCases) EXPECT_EQ(dir.Exists("Mirror/A/" + c.name), !c.removed) << c.name;
}

// A disk that holds `entries` folders and files at most, as one with few inodes does: a folder
// or file made past them fails as on a full disk, and one removed makes room again. Only the
// run's output is made through CreateSubFolder, CreateFolder and CreateText, so they count.
class SmallDisk : public testing::ForwardingFileSystem {
 public:
#ifdef _WIN32
  static constexpr int kFull = 112;  // ERROR_DISK_FULL
#else
  static constexpr int kFull = ENOSPC;
#endif

  SmallDisk(FileSystem& inner, int entries) : ForwardingFileSystem(inner), free_(entries) {}

  int CreateFolder(const std::string& path) override {
    return Made(Take() ? ForwardingFileSystem::CreateFolder(path) : kFull);
  }
  int CreateSubFolder(Folder& parent, const std::string& name) override {
    return Made(Take() ? ForwardingFileSystem::CreateSubFolder(parent, name) : kFull);
  }
  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override {
    const int error = ForwardingFileSystem::RemoveSubFolder(parent, name, force);
    if (error == 0) Give();
    return error;
  }
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override {
    if (!Take()) {
      *error = kFull;
      return nullptr;
    }
    std::unique_ptr<TextFile> file = ForwardingFileSystem::CreateText(folder, name, options, error);
    if (file == nullptr) {
      Give();
      return nullptr;
    }
    return std::make_unique<File>(std::move(file), *this);
  }

 private:
  // A file made here: until it is closed in its place, giving it up (a failed close, Discard,
  // destroying it unclosed) removes it and makes room again.
  class File : public testing::ForwardingTextFile {
   public:
    File(std::unique_ptr<TextFile> inner, SmallDisk& disk)
        : ForwardingTextFile(std::move(inner)), disk_(disk) {}
    ~File() override { GiveUp(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int Close() override {
      const int error = ForwardingTextFile::Close();
      if (error == 0) held_ = false;  // in its place, for good
      GiveUp();
      return error;
    }
    int CloseAhead(bool take_free_name) override {
      const int error = ForwardingTextFile::CloseAhead(take_free_name);
      if (error != 0) GiveUp();
      return error;
    }
    void Discard() override {
      ForwardingTextFile::Discard();
      GiveUp();
    }

   private:
    void GiveUp() {
      if (held_) disk_.Give();
      held_ = false;
    }

    SmallDisk& disk_;
    bool held_ = true;  // made here, and not yet closed in its place or given up
  };

  bool Take() {
    std::lock_guard lock(mutex_);
    if (free_ == 0) return false;
    --free_;
    return true;
  }
  void Give() {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  int Made(int error) {
    if (error != 0 && error != kFull) Give();
    return error;
  }

  std::mutex mutex_;
  int free_;
};

// A disk that fills up gives the same result whatever works ahead: when a folder or playlist
// made ahead finds no room, everything ahead is taken back and the walk goes on as a run
// without work ahead does, so that what was made ahead never takes the room that the walk's
// own folders and playlists need. The same playlists, errors, log, boxes and tree as with
// nothing ahead, in repeated runs with 4 and 8 writers.
TEST_F(SafetyTest, AFullDiskGivesTheSameResultWhateverWorksAhead) {
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 4; ++b) {
      for (int t = 0; t < 2; ++t) {
        dir.WriteFile("Music/Artist " + std::to_string(a) + "/Album " + std::to_string(b) + "/" +
                      std::to_string(t) + ".mp3");
      }
    }
  }
  headless.default_answer = MessageAnswer::kYes;
  struct Seen {
    RunReport report;
    Strings log, boxes;
    std::map<std::string, std::string> tree;
  };
  const auto run = [&](int threads) {
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    std::filesystem::remove(std::filesystem::u8path(At("bin/velmora.LOG")));
    dir.MakeFolders("Mirror");
    headless.ClearRecords();
    SmallDisk disk(fs, 100);  // the 20 artists, 80 albums and 80 playlists need 180
    Seen seen;
    seen.report =
        GenerateMirror(window, Platform{disk, system, *tags}, log,
                       RunTuning{.read_ahead_threads = threads, .writer_threads = threads});
    seen.log = LogLines();
    seen.boxes = BoxTexts();
    seen.tree = testing::TreeContents(Output());
    return seen;
  };
  const Seen alone = run(0);
  ASSERT_GT(alone.report.error_count, 0) << "the disk is too small for the mirror";
  ASSERT_GT(alone.report.playlists_created, 0);
  int ahead = 0;
  for (const int threads : {4, 4, 4, 8, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " readers and writers");
    const Seen seen = run(threads);
    ahead += seen.report.work.folders_ahead;
    EXPECT_EQ(seen.report.playlists_created, alone.report.playlists_created);
    EXPECT_EQ(seen.report.error_count, alone.report.error_count);
    EXPECT_EQ(seen.report.files_listed, alone.report.files_listed);
    EXPECT_EQ(seen.log, alone.log);
    EXPECT_EQ(seen.boxes, alone.boxes);
    EXPECT_EQ(testing::TreeDifference(seen.tree, alone.tree), "");
  }
  EXPECT_GT(ahead, 0) << "no folder was made ahead before the disk filled";
}

#ifdef _WIN32
// Two source folders whose mirrors a case-blind file system takes for one (NTFS; FAT or a
// case-blind share as well: Dup and dup) never replace each other's playlist: the folder the
// walk reaches first gets it, and the other is one error that names both folders, the same
// whether or not the run works ahead, one folder higher too. The second source folder is put
// in place by a Unix program, since wine's Win32 finds "dup" in "Dup".
TEST_F(SafetyTest, FoldersThatTheOutputSpellsAlikeNeverReplaceEachOthersPlaylist) {
  if (!testing::UnderWine()) GTEST_SKIP() << "Dup and dup side by side need wine's Unix side";
  dir.WriteFile("Music/Dup/a.mp3");
  dir.WriteFile("staging/dup/b.mp3");
  ASSERT_TRUE(testing::RunUnixCommand(L"mv", L"-n", {At("staging/dup"), Source()},
                                      [&] { return Names("Music").size() == 2; }));
  headless.default_answer = MessageAnswer::kYes;
  const RunTuning kTunings[] = {{.read_ahead_threads = 0, .writer_threads = 0},
                                {},  // the default
                                {.read_ahead_threads = 4, .writer_threads = 4}};
  for (const bool one_higher : {false, true}) {
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, one_higher);
    Strings first_log, first_boxes;
    std::map<std::string, std::string> first_mirror;
    for (const RunTuning& run_tuning : kTunings) {
      SCOPED_TRACE(std::string(one_higher ? "one folder higher, " : "") + "writers " +
                   std::to_string(run_tuning.writer_threads));
      std::filesystem::remove_all(std::filesystem::u8path(Output()));
      std::filesystem::remove(std::filesystem::u8path(At("bin/velmora.LOG")));
      headless.ClearRecords();
      tuning = run_tuning;
      const RunReport report = Run();

      EXPECT_EQ(report.playlists_created, 1);
      EXPECT_EQ(report.files_listed, 1);
      EXPECT_EQ(report.error_count, 1);
      // The mirror folder is spelled as the folder that the walk reached first.
      const Strings names = Names("Mirror");
      const std::string first = std::count(names.begin(), names.end(), "Dup") ? "Dup" : "dup";
      const std::string second = first == "Dup" ? "dup" : "Dup";
      const std::string file = first == "Dup" ? "a.mp3" : "b.mp3";
      const std::string playlist = one_higher ? first + ".m3u" : first + "/" + first + ".m3u";
      const std::string refused = one_higher ? second + ".m3u" : second + "/" + second + ".m3u";
      EXPECT_EQ(names, (one_higher ? Strings{first, first + ".m3u"} : Strings{first}));
      EXPECT_EQ(PlaylistLines("Mirror/" + playlist), Strings{S(first + "/" + file)});
      const std::string text = "The playlist " + O(refused) + " was written by this run for " +
                               S(first + "/") +
                               " already, which this file system does not tell apart from " +
                               S(second + "/") + ": it is not replaced.";
      EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(text), DuringExecution(1)}));
      const Strings lines = LogLines();
      const Strings error = ErrorLines(text, O(refused), S(second + "/"), "");
      EXPECT_NE(std::search(lines.begin(), lines.end(), error.begin(), error.end()), lines.end());

      const std::map<std::string, std::string> mirror = testing::TreeContents(Output());
      if (first_log.empty()) {
        first_log = lines;
        first_boxes = BoxTexts();
        first_mirror = mirror;
      } else {
        EXPECT_EQ(lines, first_log);
        EXPECT_EQ(BoxTexts(), first_boxes);
        EXPECT_EQ(testing::TreeDifference(mirror, first_mirror), "");
      }
    }
  }
}
#endif

}  // namespace
}  // namespace velmora
