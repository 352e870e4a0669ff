#pragma once

// The locale's case-blind text order, behind the platform layer: ICU on POSIX,
// CompareStringEx / LCMapStringEx on Windows.
//
// A collator is not thread-safe: each thread compares and makes keys with a collator of its
// own, either MakeCaseBlindCollator() called on that thread or a Clone() made for it.

#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class Collator {
 public:
  virtual ~Collator() = default;
  /// -1, 0 or 1 as `a` orders before, equal to or after `b`, ignoring case, in the order of
  /// the user's locale.
  virtual int Compare(std::string_view a_utf8, std::string_view b_utf8) = 0;
  /// A byte string whose plain byte order (memcmp, shorter first on a tie) is exactly the
  /// order of Compare, so that a sort can compute each key's form once.
  virtual std::string SortKey(std::string_view text_utf8) = 0;
  /// Appends SortKey(text_utf8) to `out`; an implementation may spare the temporary.
  virtual void AppendSortKey(std::string_view text_utf8, std::string* out) {
    out->append(SortKey(text_utf8));
  }
  /// True when two texts that begin with one and the same prefix ending in `separator` always
  /// order, equality included, as the rest of them after that prefix order alone, so that a
  /// sort of such texts may compare the rests only. False when this order cannot vouch for
  /// it (the default).
  virtual bool OrdersAfterSeparatorAlone(char separator) {
    (void)separator;
    return false;
  }
  /// A new collator for another thread, of exactly this order, whose sort keys are byte for
  /// byte those of this one; null when this collator cannot be copied (the default). Call it
  /// on the thread that uses this collator; the copy may then move to any thread.
  virtual std::unique_ptr<Collator> Clone() { return nullptr; }
};

/// What a collator's order takes into account beyond the locale's case-blind order.
struct CollationOptions {
  /// Runs of decimal digits compare by their numeric value ("Track 2" before "Track 10"),
  /// through the system collator's own numeric ordering.
  bool numeric = false;
};

/// A new collator for the user's locale, ignoring case. Any thread may call it.
std::unique_ptr<Collator> MakeCaseBlindCollator(const CollationOptions& options = {});

}  // namespace velmora
