#include "generation/playlist_writer.h"

#include <limits>
#include <span>
#include <utility>

#include "generation/extinf.h"
#include "platform/tag_reader.h"
#include "util/relative_path.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr PathStyle kPathStyle{.separator = kPathSeparator, .ignore_case = kNamesIgnoreCase};
constexpr int32_t kCounterMax = std::numeric_limits<int32_t>::max();

// A counter that is about to pass the largest 32-bit value makes its step fail.
bool Increment(int32_t* counter, Failure* failure) {
  if (*counter == kCounterMax) {
    failure->description = "Overflow";
    return false;
  }
  ++*counter;
  return true;
}

}  // namespace

PlaylistWriter::PlaylistWriter(RunWindow& window, Platform platform, Log& log, FolderOps& ops,
                               WorkAhead& work, const PlaylistWriterSetup& setup,
                               PlaylistCounters& counters)
    : window_(window),
      platform_(platform),
      log_(log),
      ops_(ops),
      work_(work),
      source_root_(setup.source_root),
      filter_(setup.filter),
      sorted_(setup.sorted),
      names_order_(setup.names_order),
      file_options_(setup.file_options),
      placed_(setup.placed),
      keep_placed_(setup.keep_placed),
      counters_(counters) {}

PlaylistWriter::~PlaylistWriter() {
  forms_.Stop();
}

Failure PlaylistWriter::SystemFailure(int code) {
  return Failure{code, platform_.system.ErrorText(code)};
}

// A file of a format that holds music, left out by the filter, counts for the run's note.
void PlaylistWriter::CountLeftOut(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return;
  const std::string_view extension = file_name.substr(dot + 1);
  if (IsTagReaderExtension(extension)) ++counters_.left_out[AsciiUpper(extension)];
}

bool PlaylistWriter::ListFile(const std::string& current_folder, const std::string& mirror_folder,
                              std::string_view file_name, Failure* failure, const TrackTags* tags) {
  tags_cancelled_ = false;
  if (window_.UseFilter() && !filter_.Wants(file_name)) {
    CountLeftOut(file_name);
    return true;
  }
  // A name that a .m3u8 playlist cannot hold opens no playlist for it.
  if (playlist_path_.empty() && window_.OutputFormat() == PlaylistFormat::kM3u8 &&
      !IsValidUtf8(file_name)) {
    return LeaveOutOfUtf8(current_folder, file_name);
  }
  if (playlist_path_.empty() && !OpenPlaylist(current_folder, mirror_folder, failure)) {
    return false;
  }
  if (utf8_ && !IsUtf8Entry(current_folder, file_name)) {
    return LeaveOutOfUtf8(current_folder, file_name);
  }
  if (!Increment(&counters_.files_listed, failure)) return false;
  ++files_in_playlist_;
  window_.Repaint();

  if (relative_) {
    entry_.assign(relative_folder_).append(file_name);
  } else if (window_.ShiftLocation()) {
    entry_ = ShiftedFolder(current_folder);
    entry_ += file_name;
    if (log_.Passes(kLogDebug)) {
      log_.WriteLog("Shifting location for " + current_folder + " to " + entry_, kLogDebug);
    }
  } else {
    entry_.assign(current_folder).append(file_name);
  }

  Tagged tagged;
  if (extended_ || track_order_) {
    TrackTags read;
    const TrackTags& file_tags = TagsOf(current_folder, file_name, tags, &read);
    if (extended_) tagged.info = InfoLine(current_folder, file_name, file_tags);
    tagged.place = TrackPlace::Of(file_tags);
  }
  if (sorted_ != nullptr) {
    if (extended_ || track_order_) tagged_by_name_[std::string(file_name)] = std::move(tagged);
    return CollectEntry(file_name, failure);
  }
  CollectName(file_name);
  if (extended_ || track_order_) infos_.push_back(tagged.info);
  if (track_order_) places_.push_back(tagged.place);
  return true;
}

// One entry in the order the other options give: written at once, or held for the track
// order until the folder ends.
bool PlaylistWriter::PutEntry(std::string_view info, TrackPlace place, const std::string& entry,
                              std::string_view name, Failure* failure) {
  if (track_order_) {
    held_.Add(place, info, EntryLine(entry), name);
    return true;
  }
  return WriteEntry(info, EntryLine(entry), name, failure);
}

// Writes the entries held for the track order, in that order.
bool PlaylistWriter::WriteHeld(Failure* failure) {
  const bool written =
      held_.InTrackOrder([&](std::string_view info, std::string_view line, std::string_view name) {
        return WriteEntry(info, line, name, failure);
      });
  held_.Clear();
  return written;
}

// Writes one entry of the playlist in hand, as `line` and, in an extended playlist, after its
// #EXTINF line `info`; kept for the per-level playlists when they are written.
bool PlaylistWriter::WriteEntry(std::string_view info, std::string_view line, std::string_view name,
                                Failure* failure) {
  if (extended_ && !WriteLine(info, failure)) return false;
  if (log_.Passes(kLogDebug)) log_.WriteLog("Writing entry " + std::string(line), kLogDebug);
  if (!WriteLine(line, failure)) return false;
  if (keep_placed_) placed_entries_.Add(name, extended_ ? info : std::string_view());
  return true;
}

// Whether the entry of `file_name` in `current_folder` is valid UTF-8 as a whole: the name and
// the folder part that the playlist in hand gives it.
bool PlaylistWriter::IsUtf8Entry(const std::string& current_folder, std::string_view file_name) {
  if (!IsValidUtf8(file_name)) return false;
  if (relative_) return IsValidUtf8(relative_folder_);
  if (window_.ShiftLocation()) return IsValidUtf8(ShiftedFolder(current_folder));
  return IsValidUtf8(current_folder);
}

// A .m3u8 playlist holds valid UTF-8 only: a file whose entry is not is left out, and said so
// with its path escaped. The file is not counted.
bool PlaylistWriter::LeaveOutOfUtf8(const std::string& current_folder, std::string_view file_name) {
  std::string path = current_folder;
  path.append(file_name);
  log_.WriteLog(
      "File not listed, its path is not valid UTF-8 for a .m3u8 playlist: " + VisibleText(path),
      kLogMsg);
  return true;
}

// The tags of the file `file_name` of `current_folder`: `tags` or, when they were not read
// ahead (or without the length that #EXTINF needs), read into `*read`. Tags given up are said
// so; a read that was cancelled is noted.
const TrackTags& PlaylistWriter::TagsOf(const std::string& current_folder,
                                        std::string_view file_name, const TrackTags* tags,
                                        TrackTags* read) {
  if (tags == nullptr || (extended_ && tags->LacksLength())) {
    const std::string path = current_folder + std::string(file_name);
    *read = extended_ ? platform_.tags.Read(path) : platform_.tags.ReadNumbers(path);
    tags = read;
  }
  if (tags->end == TagReadEnd::kGaveUp) {
    log_.WriteLog("Tags not read, reading them would take too long or too much memory: " +
                      VisibleText(current_folder + std::string(file_name)),
                  kLogMsg);
  } else if (tags->end == TagReadEnd::kCancelled) {
    tags_cancelled_ = true;
  }
  return *tags;
}

// The #EXTINF line of the file `file_name` of `current_folder`, from its tags.
std::string PlaylistWriter::InfoLine(const std::string& current_folder, std::string_view file_name,
                                     const TrackTags& tags) {
  if (tags.end == TagReadEnd::kNothing && log_.Passes(kLogDebug)) {
    log_.WriteLog("No title or length read from " + current_folder + std::string(file_name),
                  kLogDebug);
  }
  return ExtinfLine(tags, file_name);
}

// Collects entry_, whose last part is `file_name`: keyed by the whole entry, or by the file
// name when the list's order allows it for this folder, which is decided at the folder's
// first entry. In text mode the list's answer may still be on its way: the names are then
// collected, and the answer is awaited before their forms are made.
bool PlaylistWriter::CollectEntry(std::string_view file_name, Failure* failure) {
  const bool text_mode = sorted_->SortMode() != kSortModeNumeric;
  if (text_mode ? collected_.empty() : sorted_->Count() == 0) {
    const std::optional<bool> answer =
        text_mode ? names_order_->Answered() : std::optional<bool>(names_order_->Await());
    const std::string_view folder_part =
        std::string_view(entry_).substr(0, entry_.size() - file_name.size());
    keyed_by_name_ = answer.value_or(true) && folder_part.ends_with(kPathSeparator);
    folder_part_.assign(keyed_by_name_ ? folder_part : std::string_view());
  }
  const std::string_view key = keyed_by_name_ ? file_name : std::string_view(entry_);
  if (text_mode) {
    collected_.push_back(key);
    if (forms_.WantsStart(collected_) && SettleKeys(/*wait=*/false)) {
      forms_.Start(sorted_->CloneCollator());
    }
    forms_.Feed(collected_);
    return true;
  }
  try {
    sorted_->Add(key, std::string());
  } catch (const SortedListError& error) {
    *failure = Failure{static_cast<int>(error.number()), error.description()};
    return false;
  }
  return true;
}

// Collects entry_, whose last part is `file_name`, for a playlist without sorting: its name,
// and at the folder's first file the folder part that all of the folder's entries share.
void PlaylistWriter::CollectName(std::string_view file_name) {
  if (collected_.empty()) folder_part_.assign(entry_, 0, entry_.size() - file_name.size());
  collected_.push_back(file_name);
}

// Writes the names collected without sorting in NTFS's order of them, each with its #EXTINF
// line in an extended playlist: in the order worked out ahead for exactly these names, or
// in the order worked out here. The names are read in that order, all over a buffer that a
// wide folder makes larger than the caches: where each one ends and its bytes are fetched
// ahead of their turn (32 and 16 names ahead), which spares about a millisecond of the
// 100,000-file folder.
bool PlaylistWriter::WriteInNtfsOrder(Failure* failure) {
  const std::shared_ptr<const std::vector<uint32_t>> ahead = work_.SortedOrder(collected_);
  const std::vector<uint32_t> here =
      ahead == nullptr ? NtfsListOrder(collected_) : std::vector<uint32_t>();
  const std::vector<uint32_t>& order = ahead != nullptr ? *ahead : here;
  const std::span<const std::size_t> ends = collected_.ends();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 32 < order.size() && order[i + 32] > 0) __builtin_prefetch(&ends[order[i + 32] - 1]);
    if (i + 16 < order.size()) {
      __builtin_prefetch(collected_.all().data() + collected_.Begin(order[i + 16]));
    }
    const uint32_t k = order[i];
    entry_.assign(folder_part_).append(collected_[k]);
    if (!PutEntry(extended_ || track_order_ ? infos_[k] : std::string_view(),
                  track_order_ ? places_[k] : TrackPlace{}, entry_, collected_[k], failure)) {
      return false;
    }
  }
  return true;
}

// Makes the collected keys final: keys collected by name before the list's answer came are
// made whole entries when the answer is no. False, with nothing changed, when `wait` is
// false and the answer is still on its way.
bool PlaylistWriter::SettleKeys(bool wait) {
  if (!keyed_by_name_) return true;
  std::optional<bool> answer = names_order_->Answered();
  if (!answer) {
    if (!wait) return false;
    answer = names_order_->Await();
  }
  if (!*answer) KeyByEntries();
  return true;
}

// The collected names become whole entries: the folder part and the name.
void PlaylistWriter::KeyByEntries() {
  PackedTexts names = std::move(collected_);
  collected_ = PackedTexts();
  collected_.reserve(names.size(), names.bytes() + names.size() * folder_part_.size());
  std::string whole;
  for (std::size_t i = 0; i < names.size(); ++i) {
    whole.assign(folder_part_).append(names[i]);
    collected_.push_back(whole);
  }
  keyed_by_name_ = false;
  folder_part_.clear();
}

// Puts the collected keys into the sorted list with their forms.
bool PlaylistWriter::AddCollected(Failure* failure) {
  try {
    PackedTexts forms =
        forms_.running() ? forms_.Finish(collected_) : sorted_->MakeForms(collected_);
    sorted_->AddAllWithForms(std::move(collected_), std::move(forms));
  } catch (const SortedListError& error) {
    *failure = Failure{static_cast<int>(error.number()), error.description()};
    return false;
  }
  return true;
}

// Writes the sorted entries: each line is the shared folder part (when keyed by name) and
// the key.
bool PlaylistWriter::WriteSorted(Failure* failure) {
  try {
    return sorted_->VisitInOrder(
        [&](std::string_view key, const std::string&) { return WriteSortedEntry(key, failure); });
  } catch (const SortedListError& error) {
    *failure = Failure{static_cast<int>(error.number()), error.description()};
    return false;
  }
}

// Writes the collected keys in `order`, the sorted list's order worked out ahead for them.
bool PlaylistWriter::WriteInOrder(const std::vector<uint32_t>& order, Failure* failure) {
  for (const uint32_t k : order) {
    if (!WriteSortedEntry(collected_[k], failure)) return false;
  }
  return true;
}

bool PlaylistWriter::WriteSortedEntry(std::string_view key, Failure* failure) {
  entry_.assign(folder_part_).append(key);
  static const Tagged kUntagged;
  const Tagged* tagged = &kUntagged;
  // The file's name is the entry's last part.
  const std::size_t separator = entry_.rfind(kPathSeparator);
  const std::string_view name = separator == std::string::npos
                                    ? std::string_view(entry_)
                                    : std::string_view(entry_).substr(separator + 1);
  if (extended_ || track_order_) {
    const auto found = tagged_by_name_.find(std::string(name));
    if (found != tagged_by_name_.end()) tagged = &found->second;
  }
  return PutEntry(tagged->info, tagged->place, entry_, name, failure);
}

// The folder part of an entry under the location shift: the shift text in place of the source
// root that begins it (the same text further on is part of a name). The shift text is read at
// every use; the replacement is only computed again when the folder or the shift text changed.
const std::string& PlaylistWriter::ShiftedFolder(const std::string& current_folder) {
  const std::string& shift = window_.LocationShift();
  if (!shifted_valid_ || shift != shift_text_ || current_folder != shift_source_) {
    shift_text_ = shift;
    shift_source_ = current_folder;
    shifted_folder_ = ReplaceLeading(current_folder, source_root_, shift);
    shifted_valid_ = true;
  }
  return shifted_folder_;
}

std::string_view PlaylistWriter::EntryLine(const std::string& entry) {
  return WrittenEntry(entry, !relative_ && window_.ShiftLocation(), uri_, &written_);
}

bool PlaylistWriter::WriteLine(std::string_view line, Failure* failure) {
  const int error = file_->WriteLine(line);
  if (error != 0) {
    *failure = SystemFailure(error);
    return false;
  }
  return true;
}

bool PlaylistWriter::OpenPlaylist(const std::string& current_folder,
                                  const std::string& mirror_folder, Failure* failure) {
  // An output folder named by "." or ".." has no name in its text: its real path gives one.
  std::string real_path;
  {
    std::string below;
    const Folder* held = ops_.HeldFolder(mirror_folder, &below);
    if (held != nullptr && below.empty()) real_path = held->path();
  }
  const bool utf8 = window_.OutputFormat() == PlaylistFormat::kM3u8;
  const PlaylistPlan plan = PlanPlaylist(mirror_folder, window_.OneLevelHigher(), utf8, real_path);
  utf8_ = utf8;
  playlist_path_ = plan.path();
  playlist_folder_ = current_folder;
  if (plan.name_cut) {
    log_.WriteLog("Name>" + std::to_string(kMaxNameLength) + " :" + playlist_path_, kLogMsg);
  }
  if (Utf16Length(playlist_path_) > kPlaylistPathLimit) {
    log_.WriteLog("Length>254 :" + playlist_path_, kLogMsg);
  }
  if (log_.Passes(kLogInfo)) {
    log_.WriteLog("Creating M3U-file(" + playlist_path_ + ")", kLogInfo);
  }
  if (counters_.playlists_created == kCounterMax) {
    failure->description = "Overflow";
    return false;
  }
  // In a mirror folder that the run holds, the playlist is made in exactly that folder;
  // elsewhere (beside the output folder) by its path.
  std::string below;
  Folder* held = ops_.HeldFolder(plan.folder, &below);
  const std::string file_name = below.empty() ? plan.name : below + kPathSeparator + plan.name;
  TextFileOptions options = file_options_;
  options.encoding = utf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage;
  options.keep_unchanged = window_.KeepUnchanged();
  int error = 0;
  file_ = work_.CreatePlaylist(held, held != nullptr ? file_name : playlist_path_, options, &error);
  if (file_ == nullptr) {
    *failure = SystemFailure(error);
    return false;
  }
  relative_ = window_.RelativeEntries() && RelativeFolder(current_folder, plan.folder, held, below);
  uri_ = window_.UriEntries() && !relative_;
  ++counters_.playlists_created;
  files_in_playlist_ = 0;
  extended_ = window_.ExtendedEntries();
  track_order_ = window_.TrackOrder();
  placed_entries_.Clear();
  placed_entries_.folder = current_folder;
  return !extended_ || WriteLine(kExtendedHeader, failure);
}

// Sets relative_folder_ to the way from the playlist's folder (`folder`: `held` and the
// sub-folders `below` it when held, else by its path) to `current_folder`, from the real paths
// of both, so that links and other spellings on the way do not count. False, with one MSG line
// per run, when there is no such way (another drive or share) or the real paths cannot be read:
// the entries then stay absolute.
bool PlaylistWriter::RelativeFolder(const std::string& current_folder, std::string_view folder,
                                    Folder* held, const std::string& below) {
  std::string playlist_folder;
  if (held != nullptr) {
    playlist_folder = JoinFolders(held->path(), below);
  } else if (std::unique_ptr<Folder> opened;
             platform_.fs.OpenFolder(std::string(folder), &opened) == 0) {
    playlist_folder = opened->path();
  }
  const std::string* root = real_source_root_.Get();
  std::optional<std::string> way;
  if (root != nullptr && !playlist_folder.empty()) {
    const std::string file_folder =
        JoinFolders(*root, std::string_view(current_folder).substr(source_root_.size()));
    way = RelativeFolderPath(playlist_folder, file_folder, kPathStyle);
  }
  if (way) {
    relative_folder_ = std::move(*way);
    return true;
  }
  if (!told_absolute_) {
    told_absolute_ = true;
    log_.WriteLog(
        "Entries stay absolute where no relative path leads from the playlist to the "
        "file, as from " +
            std::string(folder) + " to " + current_folder + " (another drive or share).",
        kLogMsg);
  }
  return false;
}

bool PlaylistWriter::FinishPlaylist(Failure* failure) {
  if (file_ != nullptr && files_in_playlist_ == 0) {
    AbandonPlaylist();  // every file was left out: no playlist, an older one stays as it was
    return true;
  }
  if (sorted_ != nullptr) {
    if (!collected_.empty()) {
      SettleKeys(/*wait=*/true);
      if (const std::shared_ptr<const std::vector<uint32_t>> order =
              work_.SortedOrder(collected_)) {
        if (!WriteInOrder(*order, failure)) return false;
      } else if (!AddCollected(failure) || !WriteSorted(failure)) {
        return false;
      }
    } else if (sorted_->Count() > 0 && !WriteSorted(failure)) {
      return false;
    }
  } else if (!collected_.empty() && !WriteInNtfsOrder(failure)) {
    return false;
  }
  if (!held_.empty() && !WriteHeld(failure)) return false;
  ClearCollected();
  if (file_ == nullptr) placed_entries_.Clear();  // no playlist of this folder
  if (file_ != nullptr) {
    if (log_.Passes(kLogDebug)) log_.WriteLog("Closing file (" + playlist_path_ + ")", kLogDebug);
    if (!Close(failure)) return false;  // the run gives the folder up, which uncounts it
    if (file_->Unchanged() && log_.Passes(kLogInfo)) {
      log_.WriteLog("Unchanged: " + playlist_path_, kLogInfo);
    }
    file_.reset();
  }
  files_in_playlist_ = 0;
  playlist_path_.clear();
  return true;
}

// Closes the playlist in hand, which puts it in place, and keeps it among the files this run
// put in place. One that would replace such a file (a folder whose mirror the file system
// does not tell apart from an earlier one's) is refused, naming both folders.
bool PlaylistWriter::Close(Failure* failure) {
  const int error = file_->Close();
  if (error == kErrorPlacedByRun) {
    const std::optional<std::string> first =
        placed_ != nullptr ? placed_->Find(file_->identity()) : std::nullopt;
    *failure = Failure{error, "The playlist " + playlist_path_ + " was written by this run for " +
                                  first.value_or("another folder") +
                                  " already, which this file system does not tell apart from " +
                                  playlist_folder_ + ": it is not replaced."};
    return false;
  }
  if (error != 0) {
    *failure = SystemFailure(error);
    return false;
  }
  if (placed_ != nullptr && file_->identity() != FileIdentity{}) {
    placed_->Add(file_->identity(), playlist_folder_);
  }
  return true;
}

void PlaylistWriter::AbandonPlaylist() {
  ClearCollected();
  if (file_ != nullptr) {
    if (log_.Passes(kLogDebug)) log_.WriteLog("Closing file (" + playlist_path_ + ")", kLogDebug);
    file_->Discard();
    file_.reset();
    Uncount();
  }
  placed_entries_.Clear();
  playlist_path_.clear();
}

// Only what reached the disk is counted: a playlist given up takes its files and itself back.
void PlaylistWriter::Uncount() {
  counters_.files_listed -= files_in_playlist_;
  --counters_.playlists_created;
  files_in_playlist_ = 0;
}

void PlaylistWriter::ClearCollected() {
  forms_.Stop();
  if (sorted_ != nullptr) sorted_->Clear();
  collected_.Release();
  tagged_by_name_.clear();
  held_.Clear();
  infos_.Release();
  places_.clear();
  folder_part_.clear();
}

}  // namespace velmora
