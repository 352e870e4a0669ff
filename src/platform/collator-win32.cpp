// The case-blind text order on Windows: the user locale's order from CompareStringEx, and
// sort keys from LCMapStringEx with the same flags, so that both give one order.

#include "platform/collator.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

constexpr DWORD kCaseBlind = NORM_IGNORECASE;
#ifndef SORT_DIGITSASNUMBERS
#define SORT_DIGITSASNUMBERS 0x00000008
#endif

// The text and length to hand to the locale functions, which refuse an empty text given by
// its length; an empty text goes as a NUL-terminated one instead.
struct LocaleText {
  explicit LocaleText(std::string_view utf8) : wide(win32::Wide(utf8)) {}
  const wchar_t* data() const { return wide.c_str(); }
  int length() const { return wide.empty() ? -1 : win32::IntLength(wide); }
  std::wstring wide;
};

class Win32Collator final : public Collator {
 public:
  explicit Win32Collator(DWORD flags) : flags_(flags) {}

  int Compare(std::string_view a_utf8, std::string_view b_utf8) override {
    const LocaleText a(a_utf8);
    const LocaleText b(b_utf8);
    const int r = CompareStringEx(LOCALE_NAME_USER_DEFAULT, flags_, a.data(), a.length(), b.data(),
                                  b.length(), nullptr, nullptr, 0);
    if (r == 0) return Sign(a.wide.compare(b.wide));  // not expected: fall back to code units
    return r - CSTR_EQUAL;                            // CSTR_LESS_THAN 1, EQUAL 2, GREATER 3
  }

  std::string SortKey(std::string_view text_utf8) override {
    const LocaleText text(text_utf8);
    const DWORD flags = LCMAP_SORTKEY | flags_;
    const int n = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, text.data(), text.length(),
                                nullptr, 0, nullptr, nullptr, 0);
    if (n <= 0) return {};
    std::string key(static_cast<std::size_t>(n), '\0');
    // With LCMAP_SORTKEY the destination is a byte array, and its size is counted in bytes.
    const int written = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, text.data(), text.length(),
                                      reinterpret_cast<LPWSTR>(key.data()), n, nullptr, nullptr, 0);
    if (written <= 0) return {};
    key.resize(static_cast<std::size_t>(written));
    // The key ends in a zero byte, which sorts below every other byte anyway.
    if (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
  }

  // CompareStringEx documents nothing about how a shared prefix bears on the order of what
  // follows it, so sorts keep comparing whole texts.
  bool OrdersAfterSeparatorAlone(char) override { return false; }

  // The locale functions are reentrant and this collator keeps no state.
  std::unique_ptr<Collator> Clone() override { return std::make_unique<Win32Collator>(flags_); }

 private:
  static int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

  DWORD flags_;  // the same for comparisons and sort keys
};

}  // namespace

std::unique_ptr<Collator> MakeCaseBlindCollator(const CollationOptions& options) {
  return std::make_unique<Win32Collator>(kCaseBlind | (options.numeric ? SORT_DIGITSASNUMBERS : 0));
}

}  // namespace velmora
