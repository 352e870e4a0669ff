#include "ui/app_title.h"

namespace velmora {

std::string FormatAppTitle(const std::string& product, int major, int minor, int revision) {
  return product + " " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(revision);
}

}  // namespace velmora
