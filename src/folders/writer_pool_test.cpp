#include "folders/writer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "testing/forwarding_file_system.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using testing::TempDir;

// Tells when a writer has begun a job: from then on Take and TakeBack wait for it instead of
// dropping it.
class BegunFileSystem : public testing::ForwardingFileSystem {
 public:
  BegunFileSystem() : ForwardingFileSystem(RealFileSystem()) {}
  std::atomic<int> begun{0};
  std::atomic<int> opened{0};
  int CreateSubFolder(Folder& parent, const std::string& name) override {
    ++begun;
    return ForwardingFileSystem::CreateSubFolder(parent, name);
  }
  int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                    std::unique_ptr<Folder>* folder) override {
    const int error = ForwardingFileSystem::OpenSubFolder(parent, name, use, folder);
    ++opened;
    return error;
  }
};

class WriterPoolTest : public ::testing::Test {
 protected:
  // Hands off making `name` in the temporary folder and waits until a writer has begun it.
  std::shared_ptr<WriterPool::Job> MakeBegun(const std::string& name) {
    const int before = fs.begun.load();
    std::shared_ptr<WriterPool::Job> job = pool.Make(parent, name);
    EXPECT_NE(job, nullptr);
    while (fs.begun.load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return job;
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::u8path(dir / name));
  }

  TempDir dir;
  BegunFileSystem fs;
  WriterPool pool{fs, WriterLimits{.threads = 2}};
  std::shared_ptr<Folder> parent = [this] {
    std::unique_ptr<Folder> opened;
    EXPECT_EQ(RealFileSystem().OpenFolder(dir.path(), &opened), 0);
    return std::shared_ptr<Folder>(std::move(opened));
  }();
};

TEST_F(WriterPoolTest, TakeGivesTheResultsOfTheCallsTheWalkWouldMake) {
  dir.MakeFolders("Old");
  dir.WriteFile("File");
  const struct {
    const char* name;
    bool made;
    bool taken;  // the name existed: the check's result counts
    bool opened;
  } kCases[] = {
      {"New", true, false, true},
      {"Old", false, true, true},
      {"File", false, true, false},
  };
  for (const auto& c : kCases) {
    const auto job = MakeBegun(c.name);
    ASSERT_TRUE(pool.Take(*job)) << c.name;
    EXPECT_EQ(job->create_error == 0, c.made) << c.name;
    EXPECT_EQ(fs.IsAlreadyExists(job->create_error), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(job->check_error == 0, c.opened) << c.name;
    }
    EXPECT_EQ(job->folder != nullptr, c.opened) << c.name;
    EXPECT_TRUE(Exists(c.name)) << c.name;
  }
  EXPECT_EQ(pool.out(), 0u);
}

// A folder made ahead and not reached goes again only while it is the empty folder made.
TEST_F(WriterPoolTest, TakeBackRemovesOnlyTheEmptyFolderItMade) {
  dir.MakeFolders("Old");
  namespace stdfs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const std::string&)> meanwhile;  // done to the folder before the take back
    bool stays;
  } kCases[] = {
      {"Untouched", nullptr, false},
      {"Filled", [&](const std::string& n) { dir.WriteFile(n + "/kept.txt"); }, true},
#ifndef _WIN32  // on Windows the handle the writer holds keeps the folder from being moved
      {"Replaced",
       [&](const std::string& n) {
         stdfs::rename(stdfs::u8path(dir / n), stdfs::u8path(dir / (n + "-moved")));
         dir.MakeFolders(n);
       },
       true},
#endif
      {"Old", nullptr, true},  // it was there before: not made by the writer
  };
  for (const auto& c : kCases) {
    const int opened = fs.opened.load();
    const auto job = MakeBegun(c.name);
    // The writer has opened what it made (and learnt its identity) before anything happens to
    // it.
    while (fs.opened.load() == opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (c.meanwhile) c.meanwhile(c.name);
    pool.TakeBack(*job);
    EXPECT_EQ(Exists(c.name), c.stays) << c.name;
  }
  EXPECT_EQ(pool.out(), 0u);
}

TEST_F(WriterPoolTest, NoMoreThanTheLimitIsOut) {
  WriterPool small(fs, WriterLimits{.threads = 1, .max_folders = 2});
  const auto a = small.Make(parent, "A");
  const auto b = small.Make(parent, "B");
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(small.Make(parent, "C"), nullptr);
  small.TakeBack(*a);
  const auto c = small.Make(parent, "C");
  EXPECT_NE(c, nullptr);
  small.TakeBack(*b);
  small.TakeBack(*c);
  EXPECT_FALSE(Exists("A") || Exists("B") || Exists("C"));
  EXPECT_EQ(WriterPool(fs, WriterLimits{.threads = 0}).Make(parent, "D"), nullptr);
}

}  // namespace
}  // namespace velmora
