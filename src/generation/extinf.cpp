#include "generation/extinf.h"

namespace velmora {
namespace {

// `text` with each control character as one blank: C0 and DEL, and in UTF-8 the C1 controls
// (U+0080..U+009F, NEL among them) and the line and paragraph separators U+2028, U+2029.
// Other bytes stay as they are, so a name that is not UTF-8 keeps its bytes.
std::string Blanked(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = [&](std::size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    if (c < 0x20 || c == 0x7F) {
      out.push_back(' ');
    } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      out.push_back(' ');
      i += 1;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      out.push_back(' ');
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string_view TrimmedBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string_view WithoutExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string ExtinfLine(const TrackTags& tags, std::string_view file_name) {
  const std::string artist_text = Blanked(tags.artist);
  const std::string title_text = Blanked(tags.title);
  const std::string_view artist = TrimmedBlanks(artist_text);
  const std::string_view title = TrimmedBlanks(title_text);
  std::string line = "#EXTINF:";
  line += std::to_string(tags.seconds < 0 ? -1 : tags.seconds);
  line += ',';
  if (title.empty()) {
    line += Blanked(WithoutExtension(file_name));
  } else if (artist.empty()) {
    line += title;
  } else {
    line.append(artist).append(" - ").append(title);
  }
  return line;
}

}  // namespace velmora
