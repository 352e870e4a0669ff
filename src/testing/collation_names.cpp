/*
 * Makes names by gluing together randomly picked pieces from a fixed table, now and then repeating
 * an earlier name instead. One generator, seeded by the caller, drives every choice in turn, so a
 * larger `count` with otherwise equal arguments only extends the same list.
 */
#include "testing/collation_names.h"

#include <iterator>
#include <random>

namespace velmora::testing {

std::vector<std::string> RandomCollationNames(unsigned seed, int count, int max_pieces,
                                              int repeat_percent) {
  // Pieces are picked by index, so adding, removing or reordering entries changes the names for
  // existing seeds. They join byte by byte: a lone \xC3 followed by \x80 becomes a well-formed
  // character, and a combining mark attaches to whatever stands before it.
  static const char* const kPieces[] = {"a",
                                        "A",
                                        "b",
                                        "B",
                                        "e",
                                        "E",
                                        "z",
                                        "Z",
                                        "ss",
                                        "SS",
                                        "\xC3\x9F",
                                        "\xC3\xA9",
                                        "\xC3\x89",
                                        "e\xCC\x81",
                                        "E\xCC\x81",
                                        "\xCC\x81",
                                        "\xCC\x88",
                                        "\xCC\xA7",
                                        "\xCD\x85",
                                        "0",
                                        "1",
                                        "7",
                                        "10",
                                        "42",
                                        " ",
                                        "-",
                                        "_",
                                        ".",
                                        "'",
                                        "(",
                                        ")",
                                        ",",
                                        "\\",
                                        "\xE6\x97\xA5",
                                        "\xE6\x9C\xAC",
                                        "\xED\x95\x9C",
                                        "\xE1\x84\x80",
                                        "\xE3\x82\xAB",
                                        "\xE3\x83\xBC",
                                        "\xE0\xB9\x80",
                                        "\xE0\xB8\x81",
                                        "\x80",
                                        "\xC3",
                                        "\xFF",
                                        "\xE6\x97",
                                        "\xC0\xAF",
                                        ".mp3",
                                        ".MP3",
                                        " Track 01",
                                        "track 1"};
  // The C++ standard fixes this generator's output but not how the distributions map it, so names
  // repeat within one standard library, not necessarily across several.
  std::mt19937 random(seed);
  // The range needs `max_pieces` to be at least 1; no piece is empty, so no name is either.
  std::uniform_int_distribution<int> pieces(1, max_pieces);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // Draws run from 0 to 99, so 5 repeats on 0 to 4, and 0 turns repeats off. The first name has
    // nothing to repeat and uses no draw here.
    if (!names.empty() && percent(random) < repeat_percent) {
      // The range grows with the list, hence a new distribution each time. Earlier repeats count
      // too, so a repeated name becomes likelier to come again.
      names.push_back(
          names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)]);
      continue;
    }
    std::string name;
    for (int n = pieces(random); n > 0; --n) name += kPieces[pick(random)];
    names.push_back(name);
  }
  return names;
}

}  // namespace velmora::testing
