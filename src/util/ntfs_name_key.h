#pragma once

// The order in which NTFS keeps the names of a folder, as a sort key, so that a folder's names
// can be listed in that order on any file system. NTFS compares two names by their UTF-16 code
// units, each mapped through the volume's upcase table, one by one, the shorter name first when
// it is the other's beginning. That order is blind to case but to nothing else: no locale, no
// accents folded, no numbers read: "#4" < "01" < "02" < "10" < "2", "Zoo" < "_intro" < "Éclair"
// ("_" is U+005F, after every letter once they are capitals; É is U+00C9).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// The code unit `unit` mapped through the upcase table that Windows (8.1 to 11) writes into
/// an NTFS volume when it formats one: the capital of each small letter of Unicode 5.1 whose
/// simple case mappings go both ways ("a" -> "A", "ÿ" -> "Ÿ", "ά" -> "Ά", "я" -> "Я"). Every
/// other unit maps to itself: capitals, digits, punctuation, surrogates, the letters without a
/// capital of their own ("ß", "µ", "ı", "ſ", final "ς") and letters newer than Unicode 5.1.
char16_t NtfsUpcase(char16_t unit);

/// Appends to `*key` the sort key of the file name `name_utf8`: two keys compare by plain byte
/// order (std::string's <, memcmp and the shorter first on a tie) as NTFS orders the names.
/// Names that NTFS takes for one (equal after NtfsUpcase, "Abc" and "abc") come in the order of
/// their own code units ("ABC" < "Abc" < "abc"), so the order is total: distinct names have
/// distinct keys. A name need not be UTF-8 (POSIX names are bytes): each byte that is not part
/// of a valid UTF-8 sequence counts as the code unit U+DC00 + byte (U+DC80 to U+DCFF, as
/// Python's "surrogateescape" reads it), which the upcase table leaves as it is.
void AppendNtfsNameKey(std::string_view name_utf8, std::string* key);

/// The sort key of `name_utf8`, as AppendNtfsNameKey makes it.
std::string NtfsNameKey(std::string_view name_utf8);

/// The positions of `names` (0 to size - 1) in the order of their keys, the order in which
/// NTFS lists them: names[order[0]] comes first. Equal names keep their order. Cheaper than
/// sorting the keys themselves: the names are sorted by their keys' first 8 bytes as one
/// number (by radix in a folder of 256 names or more), read straight from a name that begins
/// with 8 ASCII characters, and whole keys are made only for names alike in those bytes.
/// Positions are 32-bit: a folder holds fewer names than that.
std::vector<std::uint32_t> NtfsOrder(std::span<const std::string_view> names);

/// The same for names that lie one after another in `packed`, name i ending at ends[i] (and
/// beginning where name i - 1 ends, the first at 0).
std::vector<std::uint32_t> NtfsOrder(std::string_view packed, std::span<const std::size_t> ends);

}  // namespace velmora
