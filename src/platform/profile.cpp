/*
 * Reads one value in a single call, opening the file anew each time.
 */
#include "platform/profile.h"

#include "util/text.h"

namespace velmora {

std::string Profile::Read(const std::string& section, const std::string& key,
                          const std::string& fallback, const std::string& file,
                          std::size_t buffer_size) {
  std::unique_ptr<ProfileReader> reader;
  if (Open(file, &reader) != 0) {
    // Size 0 is handled apart, as 0 - 1 would wrap to a huge limit.
    return std::string(Utf8PrefixBytes(fallback, buffer_size == 0 ? 0 : buffer_size - 1));
  }
  return reader->Read(section, key, fallback, buffer_size);
}

}  // namespace velmora
