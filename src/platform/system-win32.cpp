// Process-level services of Windows: the module's file name, the local clock, the system's
// message texts and the user locale's case rules.

#include <vector>

#include "platform/system.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

using win32::Utf8;
using win32::Wide;

// The message buffer that FormatMessageA is given; a text that does not fit yields none.
constexpr DWORD kMessageBufferSize = 256;

// The byte length of the valid UTF-8 sequence at the start of `s`, or 0 when none starts
// there (a stray or cut sequence, an overlong form, a surrogate, a value beyond U+10FFFF).
std::size_t SequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F)) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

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
    // Upper-case each run of valid UTF-8; bytes that are not valid UTF-8 pass through.
    std::string out;
    out.reserve(text_utf8.size());
    std::size_t run_start = 0;
    std::size_t at = 0;
    while (at < text_utf8.size()) {
      const std::size_t n = SequenceLength(text_utf8.substr(at));
      if (n > 0) {
        at += n;
        continue;
      }
      out += UpperValidUtf8(text_utf8.substr(run_start, at - run_start));
      out += text_utf8[at];
      run_start = ++at;
    }
    out += UpperValidUtf8(text_utf8.substr(run_start));
    return out;
  }
};

}  // namespace

System& RealSystem() {
  static Win32System system;
  return system;
}

}  // namespace velmora
