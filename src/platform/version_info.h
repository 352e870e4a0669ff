#pragma once

// The running executable's version information: on Windows read from its version resource,
// elsewhere compiled in from the same values (the top-level CMakeLists.txt, the one place that
// fixes the product's identity). A text field that the information lacks reads as empty.

#include <string>

namespace velmora {

struct VersionInfo {
  std::string product_name;      ///< ProductName
  int major = 0;                 ///< the file version's first number
  int minor = 0;                 ///< its second number
  int revision = 0;              ///< its fourth number (0,9,0,7 gives 0.9.7)
  std::string company;           ///< CompanyName
  std::string file_description;  ///< FileDescription; empty where the resource has none
  std::string comments;          ///< Comments
  std::string legal_copyright;   ///< LegalCopyright
};

/// Fills `*info` with the running executable's version information. Returns 0, or the
/// system's error code when the information cannot be read at all (then `*info` is left as
/// it was). A missing text field is no failure: it reads as empty.
[[nodiscard]] int ReadVersionInfo(VersionInfo* info);

}  // namespace velmora
