/*
 * Describes a folder tree as a map from relative path to text, so that two states of the tree can
 * be compared as plain strings. Both public readers share one walk and differ only in whether
 * permissions and times enter the descriptions. The comparison works on the finished maps and
 * touches no disk, so a tree can be captured, changed and then checked against the earlier
 * capture.
 */
#include "testing/tree_snapshot.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// In C++20 u8string() gives char8_t text, which does not convert to std::string by itself; the
// bytes are copied unchanged.
std::string Utf8(const std::u8string& text) {
  return std::string(text.begin(), text.end());
}

// With `stamped`, a description holds the entry's permissions and modification time.
std::string Describe(const fs::path& path, bool stamped) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) return "unreadable";
  std::string text;
  if (stamped) {
    text = std::to_string(static_cast<int>(status.permissions())) + " ";
    const auto time = fs::last_write_time(path, error);
    // The file clock's raw tick count serves for comparing snapshots, not for reading as a date.
    text += error ? "?" : std::to_string(time.time_since_epoch().count());
  }
  switch (status.type()) {
    case fs::file_type::directory:
      return "folder " + text;
    case fs::file_type::symlink:
      return "link " + Utf8(fs::read_symlink(path, error).u8string());
    case fs::file_type::regular: {
      // Read whole, not a character at a time: a tree may hold a large file (an executable).
      const std::uintmax_t size = fs::file_size(path, error);
      if (error) return "file " + text + " unreadable";
      std::ifstream in(path, std::ios::binary);
      std::string bytes(static_cast<std::size_t>(size), '\0');
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Cut to the bytes really read, so that a file that shrank after its size was taken leaves
      // no trailing NULs.
      bytes.resize(static_cast<std::size_t>(in.gcount()));
      return "file " + text + " " + bytes;
    }
    default:
      return "other " + text;
  }
}

std::map<std::string, std::string> Tree(const std::string& root, bool stamped) {
  std::map<std::string, std::string> tree;
  const fs::path top = fs::u8path(root);
  if (stamped) tree["."] = Describe(top, stamped);
  std::error_code error;
  for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
       it.increment(error)) {
    tree[Utf8(fs::relative(it->path(), top).generic_u8string())] = Describe(it->path(), stamped);
  }
  // A failed step ends the walk early. The entries found so far stay, and "!" marks the listing as
  // incomplete.
  if (error) tree["!"] = "listing failed: " + error.message();
  return tree;
}

}  // namespace

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  return Tree(root, /*stamped=*/true);
}

std::map<std::string, std::string> TreeContents(const std::string& root) {
  return Tree(root, /*stamped=*/false);
}

std::string TreeDifference(const std::map<std::string, std::string>& seen,
                           const std::map<std::string, std::string>& expected) {
  std::string difference;
  for (const auto& [path, content] : seen) {
    const auto it = expected.find(path);
    if (it == expected.end()) {
      difference += "extra " + path + "\n";
    } else if (it->second != content) {
      difference += "differs " + path + "\n";
    }
  }
  // The first pass cannot see paths that only `expected` has. With seen {a:1, b:2} and expected
  // {a:1, b:3, c:4} the result is "differs b", then "missing c".
  for (const auto& [path, content] : expected) {
    if (!seen.contains(path)) difference += "missing " + path + "\n";
  }
  return difference;
}

}  // namespace velmora::testing
