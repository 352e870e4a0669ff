// The settings reader on any bytes: parsing never fails, and a value set is found again,
// exactly, in the text written back and read anew.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/ini_text.h"
#include "util/text.h"

namespace {

// Splits the input into a file's content and a section, a key and a value to set in it.
struct Input {
  std::string_view content, section, key, value;
};

Input Split(std::string_view data) {
  Input in;
  std::string_view* parts[] = {&in.section, &in.key, &in.value, &in.content};
  for (std::string_view* part : parts) {
    const std::size_t cut = part == &in.content ? data.size() : data.find('\0');
    *part = data.substr(0, cut);
    data.remove_prefix(cut == std::string_view::npos ? data.size() : cut + 1);
  }
  return in;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Input in = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  velmora::IniText ini(in.content);
  (void)ini.Find(in.section, in.key);
  (void)velmora::Utf8PrefixBytes(in.content, 249);
  if (!velmora::IniText::CanWrite(in.section, in.key, in.value)) return 0;
  ini.Set(in.section, in.key, in.value);
  Require(ini.Find(in.section, in.key) == in.value);
  const velmora::IniText reread(ini.Text());
  Require(reread.Find(in.section, in.key) == in.value);
  return 0;
}
