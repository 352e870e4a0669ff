#pragma once

// Process-level services: the executable's place, the clock, error texts and the locale's
// text rules. Like FileSystem, it is handed to the core so that tests can replace it.

#include <string>
#include <string_view>

namespace velmora {

/// A local date and time, to the second.
struct LocalTime {
  int year = 0;
  int month = 0;  ///< 1..12
  int day = 0;    ///< 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

/// Whole seconds from `from` to `to`.
long long SecondsBetween(const LocalTime& from, const LocalTime& to);

class System {
 public:
  virtual ~System() = default;
  /// The running executable's full path (folder, separator, file name); empty on failure.
  virtual std::string ExecutablePath() = 0;
  /// The local date and time now.
  virtual LocalTime Now() = 0;
  /// `time` in the C library's or the system's default, locale-dependent text form.
  virtual std::string LocaleDateTimeText(const LocalTime& time) = 0;
  /// The system's message text for `code` without a trailing line break; empty when the
  /// system has none. Code 0 means the calling thread's last error.
  virtual std::string ErrorText(int code) = 0;
  /// `text_utf8` in upper case by the user's locale rules (it may grow: "straße" gives
  /// "STRASSE"). Bytes that are not valid UTF-8 pass through unchanged.
  virtual std::string ToUpper(std::string_view text_utf8) = 0;
};

/// The operating system's services.
System& RealSystem();

/// The folder that holds the executable, with no trailing separator, and the executable's
/// file name without its extension, split from System::ExecutablePath(). Both empty when the
/// path cannot be read.
struct ExecutableName {
  std::string folder;
  std::string stem;
};
ExecutableName SplitExecutablePath(const std::string& path);

}  // namespace velmora
