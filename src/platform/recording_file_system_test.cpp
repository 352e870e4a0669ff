/*
 * Runs a RecordingFileSystem over the real one and checks that its answers follow the changes
 * recorded so far while the tree on the disk stays as it was. Recorded changes reach changes_
 * through the callback given to fs_, and the tests compare that list, order included, with the one
 * they expect. A test that needs files on the disk makes them through dir_ and calls Snapshot()
 * before its first call on fs_, because the fixture's destructor compares the final tree with that
 * snapshot. Log appends and renames are the exception: they do reach the disk.
 */
#include "platform/recording_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/tree_snapshot.h"

namespace velmora {
namespace {

using Kind = RecordedChange::Kind;
using Names = std::vector<std::string>;

// A recording file system over the real one, in a temporary folder whose tree is compared,
// at the end of every test, with what it held before the test's first recorded call.
class RecordingFileSystemTest : public ::testing::Test {
 protected:
  // root_ is the path the opened folder reports, so At() spells paths as Folder::path() does and
  // the two can be compared. The checks are EXPECT, as gtest's ASSERT forms cannot be used in a
  // constructor.
  RecordingFileSystemTest() {
    std::unique_ptr<Folder> real;
    EXPECT_EQ(RealFileSystem().OpenFolder(dir_.path(), &real), 0);
    root_ = real->path();
  }
  // The body runs before the members are destroyed, so dir_ can still be read here.
  ~RecordingFileSystemTest() override {
    EXPECT_EQ(testing::TreeSnapshot(dir_.path()), before_) << "the disk was changed";
  }
  // Takes the snapshot that the end of the test compares with.
  void Snapshot() { before_ = testing::TreeSnapshot(dir_.path()); }

  // An empty `relative` gives the root with a trailing separator, which is how Open("") opens the
  // top folder.
  std::string At(const std::string& relative) const {
    std::string path = root_ + kPathSeparator + relative;
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    return path;
  }
  // A name below an open folder, with this system's separators.
  static std::string Below(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', kPathSeparator);
    return relative;
  }
  std::unique_ptr<Folder> Open(const std::string& relative) {
    std::unique_ptr<Folder> folder;
    EXPECT_EQ(fs_.OpenFolder(At(relative), &folder), 0) << relative;
    return folder;
  }
  // The names that ListFolder gives, sorted, folders marked with a trailing "/".
  Names List(Folder& folder) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(fs_.ListFolder(folder, &entries), 0);
    Names names;
    for (const DirEntry& e : entries)
      names.push_back(e.name + (IsFolderNotLink(e.attributes) ? "/" : ""));
    // Listing order is not part of what is tested. The sort is by byte, so "Locked.m3u" comes
    // before "file".
    std::sort(names.begin(), names.end());
    return names;
  }
  // Any error counts as absence, not only "not found".
  bool Exists(const std::string& relative) {
    uint32_t attributes = 0;
    return fs_.GetAttributes(At(relative), &attributes) == 0;
  }
  // Writes `lines` equal lines and returns 0, or the error of the creation or of the close; a test
  // that expects a refusal accepts either. With a null `folder`, `name` is a full path; otherwise
  // it is taken below the folder.
  int Write(Folder* folder, const std::string& name, int lines) {
    int error = 0;
    std::unique_ptr<TextFile> file = fs_.CreateText(folder, name, {}, &error);
    if (file == nullptr) return error;
    for (int i = 0; i < lines; ++i) EXPECT_EQ(file->WriteLine("line"), 0);
    return file->Close();
  }

  // Must stay ahead of before_, whose initializer reads its path: members are initialized in the
  // order of declaration.
  testing::TempDir dir_;
  std::string root_;
  // Taken before the constructor's body runs, so a test that prepares nothing need not call
  // Snapshot().
  std::map<std::string, std::string> before_ = testing::TreeSnapshot(dir_.path());
  // Declared before fs_, whose callback appends to it, so that it outlives fs_.
  std::vector<RecordedChange> changes_;
  RecordingFileSystem fs_{RealFileSystem(),
                          [this](const RecordedChange& c) { changes_.push_back(c); }};
};

TEST_F(RecordingFileSystemTest, MadeFoldersAndFilesAnswerAsExisting) {
  std::unique_ptr<Folder> top = Open("");
  ASSERT_EQ(fs_.CreateFolder(At("out")), 0);
  // The disk has no "out", so only the record can answer that it exists. The refused call adds no
  // second entry to the expected list.
  EXPECT_TRUE(fs_.IsAlreadyExists(fs_.CreateFolder(At("out"))));
  EXPECT_TRUE(fs_.FolderExists(At("out")));
  uint32_t attributes = 0;
  ASSERT_EQ(fs_.GetAttributes(At("out"), &attributes), 0);
  EXPECT_TRUE(IsFolderNotLink(attributes));
  // `top` was opened before "out" was made, so a listing has to consult the record when it is
  // asked, not when the folder is opened.
  EXPECT_EQ(List(*top), Names{"out/"});
  EXPECT_EQ(fs_.CheckSubFolder(*top, "out"), 0);

  std::unique_ptr<Folder> out = Open("out");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->path(), At("out"));
  EXPECT_EQ(List(*out), Names{});
  ASSERT_EQ(fs_.CreateSubFolder(*out, "Album"), 0);
  EXPECT_TRUE(fs_.IsAlreadyExists(fs_.CreateSubFolder(*out, "Album")));
  std::unique_ptr<Folder> album;
  ASSERT_EQ(fs_.OpenSubFolder(*out, "Album", SubFolderUse::kMade, &album), 0);
  EXPECT_EQ(album->path(), At("out/Album"));
  ASSERT_EQ(fs_.CreateSubFolder(*album, "Disc"), 0);
  // Three ways to name a file: a bare name in an open folder, a path of several parts below one,
  // and a full path with no folder. The record holds the full path for each of them.
  EXPECT_EQ(Write(album.get(), "Album.m3u", 2), 0);
  EXPECT_EQ(Write(out.get(), Below("Album/Disc/Disc.m3u"), 1), 0);
  EXPECT_EQ(Write(nullptr, At("out/out.m3u"), 0), 0);
  EXPECT_EQ(List(*album), (Names{"Album.m3u", "Disc/"}));
  EXPECT_TRUE(Exists("out/Album/Disc/Disc.m3u"));
  // A recorded file exists but must not pass for a folder, neither by path nor as a subfolder.
  EXPECT_FALSE(fs_.FolderExists(At("out/Album/Album.m3u")));
  EXPECT_TRUE(fs_.IsNotFolder(fs_.CheckSubFolder(*album, "Album.m3u")));

  // Below a made folder only what was made exists; the disk is not asked.
  std::unique_ptr<Folder> missing;
  EXPECT_NE(fs_.OpenSubFolder(*album, "Other", SubFolderUse::kEnter, &missing), 0);
  EXPECT_FALSE(Exists("out/Album/Other"));
  // Missing parents are not made along the way: "out/Other" was never created, so nothing can be
  // made or written below it.
  EXPECT_NE(fs_.CreateFolder(At("out/Other/Deeper")), 0);
  EXPECT_NE(Write(nullptr, At("out/Other/x.m3u"), 1), 0);
  EXPECT_NE(Write(out.get(), Below("Other/x.m3u"), 1), 0);

  // A made folder's parent is the folder it was made in, with the same identity; its volume
  // is the real folders'.
  std::unique_ptr<Folder> disc;
  ASSERT_EQ(fs_.OpenSubFolder(*album, "Disc", SubFolderUse::kEnter, &disc), 0);
  std::unique_ptr<Folder> up;
  ASSERT_EQ(fs_.OpenParentFolder(*disc, &up), 0);
  EXPECT_EQ(up->identity(), album->identity());
  EXPECT_NE(album->identity(), out->identity());
  EXPECT_EQ(album->identity().volume, top->identity().volume);
  // This step up leaves the record: `out` exists only there, while its parent is the real top
  // folder.
  ASSERT_EQ(fs_.OpenParentFolder(*out, &up), 0);
  EXPECT_EQ(up->identity(), top->identity());

  // In the order of the calls. The last number is the count of entries written, here the `lines`
  // given to Write; the refused calls above have left nothing.
  const std::vector<RecordedChange> expected = {
      {Kind::kFolderMade, At("out")},
      {Kind::kFolderMade, At("out/Album")},
      {Kind::kFolderMade, At("out/Album/Disc")},
      {Kind::kFileWritten, At("out/Album/Album.m3u"), 2},
      {Kind::kFileWritten, At("out/Album/Disc/Disc.m3u"), 1},
      {Kind::kFileWritten, At("out/out.m3u"), 0},
  };
  EXPECT_EQ(changes_, expected);
}

TEST_F(RecordingFileSystemTest, RemovedEntriesVanishAndAFolderMustBeEmptyToGo) {
  dir_.WriteFile("out/A/a.m3u", "old\r\n");
  dir_.MakeFolders("out/A/B");
  dir_.WriteFile("out/c.m3u");
  Snapshot();
  std::unique_ptr<Folder> out = Open("out");
  std::unique_ptr<Folder> a = Open("out/A");

  // The contents on the disk count as well as recorded ones, and force does not override them.
  EXPECT_NE(fs_.RemoveSubFolder(*out, "A", /*force=*/true), 0) << "not empty";
  EXPECT_NE(fs_.RemoveEntry(*a, "B"), 0) << "a folder is no entry to remove";
  ASSERT_EQ(fs_.RemoveEntry(*a, "a.m3u"), 0);
  EXPECT_EQ(List(*a), Names{"B/"});
  EXPECT_FALSE(Exists("out/A/a.m3u"));
  EXPECT_NE(fs_.RemoveEntry(*a, "a.m3u"), 0) << "gone already";
  EXPECT_NE(fs_.RemoveSubFolder(*out, "A", true), 0) << "B is still there";
  // "A" can go only after both its children are gone from the record, though all three are still
  // on the disk.
  ASSERT_EQ(fs_.RemoveSubFolder(*a, "B", false), 0);
  ASSERT_EQ(fs_.RemoveSubFolder(*out, "A", false), 0);
  a.reset();
  EXPECT_EQ(List(*out), Names{"c.m3u"});
  EXPECT_FALSE(fs_.FolderExists(At("out/A")));
  std::unique_ptr<Folder> gone;
  EXPECT_NE(fs_.OpenFolder(At("out/A"), &gone), 0);
  EXPECT_NE(fs_.OpenSubFolder(*out, "A", SubFolderUse::kEnter, &gone), 0);
  EXPECT_NE(fs_.CheckSubFolder(*out, "A"), 0);

  // Made again where the removed folder still is on the disk: it is that folder, emptied.
  ASSERT_EQ(fs_.CreateSubFolder(*out, "A"), 0);
  ASSERT_EQ(fs_.OpenSubFolder(*out, "A", SubFolderUse::kEnter, &a), 0);
  EXPECT_EQ(List(*a), Names{});
  // Read past fs_, straight from the disk, where "A" was never really removed.
  FileIdentity real;
  ASSERT_EQ(GetFileIdentity(At("out/A"), &real), 0);
  EXPECT_EQ(a->identity(), real);
  // The old contents are still on the disk and must not show through again now that their folder
  // exists once more.
  EXPECT_FALSE(Exists("out/A/a.m3u"));
  EXPECT_FALSE(Exists("out/A/B"));

  // A removal and a later creation of the same folder both stay in the list; they do not cancel
  // out.
  const std::vector<RecordedChange> expected = {
      {Kind::kFileRemoved, At("out/A/a.m3u")},
      {Kind::kFolderRemoved, At("out/A/B")},
      {Kind::kFolderRemoved, At("out/A")},
      {Kind::kFolderMade, At("out/A")},
  };
  EXPECT_EQ(changes_, expected);
}

// A file to keep unchanged is compared with the disk as the real one would be, unless the
// record has removed or written it.
// A file's count is its entries: in an extended playlist the "#" lines are none.
TEST_F(RecordingFileSystemTest, AWrittenFileCountsItsEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int64_t entries;
  };
  // Without the header a leading "#" is part of a name, so both plain lines count. In the extended
  // file three of five lines start with "#", which leaves 2; "./#b.mp3" counts because it starts
  // with a dot. A header that is not the first line does not make the file extended, so both lines
  // of the last case count.
  const std::vector<Case> cases = {
      {"plain.m3u", {"/m/#1.mp3", "#2.mp3"}, 2},
      {"extended.m3u", {"#EXTM3U", "#EXTINF:3,A", "/m/a.mp3", "#EXTINF:-1,b", "./#b.mp3"}, 2},
      {"late.m3u", {"/m/a.mp3", "#EXTM3U"}, 2},
  };
  std::vector<RecordedChange> expected;
  for (const Case& c : cases) {
    int error = 0;
    std::unique_ptr<TextFile> file = fs_.CreateText(nullptr, At(c.name), {}, &error);
    ASSERT_NE(file, nullptr) << c.name;
    for (const std::string& line : c.lines) EXPECT_EQ(file->WriteLine(line), 0);
    EXPECT_EQ(file->Close(), 0);
    expected.push_back({Kind::kFileWritten, At(c.name), c.entries});
  }
  EXPECT_EQ(changes_, expected);
}

TEST_F(RecordingFileSystemTest, AnUnchangedFileOnTheDiskIsNoChange) {
  // Lines are written with CR LF, so writing "a" and "b" gives exactly these bytes.
  dir_.WriteFile("out/same.m3u", "a\r\nb\r\n");
  dir_.WriteFile("out/other.m3u", "a\r\nc\r\n");
  dir_.WriteFile("out/removed.m3u", "a\r\nb\r\n");
  Snapshot();
  std::unique_ptr<Folder> out = Open("out");
  // The file on the disk still holds the very lines written below, so only the recorded removal
  // can make it count as changed.
  ASSERT_EQ(fs_.RemoveEntry(*out, "removed.m3u"), 0);
  const struct {
    const char* name;
    bool unchanged;
  } kCases[] = {
      {"same.m3u", true}, {"other.m3u", false}, {"removed.m3u", false}, {"new.m3u", false}};
  std::vector<RecordedChange> expected = {{Kind::kFileRemoved, At("out/removed.m3u")}};
  for (const auto& c : kCases) {
    int error = 0;
    std::unique_ptr<TextFile> file =
        fs_.CreateText(out.get(), c.name, {.keep_unchanged = true}, &error);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(file->WriteLine("a"), 0);
    EXPECT_EQ(file->WriteLine("b"), 0);
    EXPECT_EQ(file->Close(), 0) << c.name;
    EXPECT_EQ(file->Unchanged(), c.unchanged) << c.name;
    // An unchanged file must leave no entry at all, not one with a count of zero.
    if (!c.unchanged) expected.push_back({Kind::kFileWritten, At("out/") + c.name, 2});
  }
  EXPECT_EQ(changes_, expected);
  // Starts as true so that the false must come from the call. The disk still holds "a" and "c", so
  // an answer taken from there would be true.
  bool same = true;
  ASSERT_EQ(fs_.HoldsLines(out.get(), "other.m3u", {}, {"a", "c"}, &same), 0);
  EXPECT_FALSE(same) << "written by the record: the disk no longer tells";
}

TEST_F(RecordingFileSystemTest, RefusesWhatTheDiskWouldRefuseAndRecordsNothingThen) {
  dir_.MakeFolders("out/ReadOnly");
  dir_.MakeFolders("out/Folder.m3u");
  dir_.WriteFile("out/Locked.m3u");
  dir_.WriteFile("out/file");
  namespace fs = std::filesystem;
  // Takes the write permission from owner, group and others. The path goes through u8path because
  // At() gives UTF-8, which a plain narrow string need not mean on Windows.
  const auto read_only = [&](const std::string& relative) {
    fs::permissions(fs::u8path(At(relative)),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  };
  // Windows keeps no read-only mark that std::filesystem sets on a folder.
#ifndef _WIN32
  read_only("out/ReadOnly");
#endif
  // Marked before the snapshot, with the rest of the preparation, so that the recorded calls start
  // from a finished tree.
  read_only("out/Locked.m3u");
  Snapshot();
  std::unique_ptr<Folder> out = Open("out");

#ifndef _WIN32
  EXPECT_NE(fs_.RemoveSubFolder(*out, "ReadOnly", /*force=*/false), 0);
#endif
  EXPECT_NE(fs_.RemoveSubFolder(*out, "missing", true), 0);
  // Force lifts the read-only refusal, not the rule that the entry must be a folder.
  EXPECT_TRUE(fs_.IsNotFolder(fs_.RemoveSubFolder(*out, "file", true)));
  EXPECT_NE(Write(out.get(), "Folder.m3u", 1), 0) << "a file never replaces a folder";
  EXPECT_NE(Write(out.get(), "Locked.m3u", 1), 0) << "nor a read-only file";
  // A file also takes the name: making a folder there reports "already exists", by folder and by
  // path alike.
  EXPECT_TRUE(fs_.IsAlreadyExists(fs_.CreateSubFolder(*out, "file")));
  EXPECT_TRUE(fs_.IsAlreadyExists(fs_.CreateFolder(At("out/file"))));
  EXPECT_TRUE(fs_.IsNotFolder(fs_.CheckSubFolder(*out, "file")));
  EXPECT_NE(fs_.CreateFolder(At("missing/below")), 0) << "no parent";
  // Checked before the calls that succeed, so a refusal that left an entry shows up here.
  EXPECT_EQ(changes_, std::vector<RecordedChange>{});

  // Forced, a read-only folder goes; a file in place of a removed folder is a file.
  EXPECT_EQ(fs_.RemoveSubFolder(*out, "ReadOnly", /*force=*/true), 0);
  // Empty on the disk, so it goes without force, and its name is then free for the file that was
  // refused above.
  EXPECT_EQ(fs_.RemoveSubFolder(*out, "Folder.m3u", false), 0);
  EXPECT_EQ(Write(out.get(), "Folder.m3u", 3), 0);
  // "Folder.m3u" appears once and without a slash: the recorded file hides the folder still on the
  // disk.
  EXPECT_EQ(List(*out), (Names{"Folder.m3u", "Locked.m3u", "file"}));
  const std::vector<RecordedChange> expected = {
      {Kind::kFolderRemoved, At("out/ReadOnly")},
      {Kind::kFolderRemoved, At("out/Folder.m3u")},
      {Kind::kFileWritten, At("out/Folder.m3u"), 3},
  };
  EXPECT_EQ(changes_, expected);
}

TEST_F(RecordingFileSystemTest, TheLogAndTheListingByPathPassThrough) {
  dir_.WriteFile("lib/01.mp3");
  Snapshot();
  int error = 0;
  {
    // The inner scope destroys the log before its length is asked and it is renamed.
    std::unique_ptr<TextFile> log = fs_.AppendText(At("Velmora.LOG"), &error);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->WriteLine("a line"), 0);
    EXPECT_EQ(log->Close(), 0);
  }
  int64_t length = 0;
  EXPECT_EQ(fs_.GetFileLength(At("Velmora.LOG"), &length), 0);
  // Six characters and the CR LF that WriteLine adds.
  EXPECT_EQ(length, 8);
  EXPECT_EQ(fs_.RenameFile(At("Velmora.LOG"), At("Velmora_1.LOG")), 0);
  EXPECT_EQ(dir_.ReadFile("Velmora_1.LOG"), "a line\r\n");
  // Deleted directly, since a removal through fs_ would only be recorded and the file would stay.
  std::filesystem::remove(std::filesystem::u8path(At("Velmora_1.LOG")));
  Snapshot();  // the log was written for real, as it should be

  DirEntry first;
  std::unique_ptr<DirListing> listing = fs_.ListFirst(At("lib") + kPathSeparator, &first, &error);
  ASSERT_NE(listing, nullptr);
  Names names;
  // ListFirst has already delivered the first entry, so each pass uses the entry before asking for
  // the next. "." and ".." are skipped where the system lists them.
  for (DirEntry e = first;;) {
    if (e.name != "." && e.name != "..") names.push_back(e.name);
    if (!listing->Next(&e)) break;
  }
  EXPECT_EQ(names, Names{"01.mp3"});
  // Neither the append nor the rename of the log counts as a change.
  EXPECT_EQ(changes_, std::vector<RecordedChange>{});
}

}  // namespace
}  // namespace velmora
