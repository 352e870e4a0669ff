#include "generation/generate_mirror.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "folders/folder_ops.h"
#include "generation/all_below.h"
#include "generation/output_guard.h"
#include "generation/playlist_writer.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr const char* kTitle = "Velmora";
constexpr const char* kCrLf = "\r\n";
// How often a run that waits for another run's lock asks again.
constexpr auto kLockPoll = std::chrono::milliseconds(200);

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
  bool LockOutput();
  void Warn(const std::string& text);
  void StartWalk();
  void StartWork();
  bool MirrorRoot();
  WalkEnd Walk();
  FolderEnd ListFolder();
  void SkipBrokenName();
  void NextEntry();
  void AfterMessages();
  WalkEnd Prune();
  void Cancel();
  bool ErrorPolicy(const std::string& description, bool repeated = false,
                   const std::string* playlist = nullptr);
  bool TakeFolderPlaylist();
  bool LeaveFolders(std::string_view next_folder);
  void GiveUpFolder();
  void NoteLeftOut();
  void Report();
  void EndAfterNo();
  void Message(const std::string& text, MessageIcon icon) {
    window_.ShowMessage(text, kTitle, MessageButtons::kOk, icon);
    AfterMessages();
  }

  RunWindow& window_;
  Platform platform_;
  Log& log_;
  const RunTuning tuning_;
  std::optional<LogSession> log_session_;  // the log open from the first line to the summary
  FolderOps ops_;                          // the clear and the prune
  RunReport report_;
  PlaylistCounters counters_;

  std::string source_root_;
  std::string output_root_;
  bool sorting_ = false;
  bool writes_into_source_ = false;
  std::unique_ptr<FolderLock> lock_;  // the output folder's, when it could be taken
  bool lock_tried_ = false;
  bool lock_cancelled_ = false;  // Cancel came while the run waited for another run's lock
  std::optional<clsSortedList<std::string>> sorted_;
  std::optional<ExtensionFilter> filter_;
  std::optional<NamesOrder> names_order_;
  PlacedFiles placed_;
  std::unique_ptr<OutputFolderFilter> output_filter_;
  bool output_refused_ = false;  // the walk was told the output folder's identity
  LocalTime start_time_;

  // The walk: folders still to visit, with the work done ahead for them, the mirror folders
  // it holds, the folder in hand, its mirror, its open listing and the entry in hand.
  std::optional<RunPlanner> planner_;
  std::optional<PendingFolders> pending_;
  std::optional<FolderOps> walk_ops_;
  std::unique_ptr<PlaylistWriter> writer_;
  std::unique_ptr<AllBelowPlaylists> all_below_;  // when asked for
  std::string current_folder_;
  std::string mirror_folder_;
  std::unique_ptr<DirListing> listing_;
  std::shared_ptr<FolderTags> listing_tags_;  // of the listing's wanted entries, read ahead
  std::size_t entry_index_ = 0;               // the entry's place in the listing
  DirEntry entry_;
  std::string file_name_;
  std::string last_examined_folder_;
};

RunReport MirrorRun::Run() {
  if (!Prepare()) return report_;
  StartWalk();
  WalkEnd end = lock_cancelled_ ? WalkEnd::kCancelled : Walk();
  listing_.reset();
  if (all_below_ && end != WalkEnd::kDone) all_below_->Abandon();  // no cut playlist
  if (pending_) {
    pending_->StopAhead();  // what is ahead of the walk is taken back
    report_.work = pending_->answers();
  }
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
  AfterMessages();
  if (!LockOutput()) return true;  // cancelled while waiting: the walk does not start
  log_.WriteLog("Removing mirror folder " + output_root_, kLogSys);
  Failure failure;
  if (!ops_.RemoveFolder(output_root_, check.guard, &failure, lock_.get()) && failure.code != 0) {
    log_.WriteLog("[RemoveFolder] Failure:" + failure.description, kLogSys);
  }
  return true;
}

// Two runs into one output folder take turns: this one takes the folder's lock, or, while
// another run holds it, says so in the status line and waits until it can, Cancel stopping
// the wait. A folder that cannot be locked (missing yet, or on a file system without locks) is
// written into without: then nothing is made ahead, since another run could be using a
// folder made ahead that this one would take back. False when Cancel came while waiting.
bool MirrorRun::LockOutput() {
  if (lock_ != nullptr || lock_tried_) return true;
  std::unique_ptr<Folder> output;
  if (platform_.fs.OpenFolder(output_root_, &output) != 0) return true;  // made by the walk
  lock_tried_ = true;
  bool told = false;
  for (;;) {
    const int error = platform_.fs.LockFolder(*output, &lock_);
    if (error == 0) return true;
    if (error != kErrorLocked) {
      log_.WriteLog("Runs into " + output_root_ + " are not kept from each other: its lock " +
                        "cannot be taken (" + platform_.system.ErrorText(error) + ").",
                    kLogMsg);
      return true;
    }
    if (!told) {
      told = true;
      const std::string text = "Waiting for another run into " + output_root_ + " to end.";
      window_.SetStatus(text);
      log_.WriteLog(text, kLogSys);
    }
    window_.ProcessPendingMessages();
    if (window_.CancelRequested()) {
      lock_cancelled_ = true;
      return false;
    }
    std::this_thread::sleep_for(kLockPoll);
  }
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
    sorted_->SortMode(kSortModeText);
    names_order_.emplace(&*sorted_);
  }
  filter_.emplace(platform_.system, window_.FilterText());
  output_filter_ = std::make_unique<OutputFolderFilter>(platform_.fs, output_root_, source_root_);
  log_.WriteLog("Reading folders..", kLogSys);
  StartWork();
}

// The walk's stack, with the work it does ahead: listings (and the files' tags, for extended or
// track-ordered playlists) read ahead, and mirror folders and playlists made ahead. A run that
// writes into the tree it reads lists each folder when it gets there, and makes nothing ahead; nor
// does it clear temporary files that ended runs left in its folders, which may be the user's.
void MirrorRun::StartWork() {
  writes_into_source_ = RunWritesIntoSource(platform_.fs, output_root_, source_root_);
  ReadAheadLimits read{.threads = tuning_.read_ahead_threads,
                       .most_threads = tuning_.read_ahead_threads};
  if (read.threads == kReadersAsNeeded) {
    read.threads = DefaultReadAheadThreads();
    read.most_threads = DefaultMostReadAheadThreads();
  }
  WriteAheadLimits write{.threads = tuning_.writer_threads};
  if (write.threads == kWritersByOutput) {
    write.threads = DefaultWriterThreads(platform_.fs.IsOnShare(output_root_));
  }
  if (writes_into_source_) read.threads = write.threads = 0;
  const TextFileOptions file_options{.clear_stale = !writes_into_source_, .placed = &placed_};
  if (read.threads > 0 || write.threads > 0) {
    planner_.emplace(platform_.system,
                     RunPaths{.source_root = source_root_, .output_root = output_root_}, *filter_,
                     sorting_, CollationOptions{.numeric = window_.NaturalOrder()},
                     names_order_ ? &*names_order_ : nullptr, platform_.tags, file_options);
    planner_->Publish(PlaylistOptions::Of(window_));
    write.planner = &*planner_;
  }
  ReadAheadTags tags;
  if (window_.ExtendedEntries() || window_.TrackOrder()) {
    const bool use_filter = window_.UseFilter();
    tags = ReadAheadTags{.reader = &platform_.tags,
                         .wanted =
                             [this, use_filter](const DirEntry& entry) {
                               const std::string_view name = StripAtNull(entry.name);
                               return !name.empty() && name != "." && name != ".." &&
                                      !BreaksPlaylistLines(name) &&
                                      !IsFolderAttribute(entry.attributes) &&
                                      (!use_filter || filter_->Wants(name));
                             },
                         .lengths = window_.ExtendedEntries()};
  }
  pending_.emplace(platform_.fs, read, std::move(tags), write);
  walk_ops_.emplace(platform_.fs, platform_.system, log_, &*pending_);
  writer_ = std::make_unique<PlaylistWriter>(
      window_, platform_, log_, *walk_ops_, *pending_,
      PlaylistWriterSetup{.source_root = source_root_,
                          .filter = *filter_,
                          .sorted = sorted_ ? &*sorted_ : nullptr,
                          .names_order = names_order_ ? &*names_order_ : nullptr,
                          .file_options = file_options,
                          .placed = &placed_,
                          .keep_placed = window_.AllBelow()},
      counters_);
  if (window_.AllBelow()) {
    all_below_ =
        std::make_unique<AllBelowPlaylists>(window_, platform_, log_, *walk_ops_, source_root_,
                                            output_root_, file_options, &placed_, counters_);
  }
  pending_->PushRoot(source_root_ + kPathSeparator);
}

// The mirror of the folder to mirror is made: the output folder is locked now if it was not
// before, and the work ahead learns the real paths and the open folder below which it makes
// mirror folders.
bool MirrorRun::MirrorRoot() {
  if (!LockOutput()) return false;
  if (lock_ == nullptr) pending_->MakeNothingAhead();
  if (planner_) {
    std::string below;
    const Folder* output = walk_ops_->HeldFolder(mirror_folder_, &below);
    std::unique_ptr<Folder> source;
    planner_->SetRealPaths(
        platform_.fs.OpenFolder(source_root_, &source) == 0 ? source->path() : std::string(),
        output != nullptr && below.empty() ? output->path() : std::string());
  }
  return true;
}

// Depth-first, pre-order: the next folder is the last one pushed, so a folder's sub-tree is
// done before its next sibling and siblings come in the reverse of their listing order.
MirrorRun::WalkEnd MirrorRun::Walk() {
  bool root = true;
  while (!pending_->empty()) {
    std::string next = pending_->Pop();
    if (!LeaveFolders(next)) return WalkEnd::kStopped;
    current_folder_ = std::move(next);
    log_.LookAgain();
    mirror_folder_ = MirrorFolderOf(current_folder_, source_root_, output_root_);
    if (log_.Passes(kLogInfo)) {
      log_.WriteLog("Ensure folder exist(" + mirror_folder_ + ")", kLogInfo);
    }
    if (!walk_ops_->EnsureFolderExistence(mirror_folder_, 0)) {
      if (!ErrorPolicy("")) return WalkEnd::kStopped;
      continue;
    }
    if (std::exchange(root, false) && !MirrorRoot()) return WalkEnd::kCancelled;
    if (pending_->WantsMirror()) pending_->MirrorIs(walk_ops_->OpenedHeld(mirror_folder_));
    switch (ListFolder()) {
      case FolderEnd::kListed:
        break;
      case FolderEnd::kGivenUp:
        continue;
      case FolderEnd::kCancelled:
        return WalkEnd::kCancelled;
      case FolderEnd::kStopped:
        return WalkEnd::kStopped;
    }
    Failure failure;
    if (!writer_->FinishPlaylist(&failure)) {
      if (!ErrorPolicy(failure.description)) return WalkEnd::kStopped;
      continue;
    }
    if (!TakeFolderPlaylist()) return WalkEnd::kStopped;
    window_.ProcessPendingMessages();
    AfterMessages();
  }
  return LeaveFolders("") ? WalkEnd::kDone : WalkEnd::kStopped;
}

// The playlist the folder in hand put in place goes into the playlists of everything below
// the folders above it. False when a failure there was answered No.
bool MirrorRun::TakeFolderPlaylist() {
  if (!all_below_) return true;
  Failure failure;
  return all_below_->Take(writer_->placed_entries(), &failure) ||
         ErrorPolicy(failure.description, false, &all_below_->failed_path());
}

// The walk goes on with `next_folder` (empty: it is over): the playlists of everything below
// the folders whose subtrees end before it are put in place, each failure going to the error
// policy. False when one was answered No.
bool MirrorRun::LeaveFolders(std::string_view next_folder) {
  if (!all_below_) return true;
  Failure failure;
  while (!all_below_->Leave(next_folder, &failure)) {
    if (!ErrorPolicy(failure.description, false, &all_below_->failed_path())) return false;
  }
  return true;
}

// The window ran its event handlers: the options they changed go to the work ahead.
void MirrorRun::AfterMessages() {
  if (planner_) planner_->Publish(PlaylistOptions::Of(window_));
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
        if (!output_filter_->IsOutput(current_folder_, file_name_)) pending_->PushSub(file_name_);
      } else {
        if (current_folder_ != last_examined_folder_) {
          last_examined_folder_ = current_folder_;
          const std::string text = "Now examining " + current_folder_;
          window_.SetStatus(text);
          log_.WriteLog(text, kLogInfo);
        }
        Failure failure;
        const TrackTags* tags =
            listing_tags_ != nullptr && (window_.ExtendedEntries() || window_.TrackOrder())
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
// a run that nobody answers repeats it only once. The prune gets the guard of the clear, and
// leaves the output folder's lock file to the lock.
MirrorRun::WalkEnd MirrorRun::Prune() {
  walk_ops_->ReleaseFolders();  // the mirror folders are no longer written into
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
    const PruneEnd end =
        ops_.DeleteEmptyFolders(output_root_, check->guard,
                                {.process_messages = [this] { window_.ProcessPendingMessages(); },
                                 .cancelled = [this] { return window_.CancelRequested(); },
                                 .clear_stale = !writes_into_source_,
                                 .lock = lock_.get(),
                                 .let_go_lock = [this] { lock_.reset(); }},
                                &failure);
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
bool MirrorRun::ErrorPolicy(const std::string& description, bool repeated,
                            const std::string* playlist) {
  ++report_.error_count;
  window_.SetBusyPointer(false);
  const std::string head = "Error in generating filelist: ";
  log_.WriteLog(head + description, kLogSys);
  log_.WriteLog(
      head + "Last M3UFile(" + (playlist != nullptr ? *playlist : writer_->playlist_path()) + "): ",
      kLogSys);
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
    AfterMessages();
  }
  GiveUpFolder();
  return answer == MessageAnswer::kYes;
}

void MirrorRun::GiveUpFolder() {
  listing_.reset();
  if (writer_ != nullptr) writer_->AbandonPlaylist();
}

// Music files that the filter left out are said once, so that an album of another format
// does not end in an empty mirror folder without a word.
void MirrorRun::NoteLeftOut() {
  if (counters_.left_out.empty()) return;
  for (const auto& [extension, files] : counters_.left_out) {
    report_.left_out.push_back(LeftOutFiles{.extension = extension, .files = files});
  }
  log_.WriteLog(
      "Left out by the filter \"" + window_.FilterText() + "\": " + LeftOutText(report_.left_out),
      kLogMsg);
}

void MirrorRun::Report() {
  report_.files_listed = counters_.files_listed;
  report_.playlists_created = counters_.playlists_created;
  report_.elapsed_seconds = SecondsBetween(start_time_, platform_.system.Now());
  const std::string elapsed = std::to_string(report_.elapsed_seconds);
  if (window_.CancelRequested() || lock_cancelled_) {
    report_.outcome = RunOutcome::kCancelled;
    window_.SetStatus("Generation aborted by user after " + elapsed + ".");
  } else {
    report_.outcome = RunOutcome::kCompleted;
    const std::string summary = "Generation completed, " + std::to_string(counters_.files_listed) +
                                " files listed in " + std::to_string(counters_.playlists_created) +
                                " .m3u-files. Error(s):" + std::to_string(report_.error_count) +
                                ". Time elapsed " + elapsed + " seconds.";
    window_.SetStatus(summary);
    NoteLeftOut();
    log_.WriteLog(summary, kLogSys);
    log_session_.reset();
    if (report_.error_count > 0) {
      Message("During execution, " + std::to_string(report_.error_count) +
                  " error(s) was found! If you have activated logging, you can find the error "
                  "listed in the log-file.",
              MessageIcon::kWarning);
    }
  }
  all_below_.reset();
  writer_.reset();
  sorted_.reset();
  lock_.reset();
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
  all_below_.reset();
  writer_.reset();
  sorted_.reset();
  lock_.reset();
}

}  // namespace

std::string LeftOutText(const std::vector<LeftOutFiles>& left_out) {
  int64_t total = 0;
  std::string by_extension;
  for (const LeftOutFiles& each : left_out) {
    total += each.files;
    if (!by_extension.empty()) by_extension.append(", ");
    by_extension.append(each.extension).append(" ").append(std::to_string(each.files));
  }
  std::string text = std::to_string(total);
  text.append(total == 1 ? " music file (" : " music files (").append(by_extension).append(")");
  return text;
}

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

}  // namespace velmora
