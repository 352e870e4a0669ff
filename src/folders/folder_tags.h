#pragma once

// The tags of the wanted files of one folder listing, read by the walk and the read-ahead
// workers together: each file's by whoever comes to it first, once. Workers take the files in
// listing order; the walk asks for each file as it gets there and waits only for one that a
// worker is reading at that moment.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tag_reader.h"

namespace velmora {

class FolderTags {
 public:
  /// The tags of the files `names` of `folder` (a path that ends with a separator), which
  /// stand at the places `entries` of its listing (ascending), read through `reader`, which
  /// must outlive this: with their lengths, or, without `lengths`, the numbers alone
  /// (TagReader::ReadNumbers).
  FolderTags(TagReader& reader, std::string folder, std::vector<std::size_t> entries,
             std::vector<std::string> names, bool lengths = true);
  FolderTags(const FolderTags&) = delete;
  FolderTags& operator=(const FolderTags&) = delete;

  /// The tags of the entry at `entry` of the listing, read by this call when nobody has begun
  /// them, waited for when another thread is reading them; null for an entry that is not one
  /// of the files. The tags stay valid as long as this object.
  const TrackTags* Get(std::size_t entry);
  /// Reads the tags of the first file that nobody has begun. False when there is none left.
  bool ReadNext();
  /// Whether a file is left that nobody has begun (a hint: another thread may begin it at once).
  bool HasUnbegun() const { return unbegun_.load(std::memory_order_relaxed) > 0; }
  /// Whether every file's tags are read (a hint, as HasUnbegun).
  bool AllRead() const { return unread_.load(std::memory_order_relaxed) == 0; }
  std::size_t size() const { return files_.size(); }

 private:
  enum class State { kUnbegun, kReading, kRead };
  struct File {
    std::size_t entry;
    std::string name;
    State state = State::kUnbegun;
    TrackTags tags{};
  };

  void Read(File& file, std::unique_lock<std::mutex>& lock);

  TagReader& reader_;
  const std::string folder_;
  const bool lengths_;
  std::vector<File> files_;  // in listing order; never resized, so the tags keep their places
  std::mutex mutex_;         // guards the files' states and tags, and next_
  std::condition_variable read_;
  std::size_t next_ = 0;  // no file before it is unbegun
  std::atomic<std::size_t> unbegun_;
  std::atomic<std::size_t> unread_;
};

}  // namespace velmora
