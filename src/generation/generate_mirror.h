#pragma once

// The generation run behind Create!: reads its options from its window (RunWindow), optionally
// clears the output folder, walks the folder to mirror depth-first, makes every mirror folder,
// writes one playlist per folder that holds wanted files, optionally prunes empty folders and
// reports in the status line, the log and message boxes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "folders/pending_folders.h"
#include "generation/playlist_plan.h"
#include "generation/run_window.h"
#include "logging/log_file.h"
#include "platform/platform.h"

namespace velmora {

/// How a run ended.
enum class RunOutcome {
  kNotStarted,  ///< stopped before the walk: no folder to mirror, or the clear not confirmed
  kCompleted,   ///< walked to its end and reported the summary (errors may have occurred)
  kCancelled,   ///< stopped by Cancel (or Cancel seen at the end): the aborted status text
  kEndedEarly,  ///< the user answered No in the error policy: no summary
};

/// Files of one format that the filter left out.
struct LeftOutFiles {
  std::string extension;  ///< upper-cased, as the filter compares it
  int32_t files = 0;
};

/// "13 music files (FLAC 8, M4A 2, OPUS 3)": what `left_out` counts, in its order.
std::string LeftOutText(const std::vector<LeftOutFiles>& left_out);

/// What a run did, for callers other than the window (the command line's exit code).
struct RunReport {
  RunOutcome outcome = RunOutcome::kNotStarted;
  int32_t files_listed = 0;
  int32_t playlists_created = 0;
  int32_t error_count = 0;
  long long elapsed_seconds = 0;
  /// Of a completed run: the files that the filter left out and whose format holds music,
  /// by extension in alphabetical order; empty when there were none.
  std::vector<LeftOutFiles> left_out = {};
  /// How the steps that write were answered: from work done ahead, or by the walk itself.
  PendingFolders::Answers work = {};
};

/// RunTuning::writer_threads: as many writers as suit where the output folder lies
/// (DefaultWriterThreads).
inline constexpr int kWritersByOutput = -1;
/// RunTuning::read_ahead_threads: DefaultReadAheadThreads() readers, and more, up to
/// DefaultMostReadAheadThreads(), while the walk waits for listings.
inline constexpr int kReadersAsNeeded = -1;

/// How a run does its work, without changing anything it does that can be seen: the same
/// status lines, log lines, boxes, questions, counts and files, in the same order.
struct RunTuning {
  /// Threads that list the next folders (and plan their playlists) while the walk works on
  /// the one in hand; 0 lists each folder when the walk reaches it; kReadersAsNeeded, the
  /// default, as many as the disk keeps busy. A run that writes into the tree it reads (the
  /// output folder is, holds or lies inside the folder to mirror) lists each folder when the
  /// walk reaches it, whatever this says.
  int read_ahead_threads = kReadersAsNeeded;
  /// Threads that make the mirror folders of the next folders and write their playlists
  /// while the walk works on the one in hand; 0 makes and writes each when the walk reaches
  /// it; kWritersByOutput, the default, DefaultWriterThreads() for where the output folder
  /// lies: more on a network share or FUSE (FileSystem::IsOnShare), where each call waits for
  /// a server, fewer on a local disk. Off, whatever this says, where read-ahead is: in a run
  /// that writes into the tree it reads.
  int writer_threads = kWritersByOutput;
};

/// One run, the whole of the Create! command, in `window` and with its options.
RunReport GenerateMirror(RunWindow& window, Platform platform, Log& log,
                         const RunTuning& tuning = {});

/// The system's message text for `code` (0: the last error of the calling thread), without
/// its line break; empty when the system has none.
std::string SystemErrorText(System& system, int32_t code);

}  // namespace velmora
