/*
 * Parses INI text into a list of lines, each kept verbatim beside its kind and trimmed name, so
 * that an edit touches one entry and leaves the rest as it was. The constructor and Set both pass
 * lines through Classify, which keeps text and name in step. Find and Set share Locate, so a read
 * and a write agree on which line holds a key. Text joins the lines again.
 */
#include "util/ini_text.h"

#include <algorithm>

#include "util/text.h"

namespace velmora {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool HasLineBreakOrNul(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

IniText::IniText(std::string_view content) {
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  std::size_t at = 0;
  while (at < content.size()) {
    // With no further break find_first_of gives npos, which min turns into the end of the content.
    const std::size_t end = std::min(content.find_first_of("\r\n", at), content.size());
    lines_.push_back(Classify(std::string(content.substr(at, end - at))));
    at = end;
    if (at < content.size() && content[at] == '\r') ++at;
    // CR LF counts as one break, while "\n\n" takes two rounds and so keeps its blank line.
    if (at < content.size() && content[at] == '\n' && (at == end || content[at - 1] == '\r')) ++at;
  }
}

IniText::Line IniText::Classify(std::string text) {
  Line line;
  line.text = std::move(text);
  // The view is taken after the move, so it points into the line's own text.
  const std::string_view t = line.text;
  const std::string_view trimmed = Trim(t);
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    line.is_section = true;
    // For "[ab]" `close` is 3 and two characters are taken; without a "]" the name runs to the
    // line's end.
    line.name = Trim(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
  } else if (!trimmed.empty() && trimmed.front() != ';') {
    const std::size_t eq = t.find('=');
    if (eq != std::string_view::npos) {
      line.is_key = true;
      line.name = Trim(t.substr(0, eq));
    }
  }
  return line;
}

// Where the line of `key` in `section` is (`key_at`), or where a new one would go
// (`insert_at`, the line after the section's last non-blank line); `section_found` tells
// whether the section exists at all.
IniText::Place IniText::Locate(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  Place place;
  std::size_t i = 0;
  while (i < lines_.size() &&
         !(lines_[i].is_section && EqualIgnoringAsciiCase(lines_[i].name, section)))
    ++i;
  // Only the first section of that name is searched; a later one with the same name is not
  // reached.
  if (i == lines_.size()) return place;
  place.section_found = true;
  place.insert_at = i + 1;
  for (++i; i < lines_.size() && !lines_[i].is_section; ++i) {
    if (lines_[i].is_key && EqualIgnoringAsciiCase(lines_[i].name, key)) {
      place.key_at = i;
      return place;
    }
    // For "[a]", "x=1", "", "[b]" this ends at 2, so a new key goes before the blank line.
    if (!Trim(lines_[i].text).empty()) place.insert_at = i + 1;
  }
  return place;
}

std::optional<std::string_view> IniText::Find(std::string_view section,
                                              std::string_view key) const {
  const Place place = Locate(section, key);
  if (place.key_at == std::string::npos) return std::nullopt;
  const std::string& text = lines_[place.key_at].text;
  // The view points into the stored line, so a later Set can invalidate it. A key line has an "=",
  // so the find succeeds.
  return std::string_view(text).substr(text.find('=') + 1);
}

bool IniText::CanWrite(std::string_view section, std::string_view key, std::string_view value) {
  if (Trim(section).empty() || Trim(key).empty()) return false;
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
    return false;
  }
  if (section.find(']') != std::string_view::npos) return false;
  // Not empty after the first check, so front() is valid.
  const std::string_view k = Trim(key);
  return k.find('=') == std::string_view::npos && k.front() != '[' && k.front() != ';';
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  const Place place = Locate(section, key);
  std::string entry(Trim(key));
  entry += '=';
  entry += value;
  if (place.key_at != std::string::npos) {
    // The whole line is replaced, so the key takes the caller's spelling.
    lines_[place.key_at] = Classify(std::move(entry));
  } else if (place.section_found) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(place.insert_at),
                  Classify(std::move(entry)));
  } else {
    std::string header = "[";
    header.append(section).append("]");
    lines_.push_back(Classify(std::move(header)));
    lines_.push_back(Classify(std::move(entry)));
  }
}

std::string IniText::Text(std::string_view line_end) const {
  std::size_t size = 0;
  for (const Line& line : lines_) size += line.text.size() + line_end.size();
  std::string out;
  out.reserve(size);
  for (const Line& line : lines_) {
    out += line.text;
    out += line_end;
  }
  return out;
}

}  // namespace velmora
