/*
 * Caches the first DataFolder answer for each executable folder string until the process ends.
 */
#include "platform/data_folder.h"

#include <map>
#include <mutex>

namespace velmora {

std::string DataFolderOfThisStart(const std::string& executable_folder) {
  static std::mutex mutex;
  static std::map<std::string, std::string> decided;
  // Held through DataFolder too, so racing first calls cannot decide differently.
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = decided.find(executable_folder);
  if (found != decided.end()) return found->second;
  return decided.emplace(executable_folder, DataFolder(executable_folder)).first->second;
}

}  // namespace velmora
