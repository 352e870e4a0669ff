#pragma once

// The per-level playlists: for each folder with wanted files in more than one folder of its
// subtree, one more playlist in its mirror folder, named by the playlists' extension alone
// (".m3u", ".m3u8"), that holds every entry of its subtree's playlists in the walk's order,
// each part in its own playlist's order.
//
// A folder's own playlist is named after the folder ("Album.m3u"), and a folder's name is never
// empty, so no folder's playlist takes that name, one folder higher or not.
//
// They are written as the walk goes, never held: each is started, through a temporary file as
// every playlist, when the second playlist of its subtree is put in place, with the entries of
// the first, which wait until then (one folder's, shared by every level that waits: a level
// whose subtree has given one playlist so far has that playlist's); it takes the entries of
// each playlist after them, and is put in place when the walk leaves its subtree. Where only
// one folder gave entries (its own playlist holds them already), nothing is started at all.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_ops.h"
#include "generation/playlist_plan.h"
#include "generation/playlist_writer.h"
#include "generation/run_window.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "util/failure.h"

namespace velmora {

class AllBelowPlaylists {
 public:
  /// For a run from `source_root` (as typed; the walk's first folder is it and a separator)
  /// into `output_root`, its mirror folders held by `ops`, its files made with
  /// `file_options`, kept in `placed` (null: none are kept) and counted in `counters`. All
  /// must outlive this.
  AllBelowPlaylists(RunWindow& window, Platform platform, Log& log, FolderOps& ops,
                    const std::string& source_root, const std::string& output_root,
                    const TextFileOptions& file_options, PlacedFiles* placed,
                    PlaylistCounters& counters);
  /// Gives up every playlist still being written.
  ~AllBelowPlaylists();
  AllBelowPlaylists(const AllBelowPlaylists&) = delete;
  AllBelowPlaylists& operator=(const AllBelowPlaylists&) = delete;

  /// The walk takes `next_folder` (empty: the walk is over): the playlist of the innermost
  /// folder whose subtree ends before it is put in place, or given up when only one folder
  /// contributed. True when no such playlist is left; false, with `*failure` set and that
  /// playlist given up, when one cannot be put in place: call again to go on with the next.
  [[nodiscard]] bool Leave(std::string_view next_folder, Failure* failure);
  /// The folder `entries.folder` put its playlist in place with `entries`: the playlist of
  /// each folder from the folder to mirror down to it takes them, started where it was not.
  /// False, with `*failure` set, when one of them cannot be started or written: that one is
  /// given up for the rest of the run, the others have taken the entries.
  [[nodiscard]] bool Take(const PlacedEntries& entries, Failure* failure);
  /// Gives up every playlist still being written (Cancel, the answer No): none is put in
  /// place, so an older one stays whole.
  void Abandon();

  /// The path of the playlist that failed last; empty when none has.
  const std::string& failed_path() const { return failed_path_; }

 private:
  struct Level;

  bool Start(Level& level, Failure* failure);
  bool Write(Level& level, const PlacedEntries& entries, Failure* failure);
  bool Place(Level& level, Failure* failure);
  bool WriteLine(Level& level, std::string_view line, Failure* failure);
  void GiveUp(Level& level);
  Failure SystemFailure(int code);

  RunWindow& window_;
  Platform platform_;
  Log& log_;
  FolderOps& ops_;
  const std::string& source_root_;
  const std::string& output_root_;
  const std::string root_folder_;  // the walk's first folder
  const TextFileOptions file_options_;
  PlacedFiles* placed_;
  PlaylistCounters& counters_;
  // The folders from the folder to mirror down to the latest that contributed, outermost
  // first: those whose subtree the walk is in.
  std::vector<Level> levels_;
  RealPathOnce real_source_root_{platform_.fs, source_root_};
  std::string failed_path_;
  bool told_absolute_ = false;
  std::string entry_;
  std::string scratch_;
};

}  // namespace velmora
