#pragma once

// One folder of PendingFolders: the walk's, or one that a listing read ahead foretells. Shared
// by pending_folders.cpp and work_ahead.cpp only.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "folders/pending_folders.h"

namespace velmora {

// Its path, parent and name never change once made; the rest is guarded by the mutex, except
// what only the worker that marked a step running writes until it marks it done (the listing,
// its error, the identity found; the results of a job), which nobody else touches before that.
struct PendingFolders::Slot : std::enable_shared_from_this<Slot> {
  enum class State { kWaiting, kReading, kRead };  // the listing
  // A step done ahead: not to be done ahead (or taken by the walk before it began), waiting
  // for a worker, being done, done.
  enum class Job { kOff, kWaiting, kRunning, kDone };

  Slot(std::string p, std::shared_ptr<Slot> up, std::size_t at)
      : path(std::move(p)),
        parent(std::move(up)),
        name_at(at),
        depth(parent == nullptr ? 0 : parent->depth + 1) {}
  // PendingFolders keeps a pointer to every counted slot (counted_): none may end counted.
  ~Slot() { assert(!counted); }

  // The name to open: in the parent, the last name of the path; for the folder to mirror, the
  // path itself without one trailing separator (a root keeps its own).
  std::string name() const {
    if (parent != nullptr) return path.substr(name_at, path.size() - 1 - name_at);
    return path.size() > kRootLength ? path.substr(0, path.size() - 1) : path;
  }
  // Whether a step ahead of this slot's is being done now.
  bool running() const {
    return mirror_job == Job::kRunning || playlist_job == Job::kRunning ||
           plan_job == Job::kRunning;
  }

  const std::string path;
  const std::shared_ptr<Slot> parent;  // null for the folder to mirror
  const std::size_t name_at;
  const std::size_t depth;

  // Where it stands in the walk.
  int64_t order_index = -1;  // its place in the walk's order worked out last; -1: not in it
  bool in_stack = false;     // pushed by the walk, not taken yet
  bool taken = false;        // taken by the walk
  bool dropped = false;      // the walk will not reach it: what was done for it is taken back

  // The listing.
  State state = State::kWaiting;
  bool counted = false;          // counted in held_folders_
  bool wanted = true;            // false once the walk dropped it unasked
  bool listed = false;           // a listing was given (entries[0] is its first entry)
  bool streamed = false;         // left to the walk, which lists it itself: it would pass max_bytes
  int error = 0;                 // the error of opening or listing when it gave none
  std::size_t pending = 0;       // sub-folders known (pushed or foretold) and not yet taken
  std::shared_ptr<Folder> held;  // the folder, held open for its pending sub-folders
  std::size_t counted_at = 0;    // its place in counted_, when counted
  bool opened = false;           // identity is the one it had when first opened
  FileIdentity identity{};
  std::vector<DirEntry> entries;
  std::shared_ptr<FolderTags> tags;  // of the wanted entries, when the listing was read whole
  std::size_t bytes = 0;             // reserved in held_bytes_

  // Its sub-folders, as the walk pushes them, in listing order: foretold by its listing read
  // ahead (children_known), or pushed by the walk one by one; `passed` of them the walk has
  // pushed or passed.
  std::vector<std::shared_ptr<Slot>> children;
  bool children_known = false;
  std::size_t passed = 0;
  // The keys of the names of the sub-folders the walk pushed itself (AheadPlanner::NameKey).
  std::unordered_map<std::string, Slot*> child_keys;
  bool name_clash = false;  // a sibling's name has the same key: nothing of it goes ahead

  // Its mirror folder, made ahead as the sub-folder of its parent's (made.folder open).
  Job mirror_job = Job::kOff;
  std::shared_ptr<Folder> mirror_parent;  // the folder the job made it in
  MadeFolder made;
  bool made_taken = false;  // the walk took the result
  // Whether the mirror folder stands (made or found) as a folder; it is open (`mirror`) only
  // where something is made in it ahead by handle: its sub-folders.
  bool mirror_stands = false;
  // The mirror folder, open: made ahead, or made by the walk and handed over, for the work
  // ahead below it.
  std::shared_ptr<Folder> mirror;

  // Its playlist, planned from the listing and written ahead.
  Job plan_job = Job::kOff;
  std::shared_ptr<const PlaylistAhead> plan;
  Job playlist_job = Job::kOff;
  std::shared_ptr<Folder> playlist_folder;                 // the folder the job made it in
  std::string playlist_name;                               // its name there, sub-folder included
  std::unique_ptr<TextFile> playlist;                      // closed ahead; null when a step failed
  int playlist_error = 0;                                  // of CreateText, when it gave no file
  std::size_t failed_line = static_cast<std::size_t>(-1);  // the line whose write failed
  int line_error = 0;
  int close_error = 0;  // of CloseAhead
};

}  // namespace velmora
