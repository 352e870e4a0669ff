#include "generation/playlist_writer.h"

#include <limits>
#include <system_error>
#include <utility>

#include "generation/extinf.h"
#include "util/relative_path.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr std::size_t kPlaylistPathLimit = 254;
constexpr PathStyle kPathStyle{.separator = kPathSeparator, .ignore_case = kNamesIgnoreCase};
constexpr int32_t kCounterMax = std::numeric_limits<int32_t>::max();

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void AsciiUpper(std::string_view text, std::string* out) {
  out->assign(text);
  for (char& c : *out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// A counter that is about to pass the largest 32-bit value makes its step fail.
bool Increment(int32_t* counter, RunFailure* failure) {
  if (*counter == kCounterMax) {
    failure->description = "Overflow";
    return false;
  }
  ++*counter;
  return true;
}

// Whether a player would not take `entry` as it stands: one that trims its lines would cut a
// blank or U+FEFF at its start, and every player skips a line that begins with "#" as a
// comment or, in an extended playlist, an information line.
bool PlayerWouldMisread(std::string_view entry) {
  if (entry.empty()) return false;
  const char c = entry.front();
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '#' ||
         entry.starts_with("\xEF\xBB\xBF");
}

// `base` and the folders `tail`, with one separator between them.
std::string JoinFolders(std::string base, std::string_view tail) {
  while (!tail.empty() && tail.front() == kPathSeparator) tail.remove_prefix(1);
  if (tail.empty()) return base;
  if (base.empty() || base.back() != kPathSeparator) base.push_back(kPathSeparator);
  return base.append(tail);
}

}  // namespace

bool IsInArray(std::string_view text, const std::vector<std::string>& list) {
  for (const std::string& element : list) {
    if (element == text) return true;
  }
  return false;
}

PlaylistWriter::PlaylistWriter(RunWindow& window, Platform platform, Log& log, FolderOps& ops,
                               const std::string& source_root,
                               const std::vector<std::string>& filter_list,
                               clsSortedList<std::string>* sorted, PlaylistCounters& counters)
    : window_(window),
      platform_(platform),
      log_(log),
      ops_(ops),
      source_root_(source_root),
      filter_list_(filter_list),
      sorted_(sorted),
      counters_(counters) {
  constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ascii_upper_is_plain_ =
      platform_.system.ToUpper(kLower) == kUpper && platform_.system.ToUpper(kUpper) == kUpper;
}

PlaylistWriter::~PlaylistWriter() {
  AwaitNamesOrder();
}

RunFailure PlaylistWriter::SystemFailure(int code) {
  return RunFailure{platform_.system.ErrorText(code)};
}

bool PlaylistWriter::Wanted(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
  if (ascii_upper_is_plain_ && IsAscii(extension)) {
    AsciiUpper(extension, &extension_);
  } else {
    extension_ = platform_.system.ToUpper(extension);
  }
  return IsInArray(extension_, filter_list_);
}

bool PlaylistWriter::ListFile(const std::string& current_folder, const std::string& mirror_folder,
                              std::string_view file_name, RunFailure* failure,
                              const TrackTags* tags) {
  tags_cancelled_ = false;
  if (window_.UseFilter() && !Wanted(file_name)) return true;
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

  if (sorted_ != nullptr) {
    if (extended_)
      info_by_name_[std::string(file_name)] = InfoLine(current_folder, file_name, tags);
    return CollectEntry(file_name, failure);
  }
  if (extended_ && !WriteLine(InfoLine(current_folder, file_name, tags), failure)) return false;
  return WriteEntry(entry_, failure);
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

// The #EXTINF line of the file `file_name` of `current_folder`, from `tags` or, when they
// were not read ahead, from the file.
std::string PlaylistWriter::InfoLine(const std::string& current_folder, std::string_view file_name,
                                     const TrackTags* tags) {
  TrackTags read;
  if (tags == nullptr) {
    read = platform_.tags.Read(current_folder + std::string(file_name));
    tags = &read;
  }
  if (tags->end == TagReadEnd::kGaveUp) {
    log_.WriteLog("Tags not read, reading them would take too long or too much memory: " +
                      VisibleText(current_folder + std::string(file_name)),
                  kLogMsg);
  } else if (tags->end == TagReadEnd::kCancelled) {
    tags_cancelled_ = true;
  } else if (!tags->read() && log_.Passes(kLogDebug)) {
    log_.WriteLog("No title or length read from " + current_folder + std::string(file_name),
                  kLogDebug);
  }
  return ExtinfLine(*tags, file_name);
}

// Collects entry_, whose last part is `file_name`: keyed by the whole entry, or by the file
// name when the list's order allows it for this folder, which is decided at the folder's
// first entry. In text mode the list's answer may still be on its way: the names are then
// collected, and the answer is awaited before their forms are made.
bool PlaylistWriter::CollectEntry(std::string_view file_name, RunFailure* failure) {
  const bool text_mode = sorted_->SortMode() != 0;
  if (text_mode ? collected_.empty() : sorted_->Count() == 0) {
    if (!names_order_as_entries_ && !names_order_query_.joinable()) AskNamesOrder();
    if (!text_mode) AwaitNamesOrder();
    const std::string_view folder_part =
        std::string_view(entry_).substr(0, entry_.size() - file_name.size());
    keyed_by_name_ =
        names_order_as_entries_.value_or(true) && folder_part.ends_with(kPathSeparator);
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
    failure->description = error.description();
    return false;
  }
  return true;
}

// Asks the list, once per run, whether its order lets a folder's entries be keyed by their
// names. In text mode a copy of its collator answers on a thread of its own, as the answer
// may take ICU several milliseconds that the listing can use; otherwise the list answers here.
void PlaylistWriter::AskNamesOrder() {
  std::unique_ptr<Collator> clone;
  if (sorted_->SortMode() != 0) clone = sorted_->CloneCollator();
  if (clone != nullptr) {
    names_order_answered_.store(false);
    try {
      names_order_query_ = std::thread([this, collator = std::move(clone)] {
        names_order_answer_ = collator->OrdersAfterSeparatorAlone(kPathSeparator);
        names_order_answered_.store(true, std::memory_order_release);
      });
      return;
    } catch (const std::system_error&) {
      // Answered here.
    }
  }
  names_order_as_entries_ = sorted_->OrdersAfterSeparatorAlone(kPathSeparator);
}

// Takes the answer to AskNamesOrder, waiting for it if it is on its way.
void PlaylistWriter::AwaitNamesOrder() {
  if (!names_order_query_.joinable()) return;
  names_order_query_.join();
  names_order_as_entries_ = names_order_answer_;
}

// Makes the collected keys final: keys collected by name before the list's answer came are
// made whole entries when the answer is no. False, with nothing changed, when `wait` is
// false and the answer is still on its way.
bool PlaylistWriter::SettleKeys(bool wait) {
  if (!keyed_by_name_ || names_order_as_entries_) {
    if (keyed_by_name_ && !*names_order_as_entries_) KeyByEntries();
    return true;
  }
  if (!wait && !names_order_answered_.load(std::memory_order_acquire)) return false;
  AwaitNamesOrder();
  if (!*names_order_as_entries_) KeyByEntries();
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
bool PlaylistWriter::AddCollected(RunFailure* failure) {
  SettleKeys(/*wait=*/true);
  try {
    PackedTexts forms =
        forms_.running() ? forms_.Finish(collected_) : sorted_->MakeForms(collected_);
    sorted_->AddAllWithForms(std::move(collected_), std::move(forms));
  } catch (const SortedListError& error) {
    failure->description = error.description();
    return false;
  }
  return true;
}

// Writes the sorted entries: each line is the shared folder part (when keyed by name) and
// the key.
bool PlaylistWriter::WriteSorted(RunFailure* failure) {
  try {
    return sorted_->VisitInOrder([&](std::string_view key, const std::string&) {
      entry_.assign(folder_part_).append(key);
      if (extended_) {
        // The file's name is the entry's last part.
        const std::size_t separator = entry_.rfind(kPathSeparator);
        const std::string name =
            separator == std::string::npos ? entry_ : entry_.substr(separator + 1);
        const auto info = info_by_name_.find(name);
        if (info != info_by_name_.end() && !WriteLine(info->second, failure)) return false;
      }
      return WriteEntry(entry_, failure);
    });
  } catch (const SortedListError& error) {
    failure->description = error.description();
    return false;
  }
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

// A relative entry that begins with a blank (or with U+FEFF, which reads as a byte-order
// mark) loses it to a player that trims its lines, as mpv does, and names another file; one
// that begins with "#" is skipped as a comment. Either is written from the folder itself
// ("./ 4.mp3", "./#1.mp3"), which names the same file.
bool PlaylistWriter::WriteEntry(const std::string& entry, RunFailure* failure) {
  const std::string* line = &entry;
  if (relative_ && PlayerWouldMisread(entry)) {
    dotted_entry_.assign(1, '.').append(1, kPathSeparator).append(entry);
    line = &dotted_entry_;
  }
  if (log_.Passes(kLogDebug)) log_.WriteLog("Writing entry " + *line, kLogDebug);
  return WriteLine(*line, failure);
}

bool PlaylistWriter::WriteLine(std::string_view line, RunFailure* failure) {
  const int error = file_->WriteLine(line);
  if (error != 0) {
    *failure = SystemFailure(error);
    return false;
  }
  return true;
}

// The playlist's path: `folder`, `name` and `extension` (".m3u" or ".m3u8"). A path longer
// than 254 units, unless on the network, keeps only so much of the name that it is 254 units
// long; a name that the file system would refuse as too long is cut to fit, on a whole
// character.
std::string PlaylistWriter::PlaylistPathOf(std::string_view folder, std::string_view name,
                                           std::string_view extension) {
  std::string path;
  path.reserve(folder.size() + name.size() + extension.size());
  path.append(folder).append(name).append(extension);
  if (Utf16Length(path) > kPlaylistPathLimit && !path.starts_with(kNetworkPrefix)) {
    const std::size_t folder_units = Utf16Length(folder);
    const std::size_t name_room = kPlaylistPathLimit - extension.size();
    const std::size_t room = folder_units < name_room ? name_room - folder_units : 0;
    name = Utf16Prefix(name, room);
    path.assign(folder).append(name).append(extension);
  }
  const std::size_t name_room = kMaxNameLength - extension.size();
  if (NameLength(name) > name_room) {
    std::string_view cut = name;
    while (NameLength(cut) > name_room) cut = Utf16Prefix(cut, Utf16Length(cut) - 1);
    path.assign(folder).append(cut).append(extension);
    log_.WriteLog("Name>" + std::to_string(kMaxNameLength) + " :" + path, kLogMsg);
  }
  return path;
}

std::optional<WriterPool::PlaylistPlan> PlaylistWriter::PlaylistAhead(
    const std::string& mirror_folder) const {
  if (window_.OneLevelHigher()) return std::nullopt;
  const std::string_view trimmed = DropOneTrailing(mirror_folder, kPathSeparator);
  const std::size_t last = trimmed.rfind(kPathSeparator);
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view name = trimmed.substr(last + 1);
  const bool utf8 = window_.OutputFormat() == PlaylistFormat::kM3u8;
  const std::string_view extension = utf8 ? ".m3u8" : ".m3u";
  // Only a path that OpenPlaylist takes as it is, without shortening the name.
  if (Utf16Length(mirror_folder) + Utf16Length(name) + extension.size() > kPlaylistPathLimit ||
      NameLength(name) > kMaxNameLength - extension.size()) {
    return std::nullopt;
  }
  return WriterPool::PlaylistPlan{
      .name = std::string(name).append(extension),
      .options = {.encoding = utf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage,
                  .keep_unchanged = window_.KeepUnchanged()},
  };
}

void PlaylistWriter::ExpectAhead(std::shared_ptr<WriterPool::Job> job, WriterPool* pool) {
  DropAhead();
  if (job == nullptr || !job->playlist_tried) return;
  ahead_ = std::move(job);
  pool_ = pool;
}

// Takes the playlist started ahead when it is the very one that CreateText(`held`, `name`,
// `options`) would start now: the result of that call, into file_ and `*error`. Otherwise one
// started ahead is given up first, and the caller makes the call.
bool PlaylistWriter::TakeAhead(Folder* held, const std::string& name,
                               const TextFileOptions& options, int* error) {
  if (ahead_ == nullptr) return false;
  const WriterPool::PlaylistPlan& plan = *ahead_->playlist_plan;
  if (held == nullptr || held != ahead_->folder.get() || name != plan.name ||
      options.encoding != plan.options.encoding ||
      options.keep_unchanged != plan.options.keep_unchanged) {
    if (ahead_->playlist != nullptr) ahead_->playlist->Discard();
    ahead_.reset();
    pool_->AwaitDiscards();
    return false;
  }
  file_ = std::move(ahead_->playlist);
  file_folder_ = ahead_->folder;
  *error = ahead_->playlist_error;
  ahead_.reset();
  return true;
}

// A playlist started ahead and not used is given up on a writer.
void PlaylistWriter::DropAhead() {
  if (ahead_ == nullptr) return;
  pool_->Discard(std::move(ahead_->playlist), ahead_->folder);
  ahead_.reset();
}

void PlaylistWriter::ReleaseAhead() {
  if (ahead_ != nullptr && ahead_->playlist != nullptr) ahead_->playlist->Discard();
  ahead_.reset();
  pool_ = nullptr;
}

bool PlaylistWriter::OpenPlaylist(const std::string& current_folder,
                                  const std::string& mirror_folder, RunFailure* failure) {
  std::string_view trimmed = DropOneTrailing(mirror_folder, kPathSeparator);
  std::size_t last = trimmed.rfind(kPathSeparator);
  std::string_view name = last == std::string_view::npos ? trimmed : trimmed.substr(last + 1);
  // An output folder named by "." or ".." (or with a separator at its end) has no name of its
  // own in its text: its playlist is named after the folder itself, found by its real path,
  // and the folder one level higher is its real parent.
  std::string real_path;
  if (name.empty() || name == "." || name == "..") {
    std::string below;
    const Folder* held = ops_.HeldFolder(mirror_folder, &below);
    if (held != nullptr && below.empty() && held->path().size() > kRootLength) {
      real_path = held->path();
      trimmed = real_path;
      last = trimmed.rfind(kPathSeparator);
      name = trimmed.substr(last + 1);
    }
  }

  std::string_view folder = mirror_folder;
  if (window_.OneLevelHigher() && Utf16Length(mirror_folder) != kRootLength) {
    // The parent keeps its trailing separator; without one there is no parent to name.
    folder = last == std::string_view::npos ? std::string_view() : trimmed.substr(0, last + 1);
  }
  const bool utf8 = window_.OutputFormat() == PlaylistFormat::kM3u8;
  utf8_ = utf8;
  playlist_path_ = PlaylistPathOf(folder, name, utf8 ? ".m3u8" : ".m3u");

  if (Utf16Length(playlist_path_) > kPlaylistPathLimit) {
    log_.WriteLog("Length>254 :" + playlist_path_, kLogMsg);
  }
  if (log_.Passes(kLogInfo)) {
    log_.WriteLog("Creating M3U-file(" + playlist_path_ + ")", kLogInfo);
  }
  // In a mirror folder that the run holds, the playlist is made in exactly that folder;
  // elsewhere (beside the output folder) by its path.
  if (counters_.playlists_created == kCounterMax) {
    failure->description = "Overflow";
    return false;
  }
  std::string below;
  Folder* held = ops_.HeldFolder(folder, &below);
  std::string file_name = playlist_path_.substr(folder.size());
  if (!below.empty()) file_name = below + kPathSeparator + file_name;
  int error = 0;
  const TextFileOptions options{
      .encoding = utf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage,
      .keep_unchanged = window_.KeepUnchanged(),
  };
  if (!TakeAhead(held, file_name, options, &error)) {
    file_ = platform_.fs.CreateText(held, held != nullptr ? file_name : playlist_path_, options,
                                    &error);
  }
  if (file_ == nullptr) {
    *failure = SystemFailure(error);
    return false;
  }
  relative_ = window_.RelativeEntries() && RelativeFolder(current_folder, folder, held, below);
  ++counters_.playlists_created;
  files_in_playlist_ = 0;
  extended_ = window_.ExtendedEntries();
  return !extended_ || WriteLine(kExtendedHeader, failure);
}

// The real path of the folder to mirror, read once per run.
const std::string* PlaylistWriter::RealSourceRoot() {
  if (!real_source_root_) {
    std::unique_ptr<Folder> root;
    real_source_root_ =
        platform_.fs.OpenFolder(source_root_, &root) == 0 ? root->path() : std::string();
  }
  return real_source_root_->empty() ? nullptr : &*real_source_root_;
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
  const std::string* root = RealSourceRoot();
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

bool PlaylistWriter::FinishPlaylist(RunFailure* failure) {
  if (file_ != nullptr && files_in_playlist_ == 0) {
    AbandonPlaylist();  // every file was left out: no playlist, an older one stays as it was
    return true;
  }
  if (sorted_ != nullptr) {
    if (!collected_.empty() && !AddCollected(failure)) return false;
    if (sorted_->Count() > 0 && !WriteSorted(failure)) return false;
    ClearSorted();
  }
  if (file_ != nullptr) {
    if (log_.Passes(kLogDebug)) log_.WriteLog("Closing file (" + playlist_path_ + ")", kLogDebug);
    const int error = file_->Close();
    if (error != 0) {
      *failure = SystemFailure(error);
      return false;  // the run gives the folder up, which takes it out of the counters
    }
    if (file_->Unchanged() && log_.Passes(kLogInfo)) {
      log_.WriteLog("Unchanged: " + playlist_path_, kLogInfo);
    }
    file_.reset();
    file_folder_.reset();
  }
  files_in_playlist_ = 0;
  playlist_path_.clear();
  DropAhead();
  return true;
}

void PlaylistWriter::AbandonPlaylist() {
  ClearSorted();
  if (file_ != nullptr) {
    if (log_.Passes(kLogDebug)) log_.WriteLog("Closing file (" + playlist_path_ + ")", kLogDebug);
    file_->Discard();
    file_.reset();
    file_folder_.reset();
    Uncount();
  }
  playlist_path_.clear();
  DropAhead();
}

// Only what reached the disk is counted: a playlist given up takes its files and itself back.
void PlaylistWriter::Uncount() {
  counters_.files_listed -= files_in_playlist_;
  --counters_.playlists_created;
  files_in_playlist_ = 0;
}

void PlaylistWriter::ClearSorted() {
  forms_.Stop();
  AwaitNamesOrder();  // no thread outlives the folder
  if (sorted_ != nullptr) sorted_->Clear();
  collected_.Release();
  info_by_name_.clear();
}

}  // namespace velmora
