/*
 * Builds the list's numbered errors and holds stateless helpers for reading and comparing keys.
 * ReadNumber turns text into a double or nothing, while OrderedBits and HeadOf map doubles and
 * strings to unsigned integers that compare in the same order.
 */
#include "sortedlist/sorted_list.h"

#include <bit>
#include <charconv>

namespace velmora {

SortedListError::SortedListError(int32_t number, std::string description)
    : number_(number), description_(std::move(description)) {}

SortedListError SortedListError::KeyInvalid() {
  return SortedListError(kSortedListKeyInvalid,
                         "Key Invalid: Text keys are invalid when SortMode is Numeric");
}

SortedListError SortedListError::SortModeFailure() {
  return SortedListError(
      kSortedListSortModeFailure,
      "SortMode Failure: You cannot change the SortMode unless the list is empty.");
}

SortedListConversionError::SortedListConversionError(std::string_view key)
    : SortedListError(kSortedListKeyConversion,
                      "Key Conversion: \"" + std::string(key) + "\" is not a number") {}

namespace sorted_list_detail {

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

std::optional<double> ReadNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  // from_chars rejects a leading plus, so one sign is taken off here.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars alone would also take "inf", "nan" and a second "-".
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result r =
      std::from_chars(text.data(), end, value, std::chars_format::general);
  // Trailing characters ("12x") and values out of range ("1e999") both give no number.
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return negative ? -value : value;
}

// Needs a numerator of at least 0 and a positive denominator: 5/2 stays 2, 7/2 becomes 4.
int64_t DivideRoundingHalfEven(int64_t numerator, int64_t denominator) {
  const int64_t quotient = numerator / denominator;
  const int64_t twice_rest = 2 * (numerator % denominator);
  if (twice_rest > denominator || (twice_rest == denominator && quotient % 2 != 0)) {
    return quotient + 1;
  }
  return quotient;
}

uint64_t OrderedBits(double value) {
  if (value == 0) value = 0;  // -0 compares equal to 0
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  // Negatives are inverted so that larger magnitudes come lower; the set top bit puts the rest
  // above them.
  return (bits & kSign) ? ~bits : bits | kSign;
}

// The first byte lands highest and short forms are padded with zeros, so "AB" gives
// 0x4142000000000000. Equal heads do not prove equal strings.
uint64_t HeadOf(std::string_view form) {
  uint64_t head = 0;
  for (size_t i = 0; i < 8; ++i) {
    head <<= 8;
    // Without the cast, a byte from 0x80 up could sign-extend over the earlier bytes.
    if (i < form.size()) head |= static_cast<unsigned char>(form[i]);
  }
  return head;
}

}  // namespace sorted_list_detail
}  // namespace velmora
