#pragma once

// What the generation tests share: a file system whose listings come in a chosen order (and
// with chosen attribute words), and a fixture that drives runs through the headless window on
// real temporary folders and reads back the log and the status lines without time stamps.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window_run.h"
#include "logging/log_file.h"
#include "testing/fake_system.h"
#include "testing/faulty_file_system.h"
#include "testing/forwarding_file_system.h"
#include "testing/temp_dir.h"
#include "ui/headless_window.h"
#include "ui/main_window.h"

namespace velmora::testing {

/// Passes every call to `inner`, except that a listing returns its entries sorted by name
/// (or in the reverse of that), with the attribute words of `attributes` for the names it
/// holds. Remembers the folders listed, in the order of the calls (which come from several
/// threads when folders are read ahead).
class OrderedFileSystem : public ForwardingFileSystem {
 public:
  explicit OrderedFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  bool reverse = false;
  std::map<std::string, uint32_t> attributes;
  std::vector<std::string> listed;
  std::mutex listed_mutex;

  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override;
};

using Strings = std::vector<std::string>;

/// Runs that work ahead as the program's do (readers and writers), and runs whose every step
/// the walk does itself.
inline constexpr RunTuning kWorkAhead{.read_ahead_threads = 4, .writer_threads = 4};
inline constexpr RunTuning kWalkAlone{.read_ahead_threads = 0, .writer_threads = 0};

inline const std::string kErrorHead = "SYS: Error in generating filelist: ";

/// The error policy's question box for a failure with `description`.
std::string ErrorBox(const std::string& description);
/// The box that follows a summary with `errors` errors.
std::string DuringExecution(int errors);
/// The summary of a completed run that took no time.
std::string Summary(int files, int playlists, int errors);
/// The four lines of the error policy.
Strings ErrorLines(const std::string& description, const std::string& playlist,
                   const std::string& folder, const std::string& file);
/// The parts, one after another.
Strings Concat(std::initializer_list<Strings> parts);

/// A run on real temporary folders: the source root is `dir/Music`, the output root
/// `dir/Mirror`, the log `dir/bin/velmora.LOG`. The clock stands at 2005-03-14 15:30:12.
class RunFixture : public ::testing::Test {
 protected:
  RunFixture();

  using Id = MainControlId;

  /// `path` inside the temporary folder, with this system's separators.
  std::string At(const std::string& relative) const { return dir / relative; }
  std::string Source() const { return At("Music"); }
  std::string Output() const { return At("Mirror"); }
  static std::string Sep() { return std::string(1, kPathSeparator); }
  /// `relative` with '/' turned into this system's separator.
  static std::string Native(std::string relative);
  /// The folder to mirror and the output folder, each with a separator and `rest`.
  std::string S(const std::string& rest = "") const { return Source() + Sep() + Native(rest); }
  std::string O(const std::string& rest = "") const { return Output() + Sep() + Native(rest); }

  void SetText(Id id, const std::string& text) { window.form().SetText(window.control(id), text); }
  void SetCheck(Id id, bool set) {
    window.form().SetValue(window.control(id), set ? kChecked : kUnchecked);
  }
  void Select(Id id) { window.form().SetSelected(window.control(id), true); }

  RunReport Run() { return GenerateMirror(window, Platform{fs, system, *tags}, log, tuning); }
  /// The log's first two lines of every run that starts.
  Strings StartLines() const {
    return {"SYS: Starting creation of mirror folder " + Source(), "SYS: Reading folders.."};
  }
  /// The names in the folder `relative`, sorted.
  Strings Names(const std::string& relative) const;

  /// The log's lines as "TAG: text", each checked for its time stamp; every line ends with
  /// CR LF.
  std::vector<std::string> LogLines() const;
  /// The status lines without their time stamps, each checked for its pattern.
  std::vector<std::string> Statuses() const;
  /// The texts of the message boxes shown.
  std::vector<std::string> BoxTexts() const;
  /// The playlist's lines, each checked to end with CR LF; "<missing>" when it does not exist.
  std::vector<std::string> PlaylistLines(const std::string& relative) const;

  TempDir dir;
  FakeSystem system;
  FaultyFileSystem faulty;
  OrderedFileSystem fs{faulty};
  HeadlessWindow headless;
  MainWindow window{headless, system};
  /// The window as the run sees it, for a writer driven directly.
  MainWindowRun window_run{window};
  Log log{Platform{fs, system}};
  /// Runs read folders ahead and make mirror folders and playlists ahead, as the program's
  /// do; a test that looks at the system's listings themselves (which folders, in which
  /// order) turns it off.
  RunTuning tuning = kWorkAhead;
  /// The tags of the files, for extended playlists.
  TagReader* tags = &RealTagReader();
};

}  // namespace velmora::testing
