#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/data_folder.h"

namespace velmora {
namespace {

// True when the system refuses this user (its effective ids) the creation of files in
// `folder`; false when it allows it and when the folder cannot be tested at all.
bool RefusesNewFiles(const std::string& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

// True for the folders of the system's own programs (/usr and below, /bin, /sbin), which no
// program of the system's writes into, whoever runs it: root too.
bool IsSystemProgramFolder(const std::string& folder) {
  return folder == "/usr" || folder.rfind("/usr/", 0) == 0 || folder == "/bin" || folder == "/sbin";
}

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

// The home folder of the user's account; empty when it has none.
std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || !IsAbsolute(found->pw_dir)) {
    return {};
  }
  return found->pw_dir;
}

// ${XDG_CONFIG_HOME:-$HOME/.config} without a trailing separator; a relative value of either
// variable does not count (the base directory rules ask to ignore it). Empty when none.
std::string ConfigHome() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(xdg)) {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    folder = IsAbsolute(home) ? std::string(home) : AccountHome();
    if (folder.empty()) return {};
    folder += "/.config";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Makes `path` and the missing folders above it, each new one with mode 0700. A failure is
// left for the writes into the folder to meet.
void MakeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return;
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    ::mkdir(path.substr(0, end).c_str(), 0700);
  }
  ::mkdir(path.c_str(), 0700);
}

}  // namespace

std::string_view UserDataFolderText() {
  return "${XDG_CONFIG_HOME:-$HOME/.config}/velmora";
}

std::string DataFolder(const std::string& executable_folder) {
  if (executable_folder.empty()) return executable_folder;
  if (!IsSystemProgramFolder(executable_folder) && !RefusesNewFiles(executable_folder)) {
    return executable_folder;
  }
  const std::string config = ConfigHome();
  if (config.empty()) return executable_folder;
  std::string folder = config + "/" + std::string(kDataFolderName);
  MakeFolders(folder);
  return folder;
}

}  // namespace velmora
