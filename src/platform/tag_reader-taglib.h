#pragma once

// The part of the tag reader that both systems share: TagLib's FileRef over a read-only
// stream of the system's own, which each system's file opens (a regular file only, so that a
// FIFO or a device never blocks a read). The stream never hands out more than the file holds,
// keeps the read within TagReadBounds and stops at once when the read is cancelled; it hands
// ID3v2 and APE tags over sieved (tag_reader_bounds.h). Only the tag reader's own files
// include this.

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/tag_reader.h"
#include "platform/tag_reader_bounds.h"

namespace velmora {

/// A file open for reading, as TagLib reads it: blocks, seeks, its length. Writing is refused.
class ReadOnlyStream : public TagLib::IOStream {
 public:
  /// A stream of `length` bytes whose reads end, as cancelled, once `cancel` (when not null)
  /// holds true; it is asked before every block.
  ReadOnlyStream(long length, const std::atomic<bool>* cancel) : length_(length), cancel_(cancel) {}

  /// Reads up to `length` bytes at the current place, never more than are left before the
  /// end; fewer where a read fails; none once the read has passed its bounds or was cancelled.
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return position_; }
  long length() override { return length_; }
  void truncate(long) override {}

  /// kRead while every block was within the bounds; kGaveUp from the first block that would
  /// have passed them (or that announced a list too long), kCancelled from the first block
  /// asked for after the cancel.
  TagReadEnd end() const { return end_; }

 protected:
  /// Reads up to `size` bytes at `offset` into `buffer`: the bytes read, 0 at the end or on
  /// a failure.
  virtual long ReadAt(long offset, char* buffer, long size) = 0;

 private:
  TagLib::ByteVector Sieved(const tag_bounds::Announced& tag, long at, std::size_t size);
  bool Admit(std::size_t size);
  long ReadAll(uint64_t offset, std::size_t size, char* buffer);
  bool FetchInto(uint64_t offset, std::size_t size, std::string* out);
  bool Take(std::size_t size);

  const long length_;
  const std::atomic<bool>* const cancel_;
  long position_ = 0;
  TagReadEnd end_ = TagReadEnd::kRead;
  std::size_t blocks_ = 0;           // read so far
  std::size_t search_bytes_ = 0;     // read in search blocks
  std::size_t tag_bytes_ = 0;        // read in larger blocks
  tag_bounds::Announced announced_;  // by the block read last
  tag_bounds::AtomNesting atoms_;
};

/// Sends TagLib's diagnostics nowhere; called before the first read.
void SilenceTagLib();
/// Reads the tags and, with `length`, the length from `stream`, whose name() tells its format
/// by its extension (or, failing that, its content).
TrackTags ReadTagsOf(ReadOnlyStream& stream, bool length = true);
/// Opens the regular file `path` and reads it (ReadTagsOf), stopped by `cancel` when not null.
/// Each system's file defines it.
TrackTags ReadFileTags(const std::string& path, const std::atomic<bool>* cancel,
                       bool length = true);

}  // namespace velmora
