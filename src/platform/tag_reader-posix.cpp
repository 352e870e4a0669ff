/*
 * Opens a regular file and passes it to ReadTagsOf as a read-only stream over its descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/tag_reader-taglib.h"

namespace velmora {
namespace {

class PosixStream : public ReadOnlyStream {
 public:
  PosixStream(const std::string& path, int fd, long length, const std::atomic<bool>* cancel)
      : ReadOnlyStream(length, cancel), path_(path), fd_(fd) {}
  // The stream owns the descriptor once constructed; before that, ReadFileTags closes it on its
  // own early return.
  ~PosixStream() override { ::close(fd_); }
  TagLib::FileName name() const override { return path_.c_str(); }

 private:
  long ReadAt(long offset, char* buffer, long size) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, static_cast<std::size_t>(size), offset);
      if (n >= 0) return static_cast<long>(n);
      // An interrupted read is repeated; any other error reads as no bytes.
      if (errno != EINTR) return 0;
    }
  }

  // A reference, so the caller's string must outlive the stream.
  const std::string& path_;
  const int fd_;
};

}  // namespace

TrackTags ReadFileTags(const std::string& path, const std::atomic<bool>* cancel, bool length) {
  // Without blocking: a FIFO's open would wait for a writer. Only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > std::numeric_limits<long>::max()) {
    ::close(fd);
    return {};
  }
  PosixStream stream(path, fd, static_cast<long>(info.st_size), cancel);
  return ReadTagsOf(stream, length);
}

}  // namespace velmora
