#pragma once

// The walk's stack of folders still to visit, which may list the next ones ahead of the walk
// on worker threads. What the walk sees does not change: it takes the folders in the order it
// pushed them (the last pushed first) and gets, for each, the listing of the folder (names,
// attribute words, or the listing's error code), read ahead or read at that moment. Only
// listings, and on request the tags of the files they hold (FolderTags), are read ahead;
// nothing is made, written or removed off the walk's thread.
//
// Every folder is listed by handle: the folder to mirror is opened by its path, links
// followed (the user named it); every sub-folder is opened by its name in its parent's open
// folder, never through a link (FileSystem::OpenSubFolderToList). A folder that was real when
// its parent was listed and is a link when it is opened is not listed: its listing fails with
// kErrorLink. A folder whose identity is the refused one (the output folder) fails with
// kErrorProtected. The parents of pending folders are held open while their sub-folders wait,
// at most ReadAheadLimits::open_folders of them besides the folder to mirror; a parent let go
// is opened again by its names from the nearest folder held, each checked against the
// identity it had (kErrorMoved when it changed), so that a tree of any depth and width is
// walked with a bounded number of open folders.
//
// A listing read ahead is the folder as it was when a worker read it. The caller therefore
// turns read-ahead off for a run that writes into the tree it reads (see RunWritesIntoSource
// in generation/output_guard.h).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "folders/folder_tags.h"
#include "platform/file_system.h"
#include "platform/tag_reader.h"

namespace velmora {

/// How far, and with how much memory, listings are read ahead.
struct ReadAheadLimits {
  int threads = 0;                           ///< worker threads; 0 lists every folder when taken
  std::size_t distance = 32;                 ///< only the next `distance` (at least 1) are read
  std::size_t max_folders = 256;             ///< listings held at once, read or being read
  std::size_t max_bytes = 16 * 1024 * 1024;  ///< bytes of listings held at once (see
                                             ///< NameBytes), the listings being read included:
                                             ///< one that would pass it is left to the walk,
                                             ///< which streams it
  std::size_t open_folders = 64;             ///< parents of pending folders held open at once
};

/// The tags that the read-ahead reads with the listings: those of the entries that `wanted`
/// picks (it is called on the workers). The workers read them, the nearest folders' first and
/// the walk's own folder's before all, while the walk goes on. Each file is read by its path.
struct ReadAheadTags {
  TagReader* reader = nullptr;  ///< null: no tags are read ahead
  std::function<bool(const DirEntry& entry)> wanted;
};

/// The read-ahead threads for this machine: its hardware threads, at least 2 and at most 4.
/// Four hide most of the waits of a cold disk or a share; on a warm cache more threads cost
/// more in waking and locking than their listings save.
int DefaultReadAheadThreads();

class PendingFolders {
 public:
  /// An empty stack whose listings come from `fs`, which must outlive it and take calls from
  /// several threads at once when `limits.threads` > 0. The workers start when the first
  /// listing is asked for.
  PendingFolders(FileSystem& fs, const ReadAheadLimits& limits, ReadAheadTags tags = {});
  /// Stops and joins the workers.
  ~PendingFolders();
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
  /// folder taken before, and never asked for, is dropped. A folder not begun yet may still be
  /// begun by a worker, before any other, until its listing is asked for: the one taken right
  /// after its parent was listed was pushed a moment ago, too late for a worker to wake for it.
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
  /// Ends the read-ahead for good: workers stop at their next entry and are joined, and every
  /// later listing is read when it is asked for. Called by the destructor.
  void StopReadAhead();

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

 private:
  struct Slot;
  struct Held {
    Slot* slot;
    std::weak_ptr<Slot> alive;
    std::shared_ptr<Folder> folder;
  };

  void Push(std::shared_ptr<Slot> slot);
  void StartReadAhead();
  bool Begun(const Slot& slot) const;
  void Leave(Slot& slot);
  void Release(Slot& slot);
  void WakeIfLow();
  void Work();
  std::size_t FindWaiting() const;
  std::shared_ptr<Slot> NextToRead(std::shared_ptr<Folder>* parent);
  bool MakeRoom(std::size_t below);
  bool Reserve(Slot& slot, std::size_t bytes);
  void Read(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> parent);
  void ReadTaken(const std::shared_ptr<Slot>& slot);
  void MakeTags(Slot& slot);
  std::shared_ptr<FolderTags> NextTags() const;
  std::shared_ptr<Folder> HeldFolder(const Slot& slot);
  void Keep(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder> folder);
  void LetGo(const Slot& slot);
  int Open(Slot& slot, Folder* parent, std::shared_ptr<Folder>* folder);
  int Reopen(const std::shared_ptr<Slot>& slot, std::shared_ptr<Folder>* folder);
  std::unique_ptr<DirListing> ListItself(const std::shared_ptr<Slot>& slot, DirEntry* first,
                                         int* error);

  FileSystem& fs_;
  const ReadAheadLimits limits_;
  const ReadAheadTags tags_;
  FileIdentity refused_{};
  std::vector<std::shared_ptr<Slot>> stack_;  // the next folder at the back
  std::shared_ptr<Slot> taken_;
  std::shared_ptr<Folder> taken_parent_;   // the taken folder's parent, when held at the Pop;
                                           // set with the lock held (workers read it)
  std::shared_ptr<Folder> taken_folder_;   // the taken folder, when the walk opened it
  std::shared_ptr<FolderTags> walk_tags_;  // the tags of the walk's folder, guarded by mutex_
  bool started_ = false;                   // the workers were started (or will never be)
  std::size_t listed_by_walk_ = 0;

  std::mutex mutex_;              // guards the slots' states, the stack, the held folders and
                                  // the counts below
  std::condition_variable work_;  // a folder to read may be there, or stop
  std::condition_variable read_;  // a listing was read
  std::shared_ptr<Slot> ahead_;   // the taken folder, while a worker may still begin it
  std::shared_ptr<Folder> root_folder_;  // the folder to mirror, held for the whole walk
  const Slot* root_slot_ = nullptr;
  std::vector<Held> held_;        // parents of pending folders held open, at most open_folders
  std::size_t held_folders_ = 0;  // slots on the stack read or being read, and the taken one
                                  // when a worker began it after it was taken
  std::size_t held_bytes_ = 0;    // the bytes reserved by listings read or being read
  std::size_t peak_bytes_ = 0;
  std::size_t peak_open_ = 0;
  int idle_ = 0;                   // workers waiting for work
  std::atomic<bool> stop_{false};  // read by workers between entries without the lock
  std::vector<std::thread> workers_;
};

}  // namespace velmora
