#pragma once

// The window title: the product name, a blank and the version as major.minor.revision, each
// number in plain decimal. On Windows it comes from the executable's version resource; on
// POSIX it is compiled in from the build's product name and version.

#include <string>

namespace velmora {

/// The title, for example "Velmora - Beta 0.9.7".
std::string AppTitle();

/// `product` + " " + major.minor.revision, the form every build's title takes.
std::string FormatAppTitle(const std::string& product, int major, int minor, int revision);

}  // namespace velmora
