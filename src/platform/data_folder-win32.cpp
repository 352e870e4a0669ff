#include "platform/data_folder.h"

namespace velmora {

// A Windows program keeps its files beside itself, wherever it is installed.
std::string DataFolder(const std::string& executable_folder) {
  return executable_folder;
}

}  // namespace velmora
