#include "generation/output_guard.h"

#include "platform/file_system.h"
#include "util/text.h"

namespace velmora {
namespace {

// How many parents of the folder to mirror are compared with the output folder at most; far
// more than any real path has.
constexpr int kMaxParents = 1024;

bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  std::string parent = path;
  parent += kPathSeparator;
  parent += "..";
  return parent;
}

// Compares by identity: the output folder against the folder to mirror and each of its
// parents, and against its own parent (a root is its own parent).
ClearRefusal CheckByIdentity(const std::string& output, const std::string& source) {
  FileIdentity output_id;
  if (GetFileIdentity(output, &output_id) != 0) return ClearRefusal::kNone;
  FileIdentity parent_id;
  if (GetFileIdentity(ParentOf(output), &parent_id) == 0 && parent_id == output_id) {
    return ClearRefusal::kIsRoot;
  }
  if (source.empty()) return ClearRefusal::kNone;
  std::string folder = source;
  FileIdentity previous;
  for (int depth = 0; depth < kMaxParents; ++depth) {
    FileIdentity id;
    if (GetFileIdentity(folder, &id) != 0) break;
    if (id == output_id) return depth == 0 ? ClearRefusal::kIsSource : ClearRefusal::kHoldsSource;
    if (depth > 0 && id == previous) break;  // the root: its parent is itself
    previous = id;
    folder = ParentOf(folder);
  }
  return ClearRefusal::kNone;
}

}  // namespace

bool IsRootPath(std::string_view path) {
  if (path.empty()) return false;
  if (path.find_first_not_of(kPathSeparator) == std::string_view::npos) return true;
#ifdef _WIN32
  const std::string_view trimmed = DropOneTrailing(path, kPathSeparator);
  if (trimmed.size() == 2 && trimmed[1] == ':') return true;
  if (trimmed.starts_with(kNetworkPrefix)) {
    // "\\server" or "\\server\share": at most one separator after the prefix.
    const std::string_view rest = trimmed.substr(kNetworkPrefix.size());
    const std::size_t first = rest.find(kPathSeparator);
    return first == std::string_view::npos ||
           rest.find(kPathSeparator, first + 1) == std::string_view::npos;
  }
#endif
  return false;
}

ClearRefusal CheckClearTarget(const std::string& output_root, const std::string& source_root) {
  if (output_root.empty()) return ClearRefusal::kNone;  // an empty text names no folder
  if (IsRootPath(output_root)) return ClearRefusal::kIsRoot;
  const std::string output(DropOneTrailing(output_root, kPathSeparator));
  const std::string source(DropOneTrailing(source_root, kPathSeparator));
  if (output == source) return ClearRefusal::kIsSource;
  if (source.size() > output.size() && source.starts_with(output) &&
      source[output.size()] == kPathSeparator) {
    return ClearRefusal::kHoldsSource;
  }
  return CheckByIdentity(output, source);
}

std::string ClearRefusalText(ClearRefusal refusal, const std::string& output_root) {
  std::string text = "The mirror(target) folder " + output_root + " is not cleared: ";
  switch (refusal) {
    case ClearRefusal::kIsSource:
      return text + "it is the folder to mirror.";
    case ClearRefusal::kHoldsSource:
      return text + "it holds the folder to mirror.";
    case ClearRefusal::kIsRoot:
      return text + "it is the root of a file system.";
    case ClearRefusal::kNone:
      break;
  }
  return {};
}

OutputFolderFilter::OutputFolderFilter(const std::string& output_root,
                                       const std::string& source_root) {
  output_path_ = DropOneTrailing(output_root, kPathSeparator);
  const std::size_t last = output_path_.rfind(kPathSeparator);
  output_name_ = last == std::string::npos ? output_path_ : output_path_.substr(last + 1);
  // Only a folder with a name can be met as a sub-folder; the folder to mirror itself is
  // never a sub-folder of the walk.
  active_ = !output_name_.empty() && output_path_ != DropOneTrailing(source_root, kPathSeparator);
}

bool OutputFolderFilter::IsOutput(const std::string& parent, std::string_view name) {
  if (!active_ || !SameNameIgnoringAsciiCase(name, output_name_)) return false;
  if (parent.size() + name.size() == output_path_.size() &&
      std::string_view(output_path_).starts_with(parent) &&
      std::string_view(output_path_).ends_with(name)) {
    return true;
  }
  if (!identity_known_) {
    // The output folder exists once the walk has made the mirror of the folder to mirror.
    identity_known_ = GetFileIdentity(output_path_, &identity_) == 0;
    if (!identity_known_) return false;
  }
  std::string path = parent;
  path += name;
  FileIdentity id;
  return GetFileIdentity(path, &id) == 0 && id == identity_;
}

}  // namespace velmora
