#pragma once

// INI-style settings files ("profile" files): Get/WritePrivateProfileStringW on Windows,
// a small reader and writer of our own on POSIX. Section and key names are matched without
// regard to case.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

/// The largest file that is read as a settings file: a few hundred bytes is what the program
/// writes, and a file of many megabytes is something else.
inline constexpr std::size_t kMaxProfileBytes = 1 << 20;

/// The values of one settings file, as one opening read them.
class ProfileReader {
 public:
  virtual ~ProfileReader() = default;
  /// The value of `key` in `section`, or `fallback` when the section or the key is missing;
  /// cut to `buffer_size` - 1 bytes, never in the middle of a UTF-8 sequence.
  virtual std::string Read(const std::string& section, const std::string& key,
                           const std::string& fallback, std::size_t buffer_size) = 0;
};

/// One value to set: `key` in `section`.
struct ProfileEntry {
  std::string section;
  std::string key;
  std::string value;
};

class Profile {
 public:
  virtual ~Profile() = default;
  /// Opens the settings file `file` for reading its values: a regular file (anything else is
  /// kErrorNotRegular, and a FIFO never blocks the call) of at most kMaxProfileBytes
  /// (kErrorTooLarge). Returns 0 or an error code; a missing file gives the system's code.
  [[nodiscard]] virtual int Open(const std::string& file,
                                 std::unique_ptr<ProfileReader>* reader) = 0;
  /// Sets `key` in `section` of `file` to `value`, creating the file, the section and the
  /// key as needed. The file is replaced whole or not at all. Returns false on failure.
  virtual bool Write(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& file) = 0;
  /// Sets every entry of `entries`, in their order, in `file`, as Write would one after the
  /// other, all under the file's lock, so that of two processes saving at once each one's
  /// values all land: the lock file `file` + ".lock" beside it, held with flock (POSIX) or
  /// LockFileEx (Windows). POSIX reads the file once inside the lock and replaces it once with
  /// all the values; Windows writes them one by one with the system's profile writer. An entry
  /// that cannot be written (a line break in it) is left out and the others are written.
  /// Returns 0 or an error code (the first one met).
  [[nodiscard]] virtual int WriteAll(const std::string& file,
                                     const std::vector<ProfileEntry>& entries) = 0;

  /// One value of `file`, as ProfileReader::Read gives it; `fallback` (cut the same way) when
  /// the file cannot be opened.
  std::string Read(const std::string& section, const std::string& key, const std::string& fallback,
                   const std::string& file, std::size_t buffer_size);
};

/// The system's profile functions.
Profile& RealProfile();

}  // namespace velmora
