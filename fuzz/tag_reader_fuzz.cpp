// The tag reader on crafted heads: any bytes under the name of each format the reader takes.
// It must return (no crash, no hang, no read past the bytes), and what it returns must be
// sane: a length of -1 or more, and no more title and artist than the bytes could hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tag_reader-taglib.h"

namespace {

// The bytes as a file of the reader's own kind, named for the format to try.
class MemoryStream : public velmora::ReadOnlyStream {
 public:
  MemoryStream(const uint8_t* data, std::size_t size, const char* name) : data_(data), name_(name) {
    length_ = static_cast<long>(size);
  }
  TagLib::FileName name() const override { return name_; }

 private:
  long ReadAt(long offset, char* buffer, long size) override {
    if (offset < 0 || offset >= length_) return 0;
    const long n = size < length_ - offset ? size : length_ - offset;
    std::memcpy(buffer, data_ + offset, static_cast<std::size_t>(n));
    return n;
  }
  const uint8_t* data_;
  const char* name_;
};

constexpr const char* kNames[] = {"a.mp3", "a.ogg", "a.opus", "a.flac", "a.m4a",
                                  "a.wma", "a.oga", "a.wav",  "a.ape",  "a.xyz"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool silenced = (velmora::SilenceTagLib(), true);
  (void)silenced;
  if (size == 0) return 0;
  // The first byte picks the name; the rest is the file.
  MemoryStream stream(data + 1, size - 1, kNames[data[0] % std::size(kNames)]);
  const velmora::TrackTags tags = velmora::ReadTagsOf(stream);
  if (tags.seconds < -1) std::abort();
  // A tag's UTF-8 may be three bytes for each byte of the file (Latin-1 or UTF-16 widened).
  if (tags.title.size() > 3 * size || tags.artist.size() > 3 * size) std::abort();
  return 0;
}
