/*
 * Checks the settings routines against real files in temporary folders, from the file's name and
 * the text conversions to whole windows saved and restored. Most window tests build SampleForm,
 * change it or write a file by hand, run SaveAll or LoadAll, and compare the controls or the
 * file's bytes. LoadAll passes an empty fallback, which converts to no state, so check boxes and
 * option buttons without a usable stored value keep their design state. RefusingProfile reads
 * through the real profile but fails its writes, and counts both.
 */
#include "settings/control_state.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using testing::TempDir;

// Only the executable's path matters to IniFileName here; the other answers are empty or pass
// their input through.
class FixedPathSystem : public System {
 public:
  explicit FixedPathSystem(std::string path) : path_(std::move(path)) {}
  std::string ExecutablePath() override { return path_; }
  LocalTime Now() override { return {}; }
  std::string LocaleDateTimeText(const LocalTime&) override { return {}; }
  std::string ErrorText(int) override { return {}; }
  std::string ToUpper(std::string_view text) override { return std::string(text); }

 private:
  std::string path_;
};

// A profile whose writes all fail, as they do in a write-protected folder.
class RefusingProfile : public Profile {
 public:
  int Open(const std::string& file, std::unique_ptr<ProfileReader>* reader) override {
    // Counts the openings and still reads the real file, so one test can check both the count and
    // the restored values.
    ++opened;
    return RealProfile().Open(file, reader);
  }
  bool Write(const std::string&, const std::string&, const std::string&,
             const std::string&) override {
    ++refused;
    return false;
  }
  int WriteAll(const std::string&, const std::vector<ProfileEntry>& entries) override {
    // Counts values rather than calls, so the total shows how many controls reached the write.
    refused += static_cast<int>(entries.size());
    // An ordinary write error, which FinishSaving swallows, unlike the refused link that it hands
    // back.
    return EACCES;
  }
  int refused = 0;
  int opened = 0;
};

Control Make(ControlKind kind, const char* name, const char* group = "") {
  Control c;
  c.kind = kind;
  c.name = name;
  c.group = group;
  return c;
}

// A small window: every kind of control, one group of three buttons and a lone button.
Form SampleForm() {
  std::vector<Control> controls = {
      Make(ControlKind::kFrame, "Frame1"),
      Make(ControlKind::kOptionButton, "optB", "levels"),
      Make(ControlKind::kOptionButton, "optA", "levels"),
      Make(ControlKind::kOptionButton, "optC", "levels"),
      Make(ControlKind::kOptionButton, "optLone", "format"),
      Make(ControlKind::kPushButton, "btnGo"),
      Make(ControlKind::kCheckBox, "chkOn"),
      Make(ControlKind::kCheckBox, "chkOff"),
      Make(ControlKind::kTextBox, "txtPlain"),
      Make(ControlKind::kTextBox, "txtTagged"),
      Make(ControlKind::kLabel, "Label1"),
  };
  // The indexes follow the list above, so a control inserted there shifts them. The fields are set
  // directly because no form exists yet to apply its setters.
  controls[2].selected = true;  // optA
  controls[4].selected = true;  // optLone
  controls[6].value = kChecked;
  // The text equals the tag by design, so a test has to change the text first to see the tag being
  // restored.
  controls[9].text = "MP3;OGG";
  controls[9].tag = "MP3;OGG";
  controls[10].text = "caption";
  return Form(std::move(controls));
}

void LoadAll(const std::string& file, Form& form) {
  // A new store for each call, so nothing read earlier is reused.
  IniControlStore store(RealProfile(), file);
  for (Control& c : form.controls()) store.LoadControlState(form, c, "");
}

// Takes the profile as a parameter so that a test can pass one that refuses to write. The results
// are dropped: the tests look at the file or the counters instead.
void SaveAll(Profile& profile, const std::string& file, const Form& form) {
  IniControlStore store(profile, file);
  for (const Control& c : form.controls()) (void)store.SaveControlState(c);
  (void)store.FinishSaving();
}

// `path` with each '/' as this system's separator.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kPathSeparator;
  }
  return path;
}

TEST(IniFileNameTest, IsTheExecutablesNameWithIniBesideIt) {
  struct Case {
    const char* executable;
    const char* expected;
  };
  // Only the last extension is dropped: "run.me.bin" keeps "run.me". The dot in the folder "v.1"
  // is not taken for one, and a name without an extension stays whole.
  static constexpr Case kCases[] = {
      {"/opt/velmora/velmora-cli", "/opt/velmora/velmora-cli.INI"},
      {"/opt/velmora/Velmora.exe", "/opt/velmora/Velmora.INI"},
      {"/opt/v.1/run.me.bin", "/opt/v.1/run.me.INI"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    FixedPathSystem system(Native(c.executable));
    EXPECT_EQ(IniFileName(system), Native(c.expected)) << c.executable;
  }
}

TEST(ConversionTest, StoredTextsConvertAsTheWindowsProgramConvertsThem) {
  struct CheckCase {
    const char* text;
    bool converts;
    int value;
  };
  // The refused rows mark the limits: 3 and -1 lie just outside the range, "1.0" and "1x" hold a
  // character that is no digit, and the twenty nines are too large for a long long and must not
  // wrap round into a valid state.
  static constexpr CheckCase kChecks[] = {
      {"0", true, 0},    {"1", true, 1},
      {"2", true, 2},    {" 1 ", true, 1},
      {"01", true, 1},   {"+2", true, 2},
      {"-0", true, 0},   {"3", false, 0},
      {"-1", false, 0},  {"", false, 0},
      {"yes", false, 0}, {"1.0", false, 0},
      {"1x", false, 0},  {"99999999999999999999", false, 0},
  };
  for (const CheckCase& c : kChecks) {
    // -7 is no check-box state, so a conversion that reported success without storing a value
    // would show.
    int value = -7;
    EXPECT_EQ(ParseCheckValue(c.text, &value), c.converts) << c.text;
    if (c.converts) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  struct TruthCase {
    const char* text;
    bool converts;
    bool truth;
  };
  // Any number but 0 is true, hence "-1". A word has to match in full, so "T" and "Truee" both
  // fail.
  static constexpr TruthCase kTruths[] = {
      {"True", true, true},   {"False", true, false},  {"true", true, true},
      {"FALSE", true, false}, {" tRuE ", true, true},  {"0", true, false},
      {"1", true, true},      {"-1", true, true},      {"", false, false},
      {"Yes", false, false},  {"Truee", false, false}, {"T", false, false},
  };
  for (const TruthCase& c : kTruths) {
    // Starts as the opposite of the expected value, so a success that stored nothing would be
    // caught.
    bool truth = !c.truth;
    EXPECT_EQ(ParseTruth(c.text, &truth), c.converts) << c.text;
    if (c.converts) {
      EXPECT_EQ(truth, c.truth) << c.text;
    }
  }
}

TEST(ControlStateTest, SavesEachKindInItsSectionAndRestoresIt) {
  TempDir dir;
  const std::string file = dir / "v.INI";
  Form saved = SampleForm();
  // Selecting optC also clears optA, the group's designed choice; the file below therefore holds
  // optA=False.
  saved.SetSelected(*saved.Find("optC"), true);
  saved.SetValue(*saved.Find("chkOff"), kGreyed);
  // Characters that every build's 8-bit code page holds (the Windows build writes that).
  saved.SetText(*saved.Find("txtPlain"), "Sigur R\xC3\xB3s/Bj\xC3\xB6rk");
  // Has to be stored as a key with an empty value. Were the key left out, restoring would bring
  // back the tag "MP3;OGG".
  saved.SetText(*saved.Find("txtTagged"), "");
  SaveAll(RealProfile(), file, saved);
#ifndef _WIN32
  // The sections stand in the order in which their first control comes in the form: option
  // buttons, check boxes, then text boxes.
  EXPECT_EQ(dir.ReadFile("v.INI"),
            "[OptionButton]\r\noptB=False\r\noptA=False\r\noptC=True\r\noptLone=True\r\n"
            "[Checkbox]\r\nchkOn=1\r\nchkOff=2\r\n"
            "[Textbox]\r\ntxtPlain=Sigur R\xC3\xB3s/Bj\xC3\xB6rk\r\ntxtTagged=\r\n")
      << "labels, frames and push buttons are never written";
#endif

  // Starts from the design state, which differs from the saved form in the selected level, chkOff
  // and both texts, so those matches can only come from the file.
  Form restored = SampleForm();
  LoadAll(file, restored);
  for (const Control& c : restored.controls()) {
    const Control& s = *saved.Find(c.name);
    EXPECT_EQ(c.text, s.text) << c.name;
    EXPECT_EQ(c.value, s.value) << c.name;
    EXPECT_EQ(c.selected, s.selected) << c.name;
  }
}

TEST(ControlStateTest, RestoresFromWhatTheFileHolds) {
  struct Case {
    const char* content;  // "" for no file at all
    const char* txt_plain;
    const char* txt_tagged;
    int chk_on;
    int chk_off;
    const char* selected;  // the selected buttons, in control list order
  };
  // Controls are restored in list order, not file order. With optC and optB both "True", optB is
  // set first and clears optA, then optC clears optB; optLone belongs to another group and stays.
  // A stored "False" for optA alone leaves its group with no button selected.
  static constexpr Case kCases[] = {
      // No file: text boxes take their tags, the rest keeps the design state.
      {"", "", "MP3;OGG", kChecked, kUnchecked, "optA optLone"},
      // A present but empty key empties the box; only a missing key means the tag.
      {"[Textbox]\ntxtTagged=\n", "", "", kChecked, kUnchecked, "optA optLone"},
      {"[Textbox]\ntxtPlain=x\nLabel1=y\nbtnGo=z\n", "x", "MP3;OGG", kChecked, kUnchecked,
       "optA optLone"},
      {"[Checkbox]\nchkOn=0\nchkOff=2\n", "", "MP3;OGG", kUnchecked, kGreyed, "optA optLone"},
      // Texts that convert to no state leave the box as designed.
      {"[Checkbox]\nchkOn=\nchkOff=yes\n", "", "MP3;OGG", kChecked, kUnchecked, "optA optLone"},
      {"[Checkbox]\nchkOn=7\nchkOff=-1\n", "", "MP3;OGG", kChecked, kUnchecked, "optA optLone"},
      // Two buttons of one group stored "True": the later in control list order wins.
      {"[OptionButton]\noptC=True\noptB=True\n", "", "MP3;OGG", kChecked, kUnchecked,
       "optC optLone"},
      {"[OptionButton]\noptB=true\noptLone=FALSE\n", "", "MP3;OGG", kChecked, kUnchecked, "optB"},
      {"[OptionButton]\noptA=False\n", "", "MP3;OGG", kChecked, kUnchecked, "optLone"},
      {"[OptionButton]\noptA=maybe\noptB=\n", "", "MP3;OGG", kChecked, kUnchecked, "optA optLone"},
      // Values stored under another kind's section are not looked at.
      {"[Checkbox]\ntxtPlain=1\n[Textbox]\nchkOn=0\n", "", "MP3;OGG", kChecked, kUnchecked,
       "optA optLone"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    if (*c.content) dir.WriteFile("v.INI", c.content);
    Form form = SampleForm();
    // txtPlain has no tag, so where its key is missing this text must give way to an empty one.
    form.SetText(*form.Find("txtPlain"), "typed before");
    LoadAll(dir / "v.INI", form);
    EXPECT_EQ(form.Find("txtPlain")->text, c.txt_plain) << c.content;
    EXPECT_EQ(form.Find("txtTagged")->text, c.txt_tagged) << c.content;
    EXPECT_EQ(form.Find("chkOn")->value, c.chk_on) << c.content;
    EXPECT_EQ(form.Find("chkOff")->value, c.chk_off) << c.content;
    std::string selected;
    // Joins the names in list order with single blanks, giving for example "optA optLone".
    for (const Control& ctl : form.controls()) {
      if (ctl.selected) selected += (selected.empty() ? "" : " ") + ctl.name;
    }
    EXPECT_EQ(selected, c.selected) << c.content;
    // One row stores a value under Label1, which must not reach the label.
    EXPECT_EQ(form.Find("Label1")->text, "caption");
  }
}

TEST(ControlStateTest, RestoringGoesThroughTheFormsSetters) {
  TempDir dir;
  dir.WriteFile("v.INI", "[Checkbox]\nchkOff=1\nchkOn=junk\n");
  Form form = SampleForm();
  form.SetText(*form.Find("txtPlain"), "typed");
  form.SetText(*form.Find("txtTagged"), "typed");
  std::vector<std::string> changed;
  // Attached after the texts above are typed, so only the changes made by restoring are recorded.
  form.on_changed = [&](Control& c, ControlProperty, ChangeSource) { changed.push_back(c.name); };
  LoadAll(dir / "v.INI", form);
  // Text boxes are always set (from the file or the tag); check boxes and option buttons
  // only when their text converts.
  EXPECT_EQ(changed, (std::vector<std::string>{"chkOff", "txtPlain", "txtTagged"}));
  // The tag replaced the typed text, since the file has no key for this box.
  EXPECT_EQ(form.Find("txtTagged")->text, "MP3;OGG");
}

TEST(ControlStateTest, ALongTextIsSavedWholeAndRestoredCutTo249) {
  TempDir dir;
  // 300 bytes in all, 51 more than a read gives back.
  const std::string path = "/" + std::string(299, 'p');
  Form form = SampleForm();
  form.SetText(*form.Find("txtPlain"), path);
  SaveAll(RealProfile(), dir / "v.INI", form);
  // The limit applies to reading alone: the file holds the whole path.
  EXPECT_NE(dir.ReadFile("v.INI").find("txtPlain=" + path + "\r\n"), std::string::npos);
  Form restored = SampleForm();
  LoadAll(dir / "v.INI", restored);
  // 249 is kIniBufferSize, 250, less the terminating NUL. The path is plain ASCII, so the cut
  // falls exactly there and not before a longer character.
  EXPECT_EQ(restored.Find("txtPlain")->text, path.substr(0, 249));
  EXPECT_EQ(ReadIniString(RealProfile(), "Textbox", "txtPlain", "", dir / "v.INI").size(), 249u);
}

TEST(ControlStateTest, FailedWritesAreSilentAndEachControlIsStillTried) {
  TempDir dir;
  dir.WriteFile("v.INI", "[Textbox]\r\ntxtPlain=older\r\n");
  RefusingProfile refusing;
  Form form = SampleForm();
  form.SetText(*form.Find("txtPlain"), "newer");
  SaveAll(refusing, dir / "v.INI", form);
  // Four buttons, two check boxes and two text boxes make 8; the frame, the push button and the
  // label yield no entry.
  EXPECT_EQ(refusing.refused, 8) << "four buttons, two check boxes, two text boxes";
  Form restored = SampleForm();
  // Read back through the real profile, to show that the failed save left the older file as it
  // was.
  LoadAll(dir / "v.INI", restored);
  EXPECT_EQ(restored.Find("txtPlain")->text, "older") << "the next start reads the older file";
}

TEST(ControlStateTest, AnUnknownExecutablePathReadsFallbacksAndWritesNothing) {
  // An empty path gives an empty file name, which the profile has to take as nothing to read and
  // nowhere to write.
  FixedPathSystem system("");
  const std::string file = IniFileName(system);
  EXPECT_EQ(ReadIniString(RealProfile(), "Textbox", "txtTagged", "MP3;OGG", file), "MP3;OGG");
  EXPECT_FALSE(WriteIniString(RealProfile(), "Textbox", "txtTagged", "x", file));
}

// Restoring a window reads its settings file once, however many controls it has.
TEST(ControlStateTest, RestoringReadsTheFileOnce) {
  TempDir dir;
  dir.WriteFile("v.INI", "[Textbox]\r\ntxtPlain=stored\r\n[Checkbox]\r\nchkOff=1\r\n");
  // Used here for its count of openings; nothing is written in this test.
  RefusingProfile profile;
  IniControlStore store(profile, dir / "v.INI");
  Form form = SampleForm();
  // The first control is a frame, which has no stored value, yet it already triggers the one
  // reading that the ten after it share.
  for (Control& c : form.controls()) (void)store.LoadControlState(form, c, "");
  EXPECT_EQ(profile.opened, 1);
  EXPECT_EQ(form.Find("txtPlain")->text, "stored");
  EXPECT_EQ(form.Find("chkOff")->value, kChecked);
}

}  // namespace
}  // namespace velmora
