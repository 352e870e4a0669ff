#include "generation/all_below.h"

#include <limits>
#include <utility>

#include "generation/extinf.h"
#include "util/relative_path.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr PathStyle kPathStyle{.separator = kPathSeparator, .ignore_case = kNamesIgnoreCase};
constexpr int32_t kCounterMax = std::numeric_limits<int32_t>::max();

}  // namespace

// The playlist of one folder whose subtree the walk is in.
struct AllBelowPlaylists::Level {
  std::string folder;  // the source folder, ending with a separator
  std::string path = {};
  // Its mirror folder, held open while the playlist is written into it.
  std::shared_ptr<Folder> mirror = nullptr;
  std::unique_ptr<TextFile> file = nullptr;
  int contributors = 0;  // folders whose entries it took
  // The entries of the first of them, until a second one starts the playlist.
  std::shared_ptr<const PlacedEntries> first = nullptr;
  bool given_up = false;  // for the rest of the run
  bool utf8 = false;      // a .m3u8: valid UTF-8 only
  bool extended = false;  // with #EXTINF lines
  bool relative = false;  // entries from the mirror folder (real_mirror)
  bool uri = false;       // absolute entries as file:// URIs
  std::string real_mirror = {};
};

AllBelowPlaylists::AllBelowPlaylists(RunWindow& window, Platform platform, Log& log, FolderOps& ops,
                                     const std::string& source_root, const std::string& output_root,
                                     const TextFileOptions& file_options, PlacedFiles* placed,
                                     PlaylistCounters& counters)
    : window_(window),
      platform_(platform),
      log_(log),
      ops_(ops),
      source_root_(source_root),
      output_root_(output_root),
      root_folder_(source_root + kPathSeparator),
      file_options_(file_options),
      placed_(placed),
      counters_(counters) {}

AllBelowPlaylists::~AllBelowPlaylists() {
  Abandon();
}

Failure AllBelowPlaylists::SystemFailure(int code) {
  return Failure{code, platform_.system.ErrorText(code)};
}

bool AllBelowPlaylists::Leave(std::string_view next_folder, Failure* failure) {
  while (!levels_.empty()) {
    if (!next_folder.empty() && next_folder.starts_with(levels_.back().folder)) return true;
    Level level = std::move(levels_.back());
    levels_.pop_back();
    if (!Place(level, failure)) return false;
  }
  return true;
}

bool AllBelowPlaylists::Take(const PlacedEntries& entries, Failure* failure) {
  const std::string& folder = entries.folder;
  if (entries.empty() || !folder.starts_with(root_folder_)) return true;
  if (levels_.empty()) levels_.push_back(Level{.folder = root_folder_});
  while (levels_.back().folder.size() < folder.size()) {
    const std::size_t end = folder.find(kPathSeparator, levels_.back().folder.size());
    levels_.push_back(Level{.folder = folder.substr(0, end + 1)});
  }
  bool written = true;
  std::string failed_path;  // of the first that failed, which `*failure` tells of
  const auto give_up = [&](Level& level, Failure& failed) {
    GiveUp(level);
    if (written) {
      *failure = std::move(failed);
      failed_path = failed_path_;
    }
    written = false;
  };
  std::shared_ptr<const PlacedEntries> kept;  // one copy for every level that keeps them
  for (Level& level : levels_) {
    if (level.given_up) continue;
    if (++level.contributors == 1) {
      if (kept == nullptr) kept = std::make_shared<const PlacedEntries>(entries);
      level.first = kept;
      continue;
    }
    Failure failed;
    if (level.file == nullptr &&
        (!Start(level, &failed) ||
         (!level.given_up && !Write(level, *std::exchange(level.first, nullptr), &failed)))) {
      give_up(level, failed);
    } else if (!level.given_up && !Write(level, entries, &failed)) {
      give_up(level, failed);
    }
  }
  if (!written) failed_path_ = std::move(failed_path);
  return written;
}

void AllBelowPlaylists::Abandon() {
  for (Level& level : levels_) GiveUp(level);
  levels_.clear();
}

void AllBelowPlaylists::GiveUp(Level& level) {
  if (level.file != nullptr) {
    level.file->Discard();
    level.file.reset();
  }
  level.mirror.reset();
  level.first.reset();
  level.given_up = true;
}

// Starts the playlist of `level` in its mirror folder, in the form the options give now.
bool AllBelowPlaylists::Start(Level& level, Failure* failure) {
  level.utf8 = window_.OutputFormat() == PlaylistFormat::kM3u8;
  const std::string name = level.utf8 ? ".m3u8" : ".m3u";
  const std::string mirror = MirrorFolderOf(level.folder, source_root_, output_root_);
  level.path = mirror + name;
  failed_path_ = level.path;
  // A mirror folder without a name of its own (a file system's root) names its own playlist
  // so as well.
  if (PlanPlaylist(mirror, window_.OneLevelHigher(), level.utf8).path() == level.path) {
    log_.WriteLog(
        "Playlist of everything below not written, it would take the place of the "
        "folder's own: " +
            level.path,
        kLogMsg);
    level.given_up = true;
    return true;
  }
  if (log_.Passes(kLogInfo)) log_.WriteLog("Creating M3U-file(" + level.path + ")", kLogInfo);
  level.mirror = ops_.OpenedHeld(mirror);
  TextFileOptions options = file_options_;
  options.encoding = level.utf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage;
  options.keep_unchanged = window_.KeepUnchanged();
  int error = 0;
  level.file = platform_.fs.CreateText(level.mirror.get(), level.mirror ? name : level.path,
                                       options, &error);
  if (level.file == nullptr) {
    *failure = SystemFailure(error);
    return false;
  }
  level.real_mirror.clear();
  if (window_.RelativeEntries()) {
    if (level.mirror != nullptr) {
      level.real_mirror = level.mirror->path();
    } else if (std::unique_ptr<Folder> opened; platform_.fs.OpenFolder(mirror, &opened) == 0) {
      level.real_mirror = opened->path();
    }
  }
  level.relative = window_.RelativeEntries();
  level.uri = window_.UriEntries();
  level.extended = window_.ExtendedEntries();
  failed_path_.clear();
  return !level.extended || WriteLine(level, kExtendedHeader, failure);
}

// Writes the entries of one folder's playlist into the playlist of `level`: each as the path
// from the level's mirror folder to the file when entries are relative and such a path exists,
// otherwise as its own playlist has it before the way from that playlist (shifted or not).
bool AllBelowPlaylists::Write(Level& level, const PlacedEntries& entries, Failure* failure) {
  const std::string& folder = entries.folder;
  std::optional<std::string> way;
  if (level.relative) {
    const std::string* root = real_source_root_.Get();
    if (root != nullptr && !level.real_mirror.empty()) {
      way = RelativeFolderPath(
          level.real_mirror,
          JoinFolders(*root, std::string_view(folder).substr(source_root_.size())), kPathStyle);
    }
    if (!way && !told_absolute_) {
      told_absolute_ = true;
      log_.WriteLog(
          "Entries stay absolute where no relative path leads from the playlist to the "
          "file, as from " +
              level.path + " to " + folder + " (another drive or share).",
          kLogMsg);
    }
  }
  const bool shifted = !way && window_.ShiftLocation();
  const std::string part = way       ? *way
                           : shifted ? ReplaceLeading(folder, source_root_, window_.LocationShift())
                                     : folder;
  const bool uri = !way && level.uri;
  for (std::size_t i = 0; i < entries.names.size(); ++i) {
    entry_.assign(part).append(entries.names[i]);
    if (level.utf8 && !IsValidUtf8(entry_)) continue;
    if (level.extended && !entries.infos[i].empty() &&
        !WriteLine(level, entries.infos[i], failure)) {
      return false;
    }
    const std::string_view line = WrittenEntry(entry_, shifted, uri, &scratch_);
    if (log_.Passes(kLogDebug)) log_.WriteLog("Writing entry " + std::string(line), kLogDebug);
    if (!WriteLine(level, line, failure)) return false;
  }
  return true;
}

bool AllBelowPlaylists::WriteLine(Level& level, std::string_view line, Failure* failure) {
  if (const int error = level.file->WriteLine(line); error != 0) {
    failed_path_ = level.path;
    *failure = SystemFailure(error);
    return false;
  }
  return true;
}

// Puts the playlist of `level` in place, once a second folder started it, and keeps it among
// the files this run put in place.
bool AllBelowPlaylists::Place(Level& level, Failure* failure) {
  if (level.file == nullptr) return true;
  if (counters_.playlists_created == kCounterMax) {
    GiveUp(level);
    failed_path_ = level.path;
    failure->description = "Overflow";
    return false;
  }
  if (log_.Passes(kLogDebug)) log_.WriteLog("Closing file (" + level.path + ")", kLogDebug);
  const int error = level.file->Close();
  if (error != 0) {
    failed_path_ = level.path;
    const std::optional<std::string> first = error == kErrorPlacedByRun && placed_ != nullptr
                                                 ? placed_->Find(level.file->identity())
                                                 : std::nullopt;
    *failure = error == kErrorPlacedByRun
                   ? Failure{error, "The playlist " + level.path + " was written by this run for " +
                                        first.value_or("another folder") +
                                        " already, which this file system does not tell apart: "
                                        "it is not replaced."}
                   : SystemFailure(error);
    level.file.reset();
    return false;
  }
  ++counters_.playlists_created;
  if (placed_ != nullptr && level.file->identity() != FileIdentity{}) {
    placed_->Add(level.file->identity(), level.folder);
  }
  if (level.file->Unchanged() && log_.Passes(kLogInfo)) {
    log_.WriteLog("Unchanged: " + level.path, kLogInfo);
  }
  level.file.reset();
  return true;
}

}  // namespace velmora
