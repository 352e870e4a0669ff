#include "folders/folder_tags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/path_as_title_reader.h"

namespace velmora {
namespace {

using testing::PathAsTitleReader;

// A pause in each read lets the threads meet.
constexpr std::chrono::microseconds kMeet{200};

TEST(FolderTagsTest, TheFilesAreReadOnceEachByWhoeverComesFirst) {
  PathAsTitleReader reader(kMeet);
  std::vector<std::size_t> entries;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 60; ++i) {
    // The files stand at entries 1, 3 and so on up to 119.
    entries.push_back(2 * i + 1);  // every other entry of the listing is a file
    names.push_back(std::string("f").append(std::to_string(i)));
  }
  FolderTags tags(reader, "/m/", entries, names);
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      while (tags.ReadNext()) {
      }
    });
  }
  // The walk asks for every entry in listing order while the workers read.
  for (std::size_t entry = 0; entry < 121; ++entry) {
    const TrackTags* got = tags.Get(entry);
    if (entry % 2 == 0) {
      EXPECT_EQ(got, nullptr) << entry;
    } else {
      ASSERT_NE(got, nullptr) << entry;
      // Entry 7 is the file with i = 3, and 7 / 2 gives 3 again, so its title is "/m/f3".
      EXPECT_EQ(got->title, std::string("/m/f").append(std::to_string(entry / 2)));
    }
  }
  // The workers use tags and reader by reference, and a thread must be joined before it is
  // destroyed.
  for (std::thread& worker : workers) worker.join();
  EXPECT_FALSE(tags.HasUnbegun());
  EXPECT_FALSE(tags.ReadNext());
  ASSERT_EQ(reader.reads.size(), 60u);
  for (const auto& [path, count] : reader.reads) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(tags.Get(1), tags.Get(1)) << "the tags keep their place";
}

// Reads nothing until its flag is set, then ends as a read that a cancel stopped.
class HeldReader : public TagReader {
 public:
  TrackTags Read(const std::string&) override {
    std::unique_lock lock(mutex_);
    began_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return cancelled_; });
    return TrackTags{.end = TagReadEnd::kCancelled};
  }
  void AwaitBegun() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return began_; });
  }
  void Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool began_ = false;
  bool cancelled_ = false;
};

// The walk that asks for a file a worker is reading waits for that read; a cancel ends the
// read at its next block, and so the wait, with the read's end for the walk to see.
TEST(FolderTagsTest, AWalkWaitingForAWorkersReadSeesTheReadCancelled) {
  HeldReader reader;
  FolderTags tags(reader, "/m/", {0}, {"a"});
  std::thread worker([&] { tags.ReadNext(); });
  reader.AwaitBegun();
  std::atomic<bool> returned{false};
  TagReadEnd end = TagReadEnd::kRead;
  std::thread walk([&] {
    end = tags.Get(0)->end;
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned) << "the walk waits for the worker's read";
  reader.Cancel();
  walk.join();
  worker.join();
  EXPECT_EQ(end, TagReadEnd::kCancelled);
}

TEST(FolderTagsTest, WithoutWorkersTheWalkReadsEachFileItself) {
  PathAsTitleReader reader(kMeet);
  FolderTags tags(reader, "/m/", {0, 3}, {"a", "b"});
  EXPECT_TRUE(tags.HasUnbegun());
  // Asked for out of listing order, since Get does not depend on the cursor.
  EXPECT_EQ(tags.Get(3)->title, "/m/b");
  EXPECT_EQ(tags.Get(0)->title, "/m/a");
  EXPECT_EQ(tags.Get(2), nullptr);
  EXPECT_FALSE(tags.HasUnbegun());
  EXPECT_EQ(reader.reads, (std::map<std::string, int>{{"/m/a", 1}, {"/m/b", 1}}));
}

}  // namespace
}  // namespace velmora
