// Runs attacked from outside, as a careless user and a hostile one would: mounts and links in
// the output folder, output folders that are, hold or lie inside the library, playlists that
// cannot be replaced, and names that would break a playlist's lines.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "folders/folder_ops.h"
#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "platform/file_identity.h"

#ifndef _WIN32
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

}  // namespace
}  // namespace velmora
