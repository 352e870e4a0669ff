/*
 * Fills a FileIdentity from stat, leaving it untouched on failure.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_identity.h"

namespace velmora {

int GetFileIdentity(const std::string& path, FileIdentity* identity) {
  struct stat st;
  // A zero errno becomes EIO, because returning 0 means success.
  if (::stat(path.c_str(), &st) != 0) return errno != 0 ? errno : EIO;
  identity->volume = static_cast<uint64_t>(st.st_dev);
  identity->file = static_cast<uint64_t>(st.st_ino);
  return 0;
}

}  // namespace velmora
