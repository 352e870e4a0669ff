#pragma once

// The text of an INI file ("profile"), held in memory: lines of "[section]" and "key=value".
// Lines end with CR LF, LF or a lone CR; a UTF-8 byte-order mark at the start is not part of
// the first line. Section and key names are matched without regard to ASCII case and with
// blanks around them ignored; a value is everything after the first "=" up to the line end,
// byte for byte, so that a value written comes back exactly. Lines that are neither
// (comments, blank lines, junk) are kept as they are and never match. Written back with
// CR LF line ends, or with the line ends asked for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class IniText {
 public:
  /// Parses `content`; any bytes are accepted.
  explicit IniText(std::string_view content);

  /// The value of `key` in `section` (the first of equal keys), or nothing.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  /// Whether `section`, `key` and `value` can be written without changing other entries: no
  /// line break or NUL, no "]" in the section, no "=" in the key, neither name empty, and a
  /// key that does not look like a section or a comment.
  static bool CanWrite(std::string_view section, std::string_view key, std::string_view value);
  /// Sets `key` in `section` to `value`: replaces the key's line, or adds one after the
  /// section's last non-blank line, or adds the section at the end. Requires CanWrite.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  /// The whole text, every line ending with `line_end` (CR LF unless told).
  std::string Text(std::string_view line_end = "\r\n") const;

 private:
  struct Line {
    std::string text;
    bool is_section = false;
    bool is_key = false;
    std::string name;  // the section's or the key's name, blanks around it dropped
  };
  struct Place {
    bool section_found = false;
    std::size_t key_at = std::string::npos;
    std::size_t insert_at = 0;
  };
  static Line Classify(std::string text);
  Place Locate(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
};

}  // namespace velmora
