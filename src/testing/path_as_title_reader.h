#pragma once

// A tag reader for tests of who reads which file's tags, and how often.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tag_reader.h"

namespace velmora::testing {

/// Gives each file's path as its title (one second long), after `pause` (a pause lets threads
/// meet), and counts the reads of each path in `reads`. Threads may read at once; `reads` is
/// for after they have ended.
class PathAsTitleReader : public TagReader {
 public:
  explicit PathAsTitleReader(std::chrono::microseconds pause = {}) : pause_(pause) {}

  TrackTags Read(const std::string& path) override {
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    std::lock_guard lock(mutex_);
    ++reads[path];
    return TrackTags{.title = path, .seconds = 1, .end = TagReadEnd::kRead};
  }

  std::map<std::string, int> reads;

 private:
  const std::chrono::microseconds pause_;
  std::mutex mutex_;
};

}  // namespace velmora::testing
