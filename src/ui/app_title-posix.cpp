#include "ui/app_title.h"

// The build passes the product name and the version's parts (major, minor and the fourth
// part, which the version resource of the Windows build calls the revision).
#ifndef VELMORA_PRODUCT_NAME
#error "VELMORA_PRODUCT_NAME must be defined by the build"
#endif

namespace velmora {

std::string AppTitle() {
  return FormatAppTitle(VELMORA_PRODUCT_NAME, VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR,
                        VELMORA_VERSION_REVISION);
}

}  // namespace velmora
