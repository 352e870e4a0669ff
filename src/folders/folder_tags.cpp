/*
 * Shares the reading of one folder's tags among threads. Under the mutex a caller moves a file
 * from kUnbegun to kReading, which makes the read its own; Read then does the slow part unlocked
 * and marks the file kRead. Get sleeps when another thread holds the file.
 */
#include "folders/folder_tags.h"

#include <algorithm>
#include <utility>

namespace velmora {

FolderTags::FolderTags(TagReader& reader, std::string folder, std::vector<std::size_t> entries,
                       std::vector<std::string> names, bool lengths)
    : reader_(reader),
      folder_(std::move(folder)),
      lengths_(lengths),
      unbegun_(entries.size()),
      unread_(entries.size()) {
  files_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    files_.push_back(File{.entry = entries[i], .name = std::move(names[i])});
  }
}

// Reads `file`, which the caller has just marked kReading, without the lock.
void FolderTags::Read(File& file, std::unique_lock<std::mutex>& lock) {
  unbegun_.fetch_sub(1, std::memory_order_relaxed);
  lock.unlock();
  const std::string path = folder_ + file.name;
  TrackTags tags = lengths_ ? reader_.Read(path) : reader_.ReadNumbers(path);
  lock.lock();
  file.tags = std::move(tags);
  file.state = State::kRead;
  unread_.fetch_sub(1, std::memory_order_relaxed);
  // One condition serves all the files, so every waiter wakes and checks its own file's state.
  read_.notify_all();
}

const TrackTags* FolderTags::Get(std::size_t entry) {
  // Needs no lock, as entries never change after construction. With entries 1, 3, 5, asking for 4
  // stops at 5 and gives null.
  const auto it = std::lower_bound(files_.begin(), files_.end(), entry,
                                   [](const File& f, std::size_t e) { return f.entry < e; });
  if (it == files_.end() || it->entry != entry) return nullptr;
  File& file = *it;
  std::unique_lock lock(mutex_);
  if (file.state == State::kUnbegun) {
    file.state = State::kReading;
    Read(file, lock);
  } else {
    read_.wait(lock, [&] { return file.state == State::kRead; });
  }
  // Usable after the unlock: nothing writes a file's tags once it is kRead.
  return &file.tags;
}

bool FolderTags::ReadNext() {
  std::unique_lock lock(mutex_);
  while (next_ < files_.size() && files_[next_].state != State::kUnbegun) ++next_;
  if (next_ == files_.size()) return false;
  File& file = files_[next_++];
  file.state = State::kReading;
  Read(file, lock);
  return true;
}

}  // namespace velmora
