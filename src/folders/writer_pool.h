#pragma once

// Writer threads that make mirror folders ahead of the walk. The walk keeps every decision: it
// hands a writer the making of one folder (the sub-folder `name` of an open parent), and when
// it reaches that folder it takes the writer's results instead of making the calls itself, and
// does with them exactly what it would have done with its own (FolderOps::
// EnsureFolderExistence). A folder that the walk never reaches is taken back: removed when it
// is still empty and still the one the writer made, by identity.
//
// What a writer does can be taken back and changes nothing that the walk has passed: it only
// makes a new folder where none was, inside a parent the walk already holds, and opens it.
// Nothing is replaced or removed by a writer.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace velmora {

/// How many folders are made ahead of the walk.
struct WriterLimits {
  int threads = 0;                ///< writer threads; 0 makes every folder when the walk gets there
  std::size_t max_folders = 128;  ///< folders handed off and not yet taken back or reached, each
                                  ///< with its handle open once made
};

/// The writer threads for an output folder on a share (`on_share`): the machine's hardware
/// threads, at least 2 and at most 4, as every call waits for the server. On a local disk:
/// one, as the mirror folders of one parent are made one at a time by the system (the
/// parent's lock) and more writers only wait for each other and for the walk's own creates.
int DefaultWriterThreads(bool on_share);

class WriterPool {
 public:
  /// The playlist to start in a folder that a job makes: CreateText(folder, name, options).
  struct PlaylistPlan {
    std::string name;
    TextFileOptions options;
  };

  /// Making the sub-folder `name` of `parent`, and what came of it; with a playlist plan, also
  /// starting that playlist in the folder when the job made it (a new folder, empty: the
  /// playlist is a new file in its place, which replaces nothing).
  struct Job {
    Job(std::shared_ptr<Folder> p, std::string n, std::optional<PlaylistPlan> s)
        : parent(std::move(p)), name(std::move(n)), playlist_plan(std::move(s)) {}
    const std::shared_ptr<Folder> parent;
    const std::string name;
    const std::optional<PlaylistPlan> playlist_plan;
    // Written by the writer that runs the job, read once it is done (Take, TakeBack).
    int create_error = 0;            ///< FileSystem::CreateSubFolder
    int check_error = 0;             ///< FileSystem::CheckSubFolder, when the name was taken
    std::shared_ptr<Folder> folder;  ///< the folder made or found, opened; null if it failed
    FileIdentity identity{};         ///< of the folder made, for the take back
    bool playlist_tried = false;     ///< CreateText was called: `playlist` or `playlist_error`
    std::unique_ptr<TextFile> playlist;
    int playlist_error = 0;
    bool reached = false;  ///< set by the walk when it took the results in place of its calls

   private:
    friend class WriterPool;
    enum class State { kWaiting, kRunning, kDone, kDropped };
    State state = State::kWaiting;  // guarded by the pool's mutex
  };

  /// Writers over `fs`, which must outlive the pool and take calls from several threads.
  WriterPool(FileSystem& fs, const WriterLimits& limits);
  /// Stops and joins the writers. Jobs not taken are not taken back: call TakeBack first.
  ~WriterPool();
  WriterPool(const WriterPool&) = delete;
  WriterPool& operator=(const WriterPool&) = delete;

  /// Hands off making the sub-folder `name` of `parent`. Null when no writer runs or
  /// `max_folders` jobs are out: the caller then makes the folder itself.
  std::shared_ptr<Job> Make(std::shared_ptr<Folder> parent, std::string name,
                            std::optional<PlaylistPlan> playlist = std::nullopt);
  /// The walk reached the job's folder: waits while a writer runs it. True when it was run,
  /// its results set; false when no writer had begun it, which then never runs: the caller
  /// makes the folder itself.
  bool Take(Job& job);
  /// The job's folder is not to be made (the walk ends before it, or makes it otherwise):
  /// waits while a writer runs it, then removes what it made: the playlist it started, and
  /// the folder if that is still an empty folder and the same one (by identity). Makes the
  /// calls on the caller's thread.
  void TakeBack(Job& job);
  /// Gives up `file`, a playlist started ahead in `folder` and not used, on a writer
  /// (TextFile::Discard): at once when no writer runs. The folder is held until then.
  void Discard(std::unique_ptr<TextFile> file, std::shared_ptr<Folder> folder);
  /// Waits until every file handed to Discard is given up.
  void AwaitDiscards();
  /// The jobs out: handed off and neither taken nor taken back.
  std::size_t out() const;
  /// The jobs out that no writer has finished yet.
  std::size_t unfinished() const;

 private:
  void Work();
  void Run(Job& job);

  FileSystem& fs_;
  const WriterLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable work_;             // a job waits, or stop
  std::condition_variable done_;             // a job was run
  std::vector<std::shared_ptr<Job>> queue_;  // the latest handed off at the back, run first
  std::vector<std::pair<std::unique_ptr<TextFile>, std::shared_ptr<Folder>>> discards_;
  std::size_t discarding_ = 0;  // files handed to Discard and not yet given up
  std::condition_variable discarded_;
  std::size_t out_ = 0;
  std::size_t unfinished_ = 0;
  bool stop_ = false;
  std::vector<std::thread> writers_;
};

}  // namespace velmora
