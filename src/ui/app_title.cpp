/*
 * Builds the title from a VersionInfo; the other overloads only fill one and pass it on, so the
 * format is defined once.
 */
#include "ui/app_title.h"

namespace velmora {

std::string VersionNumberText(const VersionInfo& info) {
  return std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
         std::to_string(info.revision);
}

std::string AppTitle(const VersionInfo& info) {
  return info.product_name + " " + VersionNumberText(info);
}

std::string AppTitle() {
  VersionInfo info;
  // Drops whatever a failed read left behind, giving an empty name and 0.0.0.
  if (ReadVersionInfo(&info) != 0) info = VersionInfo{};
  return AppTitle(info);
}

std::string FormatAppTitle(const std::string& product, int major, int minor, int revision) {
  VersionInfo info;
  info.product_name = product;
  info.major = major;
  info.minor = minor;
  info.revision = revision;
  return AppTitle(info);
}

}  // namespace velmora
