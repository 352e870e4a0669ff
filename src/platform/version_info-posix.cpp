#include "platform/version_info.h"

// The build passes the product's identity as the Windows build writes it into the version
// resource: the product name, the version's numbers and the texts.
#ifndef VELMORA_PRODUCT_NAME
#error "VELMORA_PRODUCT_NAME must be defined by the build"
#endif

namespace velmora {

int ReadVersionInfo(VersionInfo* info) {
  info->product_name = VELMORA_PRODUCT_NAME;
  info->major = VELMORA_VERSION_MAJOR;
  info->minor = VELMORA_VERSION_MINOR;
  info->revision = VELMORA_VERSION_REVISION;
  info->company = VELMORA_COMPANY;
  info->file_description = VELMORA_FILE_DESCRIPTION;
  info->comments = VELMORA_COMMENTS;
  info->legal_copyright = VELMORA_COPYRIGHT;
  return 0;
}

}  // namespace velmora
