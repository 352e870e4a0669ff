#include "folders/pending_folders.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora {

// One pending folder. Its path never changes once pushed; the rest is guarded by the mutex,
// except the listing itself, which only the worker that marked the slot kReading writes
// until it marks it kRead, and which nobody else touches before that.
struct PendingFolders::Slot {
  enum class State { kWaiting, kReading, kRead };

  explicit Slot(std::string p) : path(std::move(p)) {}

  const std::string path;
  State state = State::kWaiting;
  bool in_stack = true;  // counted in held_folders_ / held_bytes_ while read or being read
  bool listed = false;   // ListFirst gave a listing (entries[0] is its first entry)
  int error = 0;         // ListFirst's error when it gave none
  std::vector<DirEntry> entries;
  std::shared_ptr<FolderTags> tags;  // of the wanted entries, when the listing was read
  std::size_t bytes = 0;
};

int DefaultReadAheadThreads() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(hardware, 2, 4);
}

namespace {

ReadAheadLimits AtLeastOneAhead(ReadAheadLimits limits) {
  limits.distance = std::max<std::size_t>(limits.distance, 1);
  return limits;
}

}  // namespace

PendingFolders::PendingFolders(FileSystem& fs, const ReadAheadLimits& limits, ReadAheadTags tags)
    : fs_(fs), limits_(AtLeastOneAhead(limits)), tags_(std::move(tags)) {}

// The workers start with the first listing asked for: the walk takes its first folder at once,
// and that one it lists best itself, entry by entry as it works, not whole after a worker.
// A thread that the system refuses to start is done without: the folders it would have read
// are read by the others, or when the walk gets there.
void PendingFolders::StartReadAhead() {
  started_ = true;
  try {
    for (int i = 0; i < limits_.threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

PendingFolders::~PendingFolders() {
  StopReadAhead();
}

bool PendingFolders::Begun(const Slot& slot) const {
  return slot.state != Slot::State::kWaiting;
}

void PendingFolders::Push(std::string folder) {
  auto slot = std::make_shared<Slot>(std::move(folder));
  if (workers_.empty()) {
    stack_.push_back(std::move(slot));
    return;
  }
  std::lock_guard lock(mutex_);
  stack_.push_back(std::move(slot));
  WakeIfLow();
}

std::string PendingFolders::Pop() {
  if (workers_.empty()) {
    taken_ = std::move(stack_.back());
    stack_.pop_back();
    taken_was_reading_ = false;
    return taken_->path;
  }
  std::lock_guard lock(mutex_);
  taken_ = std::move(stack_.back());
  stack_.pop_back();
  taken_was_reading_ = taken_->state == Slot::State::kReading;
  Leave(*taken_);
  WakeIfLow();
  return taken_->path;
}

// A slot leaves the stack: what it holds no longer counts against the limits, and a worker
// that is reading it will not count it again. Called with the lock held.
void PendingFolders::Leave(Slot& slot) {
  slot.in_stack = false;
  if (!Begun(slot)) return;
  --held_folders_;
  if (slot.state == Slot::State::kRead) held_bytes_ -= slot.bytes;
}

std::unique_ptr<DirListing> PendingFolders::ListTaken(DirEntry* first, int* error,
                                                      std::shared_ptr<FolderTags>* tags) {
  if (!started_) StartReadAhead();
  std::shared_ptr<Slot> slot = std::move(taken_);
  // Only a slot that was being read when it was taken can change state meanwhile.
  if (taken_was_reading_) {
    std::unique_lock lock(mutex_);
    read_.wait(lock, [&] { return slot->state != Slot::State::kReading; });
  }
  if (tags_.reader != nullptr && !workers_.empty()) {
    // A folder that no worker has read is read whole here, so that the workers can share
    // the reading of its tags with the walk; they turn to this folder's tags first.
    if (slot->state == Slot::State::kWaiting) {
      Read(*slot);
      slot->state = Slot::State::kRead;
    }
    std::lock_guard lock(mutex_);
    walk_tags_ = slot->tags;
    if (walk_tags_ != nullptr && walk_tags_->HasUnbegun() && idle_ > 0) work_.notify_all();
  }
  if (slot->state == Slot::State::kWaiting) return fs_.ListFirst(slot->path, first, error);
  if (!slot->listed) {
    *error = slot->error;
    return nullptr;
  }
  *first = std::move(slot->entries.front());
  if (tags != nullptr) *tags = slot->tags;
  slot->tags.reset();
  return std::make_unique<ReadListing>(std::move(slot->entries));
}

void PendingFolders::StopReadAhead() {
  started_ = true;  // for good
  if (workers_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  // Listings begun and left unfinished are read again when asked for.
  const auto restart = [](Slot& slot) {
    if (slot.state != Slot::State::kReading) return;
    slot.state = Slot::State::kWaiting;
    slot.entries.clear();
    slot.tags.reset();
    slot.bytes = 0;
  };
  for (const std::shared_ptr<Slot>& slot : stack_) restart(*slot);
  if (taken_ != nullptr) restart(*taken_);
  taken_was_reading_ = false;
}

// Workers are woken when a folder not read yet comes near, within half the distance, not for
// every folder pushed or taken: one wake then starts a chain of workers that fill the window
// again, so that the walk's thread pays for one wake at most per call, and none while the
// next folders are read ahead. Called with the lock held.
void PendingFolders::WakeIfLow() {
  if (idle_ == 0) return;
  const std::size_t i = FindWaiting();
  if (i != stack_.size() && stack_.size() - i <= limits_.distance / 2 + 1) work_.notify_one();
}

void PendingFolders::Work() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // First the tags of the walk's folder, which the walk is about to wait for; then the next
    // listing; then the tags of the nearest folders read ahead.
    std::shared_ptr<FolderTags> tags;
    if (walk_tags_ != nullptr && walk_tags_->HasUnbegun()) tags = walk_tags_;
    std::shared_ptr<Slot> slot = tags == nullptr ? NextToRead() : nullptr;
    if (slot == nullptr && tags == nullptr) tags = NextTags();
    if (tags != nullptr) {
      lock.unlock();
      tags->ReadNext();
      lock.lock();
      continue;
    }
    if (slot == nullptr) {
      ++idle_;
      work_.wait(lock);
      --idle_;
      continue;
    }
    slot->state = Slot::State::kReading;
    ++held_folders_;
    if (idle_ > 0 && FindWaiting() != stack_.size()) work_.notify_one();
    lock.unlock();
    Read(*slot);
    lock.lock();
    if (stop_) break;  // the stop leaves kReading slots to be read again
    slot->state = Slot::State::kRead;
    if (slot->in_stack) held_bytes_ += slot->bytes;
    read_.notify_all();
    // Idle workers join in on the files, one for each file beyond the one this worker takes.
    if (slot->tags != nullptr) {
      const std::size_t helpers = std::min<std::size_t>(idle_, slot->tags->size() - 1);
      for (std::size_t i = 0; i < helpers; ++i) work_.notify_one();
    }
  }
}

// The index of the nearest folder among the next `distance` that is not read yet, or the
// stack's size when there is none. Called with the lock held.
std::size_t PendingFolders::FindWaiting() const {
  const std::size_t size = stack_.size();
  const std::size_t end = size > limits_.distance ? size - limits_.distance : 0;
  for (std::size_t i = size; i > end; --i) {
    if (!Begun(*stack_[i - 1])) return i - 1;
  }
  return size;
}

// The nearest folder not read yet, if the limits leave room for it, dropping listings farther
// away when need be. Called with the lock held.
std::shared_ptr<PendingFolders::Slot> PendingFolders::NextToRead() {
  const std::size_t i = FindWaiting();
  if (i == stack_.size() || !MakeRoom(i)) return nullptr;
  return stack_[i];
}

// Makes room for one more listing, if need be by dropping the one farthest from the top of the
// stack, below the slot at `below`. False when the limits leave no room.
bool PendingFolders::MakeRoom(std::size_t below) {
  while (held_folders_ >= limits_.max_folders || held_bytes_ >= limits_.max_bytes) {
    std::size_t i = 0;
    while (i < below && stack_[i]->state != Slot::State::kRead) ++i;
    if (i == below) return false;
    Slot& far = *stack_[i];
    --held_folders_;
    held_bytes_ -= far.bytes;
    far.state = Slot::State::kWaiting;
    far.bytes = 0;
    std::vector<DirEntry>().swap(far.entries);
    far.tags.reset();
  }
  return true;
}

// Reads the whole listing of `slot`, without the lock. Stops early when the read-ahead stops.
void PendingFolders::Read(Slot& slot) {
  DirEntry entry;
  std::unique_ptr<DirListing> listing = fs_.ListFirst(slot.path, &entry, &slot.error);
  slot.listed = listing != nullptr;
  if (!slot.listed) return;
  do {
    slot.bytes += BytesOf(entry);
    slot.entries.push_back(std::move(entry));
  } while (!stop_ && listing->Next(&entry));
  listing.reset();
  if (tags_.reader != nullptr && !stop_) MakeTags(slot);
}

// The tags of the wanted files of the listing in `slot`, still to be read. Without the lock.
void PendingFolders::MakeTags(Slot& slot) {
  std::vector<std::size_t> entries;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < slot.entries.size(); ++i) {
    if (!tags_.wanted(slot.entries[i])) continue;
    entries.push_back(i);
    names.push_back(slot.entries[i].name);
    slot.bytes += sizeof(TrackTags) + slot.entries[i].name.size();
  }
  if (entries.empty()) return;
  slot.tags =
      std::make_shared<FolderTags>(*tags_.reader, slot.path, std::move(entries), std::move(names));
}

// The tags of the nearest folder read ahead whose files are not all begun, within the
// distance; null when there are none. Called with the lock held.
std::shared_ptr<FolderTags> PendingFolders::NextTags() const {
  const std::size_t size = stack_.size();
  const std::size_t end = size > limits_.distance ? size - limits_.distance : 0;
  for (std::size_t i = size; i > end; --i) {
    const Slot& slot = *stack_[i - 1];
    if (slot.state == Slot::State::kRead && slot.tags != nullptr && slot.tags->HasUnbegun()) {
      return slot.tags;
    }
  }
  return nullptr;
}

}  // namespace velmora
