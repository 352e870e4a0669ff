#pragma once

// A fresh folder under the system's temporary folder for one test, removed with everything
// in it when the test ends.

#include <filesystem>
#include <string>

namespace velmora::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder's path, without a trailing separator.
  const std::string& path() const { return path_; }
  /// path() + separator + `relative` (with '/' turned into this system's separator).
  std::string operator/(const std::string& relative) const;

  /// Creates the folders of `relative` below path().
  void MakeFolders(const std::string& relative) const;
  /// Writes `content` into the file `relative`, creating its folders.
  void WriteFile(const std::string& relative, const std::string& content = "") const;
  /// The bytes of the file `relative`; empty when it cannot be read.
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace velmora::testing
