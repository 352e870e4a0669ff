#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asftag.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/tag_reader-taglib.h"
#include "util/text.h"

namespace velmora {
namespace {

using Bounds = TagReadBounds;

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

// The number that a disc or track number tag gives: "3", "03/12" and " 2 / 2 " give 3, 3 and
// 2. A text that does not begin with digits ("", "x", "/5", "-1"), or that holds more than
// the digits, blanks and a total ("3a", "3 of 12"), gives none.
std::optional<int> TagNumber(const TagLib::String& tag) {
  const std::string text = tag.to8Bit(/*unicode=*/true);
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return std::nullopt;
  long long value = 0;
  const std::size_t digits = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  if (at == digits) return std::nullopt;
  at = std::min(text.find_first_not_of(" \t", at), text.size());
  if (at < text.size() && text[at] != '/') return std::nullopt;
  return static_cast<int>(value);
}

enum class Number { kDisc, kTrack };

// The number `which` as the tag `tag` gives it, of whichever kind the tag is.
std::optional<int> NumberIn(TagLib::Tag* tag, Number which) {
  const bool disc = which == Number::kDisc;
  if (const auto* id3v2 = dynamic_cast<const TagLib::ID3v2::Tag*>(tag)) {
    const TagLib::ID3v2::FrameListMap& frames = id3v2->frameListMap();
    const auto it = frames.find(disc ? "TPOS" : "TRCK");
    if (it == frames.end() || it->second.isEmpty()) return std::nullopt;
    return TagNumber(it->second.front()->toString());
  }
  if (const auto* xiph = dynamic_cast<const TagLib::Ogg::XiphComment*>(tag)) {
    const TagLib::Ogg::FieldListMap fields = xiph->fieldListMap();
    const auto it = fields.find(disc ? "DISCNUMBER" : "TRACKNUMBER");
    if (it == fields.end() || it->second.isEmpty()) return std::nullopt;
    return TagNumber(it->second.front());
  }
  if (const auto* ape = dynamic_cast<const TagLib::APE::Tag*>(tag)) {
    const TagLib::APE::ItemListMap& items = ape->itemListMap();
    const auto it = items.find(disc ? "DISC" : "TRACK");
    if (it == items.end()) return std::nullopt;
    return TagNumber(it->second.toString());
  }
  if (const auto* mp4 = dynamic_cast<const TagLib::MP4::Tag*>(tag)) {
    // A pair of numbers, the first 0 when the file names none.
    const TagLib::MP4::ItemMap& items = mp4->itemMap();
    const auto it = items.find(disc ? "disk" : "trkn");
    if (it == items.end() || it->second.toIntPair().first <= 0) return std::nullopt;
    return it->second.toIntPair().first;
  }
  if (const auto* asf = dynamic_cast<const TagLib::ASF::Tag*>(tag)) {
    const TagLib::ASF::AttributeListMap& attributes = asf->attributeListMap();
    const auto it = attributes.find(disc ? "WM/PartOfSet" : "WM/TrackNumber");
    if (it == attributes.end() || it->second.isEmpty()) return std::nullopt;
    const TagLib::ASF::Attribute& number = it->second.front();
    if (number.type() == TagLib::ASF::Attribute::DWordType) {
      const unsigned int value = number.toUInt();
      if (value > static_cast<unsigned int>(std::numeric_limits<int>::max())) return std::nullopt;
      return static_cast<int>(value);
    }
    return TagNumber(number.toString());
  }
  if (const auto* info = dynamic_cast<const TagLib::RIFF::Info::Tag*>(tag)) {
    if (disc) return std::nullopt;
    const TagLib::String text = info->fieldText("IPRT");
    return text.isEmpty() ? std::nullopt : TagNumber(text);
  }
  if (const auto* id3v1 = dynamic_cast<const TagLib::ID3v1::Tag*>(tag)) {
    if (disc || id3v1->track() == 0) return std::nullopt;
    return static_cast<int>(id3v1->track());
  }
  return std::nullopt;
}

// The tags of `file` in the order in which the tag library takes a field from them: the first
// that holds one gives it.
std::vector<TagLib::Tag*> TagsInOrder(TagLib::File* file) {
  namespace T = TagLib;
  if (auto* f = dynamic_cast<T::MPEG::File*>(file)) {
    return {f->ID3v2Tag(), f->APETag(), f->ID3v1Tag()};
  }
  if (auto* f = dynamic_cast<T::FLAC::File*>(file)) {
    return {f->xiphComment(), f->ID3v2Tag(), f->ID3v1Tag()};
  }
  if (auto* f = dynamic_cast<T::RIFF::WAV::File*>(file)) return {f->ID3v2Tag(), f->InfoTag()};
  if (auto* f = dynamic_cast<T::TrueAudio::File*>(file)) return {f->ID3v2Tag(), f->ID3v1Tag()};
  if (auto* f = dynamic_cast<T::APE::File*>(file)) return {f->APETag(), f->ID3v1Tag()};
  if (auto* f = dynamic_cast<T::WavPack::File*>(file)) return {f->APETag(), f->ID3v1Tag()};
  if (auto* f = dynamic_cast<T::MPC::File*>(file)) return {f->APETag(), f->ID3v1Tag()};
  return {file->tag()};
}

// The first number `which` that one of `tags` gives.
std::optional<int> FirstNumber(const std::vector<TagLib::Tag*>& tags, Number which) {
  for (TagLib::Tag* tag : tags) {
    if (tag == nullptr) continue;
    if (const std::optional<int> number = NumberIn(tag, which)) return number;
  }
  return std::nullopt;
}

// What the file that `file` opened tells; whether it told anything at all.
bool ReadFrom(const TagLib::FileRef& file, TrackTags* tags) {
  if (const TagLib::Tag* tag = file.tag(); tag != nullptr) {
    tags->artist = Trimmed(tag->artist());
    tags->title = Trimmed(tag->title());
  }
  if (const TagLib::AudioProperties* audio = file.audioProperties(); audio != nullptr) {
    const int ms = audio->lengthInMilliseconds();
    if (ms > 0) tags->seconds = static_cast<int>((static_cast<long long>(ms) + 500) / 1000);
  }
  const std::vector<TagLib::Tag*> in_order = TagsInOrder(file.file());
  const std::optional<int> disc = FirstNumber(in_order, Number::kDisc);
  tags->track = FirstNumber(in_order, Number::kTrack);
  if (disc) tags->disc = *disc;
  return !tags->artist.empty() || !tags->title.empty() || tags->seconds >= 0 || disc || tags->track;
}

class TagLibReader : public TagReader {
 public:
  explicit TagLibReader(const std::atomic<bool>* cancel) : cancel_(cancel) { SilenceTagLib(); }

  TrackTags Read(const std::string& path) override {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
      return TrackTags{.end = TagReadEnd::kCancelled};
    }
    return ReadFileTags(path, cancel_);
  }
  TrackTags ReadNumbers(const std::string& path) override {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
      return TrackTags{.end = TagReadEnd::kCancelled};
    }
    return ReadFileTags(path, cancel_, /*length=*/false);
  }

 private:
  const std::atomic<bool>* const cancel_;
};

}  // namespace

void SilenceTagLib() {
  static std::once_flag once;
  std::call_once(once, [] {
    static SilentListener listener;
    TagLib::setDebugListener(&listener);
  });
}

TagLib::ByteVector ReadOnlyStream::readBlock(unsigned long length) {
  const long at = position_;
  const long left = at < length_ ? length_ - at : 0;
  const std::size_t size = std::min<unsigned long>(length, static_cast<unsigned long>(left));
  const tag_bounds::Announced before = std::exchange(announced_, {});
  if (size == 0 || end_ != TagReadEnd::kRead) return {};
  // The block that the one before announced, as the tag library asks for it (a tag cut short
  // by the end of the file included).
  using Kind = tag_bounds::Announced::Kind;
  const bool announced = before.offset == static_cast<uint64_t>(at) && before.size == length;
  if (announced && (before.kind == Kind::kId3v2Body || before.kind == Kind::kApeItems)) {
    return Sieved(before, at, size);
  }
  if (!Admit(size)) return {};  // before the memory for the block is taken
  TagLib::ByteVector block(static_cast<unsigned int>(size));
  const long done = ReadAll(static_cast<uint64_t>(at), size, block.data());
  block.resize(static_cast<unsigned int>(done));
  const std::string_view bytes(block.data(), block.size());
  if (tag_bounds::ListTooLong(bytes, announced ? before : tag_bounds::Announced()) ||
      !atoms_.Admit(static_cast<uint64_t>(at), bytes)) {
    end_ = TagReadEnd::kGaveUp;
    return {};
  }
  announced_ = tag_bounds::AnnouncedBy(static_cast<uint64_t>(at), bytes);
  position_ = at + done;
  return block;
}

// The announced tag `tag` of `size` bytes at `at`, sieved; the place is then after the whole
// tag, as after reading it.
TagLib::ByteVector ReadOnlyStream::Sieved(const tag_bounds::Announced& tag, long at,
                                          std::size_t size) {
  const tag_bounds::ReadBytes read = [this](uint64_t offset, std::size_t count, std::string* out) {
    return FetchInto(offset, count, out);
  };
  const std::optional<std::string> sieved = tag.kind == tag_bounds::Announced::Kind::kId3v2Body
                                                ? tag_bounds::SievedId3v2Body(tag, read)
                                                : tag_bounds::SievedApeItems(tag, read);
  if (!sieved) return {};
  position_ = at + static_cast<long>(size);
  return TagLib::ByteVector(sieved->data(), static_cast<unsigned int>(sieved->size()));
}

// Whether a block of `size` bytes may be read: not once the read is cancelled, nor when it
// would pass the bounds, which then ends the read.
bool ReadOnlyStream::Admit(std::size_t size) {
  if (end_ != TagReadEnd::kRead) return false;
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
    end_ = TagReadEnd::kCancelled;
    return false;
  }
  if (!Take(size)) {
    end_ = TagReadEnd::kGaveUp;
    return false;
  }
  return true;
}

// Reads `size` bytes at `offset`: the bytes read, fewer at the end or where a read fails.
long ReadOnlyStream::ReadAll(uint64_t offset, std::size_t size, char* buffer) {
  long done = 0;
  const long want = static_cast<long>(size);
  while (done < want) {
    const long n = ReadAt(static_cast<long>(offset) + done, buffer + done, want - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool ReadOnlyStream::FetchInto(uint64_t offset, std::size_t size, std::string* out) {
  if (offset >= static_cast<uint64_t>(length_)) {
    out->clear();
    return end_ == TagReadEnd::kRead;
  }
  size =
      static_cast<std::size_t>(std::min<uint64_t>(size, static_cast<uint64_t>(length_) - offset));
  if (!Admit(size)) return false;
  out->resize(size);
  out->resize(static_cast<std::size_t>(ReadAll(offset, size, out->data())));
  return true;
}

// Counts one block of `size` bytes against the bounds; false when it would pass them.
bool ReadOnlyStream::Take(std::size_t size) {
  if (++blocks_ > Bounds::kBlocks) return false;
  if (size <= Bounds::kHeaderBlock) return true;
  const bool search = size <= Bounds::kSearchBlock;
  std::size_t& spent = search ? search_bytes_ : tag_bytes_;
  if (size > (search ? Bounds::kSearchBytes : Bounds::kTagBytes) - spent) return false;
  spent += size;
  return true;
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

TrackTags ReadTagsOf(ReadOnlyStream& stream, bool length) {
  TrackTags tags;
  bool told = false;
  try {
    const TagLib::FileRef file(&stream, /*readAudioProperties=*/length,
                               TagLib::AudioProperties::Average);
    told = !file.isNull() && ReadFrom(file, &tags);
  } catch (...) {  // no memory for a damaged file's claims, say
    tags = TrackTags();
    told = false;
  }
  // A read that passed its bounds or was cancelled keeps nothing, not even what it read first.
  if (stream.end() != TagReadEnd::kRead) return TrackTags{.end = stream.end()};
  if (!told) return TrackTags{.length_skipped = !length};
  tags.end = TagReadEnd::kRead;
  tags.length_skipped = !length;
  return tags;
}

TagReader& RealTagReader() {
  static TagLibReader reader(nullptr);
  return reader;
}

bool IsTagReaderExtension(std::string_view extension) {
  static const std::vector<std::string> known = [] {
    std::vector<std::string> upper;
    for (const TagLib::String& each : TagLib::FileRef::defaultFileExtensions()) {
      upper.push_back(AsciiUpper(each.to8Bit(/*unicode=*/true)));
    }
    std::sort(upper.begin(), upper.end());
    return upper;
  }();
  return !extension.empty() &&
         std::binary_search(known.begin(), known.end(), AsciiUpper(extension));
}

std::unique_ptr<TagReader> CancellableTagReader(const std::atomic<bool>& cancel) {
  return std::make_unique<TagLibReader>(&cancel);
}

}  // namespace velmora
