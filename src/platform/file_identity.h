#pragma once

// The identity of a file or folder, independent of the path that names it: two paths name the
// same object exactly when their identities are equal. POSIX: device and inode; Windows: the
// volume serial number and the file index.

#include <cstdint>
#include <string>

namespace velmora {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Reads the identity of what `path` names, following symbolic links. Returns 0 or an error
/// code (missing path, no access).
int GetFileIdentity(const std::string& path, FileIdentity* identity);

}  // namespace velmora
