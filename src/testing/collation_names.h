#pragma once

// Random file names for tests of the case-blind text order.

#include <string>
#include <vector>

namespace velmora::testing {

/// `count` names, each of 1 to `max_pieces` pieces that stress a collation: letters of both
/// cases, accents precomposed and combining (a name may begin with a combining mark), digits,
/// punctuation, CJK, Hangul, kana with a length mark, Thai with a vowel written first, and
/// ill-formed UTF-8. Case pairs and canonically equal spellings make many names equal; about
/// `repeat_percent` in a hundred names repeat an earlier one exactly. The same arguments give
/// the same names.
std::vector<std::string> RandomCollationNames(unsigned seed, int count, int max_pieces,
                                              int repeat_percent);

}  // namespace velmora::testing
