#pragma once

// The walk's stack of folders still to visit, which may list the next ones ahead of the walk
// on worker threads. What the walk sees does not change: it takes the folders in the order it
// pushed them (the last pushed first) and gets, for each, the listing that FileSystem::ListFirst
// gives (names, attribute words, or the listing's error code), read ahead or read at that
// moment. Only listings, and on request the tags of the files they hold (FolderTags), are read
// ahead; nothing is made, written or removed off the walk's thread.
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
  std::size_t max_bytes = 16 * 1024 * 1024;  ///< bytes of entries held at once (the listings
                                             ///< being read may pass it)
};

/// The tags that the read-ahead reads with the listings: those of the entries that `wanted`
/// picks (it is called on the workers). The workers read them, the nearest folders' first and
/// the walk's own folder's before all, while the walk goes on.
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

  /// Puts `folder` (a path ending with a separator) on top: it is the next one taken.
  void Push(std::string folder);
  bool empty() const { return stack_.empty(); }
  /// Takes the folder on top off the stack and returns its path. A listing read ahead for the
  /// folder taken before, and never asked for, is dropped.
  std::string Pop();
  /// Lists the folder that Pop() returned last, as FileSystem::ListFirst lists it: the first
  /// entry in `first` and the listing, or null and the error in `*error`. Waits for a worker
  /// that is reading it. Call at most once per Pop(). `*tags`, when not null, receives the
  /// tags of its wanted entries, which the workers go on reading (null when the listing was
  /// not read ahead).
  std::unique_ptr<DirListing> ListTaken(DirEntry* first, int* error,
                                        std::shared_ptr<FolderTags>* tags = nullptr);
  /// Ends the read-ahead for good: workers stop at their next entry and are joined, and every
  /// later listing is read when it is asked for. Called by the destructor.
  void StopReadAhead();

  /// The bytes that a listing's entries count against ReadAheadLimits::max_bytes.
  static std::size_t BytesOf(const DirEntry& entry) { return sizeof entry + entry.name.size(); }

 private:
  struct Slot;

  void StartReadAhead();
  bool Begun(const Slot& slot) const;
  void Leave(Slot& slot);
  void WakeIfLow();
  void Work();
  std::size_t FindWaiting() const;
  std::shared_ptr<Slot> NextToRead();
  bool MakeRoom(std::size_t below);
  void Read(Slot& slot);
  void MakeTags(Slot& slot);
  std::shared_ptr<FolderTags> NextTags() const;

  FileSystem& fs_;
  const ReadAheadLimits limits_;
  const ReadAheadTags tags_;
  std::vector<std::shared_ptr<Slot>> stack_;  // the next folder at the back
  std::shared_ptr<Slot> taken_;
  std::shared_ptr<FolderTags> walk_tags_;  // the tags of the walk's folder, guarded by mutex_
  bool taken_was_reading_ = false;  // a worker was reading it when it was taken
  bool started_ = false;            // the workers were started (or will never be)

  std::mutex mutex_;               // guards the slots' states, the stack and the counts below
  std::condition_variable work_;   // a folder to read may be there, or stop
  std::condition_variable read_;   // a listing was read
  std::size_t held_folders_ = 0;   // slots on the stack read or being read
  std::size_t held_bytes_ = 0;     // the bytes of the slots on the stack that were read
  int idle_ = 0;                   // workers waiting for work
  std::atomic<bool> stop_{false};  // read by workers between entries without the lock
  std::vector<std::thread> workers_;
};

}  // namespace velmora
