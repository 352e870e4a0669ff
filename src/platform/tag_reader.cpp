#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>

#include <limits>

#include "platform/tag_reader-taglib.h"

namespace velmora {
namespace {

// TagLib's complaints about damaged files go nowhere: a file that cannot be read is the
// caller's to report.
class SilentListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// Leading and trailing blanks of a tag do not count.
std::string Trimmed(const TagLib::String& text) {
  std::string utf8 = text.to8Bit(/*unicode=*/true);
  const std::size_t begin = utf8.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  const std::size_t end = utf8.find_last_not_of(' ');
  return utf8.substr(begin, end - begin + 1);
}

}  // namespace

void SilenceTagLib() {
  static SilentListener listener;
  TagLib::setDebugListener(&listener);
}

TagLib::ByteVector ReadOnlyStream::readBlock(unsigned long length) {
  const long left = position_ < length_ ? length_ - position_ : 0;
  const long size = length < static_cast<unsigned long>(left) ? static_cast<long>(length) : left;
  TagLib::ByteVector block(static_cast<unsigned int>(size));
  long done = 0;
  while (done < size) {
    const long n = ReadAt(position_ + done, block.data() + done, size - done);
    if (n <= 0) break;
    done += n;
  }
  block.resize(static_cast<unsigned int>(done));
  position_ += done;
  return block;
}

void ReadOnlyStream::seek(long offset, Position p) {
  long base = 0;
  if (p == Current) base = position_;
  if (p == End) base = length_;
  // Past the end is allowed (reads there give nothing); before the beginning is not.
  if (offset < 0 && -offset > base) {
    position_ = 0;
  } else if (offset > 0 && base > std::numeric_limits<long>::max() - offset) {
    position_ = std::numeric_limits<long>::max();
  } else {
    position_ = base + offset;
  }
}

TrackTags ReadTagsOf(ReadOnlyStream& stream) {
  TrackTags tags;
  try {
    const TagLib::FileRef file(&stream, /*readAudioProperties=*/true,
                               TagLib::AudioProperties::Average);
    if (file.isNull()) return tags;
    if (const TagLib::Tag* tag = file.tag(); tag != nullptr) {
      tags.artist = Trimmed(tag->artist());
      tags.title = Trimmed(tag->title());
    }
    if (const TagLib::AudioProperties* audio = file.audioProperties(); audio != nullptr) {
      const int ms = audio->lengthInMilliseconds();
      if (ms > 0) tags.seconds = static_cast<int>((static_cast<long long>(ms) + 500) / 1000);
    }
    tags.read = !tags.artist.empty() || !tags.title.empty() || tags.seconds >= 0;
  } catch (...) {  // no memory for a damaged file's claims, say
    tags = TrackTags();
  }
  return tags;
}

}  // namespace velmora
