// The case-blind text order on POSIX: an ICU collator at secondary strength, so that case
// is ignored while letters and accents still count.

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/collator.h"
#include "util/text.h"

namespace velmora {
namespace {

// The collation ICU picks for the POSIX locales C and C.UTF-8. It orders every capital
// before every small letter, so it is not case-blind at any strength.
constexpr char kPosixLocale[] = "en_US_POSIX";

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subsequence, both for sort
// keys and for comparisons, so the two orders stay the same.
constexpr UChar32 kReplacement = 0xFFFD;

UCollator* CloneCollator(const UCollator* collator, UErrorCode* status) {
#if U_ICU_VERSION_MAJOR_NUM >= 71
  return ucol_clone(collator, status);
#else
  return ucol_safeClone(collator, nullptr, nullptr, status);
#endif
}

UCollator* OpenCaseBlind(const CollationOptions& options) {
  const char* locale = uloc_getDefault();
  if (locale == nullptr || std::strcmp(locale, kPosixLocale) == 0) locale = "";  // root
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale, &status);
  if (U_FAILURE(status)) {
    if (collator != nullptr) ucol_close(collator);
    status = U_ZERO_ERROR;
    collator = ucol_open("", &status);
    if (U_FAILURE(status)) {
      if (collator != nullptr) ucol_close(collator);
      return nullptr;
    }
  }
  ucol_setStrength(collator, UCOL_SECONDARY);
  if (options.numeric) {
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) {
      ucol_close(collator);
      return nullptr;
    }
  }
  return collator;
}

class IcuCollator : public Collator {
 public:
  explicit IcuCollator(UCollator* collator) : collator_(collator) {}
  ~IcuCollator() override { ucol_close(collator_); }
  IcuCollator(const IcuCollator&) = delete;
  IcuCollator& operator=(const IcuCollator&) = delete;

  int Compare(std::string_view a_utf8, std::string_view b_utf8) override {
    const std::u16string_view a = ToUtf16(a_utf8, &a_);
    const std::u16string_view b = ToUtf16(b_utf8, &b_);
    const UCollationResult r = ucol_strcoll(collator_, Chars(a), Length(a), Chars(b), Length(b));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }

  std::string SortKey(std::string_view text_utf8) override {
    std::string key;
    AppendSortKey(text_utf8, &key);
    return key;
  }

  void AppendSortKey(std::string_view text_utf8, std::string* out) override {
    const std::u16string_view text = ToUtf16(text_utf8, &a_);
    if (key_.size() < text.size() * 3 + 64) key_.resize(text.size() * 3 + 64);
    for (;;) {
      const int32_t need = ucol_getSortKey(collator_, Chars(text), Length(text),
                                           reinterpret_cast<uint8_t*>(key_.data()), Length(key_));
      if (need <= Length(key_)) {
        // The key ends in a zero byte, which sorts below every other byte anyway.
        out->append(key_.data(), need > 0 ? need - 1 : 0);
        return;
      }
      key_.resize(need);
    }
  }

  // A collation element sequence of prefix + rest is that of the prefix followed by that of
  // the rest, and the levels compare those sequences front to back, when:
  // - no contraction and no prefix context holds the separator, so that nothing before it
  //   joins with anything after it (combining marks after it stay on their own, as it is a
  //   starter, and its UTF-8 byte ends any ill-formed sequence before it; it is no digit, so
  //   it also ends a run of digits that the numeric order weighs as one number);
  // - secondary weights are compared forwards (not the French backwards order);
  // - variable characters are not ignorable, for under "shifted" the marks right after a
  //   variable character such as "/" are ignored too, while at the start of a rest they count.
  bool OrdersAfterSeparatorAlone(char separator) override {
    if (static_cast<unsigned char>(separator) >= 0x80) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool forwards = ucol_getAttribute(collator_, UCOL_FRENCH_COLLATION, &status) == UCOL_OFF;
    const bool non_ignorable =
        ucol_getAttribute(collator_, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE;
    if (U_FAILURE(status) || !forwards || !non_ignorable) return false;
    return !InAnyContraction(static_cast<char16_t>(separator));
  }

  // ICU's cloning is thread-safe and keeps the tailoring and every attribute, the strength
  // included, so the copy's keys are the same bytes.
  std::unique_ptr<Collator> Clone() override {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* copy = CloneCollator(collator_, &status);
    if (U_FAILURE(status)) {
      if (copy != nullptr) ucol_close(copy);
      return nullptr;
    }
    return std::make_unique<IcuCollator>(copy);
  }

 private:
  static const UChar* Chars(std::u16string_view s) {
    return reinterpret_cast<const UChar*>(s.data());
  }
  template <typename S>
  static int32_t Length(const S& s) {
    return static_cast<int32_t>(s.size());
  }

  // `text` as UTF-16 in `buffer`; a text too long for ICU's 32-bit lengths is cut.
  static std::u16string_view ToUtf16(std::string_view text, std::u16string* buffer) {
    const size_t limit = 0x3FFFFFFF;
    const int32_t length = static_cast<int32_t>(std::min(text.size(), limit));
    // UTF-16 never needs more code units than UTF-8 has bytes.
    if (buffer->size() < static_cast<size_t>(length) + 1) buffer->resize(length + 1);
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buffer->data()),
                         static_cast<int32_t>(buffer->size()), &written, text.data(), length,
                         kReplacement, nullptr, &status);
    if (U_FAILURE(status)) written = 0;
    return std::u16string_view(buffer->data(), written);
  }

  // Whether a contraction or a prefix context of the collation holds `c`; true when the
  // collation's contractions cannot be read.
  bool InAnyContraction(char16_t c) {
    const std::unique_ptr<USet, decltype(&uset_close)> set(uset_openEmpty(), &uset_close);
    UErrorCode status = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(collator_, set.get(), nullptr, /*addPrefixes=*/true, &status);
    if (U_FAILURE(status)) return true;
    std::u16string item(64, u'\0');
    for (int32_t i = 0, n = uset_getItemCount(set.get()); i < n; ++i) {
      UChar32 start = 0;
      UChar32 end = 0;
      status = U_ZERO_ERROR;
      int32_t length =
          uset_getItem(set.get(), i, &start, &end, Chars(&item), Length(item), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        item.resize(static_cast<size_t>(length));
        status = U_ZERO_ERROR;
        length = uset_getItem(set.get(), i, &start, &end, Chars(&item), Length(item), &status);
      }
      if (U_FAILURE(status)) return true;
      if (length == 0) {  // a range of single code points, which is no contraction
        if (start <= c && c <= end) return true;
        continue;
      }
      if (std::u16string_view(item.data(), length).find(c) != std::u16string_view::npos) {
        return true;
      }
    }
    return false;
  }

  static UChar* Chars(std::u16string* s) { return reinterpret_cast<UChar*>(s->data()); }

  UCollator* collator_;
  // Buffers kept to spare an allocation per call.
  std::u16string a_, b_;
  std::string key_;
};

// Used only when ICU has no collation data at all: ASCII letters compare without case,
// every other byte by its value (digits too: without ICU there is no numeric order).
class AsciiCollator : public Collator {
 public:
  int Compare(std::string_view a_utf8, std::string_view b_utf8) override {
    const int r = SortKey(a_utf8).compare(SortKey(b_utf8));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  std::string SortKey(std::string_view text_utf8) override { return AsciiLower(text_utf8); }
  // Lower-cased ASCII and plain bytes: a shared prefix decides nothing.
  bool OrdersAfterSeparatorAlone(char) override { return true; }
  std::unique_ptr<Collator> Clone() override { return std::make_unique<AsciiCollator>(); }
};

}  // namespace

std::unique_ptr<Collator> MakeCaseBlindCollator(const CollationOptions& options) {
  if (UCollator* collator = OpenCaseBlind(options)) return std::make_unique<IcuCollator>(collator);
  return std::make_unique<AsciiCollator>();
}

}  // namespace velmora
