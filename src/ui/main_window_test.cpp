#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/fake_system.h"
#include "ui/app_title.h"
#include "ui/headless_window.h"
#include "util/text.h"

namespace velmora {
namespace {

using Id = MainControlId;

// A store that records the calls, restores chkShiftLocation from `shift_value`, and hands
// back a failure at the controls that `fail_load` and `fail_save` name.
class RecordingStore : public ControlStore {
 public:
  // Grows in step with `fallbacks`: entry i of both belongs to the same load call. A refused load
  // adds to neither.
  std::vector<std::string> loaded;
  std::vector<std::string> saved;
  std::vector<std::string> fallbacks;
  int shift_value = -1;  // restored into chkShiftLocation when >= 0
  std::string fail_load;
  std::string fail_save;

  // The refusal is tested before anything is recorded, so `loaded` holds just the controls that
  // were restored, and a test can compare it with the names that come before the failing one.
  MaybeFailure LoadControlState(Form& form, Control& control,
                                const std::string& fallback) override {
    if (control.name == fail_load) return Failure{5, "load refused"};
    loaded.push_back(control.name);
    fallbacks.push_back(fallback);
    // The value is set through the form and not written into the control directly, so the window's
    // rules react to it as to any other change. The initial -1 leaves the control as it is.
    if (control.name == "chkShiftLocation" && shift_value >= 0) form.SetValue(control, shift_value);
    return std::nullopt;
  }
  // As with loading, the refused control is left out of `saved`, which makes that list the exact
  // run of controls stored before the failure.
  MaybeFailure SaveControlState(const Control& control) override {
    if (control.name == fail_save) return Failure{5, "save refused"};
    saved.push_back(control.name);
    return std::nullopt;
  }
};

// Version information for the window, read through a counter.
struct FakeVersion {
  // The three numbers become the version in the window title and in the About box, so 1, 2, 3 is
  // expected back as "1.2.3".
  VersionInfo info{"Velmora - Test", 1, 2, 3, "Company", "", "Comments", "Legal"};
  int error = 0;
  int reads = 0;
  // The reader keeps a pointer to this object, so the FakeVersion must outlive the window that
  // holds the reader and must not be moved. Failed reads are counted too, and they leave `out`
  // untouched.
  VersionReader Reader() {
    return [this](VersionInfo* out) {
      ++reads;
      if (error == 0) *out = info;
      return error;
    };
  }
};

// The window is declared last because it is constructed from the other two members; members are
// built in this order and destroyed in reverse, so the window never outlives what it was given.
class MainWindowTest : public ::testing::Test {
 protected:
  testing::FakeSystem system;
  HeadlessWindow headless;
  MainWindow window{headless, system};
};

// Guards the rule that a control's id is also its index. A row inserted in the table without its
// id in the same place of the enum fails here, before lookups by index return the wrong control.
TEST(MainWindowDesignTest, ListsEveryControlOnceInControlListOrder) {
  const auto design = MainWindowDesign();
  ASSERT_EQ(design.size(), kMainControlCount);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < design.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(design[i].id), i);
    // The set's insert reports false in `second` when the name is already there, so a duplicate
    // name fails at its second row.
    EXPECT_TRUE(names.insert(design[i].name).second) << design[i].name;
  }
  EXPECT_EQ(design.front().name, "Frame6");
  EXPECT_EQ(design.back().name, "lblStatus");
  // Every control lies in a frame that the list names before it.
  std::set<std::string_view> seen;
  // A row's own name goes into `seen` after its frame has been checked, so a control that names
  // itself or a later row as its frame fails.
  for (const ControlDesign& d : design) {
    if (!d.frame.empty()) {
      EXPECT_TRUE(seen.count(d.frame)) << d.name;
      EXPECT_EQ(DesignOf(d.id).name, d.name);
    }
    seen.insert(d.name);
  }
}

TEST(MainWindowDesignTest, InitialStatesAndGroups) {
  const std::vector<Control> controls = MainWindowControls();
  auto get = [&](Id id) -> const Control& { return controls[static_cast<std::size_t>(id)]; };
  EXPECT_EQ(get(Id::txtFilter).text, "MP3;OGG");
  EXPECT_EQ(get(Id::txtFilter).tag, "MP3;OGG");
  EXPECT_EQ(get(Id::chkUseFilter).value, kChecked);
  EXPECT_TRUE(get(Id::optLogLevel_Sys).selected);
  EXPECT_TRUE(get(Id::optOutputM3U).selected);
  EXPECT_FALSE(get(Id::txtLocationShift).enabled);
  EXPECT_FALSE(get(Id::btnCancel).enabled);
  EXPECT_EQ(get(Id::lblStatus).text, "a");
  EXPECT_NE(get(Id::optOutputM3U).group, get(Id::optLogLevel_Sys).group);
  int selected_options = 0;
  for (const Control& c : controls) selected_options += c.selected ? 1 : 0;
  EXPECT_EQ(selected_options, 2);
  const auto focus = MainWindowFocusOrder();
  // Every control that takes the focus, once: text boxes, check boxes, option and push buttons.
  std::multiset<Id> stops(focus.begin(), focus.end());
  for (const ControlDesign& d : MainWindowDesign()) {
    const bool takes_focus = d.kind == ControlKind::kTextBox || d.kind == ControlKind::kCheckBox ||
                             d.kind == ControlKind::kOptionButton ||
                             d.kind == ControlKind::kPushButton;
    EXPECT_EQ(stops.count(d.id), takes_focus ? 1u : 0u) << d.name;
  }
  EXPECT_EQ(focus.front(), Id::txtOutPutFolder);
  EXPECT_EQ(focus.back(), Id::chkNewlogbeforerun);
  EXPECT_EQ(DesignOf(Id::Frame7).frame, "Frame6");
  EXPECT_EQ(DesignOf(Id::Frame1).place.top, 6345);
}

// A control that the designed Tab order does not name follows the last one of its frame there,
// so that a check box added to a frame is reached after the others of that frame; one whose
// frame the order does not name comes last. Frames and labels take no focus.
TEST(MainWindowDesignTest, AControlTheTabOrderDoesNotNameFollowsTheOthersOfItsFrame) {
  enum class T { Options, a, b, added, Log, c, label, loose };
  using D = BasicControlDesign<T>;
  using K = ControlKind;
  static constexpr std::string_view kNames[] = {"Options", "a", "b",     "added",
                                                "Log",     "c", "label", "loose"};
  static constexpr D kRows[] = {
      {.id = T::Options, .kind = K::kFrame},
      {.id = T::a, .kind = K::kCheckBox, .frame = "Options"},
      {.id = T::b, .kind = K::kCheckBox, .frame = "Options"},
      {.id = T::added, .kind = K::kCheckBox, .frame = "Options"},
      {.id = T::Log, .kind = K::kFrame},
      {.id = T::c, .kind = K::kOptionButton, .frame = "Log"},
      {.id = T::label, .kind = K::kLabel, .frame = "Options"},
      {.id = T::loose, .kind = K::kPushButton},
  };
  static constexpr auto kDesign = NamedRows(kRows, kNames);
  static constexpr T kOrder[] = {T::b, T::a, T::c};
  constexpr auto order = FocusOrder<FocusTakers(kDesign)>(kDesign, kOrder);
  EXPECT_EQ(std::vector<T>(order.begin(), order.end()),
            (std::vector<T>{T::b, T::a, T::added, T::c, T::loose}));
  static_assert(TakesFocusOnceEach(kDesign, kOrder));
  static_assert(NamesResolve(kDesign));
}

// Frame7 lies inside Frame6: its log-level buttons are two frames deep, and their places on the
// window add both frames' places.
TEST(MainWindowDesignTest, NestedFramesAddTheirDepthsAndPlaces) {
  // Expected places are written as sums, one term for each frame around the control and the last
  // for its own place. For optLogLevel_Debug that is 7920 + 180 + 90 = 8190 twips from the left
  // and 900 + 630 + 1440 = 2970 from the top.
  struct Case {
    Id id;
    int depth;
    int left;
    int top;
  };
  // clang-format off
  static constexpr Case kCases[] = {
      {Id::Frame6,             0, 7920,              900},
      {Id::chkNewlogbeforerun, 1, 7920 + 180,        900 + 225},
      {Id::Frame7,             1, 7920 + 180,        900 + 630},
      {Id::optLogLevel_Debug,  2, 7920 + 180 + 90,   900 + 630 + 1440},
      {Id::lblStatus,          1, 60 + 180,          6345 + 240},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Depth counts the frames around a control: 0 for Frame6, which lies directly on the window,
    // and 2 for a button in Frame7, which lies in Frame6.
    EXPECT_EQ(FrameDepth(MainWindowDesign(), c.id), c.depth) << DesignOf(c.id).name;
    EXPECT_EQ(MainWindowPlaceOf(c.id).left, c.left) << DesignOf(c.id).name;
    EXPECT_EQ(MainWindowPlaceOf(c.id).top, c.top) << DesignOf(c.id).name;
  }
}

// What a screen reader announces: each text box by the caption that labels it (the filter box
// by its check box's), each "..." button by the folder it picks, every other control by its own
// caption; the status line by the text it shows.
TEST(MainWindowDesignTest, EachControlIsAnnouncedByWhatItIsFor) {
  struct Case {
    Id id;
    std::string_view name;
  };
  static constexpr Case kCases[] = {
      {Id::txtFolderToMirror, "Folder to mirror"},
      {Id::txtLocationShift, "Location Shift"},
      {Id::txtOutPutFolder, "Create mirrored folderstructure with playlists here"},
      {Id::txtFilter, "Only include files with the following extensions"},
      {Id::btnBrowseMirrorFolder, "Browse for the folder to mirror"},
      {Id::btnBrowseOutputFolder, "Browse for the output folder"},
      {Id::Frame7, "Logging Level"},
      {Id::chkExtendedM3U, "Write titles and durations (#EXTINF)"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AccessibleNameOf(MainWindowDesign(), DesignOf(c.id)), c.name) << DesignOf(c.id).name;
  }
  std::set<std::string_view> text_boxes;
  for (const ControlDesign& d : MainWindowDesign()) {
    const std::string_view name = AccessibleNameOf(MainWindowDesign(), d);
    EXPECT_FALSE(name.empty()) << d.name;
    if (d.kind == ControlKind::kPushButton) {
      EXPECT_NE(name, "...") << d.name;
    }
    if (d.kind == ControlKind::kTextBox) {
      EXPECT_TRUE(text_boxes.insert(name).second) << d.name << " shares its name";
    }
    EXPECT_EQ(d.live, d.id == Id::lblStatus) << d.name;
  }
}

// chkNaturalOrder (one line, 255 twips high) and chkExtendedM3U (two lines, 375) share a row:
// their marks and captions line up at its top. The check boxes of other rows, of one height
// each, keep their captions centred.
TEST(MainWindowDesignTest, OnlyARowOfMixedHeightsLinesUpAtItsTop) {
  std::set<std::string_view> at_top;
  for (const ControlDesign& d : MainWindowDesign()) {
    if (CaptionAtRowTop(MainWindowDesign(), d)) at_top.insert(d.name);
  }
  EXPECT_EQ(at_top, (std::set<std::string_view>{"chkNaturalOrder", "chkExtendedM3U"}));
}

TEST(AppTitleTest, ProductAndThreeVersionParts) {
  EXPECT_EQ(AppTitle(), "Velmora - Beta 0.9.7");
  // The parts are neither padded nor dropped: a zero in the middle stays as "0" and 23 keeps both
  // digits.
  EXPECT_EQ(FormatAppTitle("X", 10, 0, 23), "X 10.0.23");
}

// The clock is given as year, month, day, hour, minute, second, while the stamp puts the day
// second: 14 March 2005 is shown as 2005-14-03.
TEST_F(MainWindowTest, SetStatusStampsDayBeforeMonthAndRepaintsAtOnce) {
  system.now = {2005, 3, 14, 15, 30, 12};
  window.SetStatus("Now examining x");
  ASSERT_EQ(headless.statuses().size(), 1u);
  EXPECT_EQ(headless.statuses()[0], "2005-14-03 15:30:12 Now examining x");
  EXPECT_EQ(window.control(Id::lblStatus).text, "2005-14-03 15:30:12 Now examining x");
  // 1 December at 7:05:09 shows the order and the padding together: the day becomes 01 ahead of
  // month 12, and each one-digit part gets a leading zero. An empty message still leaves the stamp
  // and the space after it.
  system.now = {2026, 12, 1, 7, 5, 9};
  window.SetStatus("");
  EXPECT_EQ(headless.statuses()[1], "2026-01-12 07:05:09 ");
  window.SetStatus("");
  ASSERT_EQ(headless.statuses().size(), 3u) << "a repeated status is shown again";
  EXPECT_EQ(headless.statuses()[2], "2026-01-12 07:05:09 ");
}

// Follows one opening and closing that succeed. The stored controls are compared by position with
// the design, so the order of the calls is checked as well as their number.
TEST_F(MainWindowTest, OpenSetsTitleRestoresInListOrderAndAnnounces) {
  RecordingStore store;
  system.now = {2005, 3, 14, 15, 30, 12};
  window.Open(store);
  EXPECT_EQ(window.title(), AppTitle());
  EXPECT_EQ(headless.title(), AppTitle());
  ASSERT_EQ(store.loaded.size(), kMainControlCount);
  for (std::size_t i = 0; i < kMainControlCount; ++i) {
    EXPECT_EQ(store.loaded[i], MainWindowDesign()[i].name);
    EXPECT_EQ(store.fallbacks[i], "");
  }
  ASSERT_EQ(headless.statuses().size(), 1u);
  // The one status line is the announcement made at the end of the opening; restoring the controls
  // adds no line of its own.
  EXPECT_EQ(headless.statuses()[0], "2005-14-03 15:30:12 Velmora - Beta 0.9.7 loaded.");
  EXPECT_FALSE(window.CancelRequested());

  window.Close(store);
  ASSERT_EQ(store.saved.size(), kMainControlCount);
  EXPECT_EQ(store.saved.front(), "Frame6");
  EXPECT_EQ(store.saved.back(), "lblStatus");
}

// Each step of the cases turns the dependent control the other way from the step before, so a rule
// that stopped reacting would show at once. A greyed box enables its dependent just as a checked
// one does.
TEST_F(MainWindowTest, ShiftToggleFollowsTheValueHoweverItChanges) {
  static constexpr struct {
    int value;
    bool enabled;
  } kCases[] = {{kChecked, true}, {kUnchecked, false}, {kGreyed, true}, {kUnchecked, false}};
  // The shift text follows the shift; the number order follows sorting, keeping its value.
  static constexpr struct {
    Id check;
    Id dependent;
  } kPairs[] = {{Id::chkShiftLocation, Id::txtLocationShift},
                {Id::chkSortFilesInM3U, Id::chkNaturalOrder}};
  // The form can change a control that is disabled, as this box is at the start. Both contents are
  // set beforehand to show below that disabling a control does not clear it.
  window.form().SetText(window.control(Id::txtLocationShift), "//nas/music");
  window.form().SetValue(window.control(Id::chkNaturalOrder), kChecked);
  for (const auto& pair : kPairs) {
    for (const auto& c : kCases) {
      window.form().SetValue(window.control(pair.check), c.value);
      EXPECT_EQ(window.control(pair.dependent).enabled, c.enabled)
          << window.control(pair.dependent).name << " " << c.value;
    }
  }
  EXPECT_EQ(window.control(Id::txtLocationShift).text, "//nas/music");
  EXPECT_EQ(window.control(Id::chkNaturalOrder).value, kChecked);
  Control& box = window.control(Id::txtLocationShift);
  // A value restored at opening has the same effect.
  RecordingStore store;
  // The last shift case above left the box disabled, so it can become enabled here just through
  // the value the store restores.
  store.shift_value = kChecked;
  window.Open(store);
  EXPECT_TRUE(box.enabled);
}

TEST_F(MainWindowTest, RelativeEntriesAndTheShiftClearEachOtherByClickOrFromCode) {
  Control& shift = window.control(Id::chkShiftLocation);
  Control& relative = window.control(Id::chkRelativeEntries);
  // Checking the shift first gives the next click something to clear. That click then sets off a
  // chain: relative entries on, shift off, and with the shift off its text box disabled.
  window.form().SetValue(shift, kChecked);
  EXPECT_TRUE(window.UserChangedValue(Id::chkRelativeEntries, kChecked));
  EXPECT_EQ(shift.value, kUnchecked);
  EXPECT_FALSE(window.control(Id::txtLocationShift).enabled) << "the shift's own rule follows";
  // The opposite direction, this time through the form: the shift is set while relative entries
  // are checked, and the box that was set last wins.
  window.form().SetValue(shift, kGreyed);  // from code; a greyed box counts as set
  EXPECT_EQ(relative.value, kUnchecked);
  // Both boxes may be off at once. The shift is cleared, relative entries are set and cleared
  // again, and neither clearing turns the other box on.
  EXPECT_TRUE(window.UserChangedValue(Id::chkShiftLocation, kUnchecked));
  EXPECT_TRUE(window.UserChangedValue(Id::chkRelativeEntries, kChecked));
  EXPECT_TRUE(window.UserChangedValue(Id::chkRelativeEntries, kUnchecked));
  EXPECT_EQ(shift.value, kUnchecked) << "clearing one sets nothing";
}

// URI entries are absolute: they and relative entries clear each other; the shift, whose
// shifted path a URI can name, stays as it is.
TEST_F(MainWindowTest, UriEntriesAndRelativeEntriesClearEachOther) {
  Control& uri = window.control(Id::chkUriEntries);
  Control& relative = window.control(Id::chkRelativeEntries);
  Control& shift = window.control(Id::chkShiftLocation);
  EXPECT_TRUE(window.UserChangedValue(Id::chkRelativeEntries, kChecked));
  EXPECT_TRUE(window.UserChangedValue(Id::chkUriEntries, kChecked));
  EXPECT_EQ(relative.value, kUnchecked);
  window.form().SetValue(relative, kChecked);  // from code, as a settings file restores it
  EXPECT_EQ(uri.value, kUnchecked);
  window.form().SetValue(uri, kChecked);
  window.form().SetValue(shift, kChecked);
  EXPECT_EQ(uri.value, kChecked) << "a shifted path has its URI";
  EXPECT_EQ(relative.value, kUnchecked);
}

// One separator is removed for each loss of focus, whatever remains: two become one, a lone
// separator becomes empty text, and a separator at the start of a longer path stays.
TEST_F(MainWindowTest, FocusLostDropsOneTrailingSeparatorFromThePathBoxes) {
  const std::string sep(1, kPathSeparator);
  const struct {
    std::string before;
    std::string after;
  } kCases[] = {{"C:" + sep, "C:"},
                {"a" + sep + sep, "a" + sep},
                {sep, ""},
                {"", ""},
                {sep + "Music", sep + "Music"}};
  for (Id id : {Id::txtFolderToMirror, Id::txtLocationShift, Id::txtOutPutFolder}) {
    for (const auto& c : kCases) {
      Control& box = window.control(id);
      window.form().SetText(box, c.before);
      window.FocusLost(box.name);
      EXPECT_EQ(box.text, c.after) << box.name << " " << c.before;
    }
  }
  Control& filter = window.control(Id::txtFilter);
  // A trailing separator in the filter is part of what the user typed, since this box holds no
  // path; leaving it must not change the text.
  window.form().SetText(filter, "MP3" + sep);
  window.FocusLost("txtFilter");
  EXPECT_EQ(filter.text, "MP3" + sep);
}

// An entry from outside is made as a user makes it: what it needs first, then the change
// under the window's rules, the box left after typing; each change written into its widget.
TEST_F(MainWindowTest, AnEntryIsMadeAsAUserMakesIt) {
  using K = ControlEntry::Kind;
  const std::string sep(1, kPathSeparator);
  struct Case {
    Id entered;
    K kind;
    std::string typed;
    Id control;
    int value;         // a check box's value after the entry
    std::string text;  // or a text box's text
  };
  // Several rows repeat one entry to look at a different control afterwards. `value` counts for
  // check boxes and `text` for text boxes; the field that does not apply is a filler and is not
  // compared.
  const Case kCases[] = {
      // The shift text needs the shift, which clears relative entries.
      {Id::txtLocationShift, K::kType, "//nas" + sep, Id::chkShiftLocation, kChecked, ""},
      {Id::txtLocationShift, K::kType, "//nas" + sep, Id::chkRelativeEntries, kUnchecked, ""},
      {Id::txtLocationShift, K::kType, "//nas" + sep, Id::txtLocationShift, 0, "//nas"},
      // The number order needs sorting.
      {Id::chkNaturalOrder, K::kTick, "", Id::chkSortFilesInM3U, kChecked, ""},
      {Id::chkNaturalOrder, K::kTick, "", Id::chkNaturalOrder, kChecked, ""},
      {Id::chkUseFilter, K::kClear, "", Id::chkUseFilter, kUnchecked, ""},
      // Only the path boxes drop a trailing separator, and only one.
      {Id::txtFolderToMirror, K::kType, "/in" + sep + sep, Id::txtFolderToMirror, 0, "/in" + sep},
      {Id::txtFilter, K::kType, "MP3" + sep, Id::txtFilter, 0, "MP3" + sep},
  };
  for (const Case& c : kCases) {
    // Each case gets its own window, so no entry builds on an earlier one. The headless window is
    // shared, which is why its records are cleared once the starting state has been made.
    MainWindow fresh(headless, system);
    // Relative entries start checked so that the rows for the shift text can show them being
    // cleared; from an unchecked start, that rule could fail unnoticed.
    fresh.form().SetValue(fresh.control(Id::chkRelativeEntries), kChecked);
    headless.ClearRecords();
    fresh.Enter({c.entered, c.kind, c.typed});
    const Control& control = fresh.control(c.control);
    const Control& entered = fresh.control(c.entered);
    // The shift text starts disabled, so this holds for it because the entry has first ticked the
    // check box it depends on.
    EXPECT_TRUE(entered.enabled) << entered.name;
    if (control.kind == ControlKind::kTextBox) {
      EXPECT_EQ(control.text, c.text) << entered.name;
    } else {
      EXPECT_EQ(control.value, c.value) << entered.name << " " << control.name;
    }
    bool refreshed = false;
    // Differs from a change reported by a widget, which already shows the new state: an entry
    // comes from elsewhere, so its widget has to be written. Other controls may be refreshed too,
    // so the loop looks for the entered one among the records.
    for (const RefreshRecord& r : headless.refreshes()) refreshed |= r.id == c.entered;
    EXPECT_TRUE(refreshed) << entered.name << " is written into its widget";
  }
  window.Enter({Id::optLogLevel_Debug, K::kSelect, ""});
  EXPECT_TRUE(window.control(Id::optLogLevel_Debug).selected);
  EXPECT_FALSE(window.control(Id::optLogLevel_Sys).selected);
}

// Click answers whether an enabled button took the click. A disabled button, a control that is no
// button and an unknown name all give false and run nothing.
TEST_F(MainWindowTest, ClicksReachTheirHandlersOnlyOnEnabledButtons) {
  int runs = 0;
  window.hooks.create_folder = [&](MainWindow&) { ++runs; };
  EXPECT_FALSE(window.Click("btnCancel"));  // disabled at the start
  EXPECT_FALSE(window.CancelRequested());
  EXPECT_TRUE(window.Click("btnCreateFolder"));
  EXPECT_TRUE(window.Click("btnBrowseMirrorFolder"));
  EXPECT_TRUE(window.Click("btnBrowseOutputFolder"));
  EXPECT_TRUE(window.Click("btnAbout"));
  EXPECT_TRUE(window.Click("btnExit"));
  EXPECT_FALSE(window.Click("chkUseFilter"));
  EXPECT_FALSE(window.Click("nothing"));
  EXPECT_EQ(runs, 1);
  // A pick is recorded even though no folder was queued for it, one for each browse button and in
  // the order of the clicks.
  ASSERT_EQ(headless.picks().size(), 2u);
  EXPECT_EQ(headless.picks()[0].prompt, "Select folder to mirror.");
  EXPECT_EQ(headless.picks()[1].prompt, "Select folder to output folders/m3u.");
  EXPECT_TRUE(window.about().IsOpen());
  EXPECT_EQ(headless.close_window_count(), 1) << "Exit asks the front end to close";
  // Cancel starts disabled and ignored the click above; once enabled, the same click sets the
  // cancel request.
  window.form().SetEnabled(window.control(Id::btnCancel), true);
  EXPECT_TRUE(window.Click("btnCancel"));
  EXPECT_TRUE(window.CancelRequested());
}

// A location shift that holds a control character would write lines of its own into every
// playlist: Create! shows a box saying so and starts no run, while the shift is on. A shift
// that is off, or a printable one, starts the run.
TEST_F(MainWindowTest, CreateRefusesAShiftThatHoldsAControlCharacter) {
  int runs = 0;
  window.hooks.create_folder = [&](MainWindow&) { ++runs; };
  struct Case {
    const char* shift;
    bool on;
    bool refused;
  };
  const Case cases[] = {
      {"X\r\n/etc/passwd\r\n#", true, true},
      {"//nas\nmusic", true, true},
      {"//nas\tmusic", true, true},
      {"//nas\x1b[2J", true, true},
      {"//nas\x7f", true, true},
      {"X\r\n/etc/passwd", false, false},  // not used: the shift is off
      {"//nas/M\xC3\xBCsik #1", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    runs = 0;
    headless.ClearRecords();
    window.Enter({Id::txtLocationShift, ControlEntry::Kind::kType, c.shift});
    window.Enter(
        {Id::chkShiftLocation, c.on ? ControlEntry::Kind::kTick : ControlEntry::Kind::kClear, ""});
    EXPECT_EQ(window.RunRefusal().empty(), !c.refused) << VisibleText(c.shift);
    EXPECT_TRUE(window.Click(Id::btnCreateFolder));
    EXPECT_EQ(runs, c.refused ? 0 : 1) << VisibleText(c.shift);
    if (!c.refused) {
      EXPECT_TRUE(headless.messages().empty());
      continue;
    }
    ASSERT_EQ(headless.messages().size(), 1u) << VisibleText(c.shift);
    const MessageRecord& box = headless.messages()[0];
    EXPECT_EQ(box.text, "The location shift \"" + VisibleText(c.shift) +
                            "\" holds a control character, which would write text of its own "
                            "into every playlist: the run does not start.");
    EXPECT_EQ(box.buttons, MessageButtons::kOk);
    EXPECT_EQ(box.icon, MessageIcon::kWarning);
    EXPECT_EQ(box.text.find_first_of("\r\n"), std::string::npos) << "shown, not obeyed";
  }
}

// A close while Create! runs stops the run as Cancel does and closes the window once the
// run has returned; outside a run a close goes ahead at once.
TEST_F(MainWindowTest, ACloseDuringARunCancelsItAndClosesWhenItHasEnded) {
  // Holds the answers to the two close requests made during the run; false tells the front end to
  // keep the window open for now.
  std::vector<bool> answers;
  window.hooks.create_folder = [&](MainWindow& w) {
    w.SetRunInProgress(true);
    answers.push_back(w.RequestClose());  // the close box
    EXPECT_TRUE(w.CancelRequested());
    // Clears the request left by the close box, so that the check after Exit proves the second
    // request sets it anew.
    w.SetCancelRequested(false);
    EXPECT_TRUE(w.Click(Id::btnExit));  // Exit: asks the front end, which asks again
    // The headless window just counts the request that Exit sends, so the test makes the call back
    // to RequestClose that a real front end would make.
    answers.push_back(w.RequestClose());
    EXPECT_TRUE(w.CancelRequested());
    EXPECT_EQ(headless.close_window_count(), 1) << "only Exit's own request so far";
    // Ends the run before the hook returns. The postponed close follows after that return, and two
    // postponed requests give a single close: one from Exit and one from the end of the run make
    // the count 2.
    w.SetRunInProgress(false);
  };
  EXPECT_TRUE(window.Click(Id::btnCreateFolder));
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  EXPECT_EQ(headless.close_window_count(), 2) << "closed once the run had ended";
  EXPECT_TRUE(window.RequestClose());

  // A second run with no close request must leave the count at 2; a postponed close that was not
  // forgotten would shut the window here.
  window.hooks.create_folder = [](MainWindow&) {};
  EXPECT_TRUE(window.Click(Id::btnCreateFolder));
  EXPECT_EQ(headless.close_window_count(), 2) << "a close is kept for one run only";
}

// Create! is disabled while its run works, and the toolkit moves the focus on (to Exit); after
// the run the focus comes back to Create!, whichever way the run ends (Create! enabled before
// Cancel is disabled, or after), so that the next key presses Create! again, not Exit. A focus
// the user moved during the run stays where the user put it; Cancel, disabled when the run
// ends, hands it on to Create!.
TEST_F(MainWindowTest, TheFocusComesBackToCreateAfterARun) {
  struct Case {
    const char* what;
    Id focus_at_click;
    bool cancel_off_first;         // the order of the run's last two steps
    std::optional<Id> user_moves;  // where the user puts the focus during the run
    Id focus_after;
  };
  // clang-format off
  const Case cases[] = {
      {"completed",                 Id::btnCreateFolder, false, std::nullopt,   Id::btnCreateFolder},
      {"ended early",               Id::btnCreateFolder, true,  std::nullopt,   Id::btnCreateFolder},
      {"moved to a box",            Id::btnCreateFolder, false, Id::txtFilter,  Id::txtFilter},
      {"Cancel clicked",            Id::btnCreateFolder, false, Id::btnCancel,  Id::btnCreateFolder},
      {"Cancel clicked, ended early", Id::btnCreateFolder, true, Id::btnCancel, Id::btnCreateFolder},
      {"started from elsewhere",    Id::txtOutPutFolder, false, std::nullopt,   Id::txtOutPutFolder},
  };
  // clang-format on
  for (const Case& c : cases) {
    window.hooks.create_folder = [&](MainWindow& w) {
      Form& form = w.form();
      form.SetEnabled(w.control(Id::btnCreateFolder), false);
      form.SetEnabled(w.control(Id::btnCancel), true);
      EXPECT_EQ(headless.FocusedControl(),
                c.focus_at_click == Id::btnCreateFolder ? Id::btnExit : c.focus_at_click)
          << c.what << ": the toolkit moved the focus on";
      if (c.user_moves) headless.Focus(*c.user_moves);
      if (c.cancel_off_first) form.SetEnabled(w.control(Id::btnCancel), false);
      form.SetEnabled(w.control(Id::btnCreateFolder), true);
      form.SetEnabled(w.control(Id::btnCancel), false);
    };
    headless.Focus(c.focus_at_click);
    window.Click(Id::btnCreateFolder);
    EXPECT_EQ(headless.FocusedControl(), c.focus_after) << c.what;
  }
}

// A window driven either by control ids or by names, with what its handlers did.
struct DrivenWindow {
  HeadlessWindow headless;
  MainWindow window;
  int runs = 0;
  // The hook keeps a pointer to this object, so a DrivenWindow has to stay where it was built. The
  // headless window is declared first because the main window is constructed over it.
  explicit DrivenWindow(System& system) : window(headless, system) {
    window.hooks.create_folder = [this](MainWindow&) { ++runs; };
    // Cancel is enabled so that each push button in the design answers its click, which lets the
    // test expect true for buttons and false for the rest.
    window.form().SetEnabled(window.control(Id::btnCancel), true);
    for (Control& c : window.form().controls()) {
      // Gives each text box its own name plus a trailing separator, so the summary shows which
      // boxes were trimmed and which box a pick started from.
      if (c.kind == ControlKind::kTextBox) window.form().SetText(c, c.name + kPathSeparator);
    }
  }
  // Puts the visible effects into one string, so two windows can be compared in a single check and
  // a mismatch prints the whole difference.
  std::string Summary() const {
    std::string s = "runs " + std::to_string(runs) + ", picks";
    for (const PickRecord& p : headless.picks()) s += " [" + p.start + "|" + p.prompt + "]";
    s += ", about " + std::to_string(headless.about_calls().size());
    s += ", close " + std::to_string(headless.close_window_count());
    s += window.CancelRequested() ? ", cancel" : "";
    for (const Control& c : window.form().controls()) {
      if (c.kind == ControlKind::kTextBox) s += ", " + c.text;
    }
    return s;
  }
};

TEST_F(MainWindowTest, ClicksAndFocusLossDispatchByIdAsByName) {
  DrivenWindow by_id(system);
  DrivenWindow by_name(system);
  // Walks the design in list order, clicking each control and then taking the focus from it. The
  // browse buttons come before the path boxes, so their picks still start from text with its
  // separator, while the final texts have lost it.
  for (const ControlDesign& d : MainWindowDesign()) {
    const bool button = d.kind == ControlKind::kPushButton;
    EXPECT_EQ(by_id.window.Click(d.id), button) << d.name;
    EXPECT_EQ(by_name.window.Click(d.name), button) << d.name;
    by_id.window.FocusLost(d.id);
    by_name.window.FocusLost(d.name);
  }
  // The number 40 is one past the last id, 39, so this checks that an id outside the table is
  // refused and not used as an index.
  EXPECT_FALSE(by_id.window.Click(static_cast<Id>(kMainControlCount)));
  EXPECT_EQ(by_id.Summary(), by_name.Summary());
  const std::string sep(1, kPathSeparator);
  EXPECT_EQ(by_id.Summary(), "runs 1, picks [txtOutPutFolder" + sep +
                                 "|Select folder to output folders/m3u.] " + "[txtFolderToMirror" +
                                 sep + "|Select folder to mirror.], about 1, close 1, " +
                                 "cancel, txtFilter" + sep +
                                 ", txtLocationShift, txtFolderToMirror, txtOutPutFolder");
}

TEST_F(MainWindowTest, BrowseStartsAtTheBoxsTextAndReplacesItOnlyWithAChoice) {
  RecordingStore store;
  window.Open(store);
  // A root is the one path that needs its trailing separator: "E:" without it is not the root of
  // the drive. The picked text must therefore go into the box untrimmed; the trimming belongs to
  // the loss of focus.
  const std::string root = kPathSeparator == '\\' ? "E:\\" : "/";
  const struct {
    const char* what;
    Id button;
    Id box;
    std::string picked;
    MaybeFailure failure;
    std::string after;
  } kCases[] = {
      {"a choice replaces the text", Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, "picked",
       std::nullopt, "picked"},
      {"a drive root keeps its separator", Id::btnBrowseOutputFolder, Id::txtOutPutFolder, root,
       std::nullopt, root},
      {"a cancelled pick keeps the text", Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, "",
       std::nullopt, "before"},
      {"a failed pick keeps the text", Id::btnBrowseOutputFolder, Id::txtOutPutFolder, "",
       Failure{3, "no shell"}, "before"},
  };
  for (const auto& c : kCases) {
    Control& box = window.control(c.box);
    window.form().SetText(box, "before");
    headless.ClearRecords();
    // An empty picked folder stands for a pick the user cancelled, which is silent. A failure is
    // queued separately because it must also bring up a message, though both leave the text alone.
    if (c.failure) {
      headless.QueuePickFailure(*c.failure);
    } else {
      headless.QueuePickedFolder(c.picked);
    }
    EXPECT_TRUE(window.Click(c.button));
    ASSERT_EQ(headless.picks().size(), 1u) << c.what;
    EXPECT_EQ(headless.picks()[0].start, "before") << c.what;
    EXPECT_EQ(box.text, c.after) << c.what;
    if (c.failure) {
      ASSERT_EQ(headless.messages().size(), 1u) << c.what;
      const MessageRecord& shown = headless.messages()[0];
      // The window puts its own heading before the text of the failure, with a carriage return and
      // line feed between them.
      EXPECT_EQ(shown.text, "Failure in browsing for folder.\r\nno shell");
      EXPECT_EQ(shown.title, AppTitle());
      EXPECT_EQ(shown.icon, MessageIcon::kWarning);
      EXPECT_EQ(shown.buttons, MessageButtons::kOk);
    } else {
      EXPECT_TRUE(headless.messages().empty()) << c.what;
    }
  }
}

// Separates two sources of change. What a widget reports goes into the model without a refresh,
// since writing it back could disturb the user's typing; what the program changes is written to
// the widget, and once for each property that really differs.
TEST_F(MainWindowTest, AUsersChangeIsNotWrittenBackIntoItsWidget) {
  using R = RefreshRecord;
  using P = ControlProperty;
  // Typing: the model follows the widget, which is not written.
  EXPECT_TRUE(window.TypedText(Id::txtFolderToMirror, "/mus"));
  EXPECT_TRUE(window.TypedText(Id::txtFolderToMirror, "/music" + std::string(1, kPathSeparator)));
  EXPECT_EQ(window.control(Id::txtFolderToMirror).text, "/music" + std::string(1, kPathSeparator));
  EXPECT_TRUE(headless.refreshes().empty());
  // The echo of a write of the window's own (EN_CHANGE after SetWindowText) changes nothing.
  EXPECT_TRUE(window.TypedText(Id::txtFolderToMirror, window.control(Id::txtFolderToMirror).text));
  EXPECT_TRUE(headless.refreshes().empty());
  // Leaving the box trims it: the program's change, written once.
  window.FocusLost(Id::txtFolderToMirror);
  EXPECT_EQ(window.control(Id::txtFolderToMirror).text, "/music");
  // Typing left no record, so the one refresh comes from the trim at the loss of focus.
  EXPECT_EQ(headless.refreshes(), (std::vector<R>{{Id::txtFolderToMirror, P::kText}}));

  // A setter that leaves the control as it is writes nothing.
  headless.ClearRecords();
  window.form().SetText(window.control(Id::txtFolderToMirror), "/music");
  window.form().SetValue(window.control(Id::chkUseFilter), kChecked);
  window.form().SetSelected(window.control(Id::optLogLevel_Sys), true);
  window.form().SetEnabled(window.control(Id::btnCreateFolder), true);
  EXPECT_TRUE(headless.refreshes().empty());

  // A click on the shift box is not written back; the box it enables is.
  EXPECT_TRUE(window.UserChangedValue(Id::chkShiftLocation, kChecked));
  EXPECT_TRUE(window.control(Id::txtLocationShift).enabled);
  // A single record shows both sides of the rule: the clicked check box is absent, and the text
  // box enabled as a consequence is written.
  EXPECT_EQ(headless.refreshes(), (std::vector<R>{{Id::txtLocationShift, P::kEnabled}}));

  // An option button: the toolkit has cleared its group itself, so nothing is written.
  headless.ClearRecords();
  EXPECT_TRUE(window.UserSelected(Id::optLogLevel_Debug));
  EXPECT_TRUE(window.control(Id::optLogLevel_Debug).selected);
  EXPECT_FALSE(window.control(Id::optLogLevel_Sys).selected);
  EXPECT_TRUE(headless.refreshes().empty());
  // The program's selection writes the button it clears and the one it selects.
  window.form().SetSelected(window.control(Id::optLogLevel_Msg), true);
  // Debug was selected by the click above, so the program's choice of Msg has two effects. The
  // record order also matters: the old button is cleared before the new one is selected.
  EXPECT_EQ(headless.refreshes(), (std::vector<R>{{Id::optLogLevel_Debug, P::kSelected},
                                                  {Id::optLogLevel_Msg, P::kSelected}}));

  // Each call must match the kind of control it names. A mismatch answers false, and the check of
  // the filter's value below shows that the refused change did not reach the model.
  EXPECT_FALSE(window.TypedText(Id::chkUseFilter, "x"));
  EXPECT_FALSE(window.UserChangedValue(Id::txtFilter, kChecked));
  EXPECT_FALSE(window.UserSelected(Id::chkUseFilter));
  EXPECT_EQ(window.control(Id::txtFilter).value, kUnchecked);
}

// A window over fake version information, opened and closed over recording stores.
class MainWindowFailureTest : public ::testing::Test {
 protected:
  testing::FakeSystem system;
  HeadlessWindow headless;
  FakeVersion version;
  // Declared after `version` because the reader passed here points into it.
  MainWindow window{headless, system, version.Reader()};

  // Gives the names that a run in list order handles before it stops at `id`, which is itself left
  // out. For txtFilter, at index 19, that is the first 19 names.
  std::vector<std::string> NamesBefore(Id id) {
    std::vector<std::string> names;
    for (const ControlDesign& d : MainWindowDesign()) {
      if (d.id == id) break;
      names.emplace_back(d.name);
    }
    return names;
  }
};

// The version is read ahead of the title, the restoring and the status line, so an error there
// leaves all three undone.
TEST_F(MainWindowFailureTest, UnreadableVersionInformationStopsTheOpeningAndSavesNothing) {
  version.error = 2;
  RecordingStore store;
  window.Open(store);
  ASSERT_EQ(headless.messages().size(), 1u);
  EXPECT_EQ(headless.messages()[0].text, system.ErrorText(2));
  EXPECT_EQ(headless.messages()[0].title, "Failure at load");
  EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kError);
  EXPECT_EQ(headless.title(), "");
  EXPECT_TRUE(store.loaded.empty());
  EXPECT_TRUE(headless.statuses().empty()) << "no \"loaded.\" line";

  // The stored settings were never restored: closing keeps them, but for what the user changed.
  window.TypedText(Id::txtOutPutFolder, "/out");
  window.Close(store);
  EXPECT_EQ(store.saved, (std::vector<std::string>{"txtOutPutFolder"}));
}

TEST_F(MainWindowFailureTest, AStoreFailureAtOpeningSkipsTheLaterControls) {
  RecordingStore store;
  store.fail_load = "txtFilter";
  window.Open(store);
  // The title is already set when the store fails, which shows that it comes before the restoring
  // of controls.
  EXPECT_EQ(headless.title(), "Velmora - Test 1.2.3");
  EXPECT_EQ(store.loaded, NamesBefore(Id::txtFilter));
  ASSERT_EQ(headless.messages().size(), 1u);
  EXPECT_EQ(headless.messages()[0].text, "load refused");
  EXPECT_EQ(headless.messages()[0].title, "Failure at load");
  EXPECT_TRUE(headless.statuses().empty());

  // Closing uses a fresh store that refuses nothing, so the names missing from it are the window's
  // own choice: controls that were not restored are not saved, and their stored settings are not
  // overwritten with initial values.
  RecordingStore closing;
  window.Close(closing);
  EXPECT_EQ(closing.saved, NamesBefore(Id::txtFilter)) << "what was restored is saved again";
}

TEST_F(MainWindowFailureTest, AStoreFailureAtClosingLeavesTheLaterControlsUnsaved) {
  RecordingStore store;
  window.Open(store);
  window.Click(Id::btnAbout);
  // The refusal is set after the opening has succeeded, so all controls may be saved and the list
  // is cut short by the store alone: btnCreateFolder has index 14, which leaves 14 names saved.
  store.fail_save = "btnCreateFolder";
  window.Close(store);
  EXPECT_EQ(store.saved, NamesBefore(Id::btnCreateFolder));
  ASSERT_EQ(headless.messages().size(), 1u);
  EXPECT_EQ(headless.messages()[0].text, "save refused");
  EXPECT_EQ(headless.messages()[0].title, "Failure at unload");
  EXPECT_EQ(headless.messages()[0].icon, MessageIcon::kError);
  EXPECT_FALSE(window.about().IsOpen()) << "the window still closes, and the About box with it";
  EXPECT_FALSE(headless.about_shown());
}

TEST_F(MainWindowFailureTest, AboutWhileOpenBringsTheBoxToTheFrontWithoutLoadingAgain) {
  RecordingStore store;
  window.Open(store);
  // Opening the window reads the version too, for its title. Counting from here leaves the reads
  // made by the About box.
  const int reads_at_opening = version.reads;
  EXPECT_TRUE(window.Click(Id::btnAbout));
  EXPECT_TRUE(window.Click(Id::btnAbout));
  // Two clicks cost one read: the first loads and shows the box, the second just raises it.
  // Closing the window closes the box as well, so the click after that has to read again.
  EXPECT_EQ(version.reads, reads_at_opening + 1);
  EXPECT_EQ(headless.about_calls(),
            (std::vector<AboutCall>{AboutCall::kShow, AboutCall::kToFront}));
  EXPECT_EQ(window.about().control(AboutControlId::lblVersion).text, "Version 1.2.3");
  window.Close(store);
  EXPECT_EQ(headless.about_calls().back(), AboutCall::kClose);
  EXPECT_TRUE(window.Click(Id::btnAbout)) << "closed, it opens and loads again";
  EXPECT_EQ(version.reads, reads_at_opening + 2);
}

// Each source of answers is tried while the ones before it are empty or unset, so the order in
// which the test supplies them matters.
TEST(HeadlessWindowTest, AnswersFromTheQueueThenTheAnswererThenTheDefault) {
  HeadlessWindow w;
  w.QueueAnswer(MessageAnswer::kYes);
  int asked = 0;
  std::vector<std::string> seen;
  w.on_message = [&](const MessageRecord& box) { seen.push_back(box.text); };
  EXPECT_EQ(w.ShowMessage("ok box", "T", MessageButtons::kOk, MessageIcon::kWarning),
            MessageAnswer::kOk);  // an OK box does not take the queued answer
  EXPECT_EQ(w.ShowMessage("q1", "T", MessageButtons::kYesNo, MessageIcon::kQuestion),
            MessageAnswer::kYes);
  // The single queued answer was used up by q1 and no answerer is set yet, so a Yes/No box falls
  // back to No.
  EXPECT_EQ(w.ShowMessage("q2", "T", MessageButtons::kYesNo, MessageIcon::kNone),
            MessageAnswer::kNo);  // the default
  w.answerer = [&](const MessageRecord& box) {
    ++asked;
    return box.text == "q3" ? MessageAnswer::kYes : MessageAnswer::kNo;
  };
  EXPECT_EQ(w.ShowMessage("q3", "T", MessageButtons::kYesNo, MessageIcon::kNone),
            MessageAnswer::kYes);
  // The answerer was set after the first three boxes, so it has been asked just about q3.
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(w.messages().size(), 4u);
  EXPECT_EQ(w.messages()[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(w.messages()[1].answer, MessageAnswer::kYes);
  EXPECT_EQ(w.messages()[2].answer, MessageAnswer::kNo);
  // The callback sees each box, including the OK box and those answered from the queue, so it can
  // follow the messages without affecting the answers.
  EXPECT_EQ(seen, (std::vector<std::string>{"ok box", "q1", "q2", "q3"}));

  int processed = 0;
  w.on_process_messages = [&] { ++processed; };
  w.ProcessPendingMessages();
  w.SetBusyPointer(true);
  w.SetBusyPointer(false);
  EXPECT_EQ(processed, 1);
  EXPECT_EQ(w.process_count(), 1);
  EXPECT_EQ(w.pointer_calls(), (std::vector<bool>{true, false}));
  // Switching the records off stops the list at four, but the callback still runs; a test with
  // very many messages can watch them without storing them.
  w.keep_records = false;
  w.ShowMessage("unkept", "T", MessageButtons::kOk, MessageIcon::kNone);
  EXPECT_EQ(w.messages().size(), 4u);
  EXPECT_EQ(seen.back(), "unkept");
}

}  // namespace
}  // namespace velmora
