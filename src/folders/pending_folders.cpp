#include "folders/pending_folders.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velmora {

// One pending folder, and, while its sub-folders wait, the parent they are opened in. Its
// path, parent and name never change once pushed; the rest is guarded by the mutex, except
// what only the worker that marked the slot kReading writes until it marks it kRead (the
// listing, its error, the identity found), which nobody else touches before that.
struct PendingFolders::Slot {
  enum class State { kWaiting, kReading, kRead };

  Slot(std::string p, std::shared_ptr<Slot> up, std::size_t at)
      : path(std::move(p)),
        parent(std::move(up)),
        name_at(at),
        depth(parent == nullptr ? 0 : parent->depth + 1) {}

  // The name to open: in the parent, the last name of the path; for the folder to mirror, the
  // path itself without one trailing separator (a root keeps its own).
  std::string name() const {
    if (parent != nullptr) return path.substr(name_at, path.size() - 1 - name_at);
    return path.size() > kRootLength ? path.substr(0, path.size() - 1) : path;
  }

  const std::string path;
  const std::shared_ptr<Slot> parent;  // null for the folder to mirror
  const std::size_t name_at;
  const std::size_t depth;
  State state = State::kWaiting;
  bool in_stack = true;
  bool counted = false;     // counted in held_folders_
  bool wanted = true;       // false once the walk dropped it unasked
  bool listed = false;      // a listing was given (entries[0] is its first entry)
  bool streamed = false;    // left to the walk, which lists it itself: it would pass max_bytes
  int error = 0;            // the error of opening or listing when it gave none
  std::size_t pending = 0;  // sub-folders pushed and not yet taken
  bool opened = false;      // identity is the one it had when first opened
  FileIdentity identity{};
  std::vector<DirEntry> entries;
  std::shared_ptr<FolderTags> tags;  // of the wanted entries, when the listing was read whole
  std::size_t bytes = 0;             // reserved in held_bytes_
};

int DefaultReadAheadThreads() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(hardware, 2, 4);
}

namespace {

ReadAheadLimits AtLeastOne(ReadAheadLimits limits) {
  limits.distance = std::max<std::size_t>(limits.distance, 1);
  limits.open_folders = std::max<std::size_t>(limits.open_folders, 1);
  return limits;
}

// The bytes a worker reserves at once, so that it takes the lock once per many entries.
constexpr std::size_t kReserveStep = 64 * 1024;

// A listing of an open folder that keeps the folder open while it lasts.
class HoldingListing final : public DirListing {
 public:
  HoldingListing(std::shared_ptr<Folder> folder, std::unique_ptr<DirListing> inner)
      : folder_(std::move(folder)), inner_(std::move(inner)) {}
  bool Next(DirEntry* entry) override { return inner_->Next(entry); }

 private:
  std::shared_ptr<Folder> folder_;
  std::unique_ptr<DirListing> inner_;
};

}  // namespace

PendingFolders::PendingFolders(FileSystem& fs, const ReadAheadLimits& limits, ReadAheadTags tags)
    : fs_(fs), limits_(AtLeastOne(limits)), tags_(std::move(tags)) {}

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

void PendingFolders::PushRoot(std::string path) {
  Push(std::make_shared<Slot>(std::move(path), nullptr, 0));
}

// The parent must be held open for the workers to read its sub-folders: the walk's own open
// folder, or, when a worker read it and let it go, the folder opened again by its name.
void PendingFolders::PushSub(std::string_view name) {
  const std::shared_ptr<Slot>& up = taken_;
  std::shared_ptr<Folder> held;
  {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!workers_.empty()) lock.lock();
    held = HeldFolder(*up);
    ++up->pending;
  }
  if (held == nullptr) {
    std::shared_ptr<Folder> folder = taken_folder_;
    if (folder != nullptr || Reopen(up, &folder) == 0) {
      std::unique_lock lock(mutex_, std::defer_lock);
      if (!workers_.empty()) lock.lock();
      Keep(up, std::move(folder));
    }
  }
  std::string path;
  path.reserve(up->path.size() + name.size() + 1);
  path.append(up->path).append(name).push_back(kPathSeparator);
  Push(std::make_shared<Slot>(std::move(path), up, up->path.size()));
}

void PendingFolders::Push(std::shared_ptr<Slot> slot) {
  if (workers_.empty()) {
    stack_.push_back(std::move(slot));
    return;
  }
  std::lock_guard lock(mutex_);
  stack_.push_back(std::move(slot));
  WakeIfLow();
}

std::string PendingFolders::Pop() {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!workers_.empty()) lock.lock();
  if (taken_ != nullptr) Release(*taken_);
  ahead_.reset();
  taken_ = std::move(stack_.back());
  stack_.pop_back();
  taken_folder_.reset();
  taken_parent_.reset();
  Leave(*taken_);
  if (Slot* up = taken_->parent.get()) {
    taken_parent_ = HeldFolder(*up);
    if (--up->pending == 0) LetGo(*up);
  }
  if (!workers_.empty()) {
    // The folder taken right after its parent was listed was pushed a moment ago, before any
    // worker could wake for it: a worker may still begin it, first of all, until it is asked
    // for, while the walk makes its mirror folder.
    if (taken_->state == Slot::State::kWaiting && taken_parent_ != nullptr) {
      ahead_ = taken_;
      if (idle_ > 0) work_.notify_one();  // that worker wakes the next, if need be
    } else {
      WakeIfLow();
    }
  }
  return taken_->path;
}

// A slot leaves the stack: it no longer counts against the listings held, and a worker that is
// reading it will not count it again. Called with the lock held.
void PendingFolders::Leave(Slot& slot) {
  slot.in_stack = false;
  if (slot.counted) --held_folders_;
  slot.counted = false;
}

// The walk is done with the listing of `slot`: its bytes no longer count, and a worker that is
// still reading it stops. Called with the lock held.
void PendingFolders::Release(Slot& slot) {
  slot.wanted = false;
  if (slot.counted) --held_folders_;  // a worker began it after it was taken
  slot.counted = false;
  held_bytes_ -= slot.bytes;
  slot.bytes = 0;
  if (slot.state != Slot::State::kReading) {
    std::vector<DirEntry>().swap(slot.entries);
    slot.tags.reset();
  }
}

std::unique_ptr<DirListing> PendingFolders::ListTaken(DirEntry* first, int* error,
                                                      std::shared_ptr<FolderTags>* tags) {
  if (!started_) StartReadAhead();
  const std::shared_ptr<Slot> slot = taken_;
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!workers_.empty()) lock.lock();
  // No worker begins it from now on; one that began it is waited for.
  ahead_.reset();
  if (lock.owns_lock()) {
    read_.wait(lock, [&] { return slot->state != Slot::State::kReading; });
  }
  Leave(*slot);            // a worker that read it after it was taken counted it
  bool read_here = false;  // read whole here, and counted
  if (tags_.reader != nullptr && lock.owns_lock()) {
    // A folder that no worker has read is read whole here, so that the workers can share the
    // reading of its tags with the walk; they turn to this folder's tags first.
    if (slot->state == Slot::State::kWaiting) {
      ++listed_by_walk_;
      read_here = true;
      lock.unlock();
      ReadTaken(slot);
      lock.lock();
    }
    walk_tags_ = slot->streamed ? nullptr : slot->tags;
    if (walk_tags_ != nullptr && walk_tags_->HasUnbegun() && idle_ > 0) work_.notify_all();
  }
  if (slot->state == Slot::State::kWaiting || slot->streamed) {
    if (!read_here) ++listed_by_walk_;
    if (lock.owns_lock()) lock.unlock();
    return ListItself(slot, first, error);
  }
  if (!slot->listed) {
    *error = slot->error;
    return nullptr;
  }
  std::vector<DirEntry> entries = std::move(slot->entries);
  if (tags != nullptr) *tags = slot->tags;
  Release(*slot);
  if (lock.owns_lock()) lock.unlock();
  *first = std::move(entries.front());
  return std::make_unique<ReadListing>(std::move(entries));
}

// Reads the taken folder whole on the walk's thread, as a worker reads one, within the same
// bounds: a listing that would pass max_bytes is left streamed, and listed entry by entry.
// Called without the lock.
void PendingFolders::ReadTaken(const std::shared_ptr<Slot>& slot) {
  std::shared_ptr<Folder> parent = taken_parent_;
  int error = 0;
  if (slot->parent != nullptr && parent == nullptr) error = Reopen(slot->parent, &parent);
  std::unique_lock lock(mutex_);
  slot->state = Slot::State::kReading;
  if (error != 0) {
    slot->error = error;
    slot->listed = false;
  } else {
    lock.unlock();
    Read(slot, std::move(parent));
    lock.lock();
  }
  slot->state = Slot::State::kRead;
}

// Opens the taken folder in its parent (opened again when it was let go) and lists it entry by
// entry.
std::unique_ptr<DirListing> PendingFolders::ListItself(const std::shared_ptr<Slot>& slot,
                                                       DirEntry* first, int* error) {
  std::shared_ptr<Folder> parent = taken_parent_;
  std::shared_ptr<Folder> folder;
  int failure = 0;
  if (slot->parent != nullptr && parent == nullptr) failure = Reopen(slot->parent, &parent);
  if (failure == 0) failure = Open(*slot, parent.get(), &folder);
  if (failure != 0) {
    *error = failure;
    return nullptr;
  }
  if (slot->parent == nullptr) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!workers_.empty()) lock.lock();
    root_folder_ = folder;
    root_slot_ = slot.get();
  }
  taken_folder_ = folder;
  std::unique_ptr<DirListing> listing = fs_.ListOpenFolder(*folder, first, error);
  if (listing == nullptr) return nullptr;
  return std::make_unique<HoldingListing>(std::move(folder), std::move(listing));
}

// Opens the folder of `slot`: the folder to mirror by its path, any other by its name in
// `parent`, never through a link. A folder opened before must be the very same folder.
int PendingFolders::Open(Slot& slot, Folder* parent, std::shared_ptr<Folder>* folder) {
  std::unique_ptr<Folder> opened;
  const int error = slot.parent == nullptr
                        ? fs_.OpenFolder(slot.name(), &opened)
                        : fs_.OpenSubFolder(*parent, slot.name(), SubFolderUse::kList, &opened);
  if (error != 0) return error;
  const FileIdentity identity = opened->identity();
  if (slot.parent != nullptr && refused_ != FileIdentity{} && identity == refused_) {
    return kErrorProtected;
  }
  if (slot.opened && identity != slot.identity) return kErrorMoved;
  slot.opened = true;
  slot.identity = identity;
  *folder = std::move(opened);
  return 0;
}

// Opens the folder of `slot` again, from the nearest folder above it that is held open, name by
// name; the folders on the way that still have sub-folders pending are held again. On the
// walk's thread only.
int PendingFolders::Reopen(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder>* folder) {
  std::vector<std::shared_ptr<Slot>> chain;
  std::shared_ptr<Folder> base;
  for (std::shared_ptr<Slot> at = slot; at != nullptr; at = at->parent) {
    {
      std::unique_lock lock(mutex_, std::defer_lock);
      if (!workers_.empty()) lock.lock();
      base = HeldFolder(*at);
    }
    if (base != nullptr) break;
    chain.push_back(at);
  }
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    std::shared_ptr<Folder> opened;
    if (const int error = Open(**at, base.get(), &opened)) return error;
    {
      std::unique_lock lock(mutex_, std::defer_lock);
      if (!workers_.empty()) lock.lock();
      if ((*at)->pending > 0) Keep(*at, opened);
    }
    base = std::move(opened);
  }
  *folder = std::move(base);
  return 0;
}

// The open folder held for `slot`, or null. Called with the lock held.
std::shared_ptr<Folder> PendingFolders::HeldFolder(const Slot& slot) {
  if (&slot == root_slot_) return root_folder_;
  for (const Held& held : held_) {
    if (held.slot == &slot && !held.alive.expired()) return held.folder;
  }
  return nullptr;
}

// Holds `folder` open for `slot`. When open_folders are held already, the one nearest the root
// is let go: the walk comes back to it last, and opens it again then. Called with the lock held.
void PendingFolders::Keep(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> folder) {
  if (slot.get() == root_slot_) return;
  std::erase_if(held_, [](const Held& held) { return held.alive.expired(); });
  if (std::any_of(held_.begin(), held_.end(),
                  [&](const Held& held) { return held.slot == slot.get(); })) {
    return;
  }
  if (held_.size() >= limits_.open_folders) {
    const auto shallowest = std::min_element(
        held_.begin(), held_.end(), [](auto& a, auto& b) { return a.slot->depth < b.slot->depth; });
    held_.erase(shallowest);
  }
  held_.push_back({slot.get(), slot, std::move(folder)});
  peak_open_ = std::max(peak_open_, held_.size());
}

// Lets go of the folder held for `slot`, whose sub-folders have all been taken. Called with the
// lock held.
void PendingFolders::LetGo(const Slot& slot) {
  std::erase_if(held_, [&](const Held& held) { return held.slot == &slot; });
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
  const auto restart = [this](Slot& slot) {
    if (slot.state != Slot::State::kReading) return;
    slot.state = Slot::State::kWaiting;
    held_bytes_ -= slot.bytes;
    slot.bytes = 0;
    slot.entries.clear();
    slot.tags.reset();
  };
  for (const std::shared_ptr<Slot>& slot : stack_) restart(*slot);
  if (taken_ != nullptr) restart(*taken_);
  ahead_.reset();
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
    std::shared_ptr<Folder> parent;
    std::shared_ptr<Slot> slot = tags == nullptr ? NextToRead(&parent) : nullptr;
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
    slot->counted = true;
    ++held_folders_;
    if (idle_ > 0 && FindWaiting() != stack_.size()) work_.notify_one();
    lock.unlock();
    Read(slot, std::move(parent));
    lock.lock();
    if (stop_) break;  // the stop leaves kReading slots to be read again
    slot->state = Slot::State::kRead;
    if (!slot->wanted) {  // the walk took it and went on without it
      std::vector<DirEntry>().swap(slot->entries);
      slot->tags.reset();
    }
    read_.notify_all();
    // Idle workers join in on the files, one for each file beyond the one this worker takes.
    if (slot->tags != nullptr) {
      const std::size_t helpers =
          std::min<std::size_t>(static_cast<std::size_t>(idle_), slot->tags->size() - 1);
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

// The nearest folder not read yet, if its parent is held open and the limits leave room for
// it, dropping listings farther away when need be; `*parent` gets its parent. A folder whose
// parent was let go is left to the walk. Called with the lock held.
std::shared_ptr<PendingFolders::Slot> PendingFolders::NextToRead(std::shared_ptr<Folder>* parent) {
  if (ahead_ != nullptr && !Begun(*ahead_)) {
    *parent = taken_parent_;
    if (!MakeRoom(stack_.size())) return nullptr;
    return ahead_;
  }
  const std::size_t i = FindWaiting();
  if (i == stack_.size() || stack_[i]->parent == nullptr) return nullptr;
  *parent = HeldFolder(*stack_[i]->parent);
  if (*parent == nullptr || !MakeRoom(i)) return nullptr;
  return stack_[i];
}

// Makes room for one more listing, if need be by dropping the ones farthest from the top of
// the stack, below the slot at `below`. False when the limits leave no room.
bool PendingFolders::MakeRoom(std::size_t below) {
  while (held_folders_ >= limits_.max_folders || held_bytes_ >= limits_.max_bytes) {
    std::size_t i = 0;
    while (i < below && (stack_[i]->state != Slot::State::kRead || !stack_[i]->counted)) ++i;
    if (i == below) return false;
    Slot& far = *stack_[i];
    far.state = Slot::State::kWaiting;
    far.counted = false;
    --held_folders_;
    held_bytes_ -= far.bytes;
    far.bytes = 0;
    far.listed = false;
    std::vector<DirEntry>().swap(far.entries);
    far.tags.reset();
  }
  return true;
}

// Reserves `bytes` more for the listing `slot` is reading, dropping listings read farther down
// the stack when need be. False when they do not fit, or the walk no longer wants the listing.
// Called with the lock held.
bool PendingFolders::Reserve(Slot& slot, std::size_t bytes) {
  if (stop_ || !slot.wanted) return false;
  std::size_t below = stack_.size();
  if (slot.in_stack) {
    while (below > 0 && stack_[below - 1].get() != &slot) --below;
    if (below > 0) --below;
  }
  while (held_bytes_ + bytes > limits_.max_bytes) {
    std::size_t i = 0;
    while (i < below && (stack_[i]->state != Slot::State::kRead || stack_[i]->bytes == 0)) ++i;
    if (i == below) return false;
    Slot& far = *stack_[i];
    far.state = Slot::State::kWaiting;
    if (far.counted) --held_folders_;
    far.counted = false;
    held_bytes_ -= far.bytes;
    far.bytes = 0;
    far.listed = false;
    std::vector<DirEntry>().swap(far.entries);
    far.tags.reset();
  }
  held_bytes_ += bytes;
  slot.bytes += bytes;
  peak_bytes_ = std::max(peak_bytes_, held_bytes_);
  return true;
}

// Opens `slot` in `parent` and reads its whole listing, without the lock, within the bytes it
// can reserve: a listing that does not fit is dropped and left to the walk. Stops early when
// the read-ahead stops. A folder that holds sub-folders is held open for them.
void PendingFolders::Read(const std::shared_ptr<Slot>& held_slot, std::shared_ptr<Folder> parent) {
  Slot& slot = *held_slot;
  std::shared_ptr<Folder> folder;
  slot.error = Open(slot, parent.get(), &folder);
  parent.reset();
  slot.listed = false;
  if (slot.error != 0 || stop_) return;
  if (slot.parent == nullptr) {  // only the walk reads the folder to mirror (ReadTaken)
    std::lock_guard lock(mutex_);
    root_folder_ = folder;
    root_slot_ = &slot;
  }
  DirEntry entry;
  std::unique_ptr<DirListing> listing = fs_.ListOpenFolder(*folder, &entry, &slot.error);
  if (listing == nullptr) return;
  slot.listed = true;
  std::size_t left = 0;  // reserved and not used yet
  bool holds_folders = false;
  do {
    std::size_t bytes = NameBytes(entry);
    std::size_t grown = slot.entries.capacity();
    if (slot.entries.size() == grown) {
      grown = std::max<std::size_t>(64, grown * 2);
      bytes += (grown - slot.entries.capacity()) * sizeof(DirEntry);
    }
    if (bytes > left) {
      const std::size_t step = std::max(bytes, std::min(kReserveStep, limits_.max_bytes));
      std::lock_guard lock(mutex_);
      if (!Reserve(slot, step)) {
        // Left to the walk for good: it holds nothing, and no worker reads it again.
        held_bytes_ -= slot.bytes;
        slot.bytes = 0;
        if (slot.counted) --held_folders_;
        slot.counted = false;
        slot.streamed = slot.wanted && !stop_;
        slot.listed = false;
        std::vector<DirEntry>().swap(slot.entries);
        return;
      }
      left += step;
    }
    left -= bytes;
    slot.entries.reserve(grown);
    holds_folders = holds_folders ||
                    (IsPlainFolder(entry.attributes) && entry.name != "." && entry.name != "..");
    slot.entries.push_back(std::move(entry));
  } while (!stop_ && listing->Next(&entry));
  listing.reset();
  if (tags_.reader != nullptr && !stop_) MakeTags(slot);
  if (!holds_folders) return;
  std::lock_guard lock(mutex_);
  if (slot.wanted && !stop_) Keep(held_slot, std::move(folder));
}

// The tags of the wanted files of the listing in `slot`, still to be read, within the bytes
// they can reserve: without room for them the writer reads each file's tags itself. Without
// the lock.
void PendingFolders::MakeTags(Slot& slot) {
  std::vector<std::size_t> entries;
  std::vector<std::string> names;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < slot.entries.size(); ++i) {
    if (!tags_.wanted(slot.entries[i])) continue;
    entries.push_back(i);
    names.push_back(slot.entries[i].name);
    bytes += TagBytes(slot.entries[i]);
  }
  if (entries.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (!Reserve(slot, bytes)) return;
  }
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
