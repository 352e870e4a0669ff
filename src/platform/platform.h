#pragma once

// The services of the platform layer that the core's routines are handed together.

#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/tag_reader.h"

namespace velmora {

struct Platform {
  FileSystem& fs;
  System& system;
  TagReader& tags = RealTagReader();  ///< reads the files' tags, for extended playlists
};

/// The operating system's services.
inline Platform RealPlatform() {
  return Platform{RealFileSystem(), RealSystem()};
}

}  // namespace velmora
