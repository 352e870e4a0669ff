// Process-level services of Windows: the module's file name, the local clock, the system's
// message texts and the user locale's case rules.

#include <vector>

#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/utf16-win32.h"
#include "util/text.h"

namespace velmora {
namespace {

using win32::Utf8;
using win32::Wide;

// The message buffer that FormatMessageA is given; a text that does not fit yields none.
constexpr DWORD kMessageBufferSize = 256;

// `text` (valid UTF-8) in upper case by the user locale's rules; the text itself on failure.
std::string UpperValidUtf8(std::string_view text) {
  if (text.empty()) return {};
  const std::wstring wide = Wide(text);
  const int n = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(),
                              win32::IntLength(wide), nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return std::string(text);
  std::wstring upper(static_cast<std::size_t>(n), L'\0');
  if (LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(), win32::IntLength(wide),
                    upper.data(), n, nullptr, nullptr, 0) <= 0) {
    return std::string(text);
  }
  return Utf8(upper);
}

SYSTEMTIME ToSystemTime(const LocalTime& time) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(time.year);
  t.wMonth = static_cast<WORD>(time.month);
  t.wDay = static_cast<WORD>(time.day);
  t.wHour = static_cast<WORD>(time.hour);
  t.wMinute = static_cast<WORD>(time.minute);
  t.wSecond = static_cast<WORD>(time.second);
  return t;
}

// The user locale's short date of `t`.
std::wstring DateText(const SYSTEMTIME& t) {
  wchar_t text[128];
  const int n = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text,
                                ARRAYSIZE(text), nullptr);
  return n > 0 ? std::wstring(text, static_cast<std::size_t>(n - 1)) : std::wstring();
}

// The user locale's time of `t`.
std::wstring TimeText(const SYSTEMTIME& t) {
  wchar_t text[128];
  const int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, text, ARRAYSIZE(text));
  return n > 0 ? std::wstring(text, static_cast<std::size_t>(n - 1)) : std::wstring();
}

class Win32System final : public System {
 public:
  std::string ExecutablePath() override {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return {};
      if (n < buffer.size()) return Utf8(std::wstring_view(buffer.data(), n));
      buffer.resize(buffer.size() * 2);  // cut to the buffer: try a larger one
    }
  }

  LocalTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  }

  std::string LocaleDateTimeText(const LocalTime& time) override {
    const SYSTEMTIME t = ToSystemTime(time);
    return Utf8(DateText(t) + L" " + TimeText(t));
  }

  std::string ErrorText(int code) override {
    if (const std::string_view own = OwnErrorText(code); !own.empty()) return std::string(own);
    const DWORD message = code == 0 ? GetLastError() : static_cast<DWORD>(code);
    char text[kMessageBufferSize];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, message, 0, text, kMessageBufferSize, nullptr);
    if (n == 0) return {};
    // The system's texts end with a line break (CR LF), which is not part of the message.
    std::string_view written(text, n);
    while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) {
      written.remove_suffix(1);
    }
    return win32::AnsiToUtf8(written);
  }

  std::string ToUpper(std::string_view text_utf8) override {
    return MapValidUtf8Runs(text_utf8, UpperValidUtf8);
  }
};

}  // namespace

System& RealSystem() {
  static Win32System system;
  return system;
}

}  // namespace velmora
