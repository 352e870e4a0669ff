#pragma once

// The rules that decide a folder's playlist, each written once: which files the filter wants,
// where the playlist goes and under which name, what an entry says, and the same rules worked
// out ahead of the walk from a folder's listing (RunPlanner), which the walk's own steps then
// take where they come to exactly that.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "folders/work_ahead.h"
#include "generation/run_window.h"
#include "platform/collator.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/tag_reader.h"
#include "sortedlist/text_forms.h"

namespace velmora {

template <typename T>
class clsSortedList;

/// The longest playlist path, in UTF-16 units, before its name is shortened.
inline constexpr std::size_t kPlaylistPathLimit = 254;

/// The options that shape the playlists, as they stand at one moment.
struct PlaylistOptions {
  bool use_filter = true;
  bool shift = false;
  std::string shift_text = {};
  bool relative = false;
  bool uri = false;
  bool one_level_higher = false;
  PlaylistFormat format = PlaylistFormat::kM3u;
  bool keep_unchanged = false;
  bool extended = false;
  bool track_order = false;

  /// The options of `options` now.
  static PlaylistOptions Of(const RunOptions& options);
  friend bool operator==(const PlaylistOptions&, const PlaylistOptions&) = default;
};

/// A file's place in a playlist in track order: by disc number, then track number; the files
/// without a track number come after all the others, whatever their disc.
struct TrackPlace {
  bool untracked = true;
  int disc = 0;
  int track = 0;

  static TrackPlace Of(const TrackTags& tags);
  friend auto operator<=>(const TrackPlace&, const TrackPlace&) = default;
};

/// The entries of one playlist, taken in the order the other options give (the listing's, or
/// the sorted one) and handed on in track order: a stable sort by TrackPlace, so that entries
/// of equal places, and the files without a track number, keep the order they came in.
class TrackOrderedEntries {
 public:
  /// One entry: its #EXTINF line (empty: none), the line it is written as, its file's place
  /// and name.
  void Add(TrackPlace place, std::string_view info, std::string_view line,
           std::string_view name = {});
  /// Calls `put`(info, line, name) for each entry in track order, until it returns false; true
  /// when it never did.
  template <typename Put>
  bool InTrackOrder(Put&& put) const {
    for (const uint32_t k : Order()) {
      if (!put(infos_[k], lines_[k], names_[k])) return false;
    }
    return true;
  }
  bool empty() const { return places_.empty(); }
  void Clear();

 private:
  std::vector<uint32_t> Order() const;

  std::vector<TrackPlace> places_;
  PackedTexts infos_;
  PackedTexts lines_;
  PackedTexts names_;
};

/// The entries of one folder's playlist as it was put in place, in its order: each file's name
/// and #EXTINF line (empty in a playlist without them). The per-level playlists above the
/// folder take them from here.
struct PlacedEntries {
  std::string folder;  ///< the source folder, ending with a separator
  PackedTexts names;
  PackedTexts infos;

  void Add(std::string_view name, std::string_view info) {
    names.push_back(name);
    infos.push_back(info);
  }
  bool empty() const { return names.empty(); }
  void Clear() {
    folder.clear();
    names.Release();
    infos.Release();
  }
};

/// The wanted extensions: the filter text after its first ".", upper-cased, split at every ";"
/// with empty pieces kept; an empty text gives no extension at all. A file is wanted when the
/// upper-cased text after its name's last "." (or its whole name) is one of them. Safe for use
/// from several threads at once.
class ExtensionFilter {
 public:
  ExtensionFilter(System& system, const std::string& filter_text);
  bool Wants(std::string_view file_name) const;
  const std::vector<std::string>& extensions() const { return extensions_; }

 private:
  System& system_;
  std::vector<std::string> extensions_;
  // True when the locale upper-cases ASCII letters as ASCII does, so that extensions in ASCII
  // need not go through System::ToUpper.
  bool ascii_upper_is_plain_;
};

/// Where a folder's playlist goes: its folder (the mirror folder, or its parent one folder
/// higher, each with its separator; empty when there is no parent to name) and its name.
/// The real path of the folder `path` (opened by its name, links followed), found at the first
/// call and kept; null when the folder cannot be opened. `fs` and `path` must outlive it.
class RealPathOnce {
 public:
  RealPathOnce(FileSystem& fs, const std::string& path) : fs_(fs), path_(path) {}
  const std::string* Get();

 private:
  FileSystem& fs_;
  const std::string& path_;
  std::optional<std::string> real_;
};

struct PlaylistPlan {
  std::string folder = {};
  std::string name = {};
  bool utf8 = false;
  bool name_cut = false;  ///< the name was cut to what the file system takes
  std::string path() const { return folder + name; }
};

/// The playlist of the mirror folder `mirror_folder` (ending with a separator). Its name is the
/// folder's last name, or, when that is empty, "." or "..", the last name of `real_path`, the
/// folder's real path, when given. A path longer than kPlaylistPathLimit units keeps only as
/// much of the name as makes it that long (a network path excepted), and a name longer than the
/// file system takes is cut to fit, on a whole character.
PlaylistPlan PlanPlaylist(std::string_view mirror_folder, bool one_level_higher, bool utf8,
                          std::string_view real_path = {});

/// The mirror of `folder`, a folder of the walk (the source root and the names below it): the
/// output root and the same names. Only the source root that begins the path is replaced; its
/// text met again in a name below it ("Musical", ".music" below "music") is part of that name.
std::string MirrorFolderOf(std::string_view folder, std::string_view source_root,
                           std::string_view output_root);

/// `base` and the folders `tail`, with one separator between them.
std::string JoinFolders(std::string base, std::string_view tail);

/// The line an entry is written as: one that is no absolute path (a relative entry, or one of
/// a folder to mirror typed as a relative path) and that a player would misread (it begins
/// with a blank or U+FEFF, which players trim, or "#", a comment) is written from the folder
/// itself ("./ 4.mp3"), which names the same file; a shifted entry (`shifted`) is written as
/// the shift makes it. With `uri` an absolute entry is written as its file:// URI. The result
/// may lie in `*scratch`.
std::string_view WrittenEntry(std::string_view entry, bool shifted, bool uri, std::string* scratch);

/// The order in which a playlist without sorting lists its files, whose names are `names` in
/// listing order: the order in which NTFS keeps a folder's names (by UTF-16 code unit, blind to
/// case as NTFS's upcase table is), whatever the file system, so that one library gives the same
/// playlists from NTFS, a share, a FAT stick and Linux. For each line of the playlist, the
/// number of the name there.
std::vector<uint32_t> NtfsListOrder(const PackedTexts& names);

/// True when the attribute word marks a folder that the walk descends into: the directory
/// mark alone or with read-only, hidden or system beside it (16 to 23), and no other bit (so
/// no link, and stricter than IsFolderNotLink, which takes any other bit but the link's).
bool IsFolderAttribute(uint32_t attributes);

/// Whether the walk puts the listing entry `entry` on its stack: a folder (IsFolderAttribute)
/// other than "." and "..", whose name would not break a playlist's lines.
bool IsWalkedFolder(const DirEntry& entry);

/// True when `text` equals an element of `list` (exact, case-sensitive).
bool IsInArray(std::string_view text, const std::vector<std::string>& list);

/// What the run knows once, for RunPlanner.
struct RunPaths {
  std::string source_root = {};  ///< as typed
  std::string output_root = {};  ///< as typed
  std::string real_source = {};  ///< the folder to mirror's real path; empty when unknown
  std::string real_output = {};  ///< the output folder's real path; empty when unknown
};

/// Whether a sorted playlist's entries are keyed by their file names, which the list's
/// collator says once per run: asked on a thread of its own at the start, and waited for when
/// first needed.
class NamesOrder {
 public:
  /// Asks the collator of `list` (a copy of it, on a thread; the list itself, here, when its
  /// collator cannot be copied); without a list the answer is no.
  explicit NamesOrder(clsSortedList<std::string>* list);
  ~NamesOrder();
  NamesOrder(const NamesOrder&) = delete;
  NamesOrder& operator=(const NamesOrder&) = delete;
  /// The answer, once it came; nullopt while it is on its way.
  std::optional<bool> Answered() const;
  /// The answer, waited for.
  bool Await();

 private:
  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<bool> answer_;
  std::thread thread_;
};

/// The steps the run would take for a folder, worked out ahead on worker threads: which
/// sub-folders the walk pushes, which mirror folders may be made ahead, and the whole of each
/// playlist, from the options as the walk last published them.
class RunPlanner final : public AheadPlanner {
 public:
  /// For a run with `paths`, `filter`, sorted entries with a collator of `order` when
  /// `sorting` (keyed as `names_order` says), tags read through `tags`, and files made with
  /// `file_options`. All must outlive the planner.
  RunPlanner(System& system, RunPaths paths, const ExtensionFilter& filter, bool sorting,
             CollationOptions order, NamesOrder* names_order, TagReader& tags,
             TextFileOptions file_options);
  ~RunPlanner() override;
  /// The options from now on, from the walk's thread.
  void Publish(const PlaylistOptions& options);
  /// The real paths, once the walk knows them (before the first listing is read ahead).
  void SetRealPaths(std::string real_source, std::string real_output);

  bool Pushes(const DirEntry& entry) const override;
  std::string NameKey(std::string_view name) const override;
  bool MakesAhead(const std::string& folder, std::string_view name) const override;
  std::shared_ptr<const PlaylistAhead> Plan(const std::string& folder,
                                            const std::vector<DirEntry>& entries,
                                            FolderTags* tags) override;

 private:
  struct Planned;
  std::shared_ptr<const PlaylistOptions> Options() const;
  bool EntryFolder(const Planned& at, const PlaylistOptions& options, std::string* part) const;
  bool SortKeys(PlaylistAhead* plan) const;
  std::unique_ptr<clsSortedList<uint32_t>> TakeList() const;

  System& system_;
  RunPaths paths_;
  const ExtensionFilter& filter_;
  const bool sorting_;
  const CollationOptions order_;
  NamesOrder* names_order_;
  TagReader& tags_;
  const TextFileOptions file_options_;
  mutable std::mutex mutex_;  // guards options_, the real paths and lists_
  std::shared_ptr<const PlaylistOptions> options_;
  // Sorted lists of the run's order, each used by one plan at a time: a collator costs ICU
  // milliseconds to make.
  mutable std::vector<std::unique_ptr<clsSortedList<uint32_t>>> lists_;
};

}  // namespace velmora
