#pragma once

// The walk's stack of folders still to visit, and the work done for them ahead of the walk on
// worker threads. What the walk sees does not change: it takes the folders in the order it
// pushed them (the last pushed first) and gets, for each, the listing of the folder (names,
// attribute words, or the listing's error code), read ahead or read at that moment; the steps
// that write (WorkAhead, which this class is) give exactly the results the walk's own calls
// would give.
//
// Readers list the next folders in the walk's order, read the tags of their files and plan
// their playlists (AheadPlanner); writers make their mirror folders (each in its parent's,
// made or found before it) and write their playlists whole: created as a temporary file,
// written, closed and, where that replaces nothing, moved into place. The next folders are
// known beyond the stack: a listing read ahead tells which sub-folders the walk will push
// (AheadPlanner::Pushes), and the walk's order runs through them, so that work goes ahead by
// WriteAheadLimits::distance folders whatever the tree's shape. When the walk then pushes
// something else, or takes a folder by a step that differs from the one done ahead, what was
// done for it is taken back, and the walk does its own calls.
//
// Every folder is listed by handle: the folder to mirror is opened by its path, links
// followed (the user named it); every sub-folder is opened by its name in its parent's open
// folder, never through a link (FileSystem::OpenSubFolder, kList). A folder that was real when
// its parent was listed and is a link when it is opened is not listed: its listing fails with
// kErrorLink. A folder whose identity is the refused one (the output folder) fails with
// kErrorProtected. The parents of pending folders are held open while their sub-folders wait,
// at most ReadAheadLimits::open_folders of them besides the folder to mirror; a parent let go
// is opened again by its names from the nearest folder held, each checked against the
// identity it had (kErrorMoved when it changed), so that a tree of any depth and width is
// walked with a bounded number of open folders.
//
// A listing read ahead is the folder as it was when a reader read it. The caller therefore
// turns read-ahead off for a run that writes into the tree it reads (see RunWritesIntoSource
// in generation/output_guard.h).
//
// What is written ahead can be taken back, and changes nothing that the walk has passed: new
// folders, each inside a folder the walk has made or found, and new playlists under names that
// were free; a playlist that replaces an older one waits, complete, until the walk gets there.
// When a step ahead finds the disk full, everything ahead is taken back and nothing more is
// written ahead: from then on the walk does what the run does without writers, on the same
// disk it would have found.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "folders/folder_tags.h"
#include "folders/work_ahead.h"
#include "platform/file_system.h"
#include "platform/tag_reader.h"
#include "util/spinning_mutex.h"

namespace velmora {

/// How far, and with how much memory, listings are read ahead.
struct ReadAheadLimits {
  int threads = 0;  ///< reader threads; 0 lists every folder when taken
  /// More readers join, up to this many, while the walk keeps waiting for listings (a cold
  /// disk, a share: each listing waits for the disk or the server).
  int most_threads = 0;
  std::size_t distance = 256;                ///< only the next `distance` (at least 1) are read
  std::size_t max_folders = 512;             ///< listings held at once, read or being read
  std::size_t max_bytes = 16 * 1024 * 1024;  ///< bytes of listings held at once (see
                                             ///< NameBytes), the listings being read included:
                                             ///< one that would pass it is left to the walk,
                                             ///< which streams it
  std::size_t open_folders = 128;            ///< parents of pending folders held open at once
};

/// How far mirror folders and playlists are made ahead.
struct WriteAheadLimits {
  int threads = 0;  ///< writer threads; 0 makes and writes everything when the walk gets there
  /// Only the next `distance` folders (at least 1) are worked on: the folders in flight.
  std::size_t distance = 64;
  /// What may be made and written ahead; null: only listings are read ahead, and nothing
  /// is made, written or removed off the walk's thread.
  AheadPlanner* planner = nullptr;
};

/// The tags that the read-ahead reads with the listings: those of the entries that `wanted`
/// picks (it is called on the workers). The workers read them, the nearest folders' first and
/// the walk's own folder's before all, while the walk goes on. Each file is read by its path.
struct ReadAheadTags {
  TagReader* reader = nullptr;  ///< null: no tags are read ahead
  std::function<bool(const DirEntry& entry)> wanted;
  bool lengths = true;  ///< with the lengths, or the numbers alone (TagReader::ReadNumbers)
};

/// The reader threads for this machine: its hardware threads, at least 2 and at most 4.
/// On a warm cache more threads cost more in waking and locking than their listings save.
int DefaultReadAheadThreads();
/// The most reader threads a run grows to while the walk waits for listings or tags: twice
/// the machine's hardware threads, at least 8 and at most 16. A cold disk answers eight
/// listings at once in about the time it takes for four; a share, where each file's tags
/// wait for the server, keeps sixteen busy.
int DefaultMostReadAheadThreads();

/// The writer threads for an output folder on a share (`on_share`), where every call waits
/// for the server: twice the machine's hardware threads, at least 8 and at most 16. On a local
/// disk: its hardware threads, at least 2 and at most 4.
int DefaultWriterThreads(bool on_share);

class PendingFolders final : public WorkAhead {
 public:
  /// An empty stack whose listings come from `fs`, which must outlive it and take calls from
  /// several threads at once when `limits.threads` or `write.threads` > 0, as must
  /// `write.planner`. The workers start when the first listing is asked for.
  PendingFolders(FileSystem& fs, const ReadAheadLimits& limits, ReadAheadTags tags = {},
                 WriteAheadLimits write = {});
  /// Stops and joins the workers, and takes back whatever was done ahead and not taken.
  ~PendingFolders() override;
  PendingFolders(const PendingFolders&) = delete;
  PendingFolders& operator=(const PendingFolders&) = delete;

  /// Puts the folder to mirror, `path` ending with a separator, on top: it is opened by its
  /// path, links followed.
  void PushRoot(std::string path);
  /// Puts the sub-folder `name` of the folder that Pop() returned last on top: its path is
  /// that folder's path, `name` and a separator, and it is opened by `name` in that folder.
  void PushSub(std::string_view name);
  bool empty() const { return stack_.empty(); }
  /// Takes the folder on top off the stack and returns its path. A listing read ahead for the
  /// folder taken before, and never asked for, is dropped, and so is what was done ahead for
  /// it and not taken, and for the sub-folders it did not push. A folder not begun yet may
  /// still be begun by a worker, before any other, until its listing is asked for.
  std::string Pop();
  /// From now on a folder of `identity` is not listed (kErrorProtected). Call before the
  /// first ListTaken.
  void Refuse(const FileIdentity& identity) { refused_ = identity; }
  /// Lists the folder that Pop() returned last: the first entry in `first` and the listing,
  /// or null and the error in `*error`. Waits for a worker that is reading it. Call at most
  /// once per Pop(), and end the listing before the next Pop(). `*tags`, when not null,
  /// receives the tags of its wanted entries, which the workers go on reading (null when the
  /// listing was not read whole: a folder whose listing would pass max_bytes, say).
  std::unique_ptr<DirListing> ListTaken(DirEntry* first, int* error,
                                        std::shared_ptr<FolderTags>* tags = nullptr);
  /// Whether the mirror folder of the folder that Pop() returned last is wanted open, for
  /// the work ahead below it: MirrorIs then tells it.
  bool WantsMirror() const;
  /// The mirror folder of the folder that Pop() returned last, open (null: none).
  void MirrorIs(std::shared_ptr<Folder> folder);
  /// From now on nothing is made or written ahead (a run that could not lock its output
  /// folder: another run may be using what was made ahead). Call before the first listing.
  void MakeNothingAhead();
  /// Ends the work ahead for good: workers stop at their next step and are joined, every
  /// later listing is read when it is asked for and every step is done when the walk takes
  /// it, and what was done ahead and not taken is taken back. Called by the destructor.
  void StopAhead();

  // WorkAhead: the steps of the folder that Pop() returned last.
  MadeFolder MakeSubFolder(const std::shared_ptr<Folder>& parent, const std::string& name) override;
  std::unique_ptr<TextFile> CreatePlaylist(Folder* folder, const std::string& name,
                                           const TextFileOptions& options, int* error) override;
  std::shared_ptr<const std::vector<uint32_t>> SortedOrder(const PackedTexts& keys) override;

  /// What a listing read ahead counts against ReadAheadLimits::max_bytes is the memory it
  /// takes: its vector of entries by capacity, and each entry's name where the name does not
  /// fit inside its string: these bytes; with tags, TagBytes for each wanted file as well.
  static std::size_t NameBytes(const DirEntry& entry) {
    return entry.name.capacity() > std::string().capacity() ? entry.name.capacity() + 1 : 0;
  }
  /// What the tags of one wanted file count: their place, and the copy of the name they read.
  static std::size_t TagBytes(const DirEntry& entry) {
    return sizeof(TrackTags) + sizeof(std::size_t) + sizeof(std::string) + NameBytes(entry);
  }
  /// The most bytes of entries that the read-ahead held at any moment so far.
  std::size_t peak_bytes() const { return peak_bytes_; }
  /// The most parents of pending folders held open at any moment so far, the folder to
  /// mirror aside.
  std::size_t peak_open_folders() const { return peak_open_; }
  /// The folders whose listing the walk's thread read itself so far, none having been read
  /// ahead for it (the folder to mirror among them).
  std::size_t listed_by_walk() const { return listed_by_walk_; }
  /// How the steps that write were answered so far: from work done ahead, or by the walk's
  /// own calls.
  struct Answers {
    std::size_t folders_ahead = 0;
    std::size_t folders_here = 0;
    std::size_t playlists_ahead = 0;
    std::size_t playlists_here = 0;
  };
  Answers answers() const;
  /// Whether a step ahead found the disk full, after which nothing more was written ahead.
  bool space_ran_short() const { return space_short_.load(); }

 private:
  struct Slot;
  class AheadFile;
  struct Held {  // a slot whose folder is held open (Slot::held)
    Slot* slot;
    std::weak_ptr<Slot> alive;
  };
  using Lock = std::unique_lock<SpinningMutex>;

  // The stack and the walk's order (pending_folders.cpp).
  std::shared_ptr<Slot> NewSlot(std::string path, std::shared_ptr<Slot> up, std::size_t at);
  void Push(std::shared_ptr<Slot> slot);
  void StartWorkers();
  void StartReader();
  void MoreReaders();
  bool Begun(const Slot& slot) const;
  std::size_t Position(const Slot& slot) const;
  void Leave(Slot& slot);
  void Release(Slot& slot);
  void FinishTaken(Lock& lock);
  bool Predict();
  std::size_t OrderLimit() const;
  void TrimOrder();
  void OrderChildren(const Slot& slot);
  bool WaitsForReader(std::size_t i) const;
  void WakeIfLow();
  void WakeWriterFor(const Slot& slot);
  void WakeWriters();
  void WakeNear();
  Lock LockIfWorkers();
  /// Waits, on the walk's thread, until `done` holds; the workers wake it when a step ends.
  template <typename Predicate>
  void AwaitDone(Lock& lock, Predicate done) {
    ++walk_waits_;
    done_.wait(lock, done);
    --walk_waits_;
  }
  void Done() { done_.notify_all(); }
  // Listings and plans (pending_folders.cpp).
  void ReadWork();
  bool ReaderStepAt(std::size_t i, std::shared_ptr<Folder>* parent, bool* plan);
  static bool PlanWaits(const Slot& slot);
  std::size_t From(int64_t hint) const;
  void StepsFrom(std::size_t position);
  void StepsBelow(const Slot& slot);
  std::shared_ptr<Slot> NextToRead(std::shared_ptr<Folder>* parent, bool* plan, bool* more);
  bool MakeRoom(std::size_t near);
  bool DropFarListing(std::size_t near);
  void Count(Slot& slot);
  void Uncount(Slot& slot);
  bool Reserve(Slot& slot, std::size_t bytes);
  void ReadAhead(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> parent, Lock& lock);
  struct Reading {                   // what a listing being read leaves to be done with the lock
    std::size_t reserved = 0;        // bytes reserved for it and not used
    std::shared_ptr<Folder> folder;  // the folder, to be held open for its sub-folders
  };
  void Read(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> parent, Reading* reading);
  void Finish(const std::shared_ptr<Slot>& slot, Reading* reading);
  void ReadTaken(const std::shared_ptr<Slot>& slot);
  void Predicted(const std::shared_ptr<Slot>& slot);
  void MakeTags(Slot& slot);
  std::shared_ptr<FolderTags> NextTags() const;
  std::shared_ptr<Folder> HeldFolder(const Slot& slot);
  std::size_t NeededAt(const Slot& slot) const;
  void Keep(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> folder);
  void LetGo(Slot& slot);
  int Open(Slot& slot, Folder* parent, std::shared_ptr<Folder>* folder);
  int Reopen(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder>* folder);
  std::unique_ptr<DirListing> ListItself(const std::shared_ptr<Slot>& slot, DirEntry* first,
                                         int* error);
  void Plan(const std::shared_ptr<Slot>& slot, Lock& lock);
  void Planned(Slot& slot, std::shared_ptr<const PlaylistAhead> plan);
  // Making and writing ahead, and taking back (work_ahead.cpp).
  void MarkNameClashes(const std::vector<std::shared_ptr<Slot>>& children);
  void AllowMirror(Slot& slot);
  void WriteWork();
  bool WriterStepIn(const Slot& slot) const;
  std::shared_ptr<Slot> NextToWrite(bool* more);
  void MakeMirror(Slot& slot, Lock& lock);
  void WritePlaylist(Slot& slot, Lock& lock);
  MadeFolder MakeHere(const std::shared_ptr<Folder>& parent, const std::string& name, bool open);
  void MarkDropped(Slot& slot);
  void DropChildren(Slot& slot, std::size_t from, std::size_t to, Lock& lock);
  void AwaitJobs(Slot& slot, Lock& lock);
  template <typename Job>
  bool WriterDid(Job& job, Lock& lock);  // Slot::Job, in work_ahead.cpp alone
  void TakeBack(Slot& slot);
  void TakeBackTree(const std::shared_ptr<Slot>& slot, Lock& lock);
  void TakeBackEverything(Lock& lock);
  void TakeBackAll(Lock& lock);
  bool TakeBackForSpace();
  bool WritesAhead() const;
  bool NoSpace(int error) const;

  FileSystem& fs_;
  const ReadAheadLimits limits_;
  const ReadAheadTags tags_;
  const WriteAheadLimits write_;
  FileIdentity refused_{};
  std::vector<std::shared_ptr<Slot>> stack_;  // the next folder at the back
  std::shared_ptr<Slot> taken_;
  std::shared_ptr<Folder> taken_parent_;   // the taken folder's parent, when held at the Pop;
                                           // set with the lock held (workers read it)
  std::shared_ptr<Folder> taken_folder_;   // the taken folder, when the walk opened it
  std::shared_ptr<FolderTags> walk_tags_;  // the tags of the walk's folder, guarded by mutex_
  bool started_ = false;                   // the workers were started (or will never be)
  std::size_t listed_by_walk_ = 0;

  mutable SpinningMutex mutex_;       // guards the slots' states, the stack, the walk's order, the
                                      // held folders and the counts below
  std::condition_variable_any work_;  // something to read or plan may be there, or stop
  std::condition_variable_any write_work_;  // something to make or write may be there, or stop
  std::condition_variable_any done_;        // a listing was read, a plan or a job finished
  int walk_waits_ = 0;                      // the walk waits on done_
  // The next folders in the walk's order, none taken or dropped; each knows its place there.
  std::deque<std::shared_ptr<Slot>> order_;
  int64_t order_start_ = 0;      // the place of order_'s front, counting every folder taken since
  int64_t read_from_ = 0;        // where the next step of a reader is looked for (From)
  int64_t write_from_ = 0;       // where the next step of a writer is looked for
  bool order_stale_ = true;      // order_ must be worked out again
  bool order_whole_ = false;     // order_ holds every folder the walk is known to take
  std::shared_ptr<Slot> ahead_;  // the taken folder, while a worker may still begin it
  std::shared_ptr<Folder> root_folder_;  // the folder to mirror, held for the whole walk
  const Slot* root_slot_ = nullptr;
  std::vector<Held> held_;        // parents of pending folders held open, at most open_folders
  std::size_t held_folders_ = 0;  // slots read or being read that count against max_folders
  std::size_t held_bytes_ = 0;    // the bytes reserved by listings read or being read
  std::size_t peak_bytes_ = 0;
  std::size_t peak_open_ = 0;
  Answers answers_;
  int idle_readers_ = 0;                  // readers waiting for work
  int listing_waits_ = 0;                 // the walk's waits for listings since a reader joined
  int idle_writers_ = 0;                  // writers waiting for work
  std::atomic<bool> stop_{false};         // read by workers between entries without the lock
  std::atomic<bool> space_short_{false};  // a step ahead found the disk full
  bool stop_writers_ = false;             // writers stop: nothing more is written ahead
  bool writes_off_ = false;               // nothing is ever made or written ahead
  std::vector<Slot*> counted_;            // the slots counted in held_folders_
  std::vector<std::thread> readers_;
  std::vector<std::thread> writers_;
};

}  // namespace velmora
