#pragma once

// The playlist writer: turns the wanted files of one source folder into one M3U playlist,
// opened at the folder's first wanted file and written at once, or collected in a sorted list
// and written when the folder ends. A failure of creating the playlist or writing a line is
// handed back to the run as a RunFailure.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "folders/folder_ops.h"
#include "folders/writer_pool.h"
#include "generation/run_window.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "sortedlist/sorted_list.h"
#include "sortedlist/text_forms.h"

namespace velmora {

/// A failure that a step of the run hands to its error policy.
struct RunFailure {
  std::string description;
};

/// The counters of a run that the writer keeps.
struct PlaylistCounters {
  int32_t files_listed = 0;
  int32_t playlists_created = 0;
};

class PlaylistWriter {
 public:
  /// A writer for one run. `ops` holds the mirror folders the playlists go into; `source_root`
  /// is the folder to mirror as typed, `filter_list` the upper-cased wanted extensions;
  /// `sorted`, when not null, collects the entries of each folder (text mode) and is emptied by
  /// the writer between folders. All of them, the counters included, must outlive the writer.
  PlaylistWriter(RunWindow& window, Platform platform, Log& log, FolderOps& ops,
                 const std::string& source_root, const std::vector<std::string>& filter_list,
                 clsSortedList<std::string>* sorted, PlaylistCounters& counters);
  ~PlaylistWriter();

  /// Handles one entry of `current_folder` that is not a folder: the filter, the playlist of
  /// `mirror_folder` (opened at the first wanted file), the entry. A file whose entry is not
  /// valid UTF-8 (its name or its folder part) is left out of a .m3u8 playlist with a MSG
  /// line; a folder whose files are all left out gets no playlist. In an extended playlist
  /// the entry is preceded by its #EXTINF line, from `tags` when they were read ahead (null:
  /// the writer reads them); a file whose tags were given up (TagReadEnd::kGaveUp) gets the
  /// line of a file without tags and a MSG line. False, with `*failure` set, when the playlist
  /// cannot be created or a line cannot be written.
  bool ListFile(const std::string& current_folder, const std::string& mirror_folder,
                std::string_view file_name, RunFailure* failure, const TrackTags* tags = nullptr);
  /// The folder ended normally: writes the collected entries, closes the playlist, which only
  /// then takes the place of an older one, and leaves no playlist in hand. False, with
  /// `*failure` set, when a line cannot be written or the playlist cannot be put in place (the
  /// run then calls AbandonPlaylist).
  bool FinishPlaylist(RunFailure* failure);
  /// The run gave the folder up: drops the collected entries and the playlist being written,
  /// so that an older playlist stays whole, takes its files and itself out of the counters and
  /// leaves no playlist in hand. Does nothing without one.
  void AbandonPlaylist();

  /// What OpenPlaylist would start in `mirror_folder` now, as its writers can start it ahead
  /// in that folder when they make it: nothing when the playlist would go elsewhere (one
  /// folder higher) or its name would be shortened.
  std::optional<WriterPool::PlaylistPlan> PlaylistAhead(const std::string& mirror_folder) const;
  /// The folder in hand was made by `job` of `pool`, which may have started its playlist: the
  /// playlist opened for the folder is that one when it is the very file OpenPlaylist would
  /// start; otherwise, and when the folder ends without a playlist, it is given up.
  void ExpectAhead(std::shared_ptr<WriterPool::Job> job, WriterPool* pool);
  /// Gives up a playlist started ahead at once; the pool is no longer used.
  void ReleaseAhead();

  /// The path of the playlist in hand; empty when there is none.
  const std::string& playlist_path() const { return playlist_path_; }
  /// Whether the tags of the entry listed last were not read because their read was
  /// cancelled (TagReadEnd::kCancelled): its #EXTINF line lacks them.
  bool tags_cancelled() const { return tags_cancelled_; }

 private:
  bool Wanted(std::string_view file_name);
  bool TakeAhead(Folder* held, const std::string& name, const TextFileOptions& options, int* error);
  void DropAhead();
  bool OpenPlaylist(const std::string& current_folder, const std::string& mirror_folder,
                    RunFailure* failure);
  bool IsUtf8Entry(const std::string& current_folder, std::string_view file_name);
  bool LeaveOutOfUtf8(const std::string& current_folder, std::string_view file_name);
  std::string PlaylistPathOf(std::string_view folder, std::string_view name,
                             std::string_view extension);
  const std::string* RealSourceRoot();
  bool RelativeFolder(const std::string& current_folder, std::string_view folder, Folder* held,
                      const std::string& below);
  void Uncount();
  const std::string& ShiftedFolder(const std::string& current_folder);
  bool CollectEntry(std::string_view file_name, RunFailure* failure);
  void AskNamesOrder();
  void AwaitNamesOrder();
  bool SettleKeys(bool wait);
  void KeyByEntries();
  bool AddCollected(RunFailure* failure);
  bool WriteSorted(RunFailure* failure);
  bool WriteEntry(const std::string& entry, RunFailure* failure);
  bool WriteLine(std::string_view line, RunFailure* failure);
  std::string InfoLine(const std::string& current_folder, std::string_view file_name,
                       const TrackTags* tags);
  void ClearSorted();
  RunFailure SystemFailure(int code);

  RunWindow& window_;
  Platform platform_;
  Log& log_;
  FolderOps& ops_;
  const std::string& source_root_;
  const std::vector<std::string>& filter_list_;
  clsSortedList<std::string>* sorted_;
  PlaylistCounters& counters_;
  /// True when the locale upper-cases ASCII letters as ASCII does, so that extensions in
  /// ASCII need not go through System::ToUpper.
  bool ascii_upper_is_plain_;

  std::string playlist_path_;
  std::unique_ptr<TextFile> file_;
  bool utf8_ = false;      // the playlist in hand is a .m3u8: valid UTF-8 only
  bool extended_ = false;  // the playlist in hand has #EXTINF lines
  bool tags_cancelled_ = false;
  // In an extended playlist with sorting, the #EXTINF line of each collected file, by name.
  std::unordered_map<std::string, std::string> info_by_name_;
  std::shared_ptr<Folder> file_folder_;     // holds the folder of a file_ started ahead
  std::shared_ptr<WriterPool::Job> ahead_;  // made the folder in hand, started its playlist
  WriterPool* pool_ = nullptr;
  int32_t files_in_playlist_ = 0;  // counted in files_listed, not yet on the disk

  // Whether the sorted list's order lets the entries of a folder be keyed by their file
  // names: asked once. The entries of one folder share their folder part, since the run lets
  // no event handler run while a folder is listed; when that part ends with a separator,
  // the names order exactly as the whole entries do, and cost far less to key.
  std::optional<bool> names_order_as_entries_;
  // The answer on its way, from a thread of its own, which ends with the folder.
  std::thread names_order_query_;
  bool names_order_answer_ = false;  // written by that thread, read once it has ended
  std::atomic<bool> names_order_answered_{false};
  bool keyed_by_name_ = false;  // how the entries in the sorted list are keyed
  std::string folder_part_;     // the entries' shared folder part, when keyed by name

  // In text mode the keys of a folder wait here until the folder ends, and go into the sorted
  // list with their comparison forms, in the order they came, which keeps the sort's steps.
  // The forms of a narrow folder are made together at its end; those of a wide one on worker
  // threads while it is still being listed (forms_), which leaves its last batch for the end.
  // The list's values stay empty, as every line is the folder part (when keyed by name) and
  // the key. (In numeric mode a key that is no number must fail at its own file, so keys go
  // into the list at once.)
  PackedTexts collected_;
  FormPipeline forms_;  // its workers end with the folder: FinishPlaylist, AbandonPlaylist

  // Relative entries: whether the playlist in hand has them, and the way from its folder to
  // the files' folder; the real path of the folder to mirror (empty when it cannot be read).
  bool relative_ = false;
  std::string relative_folder_;
  std::optional<std::string> real_source_root_;
  bool told_absolute_ = false;  // the line about absolute entries is written once per run

  // Reused buffers of the per-file path.
  std::string extension_;
  std::string entry_;
  std::string shift_text_;      // the shift text that shifted_folder_ was built with
  std::string shift_source_;    // the folder that shifted_folder_ was built from
  std::string shifted_folder_;  // shift_source_ with the source root replaced
  std::string dotted_entry_;    // a relative entry written from "./"
  bool shifted_valid_ = false;
};

/// True when `text` equals an element of `list` (exact, case-sensitive).
bool IsInArray(std::string_view text, const std::vector<std::string>& list);

}  // namespace velmora
