#include "app/main_window_run.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/log_file.h"
#include "testing/fake_system.h"
#include "ui/headless_window.h"

namespace velmora {
namespace {

using Id = MainControlId;

class MainWindowRunTest : public ::testing::Test {
 protected:
  Control& C(Id id) { return window.control(id); }

  HeadlessWindow headless;
  testing::FakeSystem system;
  // Members are built in the order of their declaration: the window takes the headless window and
  // the system, and the run takes the window, so this order must stay.
  MainWindow window{headless, system};
  MainWindowRun run{window};
};

// Each option is its own control's state at the call; a greyed box counts as set.
TEST_F(MainWindowRunTest, EachCheckedOptionReadsItsBoxAtTheCall) {
  using Read = bool (RunOptions::*)() const;
  const struct {
    Read read;
    Id box;
  } kCases[] = {
      {&RunOptions::NewLogBeforeRun, Id::chkNewlogbeforerun},
      {&RunOptions::ClearOutputFolder, Id::chkClearTargetFolder},
      {&RunOptions::SortEntries, Id::chkSortFilesInM3U},
      {&RunOptions::NaturalOrder, Id::chkNaturalOrder},
      {&RunOptions::UseFilter, Id::chkUseFilter},
      {&RunOptions::ShiftLocation, Id::chkShiftLocation},
      {&RunOptions::RelativeEntries, Id::chkRelativeEntries},
      {&RunOptions::OneLevelHigher, Id::chkCreateM3UFileOneLevelHigher},
      {&RunOptions::KeepUnchanged, Id::chkKeepUnchanged},
      {&RunOptions::ExtendedEntries, Id::chkExtendedM3U},
      {&RunOptions::UriEntries, Id::chkUriEntries},
      {&RunOptions::TrackOrder, Id::chkTrackOrder},
      {&RunOptions::AllBelow, Id::chkAllBelow},
      {&RunOptions::RemoveEmptyFolders, Id::chkRemoveEmptyFolders},
  };
  const RunOptions& options = run;
  for (const auto& c : kCases) {
    for (const int value : {kChecked, kUnchecked, kGreyed, kUnchecked}) {
      // Set beside its neighbours in the other state, so that a read of another box shows.
      for (const auto& other : kCases) {
        window.form().SetValue(C(other.box), value == kUnchecked ? kChecked : kUnchecked);
      }
      window.form().SetValue(C(c.box), value);
      EXPECT_EQ((options.*c.read)(), value != kUnchecked) << C(c.box).name << " " << value;
    }
  }
}

TEST_F(MainWindowRunTest, EachTextOptionIsItsBoxsTextAtTheCall) {
  using Read = const std::string& (RunOptions::*)() const;
  const struct {
    Read read;
    Id box;
  } kCases[] = {
      {&RunOptions::FolderToMirror, Id::txtFolderToMirror},
      {&RunOptions::OutputFolder, Id::txtOutPutFolder},
      {&RunOptions::FilterText, Id::txtFilter},
      {&RunOptions::LocationShift, Id::txtLocationShift},
  };
  const RunOptions& options = run;
  for (const auto& c : kCases) {
    for (const auto& other : kCases) window.form().SetText(C(other.box), "other");
    window.form().SetText(C(c.box), "first");
    EXPECT_EQ((options.*c.read)(), "first") << C(c.box).name;
    // The second text shows that the option follows the control and does not keep what the first
    // read found.
    window.form().SetText(C(c.box), "then");
    EXPECT_EQ((options.*c.read)(), "then") << C(c.box).name;
  }
}

// A shift pasted into the box during a run with a control character in it is not taken: the
// run goes on with the text it used, so no entry gets a line of the box's choosing.
TEST_F(MainWindowRunTest, AShiftWithAControlCharacterTypedDuringTheRunIsNotTaken) {
  const RunOptions& options = run;
  window.form().SetText(C(Id::txtLocationShift), "//nas");
  EXPECT_EQ(options.LocationShift(), "//nas");
  window.form().SetText(C(Id::txtLocationShift), "X\r\n/etc/passwd\r\n#");
  EXPECT_EQ(options.LocationShift(), "//nas");
  window.form().SetText(C(Id::txtLocationShift), "//nas\t");
  EXPECT_EQ(options.LocationShift(), "//nas");
  window.form().SetText(C(Id::txtLocationShift), "//other");
  EXPECT_EQ(options.LocationShift(), "//other");
}

// The threshold is the first selected log-level button; none selected writes nothing.
TEST_F(MainWindowRunTest, TheThresholdAndTheFormatFollowTheSelectedButtons) {
  const struct {
    Id button;
    int32_t threshold;
  } kLevels[] = {{Id::optLogLevel_None, kLogNone},
                 {Id::optLogLevel_Sys, kLogSys},
                 {Id::optLogLevel_Msg, kLogMsg},
                 {Id::optLogLevel_Info, kLogInfo},
                 {Id::optLogLevel_Debug, kLogDebug}};
  for (const auto& c : kLevels) {
    // The button selected before is not cleared here. LogThreshold takes the first selected one,
    // so the expectation for Sys holds only if selecting it has deselected None.
    window.form().SetSelected(C(c.button), true);
    EXPECT_EQ(run.LogThreshold(), c.threshold) << C(c.button).name;
  }
  // Debug was the last one selected, so now no level button is, and the threshold comes from the
  // fallback.
  window.form().SetSelected(C(Id::optLogLevel_Debug), false);
  EXPECT_EQ(run.LogThreshold(), kLogNone);

  EXPECT_EQ(run.OutputFormat(), PlaylistFormat::kM3u);
  window.form().SetSelected(C(Id::optOutputM3U8), true);
  EXPECT_EQ(run.OutputFormat(), PlaylistFormat::kM3u8);
  window.form().SetSelected(C(Id::optOutputM3U8), false);
  EXPECT_EQ(run.OutputFormat(), PlaylistFormat::kM3u) << "with neither selected";
}

// The two buttons and the two flags, each reaching its own.
TEST_F(MainWindowRunTest, TheRunsOutputsReachTheWindow) {
  window.SetCancelRequested(true);
  EXPECT_TRUE(run.CancelRequested());
  run.ClearCancelRequest();
  EXPECT_FALSE(window.CancelRequested());
  run.SetRunInProgress(true);
  EXPECT_TRUE(window.RunInProgress());

  run.EnableCancel(true);
  run.EnableCreate(false);
  EXPECT_TRUE(C(Id::btnCancel).enabled);
  EXPECT_FALSE(C(Id::btnCreateFolder).enabled);
  // The whole list is compared: the two enables are the only refreshes, in the order of the calls,
  // and the cancel and progress flags above add none.
  EXPECT_EQ(headless.refreshes(),
            (std::vector<RefreshRecord>{{Id::btnCancel, ControlProperty::kEnabled},
                                        {Id::btnCreateFolder, ControlProperty::kEnabled}}));
}

}  // namespace
}  // namespace velmora
