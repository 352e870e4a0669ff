#include "generation/output_guard.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "folders/folder_walk.h"
#include "util/text.h"

namespace velmora {
namespace {

std::string_view LastName(std::string_view path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.remove_suffix(1);
  // With '/' as separator, "/music/Mirror//" has become "/music/Mirror" here and gives "Mirror". A
  // lone separator survives the loop and gives an empty name.
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The identities of `folder` and of every folder that holds it, up to the root (the folder
// that is its own parent), each found from the one before by "..", never by a built-up path.
std::vector<FileIdentity> ChainOf(FileSystem& fs, std::unique_ptr<Folder> folder) {
  std::vector<FileIdentity> chain;
  std::set<std::pair<uint64_t, uint64_t>> seen;
  // The root returns itself as its parent, so its second insertion fails and ends the loop. The
  // folder passed in is the first to be pushed, and callers rely on finding it at front().
  while (seen.insert({folder->identity().volume, folder->identity().file}).second) {
    chain.push_back(folder->identity());
    std::unique_ptr<Folder> parent;
    if (fs.OpenParentFolder(*folder, &parent) != 0) break;
    // The child is released only now, because its parent is opened from it.
    folder = std::move(parent);
  }
  return chain;
}

bool Contains(const std::vector<FileIdentity>& chain, const FileIdentity& identity) {
  return std::find(chain.begin(), chain.end(), identity) != chain.end();
}

// The first entry below `root` that is neither a folder nor a playlist, as a full path: a
// file of another kind, a link, a folder that cannot be entered. Empty when there is none.
std::string FindNonMirrorEntry(FileSystem& fs, std::unique_ptr<Folder> root) {
  struct Level {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
  };
  FolderWalk walk(fs, std::move(root));
  std::vector<Level> levels(1);
  const auto list = [&] { return fs.ListFolder(walk.current(), &levels.back().entries); };
  if (list() != 0) return walk.current().path();
  for (;;) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      std::string name;
      if (walk.depth() == 0) return {};
      if (walk.Leave(&name) != 0) return walk.current().path();
      levels.pop_back();
      continue;
    }
    const DirEntry& entry = level.entries[level.next++];
    const std::string path = walk.current().path() + kPathSeparator + entry.name;
    if (!IsFolderNotLink(entry.attributes)) {
      const bool playlist = (entry.attributes & (kAttrDirectory | kAttrReparsePoint)) == 0 &&
                            IsPlaylistName(entry.name);
      if (!playlist) return path;
      continue;
    }
    if (walk.Enter(entry.name, nullptr) != 0) return path;
    levels.emplace_back();
    if (list() != 0) return walk.current().path();
  }
}

// Whether the open folder `output` lies inside the folder with identity `source`.
bool LiesInside(FileSystem& fs, Folder& output, const FileIdentity& source) {
  // The search starts at the parent, so a folder does not lie inside itself. A root, being its own
  // parent, lies inside nothing.
  std::unique_ptr<Folder> parent;
  if (fs.OpenParentFolder(output, &parent) != 0 || parent->identity() == output.identity()) {
    return false;
  }
  return Contains(ChainOf(fs, std::move(parent)), source);
}

// The refusal that the texts alone show.
OutputRefusal RefusalByText(const std::string& output_root, const std::string& source_root) {
  if (IsRootPath(output_root)) return OutputRefusal::kIsRoot;
  const std::string output(DropOneTrailing(output_root, kPathSeparator));
  const std::string source(DropOneTrailing(source_root, kPathSeparator));
  if (output == source) return OutputRefusal::kIsSource;
  // The character after the shared prefix must be a separator: "/m" holds "/m/a" but not "/mx/a".
  // The size test keeps that index within the text.
  if (source.size() > output.size() && source.starts_with(output) &&
      source[output.size()] == kPathSeparator) {
    return OutputRefusal::kHoldsSource;
  }
  return OutputRefusal::kNone;
}

}  // namespace

bool IsRootPath(std::string_view path) {
  // Without this test an empty text would pass the next one, as it too has no character other than
  // separators.
  if (path.empty()) return false;
  if (path.find_first_not_of(kPathSeparator) == std::string_view::npos) return true;
#ifdef _WIN32
  const std::string_view trimmed = DropOneTrailing(path, kPathSeparator);
  if (trimmed.size() == 2 && trimmed[1] == ':') return true;
  if (trimmed.starts_with(kNetworkPrefix)) {
    // "\\server" or "\\server\share": at most one separator after the prefix.
    const std::string_view rest = trimmed.substr(kNetworkPrefix.size());
    // In "\\server\share" the rest is "server\share" with one separator, at index 6, so it is a
    // root. In "\\server\share\music" a second one follows, so it is not.
    const std::size_t first = rest.find(kPathSeparator);
    return first == std::string_view::npos ||
           rest.find(kPathSeparator, first + 1) == std::string_view::npos;
  }
#endif
  return false;
}

bool IsPlaylistName(std::string_view name) {
  const auto ends_with = [name](std::string_view suffix) {
    return name.size() > suffix.size() &&
           EqualIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
  };
  return ends_with(".m3u") || ends_with(".m3u8");
}

OutputCheck CheckOutputFolder(FileSystem& fs, const std::string& output_root,
                              const std::string& source_root, OutputUse use) {
  OutputCheck check;
  std::unique_ptr<Folder> source;
  const std::string source_path(DropOneTrailing(source_root, kPathSeparator));
  if (!source_path.empty() && fs.OpenFolder(source_path, &source) == 0) {
    check.guard.protected_folders = ChainOf(fs, std::move(source));
  }
  if (output_root.empty()) return check;  // an empty text names no folder
  check.refusal = RefusalByText(output_root, source_root);
  if (check.refusal != OutputRefusal::kNone) return check;

  std::unique_ptr<Folder> output;
  if (fs.OpenFolder(std::string(DropOneTrailing(output_root, kPathSeparator)), &output) != 0) {
    return check;  // nothing there
  }
  const std::vector<FileIdentity>& chain = check.guard.protected_folders;
  if (output->is_mount_root()) {
    check.refusal = OutputRefusal::kIsRoot;
  } else if (!chain.empty() && output->identity() == chain.front()) {
    check.refusal = OutputRefusal::kIsSource;
  } else if (Contains(chain, output->identity())) {
    check.refusal = OutputRefusal::kHoldsSource;
  } else if (use == OutputUse::kClear && !chain.empty() && LiesInside(fs, *output, chain.front())) {
    check.offender = FindNonMirrorEntry(fs, std::move(output));
    if (!check.offender.empty()) check.refusal = OutputRefusal::kHoldsNonMirror;
  }
  return check;
}

bool RunWritesIntoSource(FileSystem& fs, const std::string& output_root,
                         const std::string& source_root) {
  std::unique_ptr<Folder> source;
  if (fs.OpenFolder(std::string(DropOneTrailing(source_root, kPathSeparator)), &source) != 0) {
    return true;
  }
  // Taken before `source` is handed over to ChainOf.
  const FileIdentity source_id = source->identity();
  const std::vector<FileIdentity> source_chain = ChainOf(fs, std::move(source));
  // The output folder, or the nearest folder above it that exists, by its text.
  std::string path(DropOneTrailing(output_root, kPathSeparator));
  std::unique_ptr<Folder> output;
  bool exists = true;
  // If "/music/new" is missing, the text is cut at index 6 and "/music" is tried next, with
  // `exists` now false.
  for (; fs.OpenFolder(path, &output) != 0; exists = false) {
    const std::size_t slash = path.find_last_of(kPathSeparator);
    // Neither "." nor a root can be shortened further, so without this exit the loop would never
    // end.
    if (path == "." || (slash != std::string::npos && path.size() <= kRootLength)) return true;
    if (slash == std::string::npos) {
      path = std::string(".");  // a relative name: the current folder holds it
    } else {
      path.resize(slash < kRootLength ? kRootLength : slash);
    }
  }
  // A folder still to be made holds nothing; one that exists may be or hold the source.
  if (exists && Contains(source_chain, output->identity())) return true;
  // The chain begins with the opened folder itself. For a missing "/music/new" and the source
  // "/music", that first identity already matches.
  return Contains(ChainOf(fs, std::move(output)), source_id);  // lies inside it
}

std::string OutputRefusalText(const OutputCheck& check, const std::string& output_root,
                              OutputUse use) {
  std::string text =
      use == OutputUse::kClear
          ? "The mirror(target) folder " + output_root + " is not cleared: "
          : "Empty folders in the mirror(target) folder " + output_root + " are not removed: ";
  switch (check.refusal) {
    case OutputRefusal::kIsSource:
      return text + "it is the folder to mirror.";
    case OutputRefusal::kHoldsSource:
      return text + "it holds the folder to mirror.";
    case OutputRefusal::kIsRoot:
      return text + "it is the root of a file system.";
    case OutputRefusal::kHoldsNonMirror:
      return text + "it lies inside the folder to mirror and holds more than folders and " +
             "playlists, such as " + check.offender + ".";
    case OutputRefusal::kNone:
      break;
  }
  return {};
}

OutputFolderFilter::OutputFolderFilter(FileSystem& fs, const std::string& output_root,
                                       const std::string& source_root)
    : fs_(fs), output_path_(DropOneTrailing(output_root, kPathSeparator)) {
  // The folder to mirror itself is never a sub-folder of the walk, and an empty output folder
  // names none.
  active_ = !output_path_.empty() && output_path_ != DropOneTrailing(source_root, kPathSeparator);
}

void OutputFolderFilter::Learn() {
  // Set before the attempt, so a failed open is not repeated: the filter then stays inactive for
  // good.
  learned_ = true;
  std::unique_ptr<Folder> output;
  if (fs_.OpenFolder(output_path_, &output) != 0) {
    active_ = false;
    return;
  }
  // Taken from the opened folder, because the given text may end in "." and so lack the name that
  // a listing shows.
  real_name_ = LastName(output->path());
  identity_ = output->identity();
}

bool OutputFolderFilter::IsOutput(const std::string& parent, std::string_view name) {
  if (!active_) return false;
  if (!learned_) Learn();
  if (!active_ || !EqualIgnoringAsciiCase(name, real_name_)) return false;
  std::string path = parent;
  path += name;
  FileIdentity id;
  return GetFileIdentity(path, &id) == 0 && id == identity_;
}

bool OutputFolderFilter::OutputIdentity(FileIdentity* identity) {
  if (!active_) return false;
  if (!learned_) Learn();
  // On false `*identity` is left untouched.
  if (!active_) return false;
  *identity = identity_;
  return true;
}

}  // namespace velmora
