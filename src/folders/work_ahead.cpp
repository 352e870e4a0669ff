// What PendingFolders makes and writes ahead of the walk, how the walk's steps take it, and
// how what the walk does not take is taken back.

#include "folders/work_ahead.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "folders/pending_folders.h"
#include "folders/pending_slot.h"

namespace velmora {

MadeFolder DirectWork::MakeSubFolder(const std::shared_ptr<Folder>& parent,
                                     const std::string& name) {
  MadeFolder made;
  made.create_error = fs_.CreateSubFolder(*parent, name);
  if (made.create_error != 0 && fs_.IsAlreadyExists(made.create_error)) {
    made.check_error = fs_.CheckSubFolder(*parent, name);
  }
  return made;
}

// The playlist of the folder in hand as the writers wrote it ahead, which the walk writes
// again line by line: while its lines are the plan's, they cost a comparison each, a failure
// of writing one is met at that line, and Close() finishes the move the writers began. A line
// the plan does not hold, a close before its last line, or a full disk (which work ahead may
// have filled) and the file is made here instead, as the walk would have made it, with the
// lines so far: the walk gets exactly what its own calls would have given.
class PendingFolders::AheadFile final : public TextFile {
 public:
  AheadFile(PendingFolders& owner, Folder* folder, std::string name, TextFileOptions options,
            Slot& slot)
      : owner_(owner),
        folder_(folder),
        name_(std::move(name)),
        options_(options),
        plan_(slot.plan),
        holder_(slot.playlist_folder),
        file_(std::move(slot.playlist)),
        failed_line_(slot.failed_line),
        line_error_(slot.line_error),
        close_error_(slot.close_error) {}
  ~AheadFile() override { Discard(); }
  AheadFile(const AheadFile&) = delete;
  AheadFile& operator=(const AheadFile&) = delete;

  int WriteLine(std::string_view line_utf8) override {
    if (here_ != nullptr) return here_->WriteLine(line_utf8);
    if (next_ < plan_->lines.size() && plan_->lines[next_] == line_utf8) {
      if (next_ != failed_line_) {
        ++next_;
        return 0;
      }
      if (!owner_.NoSpace(line_error_)) return line_error_;
      owner_.TakeBackForSpace();
    }
    if (const int error = MakeHere()) return error;
    return here_->WriteLine(line_utf8);
  }

  int Length(int64_t* length) override {
    if (here_ == nullptr) {
      if (const int error = MakeHere()) return error;
    }
    return here_->Length(length);
  }

  int Close() override {
    if (here_ == nullptr && next_ == plan_->lines.size() && failed_line_ >= next_) {
      if (close_error_ == 0 && file_ != nullptr) return file_->Close();
      if (!owner_.NoSpace(close_error_)) return close_error_;
      owner_.TakeBackForSpace();
    }
    if (here_ == nullptr) {
      if (const int error = MakeHere()) return error;
    }
    return here_->Close();
  }

  int CloseAhead(bool) override { return EINVAL; }  // the walk closes its files itself

  void Discard() override {
    if (file_ != nullptr) file_->Discard();
    file_.reset();
    if (here_ != nullptr) here_->Discard();
  }

  bool Unchanged() const override {
    if (here_ != nullptr) return here_->Unchanged();
    return file_ != nullptr && file_->Unchanged();
  }
  FileIdentity identity() const override {
    if (here_ != nullptr) return here_->identity();
    return file_ != nullptr ? file_->identity() : FileIdentity{};
  }
  int StillAt(const std::string&) override { return kErrorMoved; }
  int Lock() override { return 0; }
  void Unlock() override {}

 private:
  // Takes back what the writers wrote and makes the file here, with the lines the walk wrote.
  int MakeHere() {
    if (file_ != nullptr) file_->Discard();
    file_.reset();
    int error = 0;
    here_ = owner_.fs_.CreateText(folder_, name_, options_, &error);
    if (here_ == nullptr) return error;
    for (std::size_t i = 0; i < next_; ++i) {
      if (const int failed = here_->WriteLine(plan_->lines[i])) return failed;
    }
    return 0;
  }

  PendingFolders& owner_;
  Folder* folder_;
  const std::string name_;
  const TextFileOptions options_;
  std::shared_ptr<const PlaylistAhead> plan_;
  std::shared_ptr<Folder> holder_;  // the folder the file lies in, open while the file lives
  std::unique_ptr<TextFile> file_;  // as the writers left it, after CloseAhead
  const std::size_t failed_line_;
  const int line_error_;
  const int close_error_;
  std::size_t next_ = 0;            // the next line of the plan the walk writes
  std::unique_ptr<TextFile> here_;  // the file made here instead
};

// Whether writers make and write ahead: they do unless there are none, or they stopped for a
// full disk.
bool PendingFolders::WritesAhead() const {
  return write_.threads > 0 && !writes_off_ && !stop_writers_ && !space_short_;
}

void PendingFolders::MakeNothingAhead() {
  Lock lock = LockIfWorkers();
  writes_off_ = true;
}

bool PendingFolders::NoSpace(int error) const {
  return error != 0 && fs_.IsNoSpace(error);
}

PendingFolders::Answers PendingFolders::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

// Two sub-folders of one folder whose names have one key may be one folder in the mirror:
// neither is made or written ahead, so that the walk meets them in its own order.
void PendingFolders::MarkNameClashes(const std::vector<std::shared_ptr<Slot>>& children) {
  std::map<std::string, Slot*> first_of_key;
  for (const std::shared_ptr<Slot>& child : children) {
    const auto [at, inserted] =
        first_of_key.emplace(write_.planner->NameKey(child->name()), child.get());
    if (inserted) continue;
    at->second->name_clash = true;
    child->name_clash = true;
  }
}

// Lets a writer make the mirror folder of `slot` ahead, where the run allows it. Called with
// the lock held.
void PendingFolders::AllowMirror(Slot& slot) {
  if (slot.mirror_job != Slot::Job::kOff || slot.taken || slot.dropped || slot.name_clash ||
      slot.parent == nullptr || !write_.planner->MakesAhead(slot.path, slot.name())) {
    return;
  }
  slot.mirror_job = Slot::Job::kWaiting;
}

void PendingFolders::WriteWork() {
  Lock lock(mutex_);
  while (!stop_ && !stop_writers_) {
    bool more = false;
    std::shared_ptr<Slot> slot = NextToWrite(&more);
    if (slot == nullptr) {
      ++idle_writers_;
      write_work_.wait(lock);
      --idle_writers_;
      continue;
    }
    if (more && idle_writers_ > 0) write_work_.notify_one();  // the next one, for another writer
    if (slot->mirror_job == Slot::Job::kWaiting) {
      MakeMirror(*slot, lock);
    } else {
      WritePlaylist(*slot, lock);
    }
  }
}

// Whether `slot` has a step for a writer now: its mirror folder to make, once its parent's is
// open (and, where readers read listings, once its listing tells whether it is to be opened
// for sub-folders made ahead in it); or its playlist to write, once the folder it goes into
// stands. Called with the lock held.
bool PendingFolders::WriterStepIn(const Slot& slot) const {
  if (slot.dropped) return false;
  if (slot.mirror_job == Slot::Job::kWaiting) {
    return slot.parent != nullptr && slot.parent->mirror != nullptr &&
           (limits_.threads == 0 || slot.state == Slot::State::kRead || slot.streamed);
  }
  if (slot.playlist_job != Slot::Job::kWaiting) return false;
  if (slot.plan->in_parent) return slot.parent != nullptr && slot.parent->mirror != nullptr;
  return slot.mirror != nullptr ||
         (slot.mirror_stands && slot.parent != nullptr && slot.parent->mirror != nullptr);
}

// The nearest folder, the one in hand first, with a step for a writer; `*more` tells whether
// another has one too. Called with the lock held.
std::shared_ptr<PendingFolders::Slot> PendingFolders::NextToWrite(bool* more) {
  *more = false;
  if (space_short_ || stop_writers_) return nullptr;
  std::shared_ptr<Slot> next;
  if (taken_ != nullptr && WriterStepIn(*taken_)) next = taken_;
  Predict();
  const std::size_t end = std::min(order_.size(), write_.distance);
  bool passing = true;  // the search passes on the folders without a step
  for (std::size_t i = From(write_from_); i < end && !*more; ++i) {
    if (!WriterStepIn(*order_[i])) {
      if (passing) write_from_ = order_start_ + static_cast<int64_t>(i) + 1;
      continue;
    }
    if (next == nullptr) {
      next = order_[i];
      write_from_ = order_start_ + static_cast<int64_t>(i) + 1;
      if (idle_writers_ == 0) break;
    } else {
      *more = true;
    }
    passing = false;
  }
  return next;
}

// Makes the mirror folder of `slot` in its parent's, as the walk's steps would: the folder
// made, or found taken and checked; then opened, for the folders below it and its playlist.
// Called with the lock held, which it lets go while it works.
void PendingFolders::MakeMirror(Slot& slot, Lock& lock) {
  slot.mirror_job = Slot::Job::kRunning;
  slot.mirror_parent = slot.parent->mirror;
  const std::shared_ptr<Folder> parent = slot.mirror_parent;
  const std::string name = slot.name();
  // A folder known to have no sub-folders is not opened: its playlist is made through its
  // parent's handle, which spares a round trip on a share.
  const bool open = !(slot.children_known && slot.children.empty());
  lock.unlock();
  MadeFolder made = MakeHere(parent, name, open);
  lock.lock();
  if (NoSpace(made.create_error)) space_short_ = true;
  slot.mirror_stands = made.create_error == 0 || made.check_error == 0;
  slot.mirror = made.folder;
  slot.made = std::move(made);
  slot.mirror_job = Slot::Job::kDone;
  StepsBelow(slot);
  Done();
}

// Writes the playlist of `slot` whole, as planned: made, every line written, closed, and put
// in place where its name is free and the plan allows it. Called with the lock held, which it
// lets go while it works.
void PendingFolders::WritePlaylist(Slot& slot, Lock& lock) {
  slot.playlist_job = Slot::Job::kRunning;
  const std::shared_ptr<const PlaylistAhead> plan = slot.plan;
  if (plan->in_parent || slot.mirror != nullptr) {
    slot.playlist_folder = plan->in_parent ? slot.parent->mirror : slot.mirror;
    slot.playlist_name = plan->name;
  } else {
    slot.playlist_folder = slot.parent->mirror;  // the mirror folder, not opened, below it
    slot.playlist_name = slot.name() + kPathSeparator + plan->name;
  }
  const std::shared_ptr<Folder> folder = slot.playlist_folder;
  const std::string name = slot.playlist_name;
  lock.unlock();
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), name, plan->options, &error);
  std::size_t failed_line = static_cast<std::size_t>(-1);
  int line_error = 0;
  int close_error = 0;
  for (std::size_t i = 0; file != nullptr && i < plan->lines.size(); ++i) {
    line_error = file->WriteLine(plan->lines[i]);
    if (line_error != 0) {
      failed_line = i;
      file->Discard();
      file.reset();
    }
  }
  if (file != nullptr) {
    close_error = file->CloseAhead(plan->place_ahead);
    if (close_error != 0) file.reset();
  }
  lock.lock();
  if (NoSpace(error) || NoSpace(line_error) || NoSpace(close_error)) space_short_ = true;
  slot.playlist = std::move(file);
  slot.playlist_error = error;
  slot.failed_line = failed_line;
  slot.line_error = line_error;
  slot.close_error = close_error;
  slot.playlist_job = Slot::Job::kDone;
  Done();
}

MadeFolder PendingFolders::MakeHere(const std::shared_ptr<Folder>& parent, const std::string& name,
                                    bool open) {
  MadeFolder made;
  made.create_error = fs_.CreateSubFolder(*parent, name);
  if (made.create_error != 0) {
    if (!fs_.IsAlreadyExists(made.create_error)) return made;
    made.check_error = fs_.CheckSubFolder(*parent, name);
    if (made.check_error != 0) return made;
  }
  std::unique_ptr<Folder> opened;
  const SubFolderUse use = made.create_error == 0 ? SubFolderUse::kMade : SubFolderUse::kEnter;
  if (open && fs_.OpenSubFolder(*parent, name, use, &opened) == 0) made.folder = std::move(opened);
  return made;
}

// Whether a writer took `job`, a step of the folder in hand, once it has done it; a job that
// no writer began is the walk's to do (it is off from now on), and so is one never asked.
// Called with the lock held.
template <typename Job>
bool PendingFolders::WriterDid(Job& job, Lock& lock) {
  if (job == Job::kOff) return false;
  if (job == Job::kWaiting) {
    job = Job::kOff;
    return false;
  }
  AwaitDone(lock, [&] { return job == Job::kDone; });
  return true;
}

// The walk's step: the job of the folder in hand, when it made exactly this folder; else the
// calls here, and, when writers work below it, the folder opened for them.
MadeFolder PendingFolders::MakeSubFolder(const std::shared_ptr<Folder>& parent,
                                         const std::string& name) {
  Lock lock = LockIfWorkers();
  Slot* slot = taken_.get();
  if (slot != nullptr && WriterDid(slot->mirror_job, lock)) {
    if (slot->mirror_parent == parent && slot->name() == name &&
        !NoSpace(slot->made.create_error)) {
      slot->made_taken = true;
      ++answers_.folders_ahead;
      return slot->made;
    }
    if (NoSpace(slot->made.create_error)) space_short_ = true;
    TakeBack(*slot);
  }
  if (space_short_ && !writers_.empty()) TakeBackAll(lock);
  ++answers_.folders_here;
  const bool open = slot != nullptr && WritesAhead();
  if (lock.owns_lock()) lock.unlock();
  MadeFolder made = MakeHere(parent, name, open);
  if (NoSpace(made.create_error) && TakeBackForSpace()) made = MakeHere(parent, name, open);
  lock = LockIfWorkers();
  if (slot != nullptr && made.folder != nullptr) {
    slot->mirror = made.folder;
    StepsFrom(0);
    WakeWriters();
  }
  return made;
}

// The walk's step: the playlist written ahead for the folder in hand, when it is exactly this
// file; else the file made here.
std::unique_ptr<TextFile> PendingFolders::CreatePlaylist(Folder* folder, const std::string& name,
                                                         const TextFileOptions& options,
                                                         int* error) {
  Lock lock = LockIfWorkers();
  Slot* slot = taken_.get();
  if (slot != nullptr && WriterDid(slot->playlist_job, lock)) {
    const bool same = slot->playlist_folder.get() == folder && slot->playlist_name == name &&
                      slot->plan->options == options;
    if (same && !NoSpace(slot->playlist_error)) {
      slot->playlist_job = Slot::Job::kOff;
      ++answers_.playlists_ahead;
      if (slot->playlist_error != 0 && slot->playlist == nullptr &&
          slot->failed_line == static_cast<std::size_t>(-1)) {
        *error = slot->playlist_error;
        return nullptr;
      }
      return std::make_unique<AheadFile>(*this, folder, name, options, *slot);
    }
    if (NoSpace(slot->playlist_error)) space_short_ = true;
    TakeBack(*slot);
  }
  if (space_short_ && !writers_.empty()) TakeBackAll(lock);
  ++answers_.playlists_here;
  if (lock.owns_lock()) lock.unlock();
  std::unique_ptr<TextFile> file = fs_.CreateText(folder, name, options, error);
  if (file == nullptr && NoSpace(*error) && TakeBackForSpace()) {
    file = fs_.CreateText(folder, name, options, error);
  }
  return file;
}

std::shared_ptr<const std::vector<uint32_t>> PendingFolders::SortedOrder(const PackedTexts& keys) {
  Lock lock = LockIfWorkers();
  if (taken_ == nullptr || taken_->plan == nullptr || taken_->plan->order == nullptr) {
    return nullptr;
  }
  return taken_->plan->keys == keys ? taken_->plan->order : nullptr;
}

bool PendingFolders::WantsMirror() const {
  if (!WritesAhead() || taken_ == nullptr) return false;
  Lock lock(mutex_);
  return taken_->mirror == nullptr && !(taken_->children_known && taken_->children.empty());
}

void PendingFolders::MirrorIs(std::shared_ptr<Folder> folder) {
  Lock lock = LockIfWorkers();
  if (taken_ == nullptr || folder == nullptr) return;
  taken_->mirror = std::move(folder);
  StepsFrom(0);
  WakeWriters();
}

// Marks `slot` and everything below it as never to be reached. Called with the lock held.
void PendingFolders::MarkDropped(Slot& slot) {
  slot.dropped = true;
  Release(slot);  // its listing, read or being read, goes
  for (const std::shared_ptr<Slot>& child : slot.children) MarkDropped(*child);
}

// The sub-folders [from, to) of `slot`, foretold and not pushed, are dropped with everything
// below them, and what was done for them is taken back. Called with the lock held.
void PendingFolders::DropChildren(Slot& slot, std::size_t from, std::size_t to, Lock& lock) {
  if (from >= to) return;
  for (std::size_t i = from; i < to; ++i) {
    Slot& child = *slot.children[i];
    if (child.dropped) continue;
    MarkDropped(child);
    --slot.pending;
  }
  for (std::size_t i = from; i < to; ++i) TakeBackTree(slot.children[i], lock);
  if (slot.pending == 0) LetGo(slot);
  order_stale_ = true;
}

// Waits until no step of `slot` is being done. Called with the lock held.
void PendingFolders::AwaitJobs(Slot& slot, Lock& lock) {
  if (lock.owns_lock()) AwaitDone(lock, [&] { return !slot.running(); });
}

// Takes back what was done ahead for `slot` and not taken: the playlist written ahead, and
// the folder made ahead when it is still empty and still the one made. Called with the lock
// held, when no step of `slot` is being done.
void PendingFolders::TakeBack(Slot& slot) {
  using Job = Slot::Job;
  if (slot.playlist_job == Job::kWaiting) slot.playlist_job = Job::kOff;
  if (slot.playlist_job == Job::kDone) {
    if (slot.playlist != nullptr) slot.playlist->Discard();
    slot.playlist.reset();
    slot.playlist_folder.reset();
    slot.playlist_job = Job::kOff;
  }
  if (slot.mirror_job == Job::kWaiting) slot.mirror_job = Job::kOff;
  if (slot.mirror_job != Job::kDone || slot.made_taken) return;
  slot.mirror_job = Job::kOff;
  std::shared_ptr<Folder> made = std::move(slot.made.folder);
  slot.mirror.reset();
  const std::shared_ptr<Folder> parent = std::move(slot.mirror_parent);
  if (slot.made.create_error != 0) return;
  // Every handle on it is closed first: on Windows an open folder cannot be removed. It is
  // removed only if it is still the one made; one that could not be opened to learn its
  // identity is removed only if it is empty, which the removal itself makes sure of.
  const bool opened = made != nullptr;
  const FileIdentity identity = opened ? made->identity() : FileIdentity{};
  made.reset();
  std::unique_ptr<Folder> now;
  const int error = fs_.OpenSubFolder(*parent, slot.name(), SubFolderUse::kEnter, &now);
  if (opened && (error != 0 || now->identity() != identity)) return;
  now.reset();
  (void)fs_.RemoveSubFolder(*parent, slot.name(), /*force=*/false);  // refused unless empty
}

// Takes back what was done ahead for `slot` and everything below it, the deepest first, so
// that a folder made ahead is empty of the folders made ahead below it. Called with the lock
// held.
void PendingFolders::TakeBackTree(const std::shared_ptr<Slot>& slot, Lock& lock) {
  for (const std::shared_ptr<Slot>& child : slot->children) TakeBackTree(child, lock);
  AwaitJobs(*slot, lock);
  TakeBack(*slot);
  if (slot->dropped) std::vector<std::shared_ptr<Slot>>().swap(slot->children);
}

// Everything done ahead and not taken, below the folder in hand and in the stack. Called with
// the lock held, when no writer works.
void PendingFolders::TakeBackEverything(Lock& lock) {
  if (taken_ != nullptr) {
    for (std::size_t i = taken_->passed; i < taken_->children.size(); ++i) {
      TakeBackTree(taken_->children[i], lock);
    }
    AwaitJobs(*taken_, lock);
    TakeBack(*taken_);
  }
  for (const std::shared_ptr<Slot>& slot : stack_) TakeBackTree(slot, lock);
}

// The disk is full: the writers stop, everything done ahead and not taken is taken back, and
// nothing more is written ahead. Called with the lock held (when there are workers).
void PendingFolders::TakeBackAll(Lock& lock) {
  space_short_ = true;
  stop_writers_ = true;
  write_work_.notify_all();
  if (lock.owns_lock()) lock.unlock();
  for (std::thread& writer : writers_) writer.join();
  lock = Lock(mutex_);
  writers_.clear();
  TakeBackEverything(lock);
}

bool PendingFolders::TakeBackForSpace() {
  Lock lock = LockIfWorkers();
  if (writers_.empty()) return false;
  TakeBackAll(lock);
  return true;
}

void PendingFolders::StopAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  write_work_.notify_all();
  for (std::thread& reader : readers_) reader.join();
  for (std::thread& writer : writers_) writer.join();
  readers_.clear();
  writers_.clear();
  started_ = true;  // for good
  Lock lock(mutex_);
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
  TakeBackEverything(lock);
  // What is left of the work ahead is let go: no sub-folder keeps its parent alive any more,
  // and no folder is held open for it (on Windows an open folder cannot be removed: the prune
  // comes next). Folders a listing still needs are opened again by their names.
  order_.clear();
  const std::function<void(Slot&)> let_go = [&](Slot& slot) {
    for (const std::shared_ptr<Slot>& child : slot.children) {
      let_go(*child);
      if (!child->in_stack && !child->taken) Release(*child);  // never pushed: it goes
    }
    if (slot.children_known) slot.pending -= slot.children.size() - slot.passed;  // never pushed
    std::vector<std::shared_ptr<Slot>>().swap(slot.children);
    slot.children_known = false;
    slot.passed = 0;
    slot.mirror.reset();
    slot.mirror_parent.reset();
    slot.made.folder.reset();
    slot.playlist_folder.reset();
  };
  for (const std::shared_ptr<Slot>& slot : stack_) let_go(*slot);
  if (taken_ != nullptr) {
    let_go(*taken_);
    for (Slot* up = taken_->parent.get(); up != nullptr; up = up->parent.get()) let_go(*up);
  }
  for (const Held& held : held_) {
    if (!held.alive.expired()) held.slot->held.reset();
  }
  held_.clear();
}

}  // namespace velmora
