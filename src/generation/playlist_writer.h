#pragma once

// The playlist writer: turns the wanted files of one source folder into one M3U playlist,
// opened at the folder's first wanted file. Its entries are collected and written when the
// folder ends: in the order NTFS keeps the files' names, or sorted. A failure of creating the
// playlist or writing a line is handed back to the run as a Failure. The playlist's file
// comes from the run's WorkAhead: written ahead of the walk where that is exactly this
// playlist, or made here.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "folders/folder_ops.h"
#include "folders/work_ahead.h"
#include "generation/playlist_plan.h"
#include "generation/run_window.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "sortedlist/sorted_list.h"
#include "sortedlist/text_forms.h"
#include "util/failure.h"

namespace velmora {

/// The counters of a run that the writer keeps.
struct PlaylistCounters {
  int32_t files_listed = 0;
  int32_t playlists_created = 0;
  /// Files that the filter left out and whose format holds music (IsTagReaderExtension), by
  /// their upper-cased extension.
  std::map<std::string, int32_t> left_out = {};
};

/// What the writer is given for one run; all of it must outlive the writer.
struct PlaylistWriterSetup {
  const std::string& source_root;  ///< the folder to mirror, as typed
  const ExtensionFilter& filter;
  /// When not null, collects the entries of each folder (text mode), and is emptied by the
  /// writer between folders.
  clsSortedList<std::string>* sorted = nullptr;
  /// Whether sorted entries are keyed by their file names; needed with `sorted`.
  NamesOrder* names_order = nullptr;
  /// The options every playlist file is made with, besides its encoding and keep_unchanged.
  TextFileOptions file_options = {};
  /// The files this run put in place, each with the folder it was written for: a playlist is
  /// added once in place. Null: none are kept.
  PlacedFiles* placed = nullptr;
  /// Whether the entries of each playlist put in place are kept until the next one is opened
  /// (placed_entries()), for the per-level playlists.
  bool keep_placed = false;
};

class PlaylistWriter {
 public:
  /// A writer for one run. `ops` holds the mirror folders the playlists go into; `work` makes
  /// their files. The counters, too, must outlive the writer.
  PlaylistWriter(RunWindow& window, Platform platform, Log& log, FolderOps& ops, WorkAhead& work,
                 const PlaylistWriterSetup& setup, PlaylistCounters& counters);
  ~PlaylistWriter();

  /// Handles one entry of `current_folder` that is not a folder: the filter, the playlist of
  /// `mirror_folder` (opened at the first wanted file), the entry, which is collected for the
  /// folder's end: sorted, or without sorting in the order NTFS keeps the files' names
  /// (NtfsListOrder), on every file system. A file whose entry is not valid UTF-8 (its name or
  /// its folder part) is left out of a .m3u8 playlist with a MSG line; a folder whose files are
  /// all left out gets no playlist. In an extended playlist the entry is preceded by its
  /// #EXTINF line, from `tags` when they were read ahead (null: the writer reads them); a file
  /// whose tags were given up (TagReadEnd::kGaveUp) gets the line of a file without tags and a
  /// MSG line. False, with `*failure` set, when the playlist cannot be created or its first
  /// line written.
  bool ListFile(const std::string& current_folder, const std::string& mirror_folder,
                std::string_view file_name, Failure* failure, const TrackTags* tags = nullptr);
  /// The folder ended normally: writes the collected entries, closes the playlist, which only
  /// then takes the place of an older one, and leaves no playlist in hand. False, with
  /// `*failure` set, when a line cannot be written or the playlist cannot be put in place (the
  /// run then calls AbandonPlaylist).
  bool FinishPlaylist(Failure* failure);
  /// The run gave the folder up: drops the collected entries and the playlist being written,
  /// so that an older playlist stays whole, takes its files and itself out of the counters and
  /// leaves no playlist in hand. Does nothing without one.
  void AbandonPlaylist();

  /// After a FinishPlaylist that put the folder's playlist in place, when the setup keeps them:
  /// its entries; empty otherwise.
  const PlacedEntries& placed_entries() const { return placed_entries_; }
  /// The path of the playlist in hand; empty when there is none.
  const std::string& playlist_path() const { return playlist_path_; }
  /// Whether the tags of the entry listed last were not read because their read was
  /// cancelled (TagReadEnd::kCancelled): its #EXTINF line lacks them.
  bool tags_cancelled() const { return tags_cancelled_; }

 private:
  void CountLeftOut(std::string_view file_name);
  bool OpenPlaylist(const std::string& current_folder, const std::string& mirror_folder,
                    Failure* failure);
  bool IsUtf8Entry(const std::string& current_folder, std::string_view file_name);
  bool LeaveOutOfUtf8(const std::string& current_folder, std::string_view file_name);
  bool RelativeFolder(const std::string& current_folder, std::string_view folder, Folder* held,
                      const std::string& below);
  void Uncount();
  const std::string& ShiftedFolder(const std::string& current_folder);
  void CollectName(std::string_view file_name);
  bool WriteInNtfsOrder(Failure* failure);
  bool CollectEntry(std::string_view file_name, Failure* failure);
  bool SettleKeys(bool wait);
  void KeyByEntries();
  bool AddCollected(Failure* failure);
  bool WriteSorted(Failure* failure);
  bool WriteInOrder(const std::vector<uint32_t>& order, Failure* failure);
  bool WriteSortedEntry(std::string_view key, Failure* failure);
  struct Tagged;
  bool PutEntry(std::string_view info, TrackPlace place, const std::string& entry,
                std::string_view name, Failure* failure);
  bool WriteHeld(Failure* failure);
  std::string_view EntryLine(const std::string& entry);
  bool WriteEntry(std::string_view info, std::string_view line, std::string_view name,
                  Failure* failure);
  bool WriteLine(std::string_view line, Failure* failure);
  bool Close(Failure* failure);
  const TrackTags& TagsOf(const std::string& current_folder, std::string_view file_name,
                          const TrackTags* tags, TrackTags* read);
  std::string InfoLine(const std::string& current_folder, std::string_view file_name,
                       const TrackTags& tags);
  void ClearCollected();
  Failure SystemFailure(int code);

  RunWindow& window_;
  Platform platform_;
  Log& log_;
  FolderOps& ops_;
  WorkAhead& work_;
  const std::string& source_root_;
  const ExtensionFilter& filter_;
  clsSortedList<std::string>* sorted_;
  NamesOrder* names_order_;
  const TextFileOptions file_options_;
  PlacedFiles* placed_;
  const bool keep_placed_;
  PlaylistCounters& counters_;
  PlacedEntries placed_entries_;  // of the playlist in hand, or of the one placed last

  std::string playlist_path_;
  std::string playlist_folder_;  // the source folder whose playlist is in hand
  std::unique_ptr<TextFile> file_;
  bool utf8_ = false;         // the playlist in hand is a .m3u8: valid UTF-8 only
  bool extended_ = false;     // the playlist in hand has #EXTINF lines
  bool track_order_ = false;  // the playlist in hand is in track order
  bool uri_ = false;          // the playlist in hand has file:// URI entries
  // The read of the tags of the file listed last was cancelled: its #EXTINF line lacks them.
  bool tags_cancelled_ = false;
  // What the tags of a file gave its entry: its #EXTINF line (empty in a playlist without
  // them) and its place in track order.
  struct Tagged {
    std::string info;
    TrackPlace place;
  };
  // In an extended or track-ordered playlist with sorting, each collected file's, by name.
  std::unordered_map<std::string, Tagged> tagged_by_name_;
  // In track order, the entries in the order the other options give, until the folder ends.
  TrackOrderedEntries held_;
  int32_t files_in_playlist_ = 0;  // counted in files_listed, not yet on the disk

  // How the entries of a folder in the sorted list are keyed. The entries of one folder share
  // their folder part, since the run lets no event handler run while a folder is listed;
  // when that part ends with a separator and the list's order allows it (names_order_), the
  // names order exactly as the whole entries do, and cost far less to key.
  bool keyed_by_name_ = false;
  std::string folder_part_;  // the entries' shared folder part, when keyed by name

  // Without sorting, the files' names are collected in collected_, in the order they came,
  // with the entries' shared folder part in folder_part_ and, in an extended or track-ordered
  // playlist, each file's #EXTINF line in infos_ (the same number; empty without #EXTINF);
  // they are written in NTFS's order of the names when the folder ends, and in track order
  // by way of held_. A name and its line are all a file costs until then.
  PackedTexts infos_;
  std::vector<TrackPlace> places_;  // in track order, each file's place, by the same number

  // In text mode the keys of a folder wait here until the folder ends, and go into the sorted
  // list with their comparison forms, in the order they came, which keeps the sort's steps.
  // The forms of a narrow folder are made together at its end; those of a wide one on worker
  // threads while it is still being listed (forms_), which leaves its last batch for the end.
  // Where the order of exactly these keys was worked out ahead (WorkAhead::SortedOrder), no
  // form is made at all. The list's values stay empty, as every line is the folder part (when
  // keyed by name) and the key. (In numeric mode a key that is no number must fail at its own
  // file, so keys go into the list at once.)
  PackedTexts collected_;
  FormPipeline forms_;  // its workers end with the folder: FinishPlaylist, AbandonPlaylist

  // Relative entries: whether the playlist in hand has them, and the way from its folder to
  // the files' folder; the real path of the folder to mirror (empty when it cannot be read).
  bool relative_ = false;
  std::string relative_folder_;
  RealPathOnce real_source_root_{platform_.fs, source_root_};
  bool told_absolute_ = false;  // the line about absolute entries is written once per run

  // Reused buffers of the per-file path.
  std::string entry_;
  std::string shift_text_;      // the shift text that shifted_folder_ was built with
  std::string shift_source_;    // the folder that shifted_folder_ was built from
  std::string shifted_folder_;  // shift_source_ with the source root replaced
  std::string written_;         // an entry as it is written, when that differs
  bool shifted_valid_ = false;
};

}  // namespace velmora
