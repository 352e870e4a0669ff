#pragma once

// The part of the tag reader that both systems share: TagLib's FileRef over a read-only
// stream of the system's own, which each system's file opens (a regular file only, so that a
// FIFO or a device never blocks a read) and which never hands out more than the file holds.
// Only the tag reader's own files include this.

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include "platform/tag_reader.h"

namespace velmora {

/// A file open for reading, as TagLib reads it: blocks, seeks, its length. Writing is refused.
class ReadOnlyStream : public TagLib::IOStream {
 public:
  /// Reads up to `length` bytes at the current place, never more than are left before the
  /// end; fewer where a read fails.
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

 protected:
  /// Reads up to `size` bytes at `offset` into `buffer`: the bytes read, 0 at the end or on
  /// a failure.
  virtual long ReadAt(long offset, char* buffer, long size) = 0;

  long length_ = 0;

 private:
  long position_ = 0;
};

/// Sends TagLib's diagnostics nowhere; called once before the first read.
void SilenceTagLib();
/// Reads the tags and the length from `stream`, whose name() tells its format by its
/// extension (or, failing that, its content).
TrackTags ReadTagsOf(ReadOnlyStream& stream);

}  // namespace velmora
