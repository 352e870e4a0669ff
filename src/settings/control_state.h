#pragma once

// The state of a window's text boxes, check boxes and option buttons kept in the settings
// file beside the executable (or where DataFolder puts it), one section per kind of control
// ("Textbox", "Checkbox", "OptionButton") and one key per control, named as the window names it.
// The routines know nothing of the window's meaning: they work on any control by its kind and name.
// None of them throws or shows anything; a failure ends the work on that one control.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "ui/control.h"
#include "ui/control_store.h"
#include "ui/form.h"

namespace velmora {

/// The read buffer of one value, its terminating NUL included: values come back cut to
/// 249 bytes (on a whole UTF-8 character).
inline constexpr std::size_t kIniBufferSize = 250;

/// The settings file: the folder for the program's files (DataFolder of the executable's
/// folder), a separator, the executable's name without its extension and ".INI". Empty when
/// the executable's path cannot be read.
std::string IniFileName(System& system);

/// The value of `key` in `section` of `file`, or `fallback` when the file, the section or the
/// key is missing; at most 249 bytes, cut at the first NUL.
std::string ReadIniString(Profile& profile, const std::string& section, const std::string& key,
                          const std::string& fallback, const std::string& file);

/// Sets `key` in `section` of `file` to `value`, creating what is missing. True when written;
/// callers that follow the window's rules ignore the result.
bool WriteIniString(Profile& profile, const std::string& section, const std::string& key,
                    const std::string& value, const std::string& file);

/// The check-box state that a stored text converts to: a whole number 0, 1 or 2, blanks
/// around it allowed. False when the text converts to none of them.
bool ParseCheckValue(const std::string& text, int* value);

/// The truth value that a stored text converts to: "True" or "False" in any letter case, or
/// a whole number (0 is false, any other true), blanks around it allowed, as the Windows
/// program's conversion from text to a truth value accepts them. False when it does not convert.
bool ParseTruth(const std::string& text, bool* truth);

/// Writes the state of `control` into `file`: a text box's text, a check box's "0", "1" or
/// "2", an option button's "True" or "False". Other kinds are left out.
void SaveControlState(Profile& profile, const std::string& file, const Control& control);

/// Restores `control` of `form` from `file` through the form's setters, as a user's change
/// would (so the window's reactions run and selecting an option button clears its group).
/// A text box falls back on its tag when its key is missing; check boxes and option buttons
/// fall back on `fallback`, and a text that does not convert leaves them unchanged.
void LoadControlState(Profile& profile, const std::string& file, Form& form, Control& control,
                      const std::string& fallback);

/// The window's control store over one settings file. Restoring reads the file once, at the
/// first control, for all of them. Saving keeps the values, in the order they come, until
/// FinishSaving, which writes them all in one replacement of the file under its lock
/// (Profile::WriteAll), so that two windows closing at once each leave all their values.
/// It deals with the failures of writing itself, as the routines above do, and hands back
/// only a refused link (the file a link named velmora.INI points to, where others could
/// have placed or aimed the link): its reason then also goes to `log`, when given, as a SYS
/// line "[SaveControlState] Failure:" and the reason.
class IniControlStore : public ControlStore {
 public:
  IniControlStore(Profile& profile, std::string file, Log* log = nullptr)
      : profile_(profile), file_(std::move(file)), log_(log) {}
  /// A store whose restoring takes the values `reader` read from `file` already.
  IniControlStore(Profile& profile, std::string file, std::unique_ptr<ProfileReader> reader);

  const std::string& file() const { return file_; }

  MaybeFailure LoadControlState(Form& form, Control& control, const std::string& fallback) override;
  MaybeFailure SaveControlState(const Control& control) override;
  MaybeFailure FinishSaving() override;

 private:
  Profile& profile_;
  std::string file_;
  Log* log_ = nullptr;
  std::unique_ptr<ProfileReader> reader_;
  bool read_ = false;  // whether reader_ holds this opening's values (none when null)
  std::vector<ProfileEntry> to_write_;
};

}  // namespace velmora
