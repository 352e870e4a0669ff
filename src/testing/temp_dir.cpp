/*
 * Makes a randomly named folder, builds paths below it for the file helpers, and deletes the tree
 * on destruction. The helpers go through operator/, so tests can write relative paths with '/',
 * and they read the joined path as UTF-8.
 */
#include "testing/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/file_system.h"

namespace velmora::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (;;) {
    std::ostringstream name;
    name << "velmora-test-" << std::hex << random();
    const fs::path candidate = fs::temp_directory_path() / name.str();
    std::error_code error;
    // True only when this call made the folder; one that already exists gives false and the loop
    // draws another name, so a folder made by something else is not taken over.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests may leave read-only entries behind; make everything writable first.
  for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::end(it);
       it.increment(error)) {
    // Changing permissions through a link would reach its target, which may lie outside the tree.
    if (!it->is_symlink()) {
      // A folder gets its rights back before the increment steps into it.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(path_, error);
}

std::string TempDir::operator/(const std::string& relative) const {
  std::string tail = relative;
  for (char& c : tail) {
    if (c == '/') c = kPathSeparator;
  }
  return path_ + kPathSeparator + tail;
}

void TempDir::MakeFolders(const std::string& relative) const {
  fs::create_directories(fs::u8path((*this) / relative));
}

void TempDir::WriteFile(const std::string& relative, const std::string& content) const {
  const fs::path file = fs::u8path((*this) / relative);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string TempDir::ReadFile(const std::string& relative) const {
  // Opened at the end so that tellg gives the size.
  std::ifstream in(fs::u8path((*this) / relative), std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  return content;
}

bool TempDir::Exists(const std::string& relative) const {
  std::error_code error;
  // Asks about the link itself, so a dangling link exists.
  return fs::exists(fs::symlink_status(fs::u8path((*this) / relative), error));
}

}  // namespace velmora::testing
