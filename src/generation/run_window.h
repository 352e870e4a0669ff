#pragma once

// The window a run works in, as the run sees it: the options it reads, each by its own name,
// and what it shows there (the status line, message boxes, the pointer, its two buttons).
// The main window is one (app/main_window_run.h); the run knows no window of its own.
//
// An option is read at the moment of the call, never kept: a change made in the window
// while a run is in progress takes effect where the run next reads that option.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/message_box.h"

namespace velmora {

/// The format the playlists are written in.
enum class PlaylistFormat {
  kM3u,   ///< the system's code page, ".m3u"
  kM3u8,  ///< UTF-8, ".m3u8"
};

/// The options of a run, as they stand at the call.
class RunOptions {
 public:
  virtual ~RunOptions() = default;

  /// The log threshold of the log-level buttons: the first selected one of None, System,
  /// Message, Information and Debug; kLogNone when none is.
  virtual int32_t LogThreshold() const = 0;
  /// Start a new log before the run.
  virtual bool NewLogBeforeRun() const = 0;
  /// The folder to mirror, as typed.
  virtual const std::string& FolderToMirror() const = 0;
  /// The output folder, as typed.
  virtual const std::string& OutputFolder() const = 0;
  /// Clear the output folder before the walk.
  virtual bool ClearOutputFolder() const = 0;
  /// Sort the entries of each playlist.
  virtual bool SortEntries() const = 0;
  /// Sort numbers in names by their value.
  virtual bool NaturalOrder() const = 0;
  /// The extension list, as typed.
  virtual const std::string& FilterText() const = 0;
  /// List only the files whose extensions the list holds.
  virtual bool UseFilter() const = 0;
  /// Replace the folder to mirror in every entry by LocationShift().
  virtual bool ShiftLocation() const = 0;
  /// The text that replaces the folder to mirror in entries.
  virtual const std::string& LocationShift() const = 0;
  /// Write each entry as the path from its playlist's folder.
  virtual bool RelativeEntries() const = 0;
  /// Put each playlist in the parent of its mirror folder.
  virtual bool OneLevelHigher() const = 0;
  /// The format of the playlists.
  virtual PlaylistFormat OutputFormat() const = 0;
  /// Leave a playlist untouched when its content is unchanged.
  virtual bool KeepUnchanged() const = 0;
  /// Precede each entry by its #EXTINF line (title and duration, from the file's tags).
  virtual bool ExtendedEntries() const = 0;
  /// Order each playlist's entries by disc and track number, from the files' tags: entries
  /// with equal numbers, and after them the files without a track number, keep the order the
  /// other options give.
  virtual bool TrackOrder() const = 0;
  /// Write each entry that is an absolute path as its file:// URI (util/file_uri.h).
  virtual bool UriEntries() const = 0;
  /// Also write, for each folder with wanted files in more than one folder of its subtree, a
  /// playlist of everything below it. Read once, at the start of the run.
  virtual bool AllBelow() const = 0;
  /// Prune empty mirror folders after the walk.
  virtual bool RemoveEmptyFolders() const = 0;
  /// The user asked the run to stop (Cancel, a close of the window, a signal).
  virtual bool CancelRequested() const = 0;
};

/// The options and what the run shows in the window.
class RunWindow : public RunOptions {
 public:
  /// Clears the cancel request: the first step of every run.
  virtual void ClearCancelRequest() = 0;
  /// Tells the window whether a run is in progress.
  virtual void SetRunInProgress(bool running) = 0;
  /// Replaces the status line with a time stamp and `text`, repainted at once.
  virtual void SetStatus(std::string_view text) = 0;
  /// Shows a modal box and returns the button pressed; the window processes its messages
  /// while the box is open.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                    MessageButtons buttons, MessageIcon icon) = 0;
  /// True when nobody answers the Yes/No boxes (a rule answers them).
  virtual bool Unattended() const = 0;
  /// Shows the busy (true) or the normal pointer.
  virtual void SetBusyPointer(bool busy) = 0;
  /// Repaints the window at once, without running any event handler.
  virtual void Repaint() = 0;
  /// Runs the window's waiting event handlers (Cancel above all), then returns.
  virtual void ProcessPendingMessages() = 0;
  /// Enables or disables Create!.
  virtual void EnableCreate(bool enabled) = 0;
  /// Enables or disables Cancel.
  virtual void EnableCancel(bool enabled) = 0;
};

}  // namespace velmora
