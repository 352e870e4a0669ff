#pragma once

// INI-style settings files ("profile" files): Get/WritePrivateProfileStringA on Windows,
// a small reader and writer of our own on POSIX. Section and key names are matched without
// regard to case.

#include <cstddef>
#include <string>

namespace velmora {

class Profile {
 public:
  virtual ~Profile() = default;
  /// The value of `key` in `section` of `file`, or `fallback` when the file, the section or the
  /// key is missing; cut to `buffer_size` - 1 bytes, never in the middle of a UTF-8 sequence.
  virtual std::string Read(const std::string& section, const std::string& key,
                           const std::string& fallback, const std::string& file,
                           std::size_t buffer_size) = 0;
  /// Sets `key` in `section` of `file` to `value`, creating the file, the section and the
  /// key as needed. The file is replaced whole or not at all. Returns false on failure.
  virtual bool Write(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& file) = 0;
};

/// The system's profile functions.
Profile& RealProfile();

}  // namespace velmora
