#pragma once

// The program's identity as the windows show it, formatted from the executable's version
// information (platform/version_info.h): the title is the product name, a blank and the
// version as major.minor.revision, each number in plain decimal without leading zeros.

#include <string>

#include "platform/version_info.h"

namespace velmora {

/// "major.minor.revision": file version 0.09.0007 gives "0.9.7".
std::string VersionNumberText(const VersionInfo& info);

/// The title of `info`, for example "Velmora - Beta 0.9.7".
std::string AppTitle(const VersionInfo& info);

/// The title of the running executable; the product name is empty and the version 0.0.0 when
/// its version information cannot be read.
std::string AppTitle();

/// `product` + " " + major.minor.revision, the form every build's title takes.
std::string FormatAppTitle(const std::string& product, int major, int minor, int revision);

}  // namespace velmora
