#include "generation/generate_mirror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "generation/test_support.h"

namespace velmora {
namespace {

using testing::Fault;
using testing::FsOp;
using Strings = std::vector<std::string>;

// What making a folder of the empty path fails with.
#ifdef _WIN32
constexpr int kNoPathError = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr int kNoPathError = ENOENT;
#endif

using testing::Concat;
using testing::DuringExecution;
using testing::ErrorBox;
using testing::ErrorLines;
using testing::kErrorHead;
using testing::Summary;

class GenerateMirrorTest : public testing::RunFixture {
 protected:
  // Makes the prune's start fail with `error`, `times` times: where the prune opens the output
  // folder, right after the run said that it starts.
  void FailPruneStart(int error, int times) {
    faulty.ClearFaults();
    injected_ = false;
    headless.on_process_messages = [this, error, times] {
      const Strings lines = LogLines();
      if (!injected_ && !lines.empty() && lines.back().starts_with("SYS: Deleting empty folders")) {
        faulty.Inject(
            {.op = FsOp::kOpenFolder, .error = error, .path_part = Output(), .times = times});
        injected_ = true;
      }
    };
  }
  void ExpectIdle() {
    EXPECT_TRUE(window.control(Id::btnCreateFolder).enabled);
    EXPECT_FALSE(window.control(Id::btnCancel).enabled);
    EXPECT_FALSE(headless.busy());
    EXPECT_FALSE(window.RunInProgress());
  }
  bool injected_ = false;
};

TEST_F(GenerateMirrorTest, TypicalRunIsTracedInLogStatusAndPlaylist) {
  dir.WriteFile("Music/Artist/Album/01.mp3");
  dir.WriteFile("Music/Artist/Album/02.mp3");
  dir.WriteFile("Music/Artist/Album/cover.jpg");

  const RunReport report = Run();

  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  // Three files were written, but cover.jpg is neither counted nor entered in the playlist.
  EXPECT_EQ(report.files_listed, 2);
  EXPECT_EQ(report.playlists_created, 1);
  EXPECT_EQ(report.error_count, 0);
  EXPECT_EQ(LogLines(),
            Concat({StartLines(),
                    {"SYS: Folder structure with files created.", "SYS: " + Summary(2, 1, 0)}}));
  // Three folders are walked, yet only Album is announced: the status comes with a folder's first
  // listed file, and Music and Artist hold nothing but a sub-folder.
  EXPECT_EQ(Statuses(), (Strings{"Now examining " + S("Artist/Album/"), Summary(2, 1, 0)}));
  // Statuses() leaves out the time stamp, so the raw record is checked too. Its date runs year,
  // day, month: 14 March 2005 is written 2005-14-03.
  EXPECT_EQ(headless.statuses()[0], "2005-14-03 15:30:12 Now examining " + S("Artist/Album/"));
  EXPECT_EQ(dir.ReadFile("Mirror/Artist/Album/Album.m3u"),
            S("Artist/Album/01.mp3") + "\r\n" + S("Artist/Album/02.mp3") + "\r\n");
  EXPECT_TRUE(dir.Exists("Mirror/Artist"));
  // A folder without listed files of its own is still made in the mirror, but gets no playlist,
  // not even an empty one.
  EXPECT_FALSE(dir.Exists("Mirror/Mirror.m3u"));
  EXPECT_FALSE(dir.Exists("Mirror/Artist/Artist.m3u"));
  EXPECT_TRUE(headless.messages().empty());
  // The pointer is switched on once at the start and off once at the end of a run without errors.
  EXPECT_EQ(headless.pointer_calls(), (std::vector<bool>{true, false}));
  EXPECT_EQ(headless.process_count(), 3);  // once per folder
  ExpectIdle();
}

TEST_F(GenerateMirrorTest, DebugLevelLogsEveryStepOfTheWalk) {
  Select(Id::optLogLevel_Debug);
  dir.MakeFolders("Music/Sub");
  dir.WriteFile("Music/a.mp3");

  Run();

  const std::string next = "DBG: Finding next file/folder in " + S();
  const std::string next_sub = "DBG: Finding next file/folder in " + S("Sub/");
  EXPECT_EQ(LogLines(), Concat({StartLines(),
                                {"NF0: Ensure folder exist(" + O() + ")",
                                 "DBG: [EnsureFolderExistence] Creating folder(0) :" + Output(),
                                 "DBG: Getting first file/folder for DIR[" + S() + "]",
                                 next,
                                 next,
                                 "DBG: Checking attributes for DIR[" + S() + "]ITEM[Sub]",
                                 next,
                                 "DBG: Checking attributes for DIR[" + S() + "]ITEM[a.mp3]",
                                 "NF0: Now examining " + S(),
                                 "NF0: Creating M3U-file(" + O("Mirror.m3u") + ")",
                                 next,
                                 "DBG: Writing entry " + S("a.mp3"),  // at the folder's end
                                 "DBG: Closing file (" + O("Mirror.m3u") + ")",
                                 "NF0: Ensure folder exist(" + O("Sub/") + ")",
                                 "DBG: [EnsureFolderExistence] Creating folder(0) :" + O("Sub"),
                                 "DBG: Getting first file/folder for DIR[" + S("Sub/") + "]",
                                 next_sub,
                                 next_sub,
                                 "SYS: Folder structure with files created.",
                                 "SYS: " + Summary(1, 1, 0)}}));
}

TEST_F(GenerateMirrorTest, LogThresholdComesFromTheFirstSelectedButton) {
  static constexpr struct {
    MainControlId button;
    int32_t threshold;
  } kCases[] = {{MainControlId::optLogLevel_None, kLogNone},
                {MainControlId::optLogLevel_Sys, kLogSys},
                {MainControlId::optLogLevel_Msg, kLogMsg},
                {MainControlId::optLogLevel_Info, kLogInfo},
                {MainControlId::optLogLevel_Debug, kLogDebug}};
  dir.MakeFolders("Music");
  // Each round selects another button and runs again, since the threshold is read from the form at
  // the run and not when the button is selected.
  for (const auto& c : kCases) {
    Select(c.button);
    Run();
    EXPECT_EQ(log.GetLogLevel(), c.threshold);
  }
  // Debug was the last button selected in the loop, so taking it back leaves no level button
  // selected. The run must then fall back to no logging and not keep the earlier threshold.
  window.form().SetSelected(window.control(Id::optLogLevel_Debug), false);
  Run();
  EXPECT_EQ(log.GetLogLevel(), kLogNone);
}

TEST_F(GenerateMirrorTest, WalkIsDepthFirstWithSubFoldersInReverseListingOrder) {
  for (const char* folder : {"Music/A/A1", "Music/A/A2", "Music/B", "Music/C/C1"}) {
    dir.MakeFolders(folder);
  }
  tuning.read_ahead_threads = 0;  // the listings themselves, in their order
  Run();
  // Sub-folders found in a listing are taken last first, and each one's own sub-folders come
  // before its siblings. The root lists A, B, C, so C is walked first, then C1 below it, then B,
  // then A with A2 before A1.
  EXPECT_EQ(fs.listed,
            (Strings{S(), S("C/"), S("C/C1/"), S("B/"), S("A/"), S("A/A2/"), S("A/A1/")}));

  // With the listings turned round the root yields C, B, A, so A is now walked first. This shows
  // that the order follows the listing and not the names.
  fs.reverse = true;
  // The record grows from run to run; without clearing it the second comparison would also see the
  // seven folders of the first.
  fs.listed.clear();
  Run();
  EXPECT_EQ(fs.listed,
            (Strings{S(), S("A/"), S("A/A1/"), S("A/A2/"), S("B/"), S("C/"), S("C/C1/")}));
  EXPECT_TRUE(dir.Exists("Mirror/A/A2"));
  EXPECT_TRUE(dir.Exists("Mirror/C/C1"));
}

// Windows drops a trailing dot from a name, so such a folder exists on POSIX only.
#ifdef _WIN32
constexpr const char* kDottedBand = "R.E.M";
#else
constexpr const char* kDottedBand = "R.E.M.";
#endif

// The mirror folder is the output folder and the names below the folder to mirror: the source
// root is replaced only where it begins the path, so that the same text inside a name never
// turns into another name (or into ".." and a playlist written outside the output folder).
// Roots typed relative to the current folder, as in a shell; every path below is relative to
// the case's own folder.
TEST_F(GenerateMirrorTest, SourceRootIsReplacedOnlyWhereItBeginsThePath) {
  const std::string dotted = kDottedBand;
  const struct Case {
    std::string cwd, source, output;
    bool one_higher = false;
    Strings files;
    // Each playlist's path and entries, '/' standing for the separator.
    std::vector<std::pair<std::string, Strings>> playlists;
  } kCases[] = {
      {.cwd = "1",
       .source = "A",
       .output = "B",
       .files = {"A/Alpha/data/x.mp3"},
       .playlists = {{"B/Alpha/data/data.m3u", {"A/Alpha/data/x.mp3"}}}},
      // Each ".music" became ".." and sent the playlist one level higher, out of the output
      // folder: from a/srv, onto a/Evil/Evil.m3u.
      {.cwd = "a/srv",
       .source = "music",
       .output = ".",
       .files = {"music/r.mp3", "music/.music/Evil/x.mp3", "music/.music/.music/Evil/y.mp3"},
       .playlists = {{"srv.m3u", {"music/r.mp3"}},
                     {".music/Evil/Evil.m3u", {"music/.music/Evil/x.mp3"}},
                     {".music/.music/Evil/Evil.m3u", {"music/.music/.music/Evil/y.mp3"}}}},
      {.cwd = "m",
       .source = "Music",
       .output = "Music Mirror",
       .files = {"Music/Musical/a.mp3", "Music/The Music Box/b.mp3"},
       .playlists = {{"Music Mirror/Musical/Musical.m3u", {"Music/Musical/a.mp3"}},
                     {"Music Mirror/The Music Box/The Music Box.m3u",
                      {"Music/The Music Box/b.mp3"}}}},
      {.cwd = "d/lib",
       .source = ".",
       .output = "../Out",
       .files = {dotted + "/c.mp3"},
       .playlists = {{"../Out/" + dotted + "/" + dotted + ".m3u", {"./" + dotted + "/c.mp3"}}}},
      // One level higher, the playlist of an output folder named "." lies beside it.
      {.cwd = "e/srv",
       .source = "../music",
       .output = ".",
       .one_higher = true,
       .files = {"../music/r.mp3", "../music/Sub/s.mp3"},
       .playlists = {{"../srv.m3u", {"../music/r.mp3"}}, {"Sub.m3u", {"../music/Sub/s.mp3"}}}},
      // An entry that would begin with "#" (a comment to every player) or a blank (which
      // players trim) is written from "./", the current folder, as it was typed.
      {.cwd = "p",
       .source = "#music",
       .output = "o",
       .files = {"#music/A/1.mp3", "#music/2.mp3"},
       .playlists = {{"o/A/A.m3u", {"./#music/A/1.mp3"}}, {"o/o.m3u", {"./#music/2.mp3"}}}},
      {.cwd = "q",
       .source = " lead",
       .output = "o",
       .one_higher = true,
       .files = {" lead/A/1.mp3", " lead/2.mp3"},
       .playlists = {{"o/A.m3u", {"./ lead/A/1.mp3"}}, {"o.m3u", {"./ lead/2.mp3"}}}},
  };
  const std::filesystem::path before = std::filesystem::current_path();
  dir.MakeFolders("a/Evil");
  dir.WriteFile("a/Evil/Evil.m3u", "mine\n");
  for (const Case& c : kCases) {
    dir.MakeFolders(c.cwd);
    for (const std::string& file : c.files) dir.WriteFile(c.cwd + "/" + file);
    std::filesystem::current_path(std::filesystem::u8path(At(c.cwd)));
    SetText(Id::txtFolderToMirror, Native(c.source));
    SetText(Id::txtOutPutFolder, Native(c.output));
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, c.one_higher);
    const RunReport report = Run();
    std::filesystem::current_path(before);
    EXPECT_EQ(report.error_count, 0) << c.source;
    EXPECT_EQ(report.playlists_created, static_cast<int32_t>(c.playlists.size())) << c.source;
    for (const auto& [playlist, entries] : c.playlists) {
      Strings native;
      for (const std::string& entry : entries) native.push_back(Native(entry));
      EXPECT_EQ(PlaylistLines(c.cwd + "/" + playlist), native) << c.source << " " << playlist;
    }
  }
  EXPECT_EQ(dir.ReadFile("a/Evil/Evil.m3u"), "mine\n");
  EXPECT_EQ(Names("1/B"), Strings{"Alpha"});
  EXPECT_EQ(Names("m/Music Mirror"), (Strings{"Musical", "The Music Box"}));
  EXPECT_EQ(Names("e"), (Strings{"music", "srv", "srv.m3u"}));
}

TEST(IsFolderAttributeTest, DirectoryMarkWithOnlyReadOnlyHiddenOrSystemBeside) {
  // The 64 values cover every combination of the six lowest bits. The directory bit is 16, and
  // read-only, hidden and system add 1, 2 and 4, which gives 16 to 23. From 24 on another bit
  // joins in: 48, for example, is directory plus archive.
  for (uint32_t word = 0; word < 64; ++word) {
    EXPECT_EQ(IsFolderAttribute(word), word >= 16 && word <= 23) << word;
  }
  EXPECT_FALSE(IsFolderAttribute(kAttrDirectory | kAttrReparsePoint));
  // The highest bit counts as a further mark as well, so a test of the low byte alone, which would
  // see 16 here, isn't enough.
  EXPECT_FALSE(IsFolderAttribute(0x80000010u));
}

TEST_F(GenerateMirrorTest, FolderMarkedForArchivingIsListedAsAFile) {
  dir.WriteFile("Music/Live.mp3/inside.mp3");
  dir.WriteFile("Music/Hidden/h.mp3");
  // This folder's word falls outside 16 to 23, so it is treated as a file and its name, which ends
  // in .mp3, goes into the root's playlist.
  fs.attributes["Live.mp3"] = kAttrDirectory | kAttrArchive;  // 48
  // Directory, hidden and read-only make 16 + 2 + 1 = 19, which still counts as a folder.
  fs.attributes["Hidden"] = kAttrDirectory | kAttrHidden | kAttrReadOnly;
  tuning.read_ahead_threads = 0;  // the listings themselves

  const RunReport report = Run();

  EXPECT_EQ(PlaylistLines("Mirror/Mirror.m3u"), (Strings{S("Live.mp3")}));
  // As a file the folder is not walked: it gets no mirror folder, and inside.mp3 appears nowhere.
  // The two files counted are Live.mp3 itself and h.mp3.
  EXPECT_FALSE(dir.Exists("Mirror/Live.mp3"));
  EXPECT_EQ(PlaylistLines("Mirror/Hidden/Hidden.m3u"), (Strings{S("Hidden/h.mp3")}));
  EXPECT_EQ(fs.listed, (Strings{S(), S("Hidden/")}));
  EXPECT_EQ(report.files_listed, 2);
}

TEST_F(GenerateMirrorTest, EmptyOutputFolderIsOneErrorAndNothingIsWritten) {
  // The folder to mirror maps onto a lone separator, which names no folder: the root of the
  // file system is never made, listed or written into, and the failure line says why.
  dir.WriteFile("Music/Artist/a.mp3");
  SetText(Id::txtOutPutFolder, "");
  // Yes means carry on. There is nothing left to walk, so the run completes with one error and an
  // otherwise empty summary.
  headless.QueueAnswer(MessageAnswer::kYes);
  tuning.read_ahead_threads = 0;  // nothing is listed, not even ahead

  const RunReport report = Run();

  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_EQ(report.error_count, 1);
  // The arguments of ErrorLines are the description, the playlist, the source folder and the last
  // file. The description is empty here because the reason is already in the failure line before
  // it.
  EXPECT_EQ(LogLines(),
            Concat({StartLines(),
                    {"SYS: [EnsureFolderExistence] Failure:" + system.ErrorText(kNoPathError)},
                    ErrorLines("", "", S(), ""),
                    {"SYS: Folder structure with files created.", "SYS: " + Summary(0, 0, 1)}}));
  // Two boxes come up: the question at the moment of the error, and at the end of the run a
  // warning with the number of errors.
  EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(""), DuringExecution(1)}));
  EXPECT_EQ(headless.messages()[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kNone);
  EXPECT_EQ(headless.messages()[0].title, "Velmora");
  EXPECT_EQ(headless.messages()[1].icon, MessageIcon::kWarning);
  EXPECT_EQ(faulty.Calls(FsOp::kCreateSubFolder), 0);
  EXPECT_EQ(faulty.Calls(FsOp::kCreateText), 0);
  EXPECT_TRUE(fs.listed.empty());
  EXPECT_EQ(headless.pointer_calls(), (std::vector<bool>{true, false, false}));
  ExpectIdle();
}

class MirrorFolderFailureTest : public GenerateMirrorTest {
 protected:
  void SetUp() override {
    dir.WriteFile("Music/A/a.mp3");
    dir.WriteFile("Music/A/Deep/d.mp3");
    dir.WriteFile("Music/B/b.mp3");
    // Only the making of A fails. Deep lies below A and B beside it, so a case can tell whether
    // the sub-tree was skipped and whether the rest of the walk went on.
    faulty.Inject({.op = FsOp::kCreateSubFolder, .error = EACCES, .path_part = Native("Mirror/A")});
  }
  Strings FailureLines() {
    return Concat({{"SYS: [EnsureFolderExistence] Failure:" + system.ErrorText(EACCES)},
                   ErrorLines("", "", S("A/"), "")});
  }
};

TEST_F(MirrorFolderFailureTest, AnsweredYesSkipsTheFolderAndItsSubTree) {
  headless.QueueAnswer(MessageAnswer::kYes);
  tuning.read_ahead_threads = 0;  // the listings themselves
  const RunReport report = Run();

  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  EXPECT_EQ(LogLines(),
            Concat({StartLines(),
                    FailureLines(),
                    {"SYS: Folder structure with files created.", "SYS: " + Summary(1, 1, 1)}}));
  // Neither A nor Deep is listed: a folder whose mirror can't be made is dropped before its source
  // is read, and so its sub-folders are never found. The summary therefore counts only b.mp3, one
  // playlist and one error.
  EXPECT_EQ(fs.listed, (Strings{S(), S("B/")}));
  EXPECT_EQ(PlaylistLines("Mirror/B/B.m3u"), (Strings{S("B/b.mp3")}));
  EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(""), DuringExecution(1)}));
  ExpectIdle();
}

TEST_F(MirrorFolderFailureTest, AnsweredNoEndsTheRunWithoutSummary) {
  headless.QueueAnswer(MessageAnswer::kNo);
  // Pruning is asked for so that its missing log line proves that a No skips this step too, not
  // only the rest of the walk.
  SetCheck(Id::chkRemoveEmptyFolders, true);
  const RunReport report = Run();

  EXPECT_EQ(report.outcome, RunOutcome::kEndedEarly);
  EXPECT_EQ(report.error_count, 1);
  EXPECT_EQ(LogLines(), Concat({StartLines(), FailureLines()}));
  // B is listed after A and therefore walked first, so its status was shown before A failed. No
  // summary follows it as the last status.
  EXPECT_EQ(Statuses(), (Strings{"Now examining " + S("B/")}));
  EXPECT_EQ(BoxTexts(), (Strings{ErrorBox("")}));
  EXPECT_EQ(headless.pointer_calls(), (std::vector<bool>{true, false}));
  ExpectIdle();
}

class CancelTest : public GenerateMirrorTest {
 protected:
  void SetUp() override {
    dir.WriteFile("Music/r.mp3");
    dir.WriteFile("Music/A/a.mp3");
    dir.WriteFile("Music/B/1.mp3");
    dir.WriteFile("Music/B/2.mp3");
    dir.WriteFile("Music/B/3.mp3");
    dir.MakeFolders("Music/Empty");
    // Pruning is switched on in every case, so the folder Empty tells afterwards whether it ran:
    // it is still there when Cancel kept the pruning from its work.
    SetCheck(Id::chkRemoveEmptyFolders, true);
  }
  // Presses Cancel at the `n`th processing of pending messages.
  void CancelAtProcessing(int n) {
    headless.on_process_messages = [this, n] {
      // Comparing for equality presses the button at one processing only. The click itself must
      // succeed, which requires that Cancel is enabled at that moment.
      if (headless.process_count() == n) {
        EXPECT_TRUE(window.Click("btnCancel"));
      }
    };
  }
  const std::string aborted_ = "Generation aborted by user after 0.";
};

TEST_F(CancelTest, CancelDuringTheWalkStopsBeforeTheNextEntry) {
  CancelAtProcessing(1);  // after the folder to mirror
  const RunReport report = Run();

  EXPECT_EQ(report.outcome, RunOutcome::kCancelled);
  EXPECT_EQ(LogLines(), Concat({StartLines(), {"SYS: User interrupted by pressing Cancel"}}));
  // The aborted text takes the place of the summary as the last status.
  EXPECT_EQ(Statuses(), (Strings{"Now examining " + S(), aborted_}));
  ASSERT_EQ(headless.messages().size(), 1u);
  EXPECT_EQ(headless.messages()[0].text, "User interrupted by pressing Cancel!");
  EXPECT_EQ(headless.messages()[0].title, "Velmora");
  EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kWarning);
  // The root's playlist was finished before Cancel came, so it is kept.
  EXPECT_EQ(PlaylistLines("Mirror/Mirror.m3u"), (Strings{S("r.mp3")}));
  // The next folder (Empty, the last listed) was made but not listed; no pruning followed.
  EXPECT_TRUE(dir.Exists("Mirror/Empty"));
  // The walk goes from the root to Empty, then B, then A, so B was still waiting when the run
  // stopped.
  EXPECT_FALSE(dir.Exists("Mirror/B"));
  ExpectIdle();
}

// The playlist in hand when Cancel comes is given up: the older playlist of that folder stays
// whole, with or without sorting, and nothing half-written takes its place.
TEST_F(CancelTest, CancelLeavesTheOlderPlaylistOfTheFolderInHandWhole) {
  dir.WriteFile("Mirror/B/B.m3u", "older\r\n");
  // The two passes share one output folder, so the second also relies on the first having left the
  // older playlist unchanged.
  for (const bool sorting : {false, true}) {
    SetCheck(Id::chkSortFilesInM3U, sorting);
    headless.on_status = [this](const std::string& status) {
      // The text is searched for inside the status because a time stamp precedes it. This status
      // comes with B's first file, so 2.mp3 and 3.mp3 are still outstanding when Cancel is
      // pressed.
      if (status.find("Now examining " + S("B/")) != std::string::npos) window.Click("btnCancel");
    };
    EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);
    EXPECT_EQ(dir.ReadFile("Mirror/B/B.m3u"), "older\r\n") << sorting;
    EXPECT_EQ(Names("Mirror/B"), Strings{"B.m3u"}) << "no temporary file is left";
  }
}

// Cancel after the last folder was listed, or during the pruning, stops the pruning at the
// next folder it visits; the report is the aborted text.
TEST_F(CancelTest, CancelAfterTheLastFolderStopsThePruning) {
  // Folders: the root, Empty, B, A; then the pruning processes messages once per folder.
  static constexpr int kCases[] = {4, 5};
  // At 4 the last folder, A, has just been walked; at 5 the pruning has reached its first folder.
  // Both leave the same log: the pruning's start line is written, its closing line is not.
  for (const int n : kCases) {
    // The log is appended to and the mirror would still hold the previous round's folders, so both
    // are removed to let each round start alike.
    std::filesystem::remove_all(Output());
    std::filesystem::remove(dir / "bin/velmora.LOG");
    headless.ClearRecords();
    CancelAtProcessing(n);

    EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);

    EXPECT_EQ(LogLines(), Concat({StartLines(),
                                  {"SYS: Folder structure with files created.",
                                   "SYS: Deleting empty folders in " + Output()}}))
        << n;
    EXPECT_EQ(Statuses().back(), aborted_);
    // Unlike Cancel during the walk, which brings up a warning box, a Cancel this late is reported
    // by the status alone.
    EXPECT_TRUE(headless.messages().empty());
    EXPECT_TRUE(dir.Exists("Mirror/Empty"));
  }
}

TEST_F(CancelTest, CancelDoesNotCarryOverToTheNextRun) {
  CancelAtProcessing(1);
  EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);
  // The request is still set after the cancelled run has ended, so it is the start of the next run
  // that has to drop it.
  EXPECT_TRUE(window.CancelRequested());
  // Without the hook nothing presses Cancel in the second run, so only a leftover request could
  // stop it.
  headless.on_process_messages = nullptr;
  const RunReport report = Run();
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  // All five files of the set-up are counted, which shows that the second run walked the whole
  // tree.
  EXPECT_EQ(report.files_listed, 5);
}

TEST_F(GenerateMirrorTest, PruningFailureAnsweredYesPrunesAgain) {
  dir.WriteFile("Music/a.mp3");
  dir.MakeFolders("Music/Empty");
  SetCheck(Id::chkRemoveEmptyFolders, true);
  FailPruneStart(EIO, 1);
  headless.QueueAnswer(MessageAnswer::kYes);

  const RunReport report = Run();

  // Both lines belong to the repeated step and so appear twice, once before the error and once
  // after the answer. The walk itself is not repeated.
  const Strings prune = {"SYS: Folder structure with files created.",
                         "SYS: Deleting empty folders in " + Output()};
  // The error lines name Empty, the last folder walked, although the failure happened in the
  // pruning: the position is kept from the walk.
  EXPECT_EQ(LogLines(), Concat({StartLines(),
                                prune,
                                ErrorLines(system.ErrorText(EIO), "", S("Empty/"), ""),
                                prune,
                                {"SYS: Empty folders deleted.", "SYS: " + Summary(1, 1, 1)}}));
  EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(system.ErrorText(EIO)), DuringExecution(1)}));
  EXPECT_EQ(report.error_count, 1);
  // The second pruning does the real work: the empty folder goes, while the output folder with its
  // playlist stays.
  EXPECT_FALSE(dir.Exists("Mirror/Empty"));
  EXPECT_TRUE(dir.Exists("Mirror/Mirror.m3u"));
}

TEST_F(GenerateMirrorTest, PruningFailureAnsweredNoEndsWithoutSummary) {
  dir.MakeFolders("Music/Empty");
  SetCheck(Id::chkRemoveEmptyFolders, true);
  FailPruneStart(EIO, testing::kAlways);
  headless.QueueAnswer(MessageAnswer::kNo);

  EXPECT_EQ(Run().outcome, RunOutcome::kEndedEarly);
  // The last of the error lines ends the log, so neither a second pruning nor a summary was
  // written after the No.
  EXPECT_EQ(LogLines().back(), kErrorHead + "Last File(): ");
  // The source holds no files, so no folder was announced either, and a run ended by No adds no
  // closing status.
  EXPECT_TRUE(Statuses().empty());
  ExpectIdle();
}

// A prune that fails again and again: a person may answer Yes as often as they like, but a
// run that nobody answers repeats it once, then ends as after a No, and Cancel stops it.
TEST_F(GenerateMirrorTest, AFailingPruneIsRepeatedOnceWhenNobodyAnswers) {
  dir.MakeFolders("Music/Empty");
  SetCheck(Id::chkRemoveEmptyFolders, true);
  FailPruneStart(EIO, testing::kAlways);
  const std::string again = "Error in generating filelist!\r\n" + system.ErrorText(EIO) +
                            "\r\nThe same step failed again, and nobody can be asked: the run "
                            "ends.";

  headless.unattended = true;
  // The default answer stands in for a person: the first failure is answered Yes and the pruning
  // is repeated, and the second failure ends the run in spite of that default.
  headless.default_answer = MessageAnswer::kYes;
  EXPECT_EQ(Run().outcome, RunOutcome::kEndedEarly);
  EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(system.ErrorText(EIO)), again}));
  // The second box offers only OK because there is nothing left to decide; the first one is the
  // usual question.
  EXPECT_EQ(headless.messages()[1].buttons, MessageButtons::kOk);

  headless.ClearRecords();
  // The hook injected its fault in the run before and would not do so again, so it is armed anew
  // for each run.
  FailPruneStart(EIO, testing::kAlways);
  headless.unattended = false;
  for (int i = 0; i < 3; ++i) headless.QueueAnswer(MessageAnswer::kYes);
  headless.QueueAnswer(MessageAnswer::kNo);
  EXPECT_EQ(Run().outcome, RunOutcome::kEndedEarly);
  // Three times Yes and one No make four failed prunings and four equal boxes. The limit of one
  // repetition doesn't apply while somebody answers.
  EXPECT_EQ(BoxTexts(), Strings(4, ErrorBox(system.ErrorText(EIO))));

  headless.ClearRecords();
  FailPruneStart(EIO, testing::kAlways);
  headless.answerer = [this](const MessageRecord&) {
    // Cancel takes precedence over the answer: Yes alone would prune again and bring a second box,
    // but the run ends as cancelled after the first.
    window.SetCancelRequested(true);  // a signal that came while the box was open
    return MessageAnswer::kYes;
  };
  EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);
  EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(GenerateMirrorTest, FolderThatCannotBeListedIsOneErrorWithoutBox) {
  dir.WriteFile("Music/Locked/x.mp3");
  dir.WriteFile("Music/Open/y.mp3");
  // The fault is tied to the source folder, so only the listing of Locked fails; its mirror folder
  // can still be made.
  faulty.Inject({.op = FsOp::kListFirst, .error = EACCES, .path_part = S("Locked")});

  const RunReport report = Run();

  EXPECT_EQ(LogLines(),
            Concat({StartLines(),
                    {"SYS: [Main] Error: Invalid search handle, " + system.ErrorText(EACCES) +
                         " for [" + S("Locked/") + "]",
                     "SYS: Folder structure with files created.", "SYS: " + Summary(1, 1, 1)}}));
  // A folder that can't be listed is logged and counted without a question, so the one box is the
  // warning at the end of the run.
  EXPECT_EQ(BoxTexts(), (Strings{DuringExecution(1)}));
  // The mirror folder is made before the source folder is listed, so it exists even though its
  // listing failed.
  EXPECT_TRUE(dir.Exists("Mirror/Locked"));
  EXPECT_FALSE(dir.Exists("Mirror/Locked/Locked.m3u"));
  EXPECT_EQ(report.error_count, 1);
}

TEST_F(GenerateMirrorTest, PlaylistFailuresGoThroughTheErrorPolicy) {
  struct Case {
    FsOp op;
    const char* last_file;  // the entry in hand when the failure happens
    int files;              // files listed in the end
    int playlists;
  };
  // Only what reached the disk is counted: a playlist given up counts neither itself nor its
  // files.
  static constexpr Case kCases[] = {
      {FsOp::kCreateText, "1.mp3", 1, 1},  // B's playlist cannot be created
      {FsOp::kWriteLine, "", 1, 1},        // its first entry cannot be written, at the end
      {FsOp::kTextClose, "", 1, 1},        // its lines cannot be flushed at the close
  };
  dir.WriteFile("Music/A/a.mp3");
  dir.WriteFile("Music/B/1.mp3");
  dir.WriteFile("Music/B/2.mp3");
  for (const Case& c : kCases) {
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    std::filesystem::remove(std::filesystem::u8path(dir / "bin/velmora.LOG"));
    headless.ClearRecords();
    faulty.ClearFaults();
    // A full disk stays full: the walk meets it again where work ahead met it first.
    faulty.Inject({.op = c.op, .error = ENOSPC, .path_part = "B.m3u"});
    headless.QueueAnswer(MessageAnswer::kYes);

    EXPECT_EQ(Run().error_count, 1);

    const std::string description = system.ErrorText(ENOSPC);
    EXPECT_EQ(LogLines(), Concat({StartLines(),
                                  ErrorLines(description, O("B/B.m3u"), S("B/"), c.last_file),
                                  {"SYS: Folder structure with files created.",
                                   "SYS: " + Summary(c.files, c.playlists, 1)}}))
        << static_cast<int>(c.op);
    EXPECT_EQ(BoxTexts(), (Strings{ErrorBox(description), DuringExecution(1)}));
    EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"), (Strings{S("A/a.mp3")}));
    EXPECT_EQ(PlaylistLines("Mirror/B/B.m3u"), Strings{"<missing>"}) << "nothing half-written";
    EXPECT_EQ(headless.pointer_calls(), (std::vector<bool>{true, false, false}));
  }
}

TEST_F(GenerateMirrorTest, EmptySourceIsRefusedBeforeAnythingElse) {
  SetText(Id::txtFolderToMirror, "");
  const RunReport report = Run();
  EXPECT_EQ(report.outcome, RunOutcome::kNotStarted);
  ASSERT_EQ(headless.messages().size(), 1u);
  EXPECT_EQ(headless.messages()[0].text, "No folder or filter specified!");
  EXPECT_EQ(headless.messages()[0].title, "Velmora");
  EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(headless.messages()[0].buttons, MessageButtons::kOk);
  // The refusal comes before the log is opened, so not even a start line is written.
  EXPECT_FALSE(dir.Exists("bin/velmora.LOG"));
  EXPECT_TRUE(headless.pointer_calls().empty());
  EXPECT_TRUE(headless.statuses().empty());
  ExpectIdle();
}

TEST_F(GenerateMirrorTest, NewLogBeforeRunArchivesEvenWhenTheRunStopsAtOnce) {
  dir.WriteFile("bin/velmora.LOG", "old\r\n");
  // Archiving comes before the check of the source folder. The empty source still stops the run,
  // but the old log has been renamed by then and a new one begun.
  SetCheck(Id::chkNewlogbeforerun, true);
  SetText(Id::txtFolderToMirror, "");
  Run();
  // The name carries the run's time as year, month, day, hour, minute and second: 14 March 2005,
  // 15:30:12.
  EXPECT_TRUE(dir.Exists("bin/velmora_20050314153012.LOG"));
  EXPECT_EQ(LogLines(),
            (Strings{"SYS: Logfile continues from file: " + At("bin/velmora_20050314153012.LOG")}));
}

TEST_F(GenerateMirrorTest, ClearConfirmationDecidesWhetherTheOutputIsRemoved) {
  const std::string question =
      "You have selected to clear the mirror(target) folder of all files and folders.\r\n"
      "This is useful if you have rearranged the source folder(s) but do not do this if \r\n"
      "you have any other data than folders and M3U-files in the mirror target folder.\r\n"
      "Are you sure that you want to clear the mirror folder?";
  dir.WriteFile("Music/a.mp3");
  // A file no run creates: whether it survives tells whether the output folder was cleared.
  dir.WriteFile("Mirror/keep.txt");
  SetCheck(Id::chkClearTargetFolder, true);

  headless.QueueAnswer(MessageAnswer::kNo);
  EXPECT_EQ(Run().outcome, RunOutcome::kNotStarted);
  ASSERT_EQ(headless.messages().size(), 1u);
  EXPECT_EQ(headless.messages()[0].text, question);
  EXPECT_EQ(headless.messages()[0].title, "WARNING");
  EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kQuestion);
  EXPECT_EQ(headless.messages()[0].buttons, MessageButtons::kYesNo);
  EXPECT_TRUE(dir.Exists("Mirror/keep.txt"));
  // The start line is logged before the question, so a No leaves this one line and nothing else.
  EXPECT_EQ(LogLines(), (Strings{"SYS: Starting creation of mirror folder " + Source()}));
  EXPECT_TRUE(headless.pointer_calls().empty());

  headless.QueueAnswer(MessageAnswer::kYes);
  EXPECT_EQ(Run().outcome, RunOutcome::kCompleted);
  EXPECT_FALSE(dir.Exists("Mirror/keep.txt"));
  EXPECT_TRUE(dir.Exists("Mirror/Mirror.m3u"));
  const Strings lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "SYS: Removing mirror folder " + Output());
}

class ClearRefusalTest : public GenerateMirrorTest {
 protected:
  void SetUp() override {
    dir.WriteFile("Music/a.mp3");
    SetCheck(Id::chkClearTargetFolder, true);
    // Without this default a question asked by mistake might be declined and the source would
    // survive for the wrong reason.
    headless.default_answer = MessageAnswer::kYes;  // a question would be answered Yes
  }
};

TEST_F(ClearRefusalTest, OutputThatIsHoldsOrRootsTheSourceIsNeverCleared) {
  // A link to the folder to mirror is the folder to mirror (where links can be made).
  std::error_code no_link;
  // The overload with an error code reports failure instead of throwing, so the other cases still
  // run where links can't be made.
  std::filesystem::create_directory_symlink(Source(), At("Link"), no_link);
  const struct {
    std::string output;
    std::string why;
  } kCases[] = {
      {Source(), "it is the folder to mirror."},
      {Source() + Sep(), "it is the folder to mirror."},
      {At("Link"), "it is the folder to mirror."},  // by identity
      {dir.path(), "it holds the folder to mirror."},
      {At("Music") + Sep() + "..", "it holds the folder to mirror."},  // by identity
      {Sep(), "it is the root of a file system."},
      {Sep() + "." + Sep(), "it is the root of a file system."},  // by identity
  };
  for (const auto& c : kCases) {
    if (no_link && c.output == At("Link")) continue;
    headless.ClearRecords();
    SetText(Id::txtOutPutFolder, c.output);
    EXPECT_EQ(Run().outcome, RunOutcome::kNotStarted) << c.output;
    const std::string text = "The mirror(target) folder " + c.output + " is not cleared: " + c.why;
    // Exactly one box, the refusal: the question whether to clear is not asked for these folders.
    EXPECT_EQ(BoxTexts(), (Strings{text})) << c.output;
    ASSERT_EQ(headless.messages().size(), 1u);
    EXPECT_EQ(headless.messages()[0].title, "Velmora");
    EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kWarning);
    EXPECT_EQ(LogLines().back(), "SYS: " + text);
    EXPECT_TRUE(dir.Exists("Music/a.mp3"));
    EXPECT_TRUE(headless.pointer_calls().empty());
  }
  // Taken over all cases together, not a single removal was attempted, which is stronger than
  // finding a.mp3 still in place.
  EXPECT_EQ(faulty.Calls(FsOp::kRemoveEntry) + faulty.Calls(FsOp::kRemoveSubFolder), 0);
}

TEST_F(GenerateMirrorTest, WalkNeverDescendsIntoItsOwnOutput) {
  dir.WriteFile("Music/a.mp3");
  dir.WriteFile("Music/Artist/b.mp3");
  // Without the filter files of every kind are listed, so playlists from an earlier pass would
  // turn up as entries if the walk entered its own output.
  SetCheck(Id::chkUseFilter, false);
  // The output folder is known by its real name and identity, however it is spelled; the
  // playlist of the folder to mirror is named after the last name of the spelling, or after
  // the folder's real name where the spelling ends in "." or a separator.
  std::vector<std::pair<std::string, std::string>> outputs = {
      {S("Mirror"), "Mirror.m3u"},
      {S("..") + Sep() + "Music" + Sep() + "Mirror", "Mirror.m3u"},
      {S("Mirror") + Sep() + ".", "Mirror.m3u"},
      {S("Mirror") + Sep() + Sep(), "Mirror.m3u"},
  };
#ifndef _WIN32
  // The output folder must exist before the link to it is created; otherwise the link would point
  // to nothing.
  dir.MakeFolders("Music/Mirror");
  std::filesystem::create_directory_symlink(S("Mirror"), At("link"));
  outputs.emplace_back(At("link"), "link.m3u");
#endif
  for (const auto& [output, root_playlist] : outputs) {
    SetText(Id::txtOutPutFolder, output);
    // The second pass meets an output folder already filled by the first, which is when walking
    // into it would list mirrored folders and playlists as sources.
    for (int pass = 0; pass < 2; ++pass) {
      fs.listed.clear();
      const RunReport report = Run();
      EXPECT_EQ(report.error_count, 0) << output;
      EXPECT_EQ(fs.listed, (Strings{S(), S("Artist/")})) << output;
    }
    // This would be the mirror of the mirror, the first trace of a walk that entered its output.
    EXPECT_FALSE(dir.Exists("Music/Mirror/Mirror"));
    EXPECT_EQ(PlaylistLines("Music/Mirror/" + root_playlist), (Strings{S("a.mp3")})) << output;
    EXPECT_EQ(PlaylistLines("Music/Mirror/Artist/Artist.m3u"), (Strings{S("Artist/b.mp3")}));
  }
  Strings names = {"Artist", "Mirror.m3u"};  // no "..m3u", no ".m3u"
#ifndef _WIN32
  // The output folder collects the playlists of all spellings, and the link's name comes last
  // because capital letters sort before small ones.
  names.push_back("link.m3u");
#endif
  EXPECT_EQ(Names("Music/Mirror"), names);
}

// A file system of one folder with 100,000 empty sub-folders, kept in memory: the walk's own
// cost, without the disk's.
class WideFileSystem : public testing::OrderedFileSystem {
 public:
  static constexpr int kFolders = 100000;
  explicit WideFileSystem(const std::string& root)
      : OrderedFileSystem(RealFileSystem()), root_(root) {}

  std::unique_ptr<DirListing> ListOpenFolder(Folder& open, DirEntry* first, int*) override {
    const std::string folder = open.path() + kPathSeparator;
    listed.push_back(folder);
    const int count = folder == root_ ? kFolders : 0;
    *first = {kAttrDirectory, "."};
    return std::make_unique<Listing>(count);
  }
  // Every mirror folder below the output folder is made at once, without touching the disk.
  int CreateSubFolder(Folder&, const std::string&) override { return 0; }
  int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse,
                    std::unique_ptr<Folder>* folder) override {
    *folder = std::make_unique<MadeUp>(parent.path() + kPathSeparator + name, parent.identity());
    return 0;
  }
  // A made-up folder has no parent on the disk.
  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override {
    if (dynamic_cast<MadeUp*>(&folder) != nullptr) return ENOENT;
    return OrderedFileSystem::OpenParentFolder(folder, parent);
  }
  // The folder to mirror is made up as well.
  int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override {
    if (path + kPathSeparator != root_) return OrderedFileSystem::OpenFolder(path, folder);
    *folder = std::make_unique<MadeUp>(path, FileIdentity{1, 1});
    return 0;
  }

 private:
  class MadeUp : public Folder {
   public:
    MadeUp(std::string path, const FileIdentity& identity)
        : Folder(std::move(path), identity, false) {}
  };
  // Produces its entries from a counter instead of storing them, so 100,000 names take no memory
  // at once.
  class Listing : public DirListing {
   public:
    explicit Listing(int count) : count_(count) {}
    bool Next(DirEntry* entry) override {
      // The counter's first value stands for "..", which every folder yields, even one with a
      // count of 0.
      if (next_ == 0) {
        ++next_;
        *entry = {kAttrDirectory, ".."};
        return true;
      }
      // Checked before a name is made: with a count of 0 the counter is 1 after "..", so the
      // listing ends there.
      if (next_ > count_) return false;
      entry->attributes = kAttrDirectory;
      // The name uses the counter's value from before the increment, less one: 1 gives d0 and
      // 100000 gives d99999, after which the counter is 100001 and the listing ends.
      entry->name = "d" + std::to_string(next_++ - 1);
      return true;
    }

   private:
    int count_;
    int next_ = 0;
  };
  std::string root_;
};

TEST_F(GenerateMirrorTest, HundredThousandSubFoldersAreWalkedInReverseListingOrder) {
  WideFileSystem wide(S());
  Log quiet{Platform{wide, system}};
  // The walk alone: the made-up folders are known only to the calls this file system makes
  // up, so no writer makes any of them.
  const RunReport report =
      GenerateMirror(window, Platform{wide, system}, quiet, testing::kWalkAlone);
  EXPECT_EQ(report.outcome, RunOutcome::kCompleted);
  ASSERT_EQ(wide.listed.size(), static_cast<std::size_t>(WideFileSystem::kFolders) + 1);
  EXPECT_EQ(wide.listed[1], S("d99999/"));
  EXPECT_EQ(wide.listed.back(), S("d0/"));
}

}  // namespace
}  // namespace velmora
