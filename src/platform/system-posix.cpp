// Process-level services of a POSIX system; case rules from ICU.

#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/file_system.h"
#include "platform/system.h"
#include "util/text.h"

namespace velmora {
namespace {

// `text` (valid UTF-8) in upper case by the default locale's rules; the text itself when ICU
// fails.
std::string UpperValidUtf8(std::string_view text) {
  // Goes from UTF-8 to UTF-16, maps, and goes back. Each step calls ICU twice, first without a
  // buffer to learn the length; the overflow error is then the expected result. The status is
  // reset before each call because ICU functions do nothing when it already holds a failure.
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  const auto size = static_cast<int32_t>(text.size());
  u_strFromUTF8(nullptr, 0, &length, text.data(), size, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
  std::vector<UChar> source(static_cast<std::size_t>(length) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(source.data(), length + 1, &length, text.data(), size, &status);
  if (U_FAILURE(status)) return std::string(text);

  status = U_ZERO_ERROR;
  // Measured anew, as the mapping can lengthen the text: the 6 units of "straße" become 7.
  int32_t upper_length = u_strToUpper(nullptr, 0, source.data(), length, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
  std::vector<UChar> upper(static_cast<std::size_t>(upper_length) + 1);
  status = U_ZERO_ERROR;
  upper_length =
      u_strToUpper(upper.data(), upper_length + 1, source.data(), length, nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);

  status = U_ZERO_ERROR;
  int32_t out_length = 0;
  u_strToUTF8(nullptr, 0, &out_length, upper.data(), upper_length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
  // No room for a terminator is needed: ICU reports its absence as a warning, which U_FAILURE does
  // not count.
  std::string out(static_cast<std::size_t>(out_length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), out_length, &out_length, upper.data(), upper_length, &status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

// Whether plain ASCII may be upper-cased byte by byte: not where the default locale has its
// own rule for the letter i (Turkish, Azeri).
bool AsciiUpperIsPlain() {
  char language[ULOC_LANG_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(nullptr, language, sizeof language, &status);
  // When in doubt the answer is no, which costs only speed: ICU then handles ASCII text too.
  if (U_FAILURE(status)) return false;
  return std::strcmp(language, "tr") != 0 && std::strcmp(language, "az") != 0;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // as ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

class PosixSystem final : public System {
 public:
  // Read once: the running executable does not move.
  std::string ExecutablePath() override {
    static const std::string path = ReadExecutablePath();
    return path;
  }

  static std::string ReadExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return {};
      // readlink neither terminates the text nor tells that it was cut, so a full buffer counts as
      // cut. A path of 300 bytes fills the first 256 and is read again with 512.
      if (static_cast<std::size_t>(n) < buffer.size()) {
        return std::string(buffer.data(), static_cast<std::size_t>(n));
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  LocalTime Now() override {
    const std::time_t now = std::time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  }

  std::string LocaleDateTimeText(const LocalTime& time) override {
    struct tm t {};
    t.tm_year = time.year - 1900;
    t.tm_mon = time.month - 1;
    t.tm_mday = time.day;
    t.tm_hour = time.hour;
    t.tm_min = time.minute;
    t.tm_sec = time.second;
    // Leaves it to mktime to find out whether summer time applies.
    t.tm_isdst = -1;
    struct tm normal = t;  // mktime supplies the weekday and the day of the year
    // Only the derived fields are copied back. mktime may also shift the hour, as for a time
    // skipped when summer time starts, and the text should show the time as given.
    if (std::mktime(&normal) != -1) {
      t.tm_wday = normal.tm_wday;
      t.tm_yday = normal.tm_yday;
      t.tm_isdst = normal.tm_isdst;
    }
    char text[256];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    const std::size_t n = std::strftime(text, sizeof text, "%x %X", &t);
    return std::string(text, n);
  }

  std::string ErrorText(int code) override {
    // Read before any other call can change errno.
    if (code == 0) code = errno;
    if (const std::string_view own = OwnErrorText(code); !own.empty()) return std::string(own);
    const char* text = std::strerror(code);
    return text != nullptr ? std::string(text) : std::string();
  }

  std::string ToUpper(std::string_view text_utf8) override {
    // The short way for plain ASCII. Other text is handed to UpperValidUtf8 in valid runs, because
    // that function requires valid UTF-8.
    if (IsAscii(text_utf8) && ascii_upper_is_plain_) {
      return AsciiUpper(text_utf8);
    }
    return MapValidUtf8Runs(text_utf8, UpperValidUtf8);
  }

 private:
  // Settled at construction; a later change of the default locale does not alter it.
  const bool ascii_upper_is_plain_ = AsciiUpperIsPlain();
};

}  // namespace

System& RealSystem() {
  // Made on the first call and shared by all callers.
  static PosixSystem system;
  return system;
}

}  // namespace velmora
