/*
 * Converts controls to and from section/key/value entries of a settings file. Saving and loading
 * both go by the control's kind, so the section names and text forms that EntryOf produces must
 * stay readable by LoadFrom. The free functions touch the file on each call, while IniControlStore
 * shares one reader among its loads and queues its saves until FinishSaving. Without that last
 * call, queued values never reach the file. Loaded values are applied through the form's setters,
 * never by writing to the control directly.
 */
#include "settings/control_state.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/data_folder.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr const char* kTextboxSection = "Textbox";
constexpr const char* kCheckboxSection = "Checkbox";
constexpr const char* kOptionSection = "OptionButton";

std::string_view TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The last non-blank exists here because a first one was found, so the length is at least 1.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A whole number with an optional sign; false for anything else. Values too large to matter
// saturate, which keeps their sign and their being non-zero.
bool ParseWholeNumber(std::string_view text, long long* number) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches a lone sign as well as blank text. A blank between sign and digits, as in "- 1", fails
  // in the loop below.
  if (text.empty()) return false;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // Once the value reaches 1,000,000,000,000, further digits are checked but no longer added.
    // The largest result is therefore 9,999,999,999,999, and the multiplication cannot overflow.
    if (value < 1'000'000'000'000LL) value = value * 10 + (c - '0');
  }
  *number = negative ? -value : value;
  return true;
}

}  // namespace

std::string IniFileName(System& system) {
  const ExecutableName name = SplitExecutablePath(system.ExecutablePath());
  // Checked before joining, since an empty stem would otherwise give a file named just ".INI".
  if (name.stem.empty()) return {};
  return DataFolderOfThisStart(name.folder) + kPathSeparator + name.stem + ".INI";
}

std::string ReadIniString(Profile& profile, const std::string& section, const std::string& key,
                          const std::string& fallback, const std::string& file) {
  return std::string(StripAtNull(profile.Read(section, key, fallback, file, kIniBufferSize)));
}

bool WriteIniString(Profile& profile, const std::string& section, const std::string& key,
                    const std::string& value, const std::string& file) {
  return profile.Write(section, key, value, file);
}

bool ParseCheckValue(const std::string& text, int* value) {
  long long number = 0;
  // The range is checked on the wide number, before the cast to int: "+1" and " 2 " convert, "3"
  // and "-1" do not. On failure `value` is left untouched.
  if (!ParseWholeNumber(text, &number) || number < kUnchecked || number > kGreyed) return false;
  *value = static_cast<int>(number);
  return true;
}

// Tries the words first, then the number: "-5" is true, "00" is false, and an empty text does not
// convert and leaves `truth` as it was.
bool ParseTruth(const std::string& text, bool* truth) {
  const std::string_view t = TrimBlanks(text);
  long long number = 0;
  if (EqualIgnoringAsciiCase(t, "true")) {
    *truth = true;
  } else if (EqualIgnoringAsciiCase(t, "false")) {
    *truth = false;
  } else if (ParseWholeNumber(t, &number)) {
    *truth = number != 0;
  } else {
    return false;
  }
  return true;
}

namespace {

// The section, key and value that `control` is saved as; none for a kind that is not saved.
std::optional<ProfileEntry> EntryOf(const Control& control) {
  // The texts made here must be ones that ParseCheckValue and ParseTruth accept, or a saved state
  // would not come back.
  switch (control.kind) {
    case ControlKind::kTextBox:
      return ProfileEntry{kTextboxSection, control.name, control.text};
    case ControlKind::kCheckBox:
      return ProfileEntry{kCheckboxSection, control.name, std::to_string(control.value)};
    case ControlKind::kOptionButton:
      return ProfileEntry{kOptionSection, control.name, control.selected ? "True" : "False"};
    default:
      return std::nullopt;
  }
}

}  // namespace

void SaveControlState(Profile& profile, const std::string& file, const Control& control) {
  if (const std::optional<ProfileEntry> entry = EntryOf(control)) {
    WriteIniString(profile, entry->section, entry->key, entry->value, file);
  }
}

namespace {

// A value as ReadIniString gives it, from values read once; the fallback without any.
std::string ReadFrom(ProfileReader* reader, const std::string& section, const std::string& key,
                     const std::string& fallback) {
  // A null reader means that no file could be read. The fallback is then cut to 249 bytes, the
  // same limit that stored values have.
  const std::string value = reader != nullptr
                                ? reader->Read(section, key, fallback, kIniBufferSize)
                                : std::string(Utf8PrefixBytes(fallback, kIniBufferSize - 1));
  return std::string(StripAtNull(value));
}

void LoadFrom(ProfileReader* reader, Form& form, Control& control, const std::string& fallback) {
  switch (control.kind) {
    case ControlKind::kTextBox:
      // The tag serves as the fallback here and `fallback` is ignored. A key stored with an empty
      // value still empties the box.
      form.SetText(control, ReadFrom(reader, kTextboxSection, control.name, control.tag));
      break;
    case ControlKind::kCheckBox: {
      int value = 0;
      // For a text such as "ticked" the setter is not called at all, so the control keeps its
      // state.
      if (ParseCheckValue(ReadFrom(reader, kCheckboxSection, control.name, fallback), &value)) {
        form.SetValue(control, value);
      }
      break;
    }
    case ControlKind::kOptionButton: {
      bool selected = false;
      if (ParseTruth(ReadFrom(reader, kOptionSection, control.name, fallback), &selected)) {
        // A stored "False" is passed on too, so it deselects a button that was selected by design.
        form.SetSelected(control, selected);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void LoadControlState(Profile& profile, const std::string& file, Form& form, Control& control,
                      const std::string& fallback) {
  std::unique_ptr<ProfileReader> reader;
  // After a failed opening the reader is made null, which is what makes ReadFrom use the
  // fallbacks.
  if (profile.Open(file, &reader) != 0) reader.reset();
  LoadFrom(reader.get(), form, control, fallback);
}

// Starting with `read_` true keeps the first restore from opening the file and replacing the given
// reader.
IniControlStore::IniControlStore(Profile& profile, std::string file,
                                 std::unique_ptr<ProfileReader> reader)
    : profile_(profile), file_(std::move(file)), reader_(std::move(reader)), read_(true) {}

// The file is read once, at the first control restored, and its values serve all the others;
// a file that cannot be read gives every control its fallback.
MaybeFailure IniControlStore::LoadControlState(Form& form, Control& control,
                                               const std::string& fallback) {
  if (!read_) {
    // Set before the opening, so a failed one is not tried again for each further control.
    read_ = true;
    if (profile_.Open(file_, &reader_) != 0) reader_.reset();
  }
  LoadFrom(reader_.get(), form, control, fallback);
  return std::nullopt;
}

MaybeFailure IniControlStore::SaveControlState(const Control& control) {
  // Only queues the entry, so the result says nothing about whether the value can be written.
  if (std::optional<ProfileEntry> entry = EntryOf(control)) to_write_.push_back(std::move(*entry));
  return std::nullopt;
}

MaybeFailure IniControlStore::FinishSaving() {
  // With nothing queued, the file is not touched and the values already read stay in use.
  if (to_write_.empty()) return std::nullopt;
  // The exchange empties the queue whatever the outcome, so values from a failed write are not
  // written again by a later call.
  const int error = profile_.WriteAll(file_, std::exchange(to_write_, {}));
  read_ = false;  // what was read is old now
  reader_.reset();
  if (error != kErrorUntrustedLink) return std::nullopt;  // the others are lost silently
  const std::string reason(OwnErrorText(error));
  if (log_ != nullptr) log_->WriteLog("[SaveControlState] Failure:" + reason, kLogSys);
  return Failure{error, file_ + ": " + reason};
}

}  // namespace velmora
