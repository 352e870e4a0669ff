// The stack, the walk's order and the listings read ahead. What is made and written ahead, and
// how it is taken back, is in work_ahead.cpp.

#include "folders/pending_folders.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "folders/pending_slot.h"

namespace velmora {

int DefaultReadAheadThreads() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(hardware, 2, 4);
}

int DefaultMostReadAheadThreads() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(2 * hardware, 8, 16);
}

int DefaultWriterThreads(bool on_share) {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return on_share ? std::clamp(2 * hardware, 8, 16) : std::clamp(hardware, 2, 4);
}

namespace {

ReadAheadLimits AtLeastOne(ReadAheadLimits limits) {
  limits.distance = std::max<std::size_t>(limits.distance, 1);
  limits.open_folders = std::max<std::size_t>(limits.open_folders, 1);
  return limits;
}

WriteAheadLimits Checked(WriteAheadLimits write) {
  write.distance = std::max<std::size_t>(write.distance, 1);
  if (write.planner == nullptr) write.threads = 0;
  return write;
}

// The bytes a reader reserves at once, so that it takes the lock once per many entries, and
// those it reserves as it begins a listing, which most listings do not pass.
constexpr std::size_t kReserveStep = 64 * 1024;
constexpr std::size_t kFirstReserve = 64 * sizeof(DirEntry) + 4096;

// Where the places in the walk's order start counting when it is worked out: folders pushed in
// front of it count down from there, and a place never comes near -1, which stands for none.
constexpr int64_t kOrderBase = int64_t{1} << 40;

// The most sub-folders of one listing that are worked out ahead as the walk will push them:
// a folder with more is left to the walk, which pushes them itself.
constexpr std::size_t kMaxPredictedChildren = 4096;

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

// Without a planner the walk is taken to push every folder a listing holds.
bool PushesByDefault(const DirEntry& entry) {
  return IsFolderNotLink(entry.attributes) && entry.name != "." && entry.name != "..";
}

}  // namespace

PendingFolders::PendingFolders(FileSystem& fs, const ReadAheadLimits& limits, ReadAheadTags tags,
                               WriteAheadLimits write)
    : fs_(fs), limits_(AtLeastOne(limits)), tags_(std::move(tags)), write_(Checked(write)) {}

PendingFolders::~PendingFolders() {
  StopAhead();
  // The slots go with the stack and the order; none is counted any more.
  for (Slot* slot : counted_) slot->counted = false;
  counted_.clear();
}

PendingFolders::Lock PendingFolders::LockIfWorkers() {
  Lock lock(mutex_, std::defer_lock);
  if (!readers_.empty() || !writers_.empty()) lock.lock();
  return lock;
}

// The workers start with the first listing asked for: the walk takes its first folder at once,
// and that one it lists best itself, entry by entry as it works, not whole after a worker.
// A thread that the system refuses to start is done without: the work it would have done is
// done by the others, or when the walk gets there.
void PendingFolders::StartWorkers() {
  started_ = true;
  for (int i = 0; i < limits_.threads; ++i) StartReader();
  if (writes_off_) return;
  try {
    for (int i = 0; i < write_.threads; ++i) writers_.emplace_back([this] { WriteWork(); });
  } catch (const std::system_error&) {
  }
}

void PendingFolders::StartReader() {
  try {
    readers_.emplace_back([this] { ReadWork(); });
  } catch (const std::system_error&) {
  }
}

// The walk waits for a listing, or for tags, that the readers have not read: after a few
// such waits one more reader joins, up to most_threads. A warm cache without tags never gets
// there. Called on the walk's thread, with the lock held.
void PendingFolders::MoreReaders() {
  constexpr int kWaitsForAReader = 4;
  if (static_cast<int>(readers_.size()) >= limits_.most_threads) return;
  if (++listing_waits_ < kWaitsForAReader) return;
  listing_waits_ = 0;
  StartReader();
}

// Where `slot` stands in the walk's order worked out last; order_.size() when not there.
std::size_t PendingFolders::Position(const Slot& slot) const {
  return slot.order_index < 0 ? order_.size()
                              : static_cast<std::size_t>(slot.order_index - order_start_);
}

bool PendingFolders::Begun(const Slot& slot) const {
  return slot.state != Slot::State::kWaiting;
}

std::shared_ptr<PendingFolders::Slot> PendingFolders::NewSlot(std::string path,
                                                              std::shared_ptr<Slot> up,
                                                              std::size_t at) {
  auto slot = std::make_shared<Slot>(std::move(path), std::move(up), at);
  if (limits_.threads > 0 && write_.planner != nullptr) slot->plan_job = Slot::Job::kWaiting;
  return slot;
}

void PendingFolders::PushRoot(std::string path) {
  std::shared_ptr<Slot> root = NewSlot(std::move(path), nullptr, 0);
  root->in_stack = true;
  Push(std::move(root));
}

// A sub-folder that a listing read ahead foretold is the very slot worked on ahead; the ones the
// walk passes without pushing them are dropped. Any other is a new slot, whose parent must be
// held open for the readers: the walk's own open folder, or, when a reader read it and let it
// go, the folder opened again by its name.
void PendingFolders::PushSub(std::string_view name) {
  const std::shared_ptr<Slot>& up = taken_;
  Lock lock = LockIfWorkers();
  if (up->children_known) {
    for (std::size_t i = up->passed; i < up->children.size(); ++i) {
      if (up->children[i]->name() != name) continue;
      DropChildren(*up, up->passed, i, lock);
      up->passed = i + 1;
      std::shared_ptr<Slot> child = up->children[i];
      child->in_stack = true;
      stack_.push_back(std::move(child));  // where the walk's order has it already
      if (order_stale_) WakeIfLow();
      return;
    }
    DropChildren(*up, up->passed, up->children.size(), lock);
    up->children_known = false;
  }
  std::shared_ptr<Folder> held = HeldFolder(*up);
  ++up->pending;
  if (held == nullptr) {
    std::shared_ptr<Folder> folder = taken_folder_;
    if (lock.owns_lock()) lock.unlock();
    const int error = folder != nullptr ? 0 : Reopen(up, &folder);
    if (!readers_.empty() || !writers_.empty()) lock.lock();
    if (error == 0) Keep(up, std::move(folder));
  }
  std::string path;
  path.reserve(up->path.size() + name.size() + 1);
  path.append(up->path).append(name).push_back(kPathSeparator);
  std::shared_ptr<Slot> child = NewSlot(std::move(path), up, up->path.size());
  child->in_stack = true;
  up->children.push_back(child);
  up->passed = up->children.size();
  if (WritesAhead()) {
    // A sibling pushed before whose name has the same key may be one folder with it in the
    // mirror: what was made ahead for it is taken back, and neither goes ahead.
    const auto [at, first] = up->child_keys.emplace(write_.planner->NameKey(name), child.get());
    if (!first) {
      child->name_clash = true;
      if (!at->second->name_clash) {
        at->second->name_clash = true;
        AwaitJobs(*at->second, lock);
        TakeBack(*at->second);
      }
    }
    AllowMirror(*child);
  }
  // The walk takes the folder pushed last first: it leads the walk's order.
  if (!order_stale_) {
    child->order_index = --order_start_;
    order_.push_front(child);
    TrimOrder();
    StepsFrom(0);
  }
  if (WritesAhead()) WakeWriterFor(*child);
  stack_.push_back(std::move(child));
  WakeIfLow();
}

void PendingFolders::Push(std::shared_ptr<Slot> slot) {
  Lock lock = LockIfWorkers();
  stack_.push_back(std::move(slot));
  order_stale_ = true;
  WakeIfLow();
}

std::string PendingFolders::Pop() {
  Lock lock = LockIfWorkers();
  if (taken_ != nullptr) FinishTaken(lock);
  ahead_.reset();
  taken_ = std::move(stack_.back());
  stack_.pop_back();
  taken_->in_stack = false;
  taken_->taken = true;
  taken_folder_.reset();
  taken_parent_.reset();
  Leave(*taken_);
  if (Slot* up = taken_->parent.get()) {
    taken_parent_ = HeldFolder(*up);
    if (--up->pending == 0) LetGo(*up);
  }
  // The walk's order foretold this folder: it leaves the front.
  if (!order_stale_ && !order_.empty() && order_.front() == taken_) {
    taken_->order_index = -1;
    order_.pop_front();
    ++order_start_;
  } else {
    order_stale_ = true;
  }
  if (!readers_.empty()) {
    // The folder taken right after its parent was listed was pushed a moment ago, before any
    // reader could wake for it: a reader may still begin it, first of all, until it is asked
    // for, while the walk makes its mirror folder.
    if (taken_->state == Slot::State::kWaiting && taken_parent_ != nullptr) {
      ahead_ = taken_;
      if (idle_readers_ > 0) work_.notify_one();  // that reader wakes the next, if need be
      WakeWriters();
      return taken_->path;
    }
  }
  WakeNear();
  return taken_->path;
}

// The walk is done with the folder it took before: its listing goes, and what was done ahead
// for it and not taken, or for sub-folders it did not push, is taken back.
void PendingFolders::FinishTaken(Lock& lock) {
  Slot& done = *taken_;
  Release(done);
  if (done.children_known) DropChildren(done, done.passed, done.children.size(), lock);
  AwaitJobs(done, lock);
  TakeBack(done);
  std::unordered_map<std::string, Slot*>().swap(done.child_keys);
  // Its sub-folders are in the stack, or gone: they no longer need it to find them (and each
  // keeps its parent only while it lives).
  std::vector<std::shared_ptr<Slot>>().swap(done.children);
  done.passed = 0;
  done.children_known = false;
}

// A slot leaves the stack: it no longer counts against the listings held, and a reader that is
// reading it will not count it again. Called with the lock held.
void PendingFolders::Leave(Slot& slot) {
  Uncount(slot);
}

// A listing read or being read by a reader counts against max_folders. Called with the lock
// held.
void PendingFolders::Count(Slot& slot) {
  if (slot.counted) return;
  slot.counted = true;
  ++held_folders_;
  slot.counted_at = counted_.size();
  counted_.push_back(&slot);
}

void PendingFolders::Uncount(Slot& slot) {
  if (!slot.counted) return;
  slot.counted = false;
  --held_folders_;
  counted_[slot.counted_at] = counted_.back();
  counted_[slot.counted_at]->counted_at = slot.counted_at;
  counted_.pop_back();
}

// The walk is done with the listing of `slot`: its bytes no longer count, and a reader that is
// still reading it stops. Called with the lock held.
void PendingFolders::Release(Slot& slot) {
  slot.wanted = false;
  Uncount(slot);  // a reader began it after it was taken
  held_bytes_ -= slot.bytes;
  slot.bytes = 0;
  if (slot.state != Slot::State::kReading) {
    std::vector<DirEntry>().swap(slot.entries);
    slot.tags.reset();
  }
}

// The next folders in the walk's order, as far as the listings read ahead tell it: the
// sub-folders the folder in hand has yet to push, the stack from its top, and below each
// folder whose listing is known the sub-folders it will push, the last first. Called with the
// lock held.
bool PendingFolders::Predict() {
  const std::size_t limit = OrderLimit();
  // Worked out again when it changed, and when the folders taken since left it short of
  // what it could hold.
  if (!order_stale_ && (order_whole_ || order_.size() + limit / 4 >= limit)) return false;
  order_stale_ = false;
  for (const std::shared_ptr<Slot>& slot : order_) slot->order_index = -1;
  order_.clear();
  order_start_ = kOrderBase;
  read_from_ = write_from_ = order_start_;
  std::vector<Slot*> next;  // as the walk's stack will be, the next folder at the back
  const std::size_t from = stack_.size() > limit ? stack_.size() - limit : 0;
  bool cut = from > 0;  // folders were left out: the order may miss some
  for (std::size_t i = from; i < stack_.size(); ++i) next.push_back(stack_[i].get());
  if (taken_ != nullptr && taken_->children_known) {
    for (std::size_t i = taken_->passed; i < taken_->children.size(); ++i) {
      next.push_back(taken_->children[i].get());
    }
  }
  while (!next.empty() && order_.size() < limit) {
    Slot* slot = next.back();
    next.pop_back();
    if (slot->dropped) continue;
    slot->order_index = order_start_ + static_cast<int64_t>(order_.size());
    order_.push_back(slot->shared_from_this());
    if (!slot->children_known) continue;
    const std::size_t room = limit - order_.size();
    const std::size_t count = slot->children.size();
    cut = cut || count > room;
    for (std::size_t i = count > room ? count - room : 0; i < count; ++i) {
      next.push_back(slot->children[i].get());
    }
  }
  order_whole_ = !cut && next.empty();
  return true;
}

// The most folders the walk's order holds: twice as many as are worked on ahead, so that a
// folder read ahead keeps its place in it while the sub-folders of nearer ones come in before
// it.
std::size_t PendingFolders::OrderLimit() const {
  return 2 * std::max(limits_.distance, write_.distance);
}

// The walk's order beyond OrderLimit() is worked out when the walk comes nearer. Called with
// the lock held.
void PendingFolders::TrimOrder() {
  while (order_.size() > OrderLimit()) {
    order_.back()->order_index = -1;
    order_.pop_back();
    order_whole_ = false;
  }
}

// The sub-folders of `slot`, just foretold, enter the walk's order right behind it, the last
// first: the walk takes each right after its parent, or after the sub-folders of the one after
// it, which are not known yet. Called with the lock held.
void PendingFolders::OrderChildren(const Slot& slot) {
  if (order_stale_ || slot.order_index < 0) return;  // worked out when the walk gets nearer
  const std::size_t at = Position(slot) + 1;
  const std::size_t count = std::min(slot.children.size(), OrderLimit() - at);
  std::vector<std::shared_ptr<Slot>> next(slot.children.rbegin(), slot.children.rbegin() + count);
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at),
                std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
  TrimOrder();
  for (std::size_t i = at; i < order_.size(); ++i) {
    order_[i]->order_index = order_start_ + static_cast<int64_t>(i);
  }
  StepsFrom(at);
}

// Whether the folder at `i` of the walk's order waits for a reader to wake: its listing
// not begun, within half the distance read ahead, or, within half the folders written ahead,
// its listing read and its playlist not planned. Called with the lock held.
bool PendingFolders::WaitsForReader(std::size_t i) const {
  const Slot& slot = *order_[i];
  const bool unread =
      i <= limits_.distance / 2 && !Begun(slot) && !slot.streamed && slot.parent != nullptr;
  const bool to_plan = i <= write_.distance / 2 && slot.plan_job == Slot::Job::kWaiting &&
                       slot.state == Slot::State::kRead;
  return unread || to_plan;
}

// Readers are woken when a folder waits for one (WaitsForReader); not for every folder pushed
// or taken: one wake starts a chain of readers that fill the whole distance again, so that the
// walk's thread pays for one wake at most per call, and none while the next folders are read
// ahead. Called with the lock held.
void PendingFolders::WakeIfLow() {
  if (idle_readers_ == 0) return;
  Predict();
  const std::size_t near =
      std::min(order_.size(), std::max(limits_.distance, write_.distance) / 2 + 1);
  for (std::size_t i = From(read_from_); i < near; ++i) {
    if (WaitsForReader(i)) {
      work_.notify_one();
      return;
    }
  }
}

// A writer is woken for a step of `slot` that just became possible only when the slot is
// within half the folders written ahead: one wake starts a chain of writers that do every
// step in reach (NextToWrite), and a step farther on waits until the walk comes nearer
// (WakeNear), so that the writers wake once for many folders, not once for each. The walk's
// own folder is left to the walk. Called with the lock held.
void PendingFolders::WakeWriterFor(const Slot& slot) {
  if (idle_writers_ == 0 || !WriterStepIn(slot)) return;
  if (!order_stale_ && (slot.order_index < 0 || Position(slot) > write_.distance / 2)) return;
  write_work_.notify_one();
}

// Wakes a writer when any folder in reach has a step for one. Called with the lock held.
void PendingFolders::WakeWriters() {
  if (idle_writers_ == 0) return;
  bool more = false;
  if (NextToWrite(&more) != nullptr) write_work_.notify_one();
}

// The walk took the next folder of its order: the folders one step nearer may now wait for a
// reader or a writer to wake; when the order had to be worked out again, any folder may.
// Called with the lock held.
void PendingFolders::WakeNear() {
  if (Predict()) {
    WakeIfLow();
    WakeWriters();
    return;
  }
  if (idle_readers_ > 0) {
    for (const std::size_t i : {limits_.distance / 2, write_.distance / 2}) {
      if (i < order_.size() && WaitsForReader(i)) {
        work_.notify_one();
        break;
      }
    }
  }
  if (write_.distance / 2 < order_.size()) WakeWriterFor(*order_[write_.distance / 2]);
}

std::unique_ptr<DirListing> PendingFolders::ListTaken(DirEntry* first, int* error,
                                                      std::shared_ptr<FolderTags>* tags) {
  if (!started_) StartWorkers();
  const std::shared_ptr<Slot> slot = taken_;
  Lock lock = LockIfWorkers();
  // No reader begins it from now on; one that began it, or plans its playlist, is waited for.
  ahead_.reset();
  // The readers are behind when the walk gets to a folder they could have listed, or whose
  // playlist they could have planned, and have not done so yet.
  if (!readers_.empty() && (slot->state == Slot::State::kReading ||
                            (slot->state == Slot::State::kWaiting && taken_parent_ != nullptr) ||
                            slot->plan_job == Slot::Job::kRunning || PlanWaits(*slot))) {
    MoreReaders();
  }
  if (slot->plan_job == Slot::Job::kWaiting) slot->plan_job = Slot::Job::kOff;
  if (lock.owns_lock()) {
    AwaitDone(lock, [&] {
      return slot->state != Slot::State::kReading && slot->plan_job != Slot::Job::kRunning;
    });
  }
  Leave(*slot);            // a reader that read it after it was taken counted it
  bool read_here = false;  // read whole here, and counted
  if (tags_.reader != nullptr && !readers_.empty()) {
    // A folder that no reader has read is read whole here, so that the readers can share the
    // reading of its tags with the walk; they turn to this folder's tags first.
    if (slot->state == Slot::State::kWaiting) {
      ++listed_by_walk_;
      read_here = true;
      lock.unlock();
      ReadTaken(slot);
      lock.lock();
    }
    walk_tags_ = slot->streamed ? nullptr : slot->tags;
    if (walk_tags_ != nullptr && !walk_tags_->AllRead()) {
      MoreReaders();  // the readers are behind with the tags
      if (walk_tags_->HasUnbegun() && idle_readers_ > 0) work_.notify_all();
    }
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

// Reads the taken folder whole on the walk's thread, as a reader reads one, within the same
// bounds: a listing that would pass max_bytes is left streamed, and listed entry by entry.
// Called without the lock.
void PendingFolders::ReadTaken(const std::shared_ptr<Slot>& slot) {
  std::shared_ptr<Folder> parent = taken_parent_;
  int error = 0;
  if (slot->parent != nullptr && parent == nullptr) error = Reopen(slot->parent, &parent);
  Lock lock(mutex_);
  slot->state = Slot::State::kReading;
  if (error != 0) {
    slot->error = error;
    slot->listed = false;
  } else {
    lock.unlock();
    Reading reading;
    Read(slot, std::move(parent), &reading);
    lock.lock();
    Finish(slot, &reading);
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
    Lock lock = LockIfWorkers();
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
      Lock lock = LockIfWorkers();
      base = HeldFolder(*at);
    }
    if (base != nullptr) break;
    chain.push_back(at);
  }
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    std::shared_ptr<Folder> opened;
    if (const int error = Open(**at, base.get(), &opened)) return error;
    {
      Lock lock = LockIfWorkers();
      if ((*at)->pending > 0) Keep(*at, opened);
    }
    base = std::move(opened);
  }
  *folder = std::move(base);
  return 0;
}

// The open folder held for `slot`, or null. Called with the lock held.
std::shared_ptr<Folder> PendingFolders::HeldFolder(const Slot& slot) {
  return &slot == root_slot_ ? root_folder_ : slot.held;
}

// When the walk needs the folder held for `slot` again, as a rank: the larger, the later. A
// folder not taken yet is needed when the walk reaches it, its sub-folders right behind it,
// and one beyond the walk's order worked out so far after every folder in it; the folder in
// hand is needed at once; a folder the walk is inside is needed again after the folders below
// it, and the nearer the root the later.
// Called with the lock held.
std::size_t PendingFolders::NeededAt(const Slot& slot) const {
  constexpr std::size_t kLast = static_cast<std::size_t>(-1);
  if (&slot == taken_.get()) return 0;
  if (!slot.taken) return slot.order_index < 0 ? kLast : Position(slot);
  return kLast / 2 - slot.depth;
}

// Holds `folder` open for `slot`. When open_folders are held already, the one the walk needs
// last is let go, or none is held for `slot` when that is `slot` itself: the walk opens it
// again when it gets there. Called with the lock held.
void PendingFolders::Keep(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> folder) {
  if (slot.get() == root_slot_ || slot->held != nullptr) return;
  std::erase_if(held_, [](const Held& held) { return held.alive.expired(); });
  if (held_.size() >= limits_.open_folders) {
    const auto last = std::max_element(held_.begin(), held_.end(), [&](auto& a, auto& b) {
      return NeededAt(*a.slot) < NeededAt(*b.slot);
    });
    if (NeededAt(*slot) >= NeededAt(*last->slot)) return;
    last->slot->held.reset();
    held_.erase(last);
  }
  slot->held = std::move(folder);
  held_.push_back({slot.get(), slot});
  StepsBelow(*slot);
  peak_open_ = std::max(peak_open_, held_.size());
}

// Lets go of the folder held for `slot`, whose sub-folders have all been taken. Called with the
// lock held.
void PendingFolders::LetGo(Slot& slot) {
  if (slot.held == nullptr) return;
  slot.held.reset();
  std::erase_if(held_, [&](const Held& held) { return held.slot == &slot; });
}

void PendingFolders::ReadWork() {
  Lock lock(mutex_);
  while (!stop_) {
    // First the tags of the walk's folder, which the walk is about to wait for; then the next
    // listing; then the nearest playlist to plan; then the tags of the nearest folders read
    // ahead.
    std::shared_ptr<FolderTags> tags;
    if (walk_tags_ != nullptr && walk_tags_->HasUnbegun()) tags = walk_tags_;
    std::shared_ptr<Folder> parent;
    bool plan = false;
    bool more = false;
    std::shared_ptr<Slot> slot = tags == nullptr ? NextToRead(&parent, &plan, &more) : nullptr;
    std::shared_ptr<Slot> to_plan = plan ? std::exchange(slot, nullptr) : nullptr;
    if (slot == nullptr && to_plan == nullptr && tags == nullptr) tags = NextTags();
    if (tags != nullptr) {
      lock.unlock();
      tags->ReadNext();
      lock.lock();
      continue;
    }
    if (more && idle_readers_ > 0) work_.notify_one();  // the next one, for another reader
    if (to_plan != nullptr) {
      Plan(to_plan, lock);
      continue;
    }
    if (slot == nullptr) {
      ++idle_readers_;
      work_.wait(lock);
      --idle_readers_;
      continue;
    }
    ReadAhead(slot, std::move(parent), lock);
    if (stop_) break;  // the stop leaves kReading slots to be read again
  }
}

// Reads the listing of `slot` ahead, without the lock, and, where the run reads no tags, plans
// its playlist at once. Called with the lock held.
void PendingFolders::ReadAhead(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> parent,
                               Lock& lock) {
  slot->state = Slot::State::kReading;
  Count(*slot);
  const bool plan_too = tags_.reader == nullptr && slot->plan_job == Slot::Job::kWaiting;
  if (plan_too) slot->plan_job = Slot::Job::kRunning;
  Reading reading;
  if (Reserve(*slot, kFirstReserve)) reading.reserved = kFirstReserve;
  lock.unlock();
  Read(slot, std::move(parent), &reading);
  std::shared_ptr<const PlaylistAhead> plan;
  if (plan_too && slot->listed && !slot->streamed && !slot->entries.empty() && !stop_) {
    plan = write_.planner->Plan(slot->path, slot->entries, nullptr);
  }
  lock.lock();
  if (stop_) {
    if (plan_too) slot->plan_job = Slot::Job::kWaiting;
    return;
  }
  Finish(slot, &reading);
  slot->state = Slot::State::kRead;
  if (!slot->wanted) {
    // The walk took it and went on without it, or dropped it before this read began: it holds
    // nothing and counts no more.
    Release(*slot);
  } else if (slot->listed && !slot->streamed) {
    Predicted(slot);
  }
  if (plan_too) Planned(*slot, std::move(plan));
  StepsBelow(*slot);
  WakeWriterFor(*slot);
  Done();
  // Idle readers join in on the files, one for each file beyond the one this reader takes.
  if (slot->tags != nullptr) {
    const std::size_t helpers =
        std::min<std::size_t>(static_cast<std::size_t>(idle_readers_), slot->tags->size() - 1);
    for (std::size_t i = 0; i < helpers; ++i) work_.notify_one();
  }
}

// The sub-folders of a listing just read, as the walk will push them: each a slot of its own,
// which the work ahead can go on with. Called with the lock held.
void PendingFolders::Predicted(const std::shared_ptr<Slot>& slot) {
  if (slot->children_known || slot->taken) return;
  std::vector<std::shared_ptr<Slot>> children;
  for (const DirEntry& entry : slot->entries) {
    const bool pushed =
        write_.planner != nullptr ? write_.planner->Pushes(entry) : PushesByDefault(entry);
    if (!pushed) continue;
    if (children.size() == kMaxPredictedChildren) return;
    std::string path;
    path.reserve(slot->path.size() + entry.name.size() + 1);
    path.append(slot->path).append(entry.name).push_back(kPathSeparator);
    children.push_back(NewSlot(std::move(path), slot, slot->path.size()));
  }
  slot->pending += children.size();
  slot->children = std::move(children);
  slot->children_known = true;
  if (WritesAhead()) {
    MarkNameClashes(slot->children);
    for (const std::shared_ptr<Slot>& child : slot->children) AllowMirror(*child);
  }
  OrderChildren(*slot);
}

// Whether the folder at `i` of the walk's order has a step for a reader: its listing, when its
// parent is held open (`*parent`), or, within the folders written ahead, its playlist to plan
// (`*plan`). Called with the lock held.
bool PendingFolders::ReaderStepAt(std::size_t i, std::shared_ptr<Folder>* parent, bool* plan) {
  Slot& slot = *order_[i];
  if (slot.dropped) return false;  // the order is not worked out again yet
  if (!Begun(slot) && !slot.streamed && slot.parent != nullptr) {
    *parent = HeldFolder(*slot.parent);
    *plan = false;
    return *parent != nullptr;
  }
  *plan = i < write_.distance && PlanWaits(slot);
  return *plan;
}

// Whether the listing of `slot` is read whole and waits for its playlist to be planned.
bool PendingFolders::PlanWaits(const Slot& slot) {
  return slot.plan_job == Slot::Job::kWaiting && slot.state == Slot::State::kRead && slot.listed &&
         !slot.streamed && !slot.entries.empty();
}

// Where the search for the next step of a reader (`read_from_`) or a writer (`write_from_`)
// begins, as a place in the walk's order: the folders before it had none when they were last
// looked at, and each change that can give one a step moves it back (StepsFrom).
std::size_t PendingFolders::From(int64_t hint) const {
  return hint <= order_start_ ? 0 : static_cast<std::size_t>(hint - order_start_);
}

// A step for a reader or a writer may have come at `position` of the walk's order, or after.
// Called with the lock held.
void PendingFolders::StepsFrom(std::size_t position) {
  const int64_t at = order_start_ + static_cast<int64_t>(position);
  read_from_ = std::min(read_from_, at);
  write_from_ = std::min(write_from_, at);
}

// A step may have come for `slot` or for a folder below it: they follow it in the walk's
// order, or lead it when the walk is inside `slot`. Called with the lock held.
void PendingFolders::StepsBelow(const Slot& slot) {
  StepsFrom(slot.taken ? 0 : Position(slot));
}

// The nearest folder with a step for a reader (ReaderStepAt), the limits leaving room for a
// listing, if need be by dropping listings farther away; `*more` tells whether another folder
// has one too, for another reader. A folder whose parent was let go is left to the walk.
// Called with the lock held.
std::shared_ptr<PendingFolders::Slot> PendingFolders::NextToRead(std::shared_ptr<Folder>* parent,
                                                                 bool* plan, bool* more) {
  *plan = false;
  *more = false;
  Predict();
  const std::size_t end = std::min(order_.size(), limits_.distance);
  std::size_t i = From(read_from_);
  std::shared_ptr<Slot> next;
  if (ahead_ != nullptr && !Begun(*ahead_)) {
    *parent = taken_parent_;
    if (!MakeRoom(0)) return nullptr;
    next = ahead_;
  } else {
    // The search passes on the folders that have no step now; not one whose playlist will be
    // planned when the walk comes nearer.
    bool passing = true;
    for (; i < end && next == nullptr; ++i) {
      if (ReaderStepAt(i, parent, plan)) {
        if (!*plan && !MakeRoom(i + 1)) return nullptr;
        next = order_[i];
      }
      passing = passing && (next != nullptr || !PlanWaits(*order_[i]));
      if (passing) read_from_ = order_start_ + static_cast<int64_t>(i) + 1;
    }
  }
  if (next != nullptr && idle_readers_ > 0) {
    std::shared_ptr<Folder> other_parent;
    bool other_plan = false;
    for (; i < end && !*more; ++i) *more = ReaderStepAt(i, &other_parent, &other_plan);
  }
  return next;
}

// Plans the playlist of `slot` from its listing, without the lock, and hands its writing to
// the writers. Called with the lock held.
void PendingFolders::Plan(const std::shared_ptr<Slot>& slot, Lock& lock) {
  slot->plan_job = Slot::Job::kRunning;
  const std::shared_ptr<FolderTags> tags = slot->tags;
  lock.unlock();
  std::shared_ptr<const PlaylistAhead> plan =
      write_.planner->Plan(slot->path, slot->entries, tags.get());
  lock.lock();
  Planned(*slot, std::move(plan));
  StepsBelow(*slot);
  WakeWriterFor(*slot);
  Done();
}

// The plan of `slot` is made: its playlist may be written ahead. Called with the lock held.
void PendingFolders::Planned(Slot& slot, std::shared_ptr<const PlaylistAhead> plan) {
  slot.plan = std::move(plan);
  slot.plan_job = Slot::Job::kDone;
  if (slot.plan != nullptr && WritesAhead() && !slot.taken && !slot.dropped && !slot.name_clash) {
    slot.playlist_job = Slot::Job::kWaiting;
  }
}

// Makes room for one more listing, if need be by dropping listings read for folders farther in
// the walk's order than the first `near` of it. False when the limits leave no room.
bool PendingFolders::MakeRoom(std::size_t near) {
  while (held_folders_ >= limits_.max_folders || held_bytes_ >= limits_.max_bytes) {
    if (!DropFarListing(near)) return false;
  }
  return true;
}

// Drops the listing read ahead for the folder farthest in the walk's order, beyond the first
// `near` of it (a folder out of the order is the farthest); the walk lists it when it gets
// there, or a reader once it comes near again. False when there is none to drop. Called with
// the lock held.
bool PendingFolders::DropFarListing(std::size_t near) {
  Predict();
  Slot* far = nullptr;
  std::size_t far_index = 0;
  for (Slot* slot : counted_) {
    if (slot->state != Slot::State::kRead || slot->taken || slot->plan_job == Slot::Job::kRunning) {
      continue;
    }
    const std::size_t index = Position(*slot);
    if (index < near) continue;
    if (far == nullptr || index > far_index) {
      far = slot;
      far_index = index;
    }
  }
  if (far == nullptr) return false;
  far->state = Slot::State::kWaiting;
  Uncount(*far);
  held_bytes_ -= far->bytes;
  far->bytes = 0;
  far->listed = false;
  std::vector<DirEntry>().swap(far->entries);
  far->tags.reset();
  if (far->plan_job == Slot::Job::kDone && far->plan == nullptr)
    far->plan_job = Slot::Job::kWaiting;
  StepsBelow(*far);
  return true;
}

// Reserves `bytes` more for the listing `slot` is reading, dropping listings read farther in
// the walk's order when need be. False when they do not fit, or the walk no longer wants the
// listing. Called with the lock held.
bool PendingFolders::Reserve(Slot& slot, std::size_t bytes) {
  if (stop_ || !slot.wanted) return false;
  Predict();
  const std::size_t near = slot.taken ? 0 : Position(slot) + 1;
  while (held_bytes_ + bytes > limits_.max_bytes) {
    if (!DropFarListing(near)) return false;
  }
  held_bytes_ += bytes;
  slot.bytes += bytes;
  peak_bytes_ = std::max(peak_bytes_, held_bytes_);
  return true;
}

// Opens `slot` in `parent` and reads its whole listing, without the lock, within the bytes it
// can reserve beyond those `reading` holds reserved already: a listing that does not fit is
// dropped and left to the walk. Stops early when the read-ahead stops. A folder that holds
// sub-folders is left in `reading`, to be held open for them (Finish).
void PendingFolders::Read(const std::shared_ptr<Slot>& held_slot, std::shared_ptr<Folder> parent,
                          Reading* reading) {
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
  std::size_t& left = reading->reserved;  // reserved and not used yet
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
        // Left to the walk for good: it holds nothing, and no reader reads it again.
        held_bytes_ -= slot.bytes;
        slot.bytes = 0;
        left = 0;
        Uncount(slot);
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
                    (IsFolderNotLink(entry.attributes) && entry.name != "." && entry.name != "..");
    slot.entries.push_back(std::move(entry));
  } while (!stop_ && listing->Next(&entry));
  listing.reset();
  if (tags_.reader != nullptr && !stop_) MakeTags(slot);
  if (holds_folders) reading->folder = std::move(folder);
}

// The listing of `slot` is read: the bytes reserved for it and not used are let go, and the
// folder, when it holds sub-folders, is held open for them. Called with the lock held.
void PendingFolders::Finish(const std::shared_ptr<Slot>& slot, Reading* reading) {
  const std::size_t unused = std::min(reading->reserved, slot->bytes);
  held_bytes_ -= unused;
  slot->bytes -= unused;
  if (reading->folder != nullptr && slot->wanted && !stop_) {
    Keep(slot, std::move(reading->folder));
  }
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
  slot.tags = std::make_shared<FolderTags>(*tags_.reader, slot.path, std::move(entries),
                                           std::move(names), tags_.lengths);
}

// The tags of the nearest folder read ahead whose files are not all begun, within the
// distance; null when there are none. Called with the lock held.
std::shared_ptr<FolderTags> PendingFolders::NextTags() const {
  const std::size_t end = std::min(order_.size(), limits_.distance);
  for (std::size_t i = 0; i < end; ++i) {
    const Slot& slot = *order_[i];
    if (slot.state == Slot::State::kRead && slot.tags != nullptr && slot.tags->HasUnbegun()) {
      return slot.tags;
    }
  }
  return nullptr;
}

}  // namespace velmora
