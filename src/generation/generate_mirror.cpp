#include "generation/generate_mirror.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "folders/folder_ops.h"
#include "generation/output_guard.h"
#include "generation/playlist_writer.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr const char* kTitle = "Velmora";
constexpr const char* kCrLf = "\r\n";
// The folders nearest the top of the stack whose mirror folders are handed off to writers.
constexpr std::size_t kAheadDistance = 32;
// The longest mirror folder that EnsureFolderExistence makes, trailing separator included.
constexpr std::size_t kMaxFolderPathUnits = 240;

// The wanted extensions: the filter text after its first ".", upper-cased, split at every
// ";" with empty pieces kept; an empty text gives no extension at all.
std::vector<std::string> ParseFilter(System& system, const std::string& filter_text) {
  const std::size_t dot = filter_text.find('.');
  const std::string upper =
      system.ToUpper(dot == std::string::npos ? std::string_view(filter_text)
                                              : std::string_view(filter_text).substr(dot + 1));
  std::vector<std::string> list;
  if (upper.empty()) return list;
  std::size_t start = 0;
  for (std::size_t semicolon; (semicolon = upper.find(';', start)) != std::string::npos;
       start = semicolon + 1) {
    list.push_back(upper.substr(start, semicolon - start));
  }
  list.push_back(upper.substr(start));
  return list;
}

// The mirror of `folder`, a folder of the walk (the source root and the names below it): the
// output root and the same names. Only the source root that begins the path is replaced; its
// text met again in a name below it ("Musical", ".music" below "music") is part of that name.
std::string MirrorFolderOf(std::string_view folder, std::string_view source_root,
                           std::string_view output_root) {
  std::string_view below = folder.substr(std::min(source_root.size(), folder.size()));
  while (!below.empty() && below.front() == kPathSeparator) below.remove_prefix(1);
  std::string mirror(output_root);
  if (below.empty() || mirror.empty() || mirror.back() != kPathSeparator) {
    mirror += kPathSeparator;
  }
  return mirror.append(below);
}

std::string ClearQuestion() {
  return std::string(
             "You have selected to clear the mirror(target) folder of all files and "
             "folders.") +
         kCrLf +
         "This is useful if you have rearranged the source folder(s) but do not do this if " +
         kCrLf + "you have any other data than folders and M3U-files in the mirror target folder." +
         kCrLf + "Are you sure that you want to clear the mirror folder?";
}

// One run: its working state lives exactly as long as this object.
class MirrorRun {
 public:
  MirrorRun(RunWindow& window, Platform platform, Log& log, const RunTuning& tuning)
      : window_(window),
        platform_(platform),
        log_(log),
        tuning_(tuning),
        ops_(platform.fs, platform.system, log) {}

  RunReport Run();

 private:
  enum class WalkEnd { kDone, kCancelled, kStopped };
  enum class FolderEnd { kListed, kGivenUp, kCancelled, kStopped };

  bool Prepare();
  bool ConfirmClear();
  void Warn(const std::string& text);
  void StartWalk();
  WalkEnd Walk();
  std::shared_ptr<WriterPool::Job> PopAhead();
  void PushAhead(const std::string& name, const std::string& folder);
  bool MayMakeAhead(const std::string& name, const std::string& folder) const;
  void HandOffNext();
  struct Pushed;
  std::optional<WriterPool::PlaylistPlan> PlaylistAhead(const Pushed& slot) const;
  void EndWritersAhead();
  FolderEnd ListFolder();
  void SkipBrokenName();
  ReadAheadTags TagsToReadAhead() const;
  void NextEntry();
  WalkEnd Prune();
  void Cancel();
  bool ErrorPolicy(const std::string& description, bool repeated = false);
  void GiveUpFolder();
  void Report();
  void EndAfterNo();
  void Message(const std::string& text, MessageIcon icon) {
    window_.ShowMessage(text, kTitle, MessageButtons::kOk, icon);
  }

  RunWindow& window_;
  Platform platform_;
  Log& log_;
  const RunTuning tuning_;
  std::optional<LogSession> log_session_;  // the log open from the first line to the summary
  FolderOps ops_;
  RunReport report_;
  PlaylistCounters counters_;

  std::string source_root_;
  std::string output_root_;
  bool sorting_ = false;
  std::vector<std::string> filter_list_;
  std::optional<clsSortedList<std::string>> sorted_;
  std::unique_ptr<PlaylistWriter> writer_;
  std::unique_ptr<OutputFolderFilter> output_filter_;
  bool output_refused_ = false;  // the walk was told the output folder's identity
  LocalTime start_time_;

  // The walk: folders still to visit, the folder in hand, its mirror, its open listing and the
  // entry in hand.
  std::optional<PendingFolders> pending_;
  std::string current_folder_;
  std::string mirror_folder_;
  std::unique_ptr<DirListing> listing_;
  std::shared_ptr<FolderTags> listing_tags_;  // of the listing's wanted entries, read ahead
  std::size_t entry_index_ = 0;               // the entry's place in the listing
  DirEntry entry_;
  std::string file_name_;
  std::string last_examined_folder_;

  // Mirror folders made ahead by writer threads: beside each folder of `pending_`, the parent
  // that its mirror folder is made in (null: the walk makes it itself), its name and the job
  // handed off for it.
  struct Pushed {
    std::shared_ptr<Folder> parent = nullptr;
    std::string name = {};
    std::shared_ptr<const std::string> parent_mirror = nullptr;  // the parent's mirror folder
    std::shared_ptr<WriterPool::Job> job = nullptr;
  };
  std::optional<WriterPool> writers_;
  bool playlists_ahead_ = false;  // the writers start the playlists of the folders they make
  std::vector<Pushed> pushed_;
  std::shared_ptr<Folder> children_parent_;  // the mirror folder in hand, opened when needed
  std::shared_ptr<const std::string> children_mirror_;  // its path, shared by the slots
  bool children_parent_known_ = false;
};

RunReport MirrorRun::Run() {
  if (!Prepare()) return report_;
  StartWalk();
  WalkEnd end = Walk();
  listing_.reset();
  pending_.reset();   // no listing is read ahead after the walk
  EndWritersAhead();  // nor a folder made
  if (end == WalkEnd::kCancelled) {
    Cancel();
  } else if (end == WalkEnd::kDone) {
    end = Prune();
  }
  if (end == WalkEnd::kStopped) {
    EndAfterNo();
    return report_;
  }
  Report();
  return report_;
}

// Steps before the walk. False when the run ends there: no folder to mirror, or the clear was
// not confirmed (or refused).
bool MirrorRun::Prepare() {
  window_.ClearCancelRequest();
  log_.SetLogLevel(window_.LogThreshold());
  log_session_.emplace(log_);
  if (log_.GetLogLevel() >= kLogSys && window_.NewLogBeforeRun()) {
    log_.StartNewLog();
  }
  source_root_ = window_.FolderToMirror();
  output_root_ = window_.OutputFolder();
  sorting_ = window_.SortEntries();

  if (source_root_.empty()) {
    Message("No folder or filter specified!", MessageIcon::kWarning);
    return false;
  }
  log_.WriteLog("Starting creation of mirror folder " + source_root_, kLogSys);
  if (window_.ClearOutputFolder() && !ConfirmClear()) return false;
  start_time_ = platform_.system.Now();
  return true;
}

// Clearing never destroys the folder to mirror, a whole file system or anything but the
// mirror inside the folder to mirror: such a clear is refused with a warning before the
// question is asked, and the run ends as after a No.
bool MirrorRun::ConfirmClear() {
  const OutputCheck check =
      CheckOutputFolder(platform_.fs, output_root_, source_root_, OutputUse::kClear);
  if (check.refusal != OutputRefusal::kNone) {
    Warn(OutputRefusalText(check, output_root_, OutputUse::kClear));
    return false;
  }
  if (window_.ShowMessage(ClearQuestion(), "WARNING", MessageButtons::kYesNo,
                          MessageIcon::kQuestion) != MessageAnswer::kYes) {
    return false;
  }
  log_.WriteLog("Removing mirror folder " + output_root_, kLogSys);
  Failure failure;
  if (!ops_.RemoveFolder(output_root_, check.guard, &failure) && failure.code != 0) {
    log_.WriteLog("[RemoveFolder] Failure:" + failure.description, kLogSys);
  }
  return true;
}

// A refusal: logged and shown as a warning.
void MirrorRun::Warn(const std::string& text) {
  log_.WriteLog(text, kLogSys);
  Message(text, MessageIcon::kWarning);
}

void MirrorRun::StartWalk() {
  window_.SetBusyPointer(true);
  window_.EnableCreate(false);
  window_.EnableCancel(true);
  if (sorting_) {
    const CollationOptions order{.numeric = window_.NaturalOrder()};
    sorted_.emplace(MakeCaseBlindCollator(order));
    sorted_->SortMode(1);
  }
  filter_list_ = ParseFilter(platform_.system, window_.FilterText());
  writer_ =
      std::make_unique<PlaylistWriter>(window_, platform_, log_, ops_, source_root_, filter_list_,
                                       sorted_ ? &*sorted_ : nullptr, counters_);
  output_filter_ = std::make_unique<OutputFolderFilter>(platform_.fs, output_root_, source_root_);
  log_.WriteLog("Reading folders..", kLogSys);
  // A listing read ahead shows its folder as it was when it was read: a run that writes into
  // the tree it reads lists each folder when it gets there.
  // Nor are mirror folders made ahead there.
  ReadAheadLimits limits{.threads = tuning_.read_ahead_threads};
  WriterLimits writers{.threads = tuning_.writer_threads};
  std::optional<bool> on_share;
  const auto output_on_share = [&] {
    if (!on_share) on_share = platform_.fs.IsOnShare(output_root_);
    return *on_share;
  };
  if (writers.threads == kWritersByOutput) {
    writers.threads = DefaultWriterThreads(output_on_share());
  }
  playlists_ahead_ = writers.threads > 0 && tuning_.playlists_ahead.value_or(output_on_share());
  if ((limits.threads > 0 || writers.threads > 0) &&
      RunWritesIntoSource(platform_.fs, output_root_, source_root_)) {
    limits.threads = 0;
    writers.threads = 0;
  }
  if (writers.threads > 0) writers_.emplace(platform_.fs, writers);
  pending_.emplace(platform_.fs, limits, TagsToReadAhead());
  pending_->PushRoot(source_root_ + kPathSeparator);
  if (writers_) pushed_.emplace_back();
}

// For an extended playlist the tags of the files are read with the listings ahead of the walk:
// of the files that the filter, as the run starts, wants. The writer reads those of any other
// file it lists (the filter may change during the run, an extension may need the locale's
// upper case), and of the folders listed when the walk gets there.
ReadAheadTags MirrorRun::TagsToReadAhead() const {
  if (!window_.ExtendedEntries()) return {};
  const bool use_filter = window_.UseFilter();
  return ReadAheadTags{
      .reader = &platform_.tags,
      .wanted = [use_filter, filter = filter_list_](const DirEntry& entry) {
        if (IsFolderAttribute(entry.attributes) || entry.name == "." || entry.name == ".." ||
            entry.name.find('\0') != std::string::npos || BreaksPlaylistLines(entry.name)) {
          return false;
        }
        if (!use_filter) return true;
        const std::size_t dot = entry.name.rfind('.');
        std::string extension = dot == std::string::npos ? entry.name : entry.name.substr(dot + 1);
        for (char& c : extension) {
          if (static_cast<unsigned char>(c) >= 0x80) return false;
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return IsInArray(extension, filter);
      }};
}

// Depth-first, pre-order: the next folder is the last one pushed, so a folder's sub-tree is
// done before its next sibling and siblings come in the reverse of their listing order.
MirrorRun::WalkEnd MirrorRun::Walk() {
  while (!pending_->empty()) {
    current_folder_ = pending_->Pop();
    std::shared_ptr<WriterPool::Job> ahead = PopAhead();
    mirror_folder_ = MirrorFolderOf(current_folder_, source_root_, output_root_);
    if (log_.Passes(kLogInfo)) {
      log_.WriteLog("Ensure folder exist(" + mirror_folder_ + ")", kLogInfo);
    }
    const std::shared_ptr<WriterPool::Job> made_ahead = ahead;
    const bool ensured = ops_.EnsureFolderExistence(mirror_folder_, 0, std::move(ahead),
                                                    writers_ ? &*writers_ : nullptr);
    if (made_ahead != nullptr && made_ahead->reached) {
      writer_->ExpectAhead(made_ahead, &*writers_);
    }
    if (!ensured) {
      if (!ErrorPolicy("")) return WalkEnd::kStopped;
      continue;
    }
    switch (ListFolder()) {
      case FolderEnd::kListed:
        if (writers_) HandOffNext();  // while the playlist is written
        break;
      case FolderEnd::kGivenUp:
        continue;
      case FolderEnd::kCancelled:
        return WalkEnd::kCancelled;
      case FolderEnd::kStopped:
        return WalkEnd::kStopped;
    }
    RunFailure failure;
    if (!writer_->FinishPlaylist(&failure)) {
      if (!ErrorPolicy(failure.description)) return WalkEnd::kStopped;
      continue;
    }
    window_.ProcessPendingMessages();
  }
  return WalkEnd::kDone;
}

// The folder taken off the stack leaves the writers' stack too, with the job handed off for
// its mirror folder, if any; the next folders are handed off meanwhile.
std::shared_ptr<WriterPool::Job> MirrorRun::PopAhead() {
  children_parent_.reset();
  children_mirror_.reset();
  children_parent_known_ = false;
  if (!writers_) return nullptr;
  std::shared_ptr<WriterPool::Job> job = std::move(pushed_.back().job);
  pushed_.pop_back();
  HandOffNext();
  return job;
}

// A sub-folder pushed: its mirror folder may be made ahead in the mirror folder in hand.
void MirrorRun::PushAhead(const std::string& name, const std::string& folder) {
  Pushed slot{.name = name};
  if (MayMakeAhead(name, folder)) {
    if (!children_parent_known_) {
      children_parent_ = ops_.OpenedHeld(mirror_folder_);
      children_mirror_ = std::make_shared<const std::string>(mirror_folder_);
      children_parent_known_ = true;
    }
    slot.parent = children_parent_;
    slot.parent_mirror = children_mirror_;
    // Handed off at once while the writers have little to do, so that the sub-folder taken
    // next, right after this listing, is made by the time the walk gets there; the rest of a
    // wide folder waits until it comes near the top of the stack.
    if (writers_->unfinished() < kAheadDistance) {
      slot.job = writers_->Make(slot.parent, slot.name, PlaylistAhead(slot));
    }
  }
  pushed_.push_back(std::move(slot));
}

// Whether the mirror folder of the sub-folder `folder` (named `name`) of the folder in hand can
// be made ahead: it is the mirror folder in hand and the name, short enough to be made, and
// its name is no playlist's (a playlist the walk writes before it gets there could be meant
// to take that name).
bool MirrorRun::MayMakeAhead(const std::string& name, const std::string& folder) const {
  std::string_view bare = name;
  if (kNamesIgnoreCase) {  // Windows drops trailing dots and blanks from a name
    while (!bare.empty() && (bare.back() == '.' || bare.back() == ' ')) bare.remove_suffix(1);
  }
  const auto ends_with = [&](std::string_view extension) {
    if (bare.size() < extension.size()) return false;
    const std::string_view end = bare.substr(bare.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
      const char c =
          end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
      if (c != extension[i]) return false;
    }
    return true;
  };
  if (bare.empty() || ends_with(".m3u") || ends_with(".m3u8")) return false;
  const std::string mirror = MirrorFolderOf(folder, source_root_, output_root_);
  return mirror.size() == mirror_folder_.size() + name.size() + 1 &&
         mirror.starts_with(mirror_folder_) &&
         std::string_view(mirror).substr(mirror_folder_.size(), name.size()) == name &&
         Utf16Length(mirror) <= kMaxFolderPathUnits;
}

// The playlist a writer may start in the mirror folder of `slot` when it makes it.
std::optional<WriterPool::PlaylistPlan> MirrorRun::PlaylistAhead(const Pushed& slot) const {
  if (!playlists_ahead_) return std::nullopt;
  return writer_->PlaylistAhead(*slot.parent_mirror + slot.name + kPathSeparator);
}

// Hands off the mirror folders of the next folders of the stack, the nearest last, so that
// it is made first.
void MirrorRun::HandOffNext() {
  const std::size_t size = pushed_.size();
  for (std::size_t i = size > kAheadDistance ? size - kAheadDistance : 0; i < size; ++i) {
    Pushed& slot = pushed_[i];
    if (slot.parent == nullptr || slot.job != nullptr) continue;
    slot.job = writers_->Make(slot.parent, slot.name, PlaylistAhead(slot));
    if (slot.job == nullptr) return;  // as many as the writers may hold are out
  }
}

// The walk is over: the folders made ahead that it did not reach are taken back, and the
// writers end.
void MirrorRun::EndWritersAhead() {
  if (!writers_) return;
  writer_->ReleaseAhead();
  writers_->AwaitDiscards();
  for (Pushed& slot : pushed_) {
    if (slot.job != nullptr) writers_->TakeBack(*slot.job);
  }
  pushed_.clear();
  children_parent_.reset();
  writers_.reset();
}

// Lists the folder in hand: sub-folders are pushed as they are found, other entries go to the
// playlist writer.
MirrorRun::FolderEnd MirrorRun::ListFolder() {
  if (log_.Passes(kLogDebug)) {
    log_.WriteLog("Getting first file/folder for DIR[" + current_folder_ + "]", kLogDebug);
  }
  // A sub-folder that is the output folder by identity, however it came there, is not listed.
  if (!output_refused_) {
    output_refused_ = true;
    FileIdentity output;
    if (output_filter_->OutputIdentity(&output)) pending_->Refuse(output);
  }
  int error = 0;
  listing_tags_.reset();
  entry_index_ = 0;
  listing_ = pending_->ListTaken(&entry_, &error, &listing_tags_);
  if (listing_ == nullptr) {
    file_name_.clear();
    log_.WriteLog("[Main] Error: Invalid search handle, " +
                      SystemErrorText(platform_.system, error) + " for [" + current_folder_ + "]",
                  kLogSys);
    ++report_.error_count;
    return FolderEnd::kListed;
  }
  file_name_.assign(StripAtNull(entry_.name));

  while (!file_name_.empty()) {
    if (window_.CancelRequested()) return FolderEnd::kCancelled;
    if (file_name_ != "." && file_name_ != "..") {
      if (log_.Passes(kLogDebug)) {
        log_.WriteLog(
            "Checking attributes for DIR[" + current_folder_ + "]ITEM[" + file_name_ + "]",
            kLogDebug);
      }
      if (BreaksPlaylistLines(file_name_)) {
        SkipBrokenName();
      } else if (IsFolderAttribute(entry_.attributes)) {
        // The output folder inside the folder to mirror is never listed or mirrored again.
        if (!output_filter_->IsOutput(current_folder_, file_name_)) {
          if (writers_) PushAhead(file_name_, current_folder_ + file_name_ + kPathSeparator);
          pending_->PushSub(file_name_);
        }
      } else {
        if (current_folder_ != last_examined_folder_) {
          last_examined_folder_ = current_folder_;
          const std::string text = "Now examining " + current_folder_;
          window_.SetStatus(text);
          log_.WriteLog(text, kLogInfo);
        }
        RunFailure failure;
        const TrackTags* tags = listing_tags_ != nullptr && window_.ExtendedEntries()
                                    ? listing_tags_->Get(entry_index_)
                                    : nullptr;
        if (!writer_->ListFile(current_folder_, mirror_folder_, file_name_, &failure, tags)) {
          return ErrorPolicy(failure.description) ? FolderEnd::kGivenUp : FolderEnd::kStopped;
        }
        // A tag read stopped by a cancel (a signal, say, which the window notices as it
        // processes its messages): the entry lacks its tags, so the run stops in this folder.
        if (writer_->tags_cancelled()) {
          window_.ProcessPendingMessages();
          return FolderEnd::kCancelled;
        }
      }
    }
    if (log_.Passes(kLogDebug)) {
      log_.WriteLog("Finding next file/folder in " + current_folder_, kLogDebug);
    }
    NextEntry();
  }
  listing_.reset();
  return FolderEnd::kListed;
}

// An entry whose name holds a line break would write lines of its own choosing into a
// playlist (a folder's name is part of every entry below it): it is left out, and said so.
void MirrorRun::SkipBrokenName() {
  const std::string what = IsFolderAttribute(entry_.attributes)
                               ? "Folder not mirrored, its name holds a line break: "
                               : "File not listed, its name holds a line break: ";
  log_.WriteLog(what + VisibleText(current_folder_ + file_name_), kLogMsg);
}

void MirrorRun::NextEntry() {
  ++entry_index_;
  if (listing_->Next(&entry_)) {
    file_name_.assign(StripAtNull(entry_.name));
  } else {
    file_name_.clear();
  }
}

// After the walk: the completion line and, when chosen, the pruning. A failing prune that is
// answered Yes comes back here and goes through both once more, unless Cancel came meanwhile;
// a run that nobody answers repeats it only once. The prune gets the guard of the clear.
MirrorRun::WalkEnd MirrorRun::Prune() {
  ops_.ReleaseFolders();  // the mirror folders are no longer written into
  std::optional<OutputCheck> check;
  for (int failures = 0;;) {
    log_.WriteLog("Folder structure with files created.", kLogSys);
    if (!window_.RemoveEmptyFolders()) return WalkEnd::kDone;
    if (!check) {
      check = CheckOutputFolder(platform_.fs, output_root_, source_root_, OutputUse::kPrune);
      if (check->refusal != OutputRefusal::kNone) {
        Warn(OutputRefusalText(*check, output_root_, OutputUse::kPrune));
        return WalkEnd::kDone;
      }
    }
    log_.WriteLog("Deleting empty folders in " + output_root_, kLogSys);
    Failure failure;
    const PruneEnd end = ops_.DeleteEmptyFolders(
        output_root_, check->guard, [this] { window_.ProcessPendingMessages(); },
        [this] { return window_.CancelRequested(); }, &failure);
    if (end == PruneEnd::kCancelled) return WalkEnd::kDone;  // the report says aborted
    if (end == PruneEnd::kDone) {
      log_.WriteLog("Empty folders deleted.", kLogSys);
      return WalkEnd::kDone;
    }
    if (!ErrorPolicy(failure.description, /*repeated=*/++failures > 1)) return WalkEnd::kStopped;
    if (window_.CancelRequested()) return WalkEnd::kDone;
  }
}

void MirrorRun::Cancel() {
  log_.WriteLog("User interrupted by pressing Cancel", kLogSys);
  Message("User interrupted by pressing Cancel!", MessageIcon::kWarning);
  GiveUpFolder();
}

// Counts and logs the failure and asks whether to go on; the folder in hand is given up
// either way. True when the user answered Yes. A step that failed again (`repeated`) is not
// repeated once more when nobody can be asked: that counts as No.
bool MirrorRun::ErrorPolicy(const std::string& description, bool repeated) {
  ++report_.error_count;
  window_.SetBusyPointer(false);
  const std::string head = "Error in generating filelist: ";
  log_.WriteLog(head + description, kLogSys);
  log_.WriteLog(head + "Last M3UFile(" + writer_->playlist_path() + "): ", kLogSys);
  log_.WriteLog(head + "Last Dir(" + current_folder_ + "): ", kLogSys);
  log_.WriteLog(head + "Last File(" + file_name_ + "): ", kLogSys);
  const std::string text = "Error in generating filelist!" + std::string(kCrLf) + description;
  MessageAnswer answer = MessageAnswer::kNo;
  if (repeated && window_.Unattended()) {
    Message(text + kCrLf + "The same step failed again, and nobody can be asked: the run ends.",
            MessageIcon::kWarning);
  } else {
    answer = window_.ShowMessage(text + kCrLf + "Do you want to continue with the next folder?",
                                 kTitle, MessageButtons::kYesNo, MessageIcon::kNone);
  }
  GiveUpFolder();
  return answer == MessageAnswer::kYes;
}

void MirrorRun::GiveUpFolder() {
  listing_.reset();
  writer_->AbandonPlaylist();
}

void MirrorRun::Report() {
  report_.files_listed = counters_.files_listed;
  report_.playlists_created = counters_.playlists_created;
  report_.elapsed_seconds = SecondsBetween(start_time_, platform_.system.Now());
  const std::string elapsed = std::to_string(report_.elapsed_seconds);
  if (window_.CancelRequested()) {
    report_.outcome = RunOutcome::kCancelled;
    window_.SetStatus("Generation aborted by user after " + elapsed + ".");
  } else {
    report_.outcome = RunOutcome::kCompleted;
    const std::string summary = "Generation completed, " + std::to_string(counters_.files_listed) +
                                " files listed in " + std::to_string(counters_.playlists_created) +
                                " .m3u-files. Error(s):" + std::to_string(report_.error_count) +
                                ". Time elapsed " + elapsed + " seconds.";
    window_.SetStatus(summary);
    log_.WriteLog(summary, kLogSys);
    log_session_.reset();
    if (report_.error_count > 0) {
      Message("During execution, " + std::to_string(report_.error_count) +
                  " error(s) was found! If you have activated logging, you can find the error "
                  "listed in the log-file.",
              MessageIcon::kWarning);
    }
  }
  writer_.reset();
  sorted_.reset();
  window_.SetBusyPointer(false);
  window_.EnableCreate(true);
  window_.EnableCancel(false);
}

// The answer No in the error policy: the run ends at once, without a summary.
void MirrorRun::EndAfterNo() {
  log_session_.reset();
  report_.outcome = RunOutcome::kEndedEarly;
  report_.files_listed = counters_.files_listed;
  report_.playlists_created = counters_.playlists_created;
  window_.EnableCancel(false);
  window_.EnableCreate(true);
  writer_.reset();
  sorted_.reset();
}

}  // namespace

RunReport GenerateMirror(RunWindow& window, Platform platform, Log& log, const RunTuning& tuning) {
  struct InProgress {
    RunWindow& window;
    explicit InProgress(RunWindow& w) : window(w) { window.SetRunInProgress(true); }
    ~InProgress() { window.SetRunInProgress(false); }
  } in_progress(window);
  MirrorRun run(window, platform, log, tuning);
  return run.Run();
}

std::string SystemErrorText(System& system, int32_t code) {
  return system.ErrorText(code);
}

bool IsFolderAttribute(uint32_t attributes) {
  return (attributes & ~uint32_t{kAttrReadOnly | kAttrHidden | kAttrSystem}) == kAttrDirectory;
}

}  // namespace velmora
