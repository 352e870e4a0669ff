#pragma once

// A System for tests whose executable path and clock the test sets. Error texts, upper case
// and the locale's date-time text come from another System (the real one by default), unless
// the test fixes the date-time text too.

#include <string>
#include <string_view>

#include "platform/system.h"

namespace velmora::testing {

/// `time` moved on by `seconds` (which may be negative), across days, months and years.
LocalTime AddSeconds(const LocalTime& time, long long seconds);

/// `time` as "YYYY-MM-DD HH:NN:SS".
std::string FormatTime(const LocalTime& time);

class FakeSystem : public System {
 public:
  explicit FakeSystem(System& inner = RealSystem()) : inner_(inner) {}

  /// What ExecutablePath() returns; empty stands for a path that cannot be read.
  std::string executable_path;
  /// What the next Now() returns.
  LocalTime now{2005, 3, 14, 15, 30, 12};
  /// Seconds by which each Now() moves `now` on after reading it (0: the clock stands still).
  long long tick_seconds = 0;
  /// When not empty, what LocaleDateTimeText() returns, whatever the time.
  std::string locale_date_time_text;

  std::string ExecutablePath() override { return executable_path; }
  LocalTime Now() override;
  std::string LocaleDateTimeText(const LocalTime& time) override;
  std::string ErrorText(int code) override { return inner_.ErrorText(code); }
  std::string ToUpper(std::string_view text_utf8) override { return inner_.ToUpper(text_utf8); }

  /// How many times Now() was called.
  int now_calls() const { return now_calls_; }

 private:
  System& inner_;
  int now_calls_ = 0;
};

}  // namespace velmora::testing
