#pragma once

// The locale's case-blind text order, behind the platform layer: ICU on POSIX,
// CompareStringEx / LCMapStringEx on Windows.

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
};

/// A new collator for the user's locale, ignoring case.
std::unique_ptr<Collator> MakeCaseBlindCollator();

}  // namespace velmora
