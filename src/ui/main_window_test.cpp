#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/fake_system.h"
#include "ui/app_title.h"
#include "ui/headless_window.h"

namespace velmora {
namespace {

using Id = MainControlId;

// A store that records the calls and restores texts and values from a table.
class RecordingStore : public ControlStore {
 public:
  std::vector<std::string> loaded;
  std::vector<std::string> saved;
  std::vector<std::string> fallbacks;
  int shift_value = -1;  // restored into chkShiftLocation when >= 0

  void LoadControlState(Form& form, Control& control, const std::string& fallback) override {
    loaded.push_back(control.name);
    fallbacks.push_back(fallback);
    if (control.name == "chkShiftLocation" && shift_value >= 0) form.SetValue(control, shift_value);
  }
  void SaveControlState(const Control& control) override { saved.push_back(control.name); }
};

class MainWindowTest : public ::testing::Test {
 protected:
  testing::FakeSystem system;
  HeadlessWindow headless;
  MainWindow window{headless, system};
};

TEST(MainWindowDesignTest, ListsEveryControlOnceInControlListOrder) {
  const auto design = MainWindowDesign();
  ASSERT_EQ(design.size(), kMainControlCount);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < design.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(design[i].id), i);
    EXPECT_TRUE(names.insert(design[i].name).second) << design[i].name;
  }
  EXPECT_EQ(design.front().name, "Frame6");
  EXPECT_EQ(design.back().name, "lblStatus");
  // Every control lies in a frame that the list names before it.
  std::set<std::string_view> seen;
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
  ASSERT_EQ(focus.size(), 23u);
  EXPECT_EQ(focus.front(), Id::txtOutPutFolder);
  EXPECT_EQ(focus.back(), Id::chkNewlogbeforerun);
  EXPECT_EQ(DesignOf(Id::Frame7).frame, "Frame6");
  EXPECT_EQ(DesignOf(Id::Frame1).place.top, 6345);
}

TEST(AppTitleTest, ProductAndThreeVersionParts) {
  EXPECT_EQ(AppTitle(), "Velmora - Beta 0.9.7");
  EXPECT_EQ(FormatAppTitle("X", 10, 0, 23), "X 10.0.23");
}

TEST_F(MainWindowTest, SetStatusStampsDayBeforeMonthAndRepaintsAtOnce) {
  system.now = {2005, 3, 14, 15, 30, 12};
  window.SetStatus("Now examining x");
  ASSERT_EQ(headless.statuses().size(), 1u);
  EXPECT_EQ(headless.statuses()[0], "2005-14-03 15:30:12 Now examining x");
  EXPECT_EQ(window.control(Id::lblStatus).text, "2005-14-03 15:30:12 Now examining x");
  system.now = {2026, 12, 1, 7, 5, 9};
  window.SetStatus("");
  EXPECT_EQ(headless.statuses()[1], "2026-01-12 07:05:09 ");
}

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
  EXPECT_EQ(headless.statuses()[0], "2005-14-03 15:30:12 Velmora - Beta 0.9.7 loaded.");
  EXPECT_FALSE(window.CancelRequested());

  window.Close(store);
  ASSERT_EQ(store.saved.size(), kMainControlCount);
  EXPECT_EQ(store.saved.front(), "Frame6");
  EXPECT_EQ(store.saved.back(), "lblStatus");
}

TEST_F(MainWindowTest, ShiftToggleFollowsTheValueHoweverItChanges) {
  static constexpr struct {
    int value;
    bool enabled;
  } kCases[] = {{kChecked, true}, {kUnchecked, false}, {kGreyed, true}, {kUnchecked, false}};
  Control& check = window.control(Id::chkShiftLocation);
  Control& box = window.control(Id::txtLocationShift);
  window.form().SetText(box, "//nas/music");
  for (const auto& c : kCases) {
    window.form().SetValue(check, c.value);
    EXPECT_EQ(box.enabled, c.enabled) << c.value;
    EXPECT_EQ(box.text, "//nas/music");
  }
  // A value restored at opening has the same effect.
  RecordingStore store;
  store.shift_value = kChecked;
  window.Open(store);
  EXPECT_TRUE(box.enabled);
}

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
  window.form().SetText(filter, "MP3" + sep);
  window.FocusLost("txtFilter");
  EXPECT_EQ(filter.text, "MP3" + sep);
}

TEST_F(MainWindowTest, ClicksReachTheirHandlersOnlyOnEnabledButtons) {
  std::vector<std::string> calls;
  window.hooks.create_folder = [&](MainWindow&) { calls.push_back("create"); };
  window.hooks.about = [&](MainWindow&) { calls.push_back("about"); };
  window.hooks.exit = [&](MainWindow&) { calls.push_back("exit"); };
  window.hooks.browse = [&](MainWindow& w, Id box, const std::string& prompt) {
    calls.push_back(w.control(box).name + ":" + prompt);
  };
  EXPECT_FALSE(window.Click("btnCancel"));  // disabled at the start
  EXPECT_FALSE(window.CancelRequested());
  EXPECT_TRUE(window.Click("btnCreateFolder"));
  EXPECT_TRUE(window.Click("btnBrowseMirrorFolder"));
  EXPECT_TRUE(window.Click("btnBrowseOutputFolder"));
  EXPECT_TRUE(window.Click("btnAbout"));
  EXPECT_TRUE(window.Click("btnExit"));
  EXPECT_FALSE(window.Click("chkUseFilter"));
  EXPECT_FALSE(window.Click("nothing"));
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "txtFolderToMirror:Select folder to mirror.",
                                             "txtOutPutFolder:Select folder to output folders/m3u.",
                                             "about", "exit"}));
  window.form().SetEnabled(window.control(Id::btnCancel), true);
  EXPECT_TRUE(window.Click("btnCancel"));
  EXPECT_TRUE(window.CancelRequested());
}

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
  EXPECT_EQ(w.ShowMessage("q2", "T", MessageButtons::kYesNo, MessageIcon::kNone),
            MessageAnswer::kNo);  // the default
  w.answerer = [&](const MessageRecord& box) {
    ++asked;
    return box.text == "q3" ? MessageAnswer::kYes : MessageAnswer::kNo;
  };
  EXPECT_EQ(w.ShowMessage("q3", "T", MessageButtons::kYesNo, MessageIcon::kNone),
            MessageAnswer::kYes);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(w.messages().size(), 4u);
  EXPECT_EQ(w.messages()[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(w.messages()[1].answer, MessageAnswer::kYes);
  EXPECT_EQ(w.messages()[2].answer, MessageAnswer::kNo);
  EXPECT_EQ(seen, (std::vector<std::string>{"ok box", "q1", "q2", "q3"}));

  int processed = 0;
  w.on_process_messages = [&] { ++processed; };
  w.ProcessPendingMessages();
  w.SetBusyPointer(true);
  w.SetBusyPointer(false);
  EXPECT_EQ(processed, 1);
  EXPECT_EQ(w.process_count(), 1);
  EXPECT_EQ(w.pointer_calls(), (std::vector<bool>{true, false}));
  w.keep_records = false;
  w.ShowMessage("unkept", "T", MessageButtons::kOk, MessageIcon::kNone);
  EXPECT_EQ(w.messages().size(), 4u);
  EXPECT_EQ(seen.back(), "unkept");
}

}  // namespace
}  // namespace velmora
