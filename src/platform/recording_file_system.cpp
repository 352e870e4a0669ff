#include "platform/recording_file_system.h"

#include <cerrno>
#include <set>
#include <utility>

#include "platform/temporary_files.h"
#include "util/text.h"

namespace velmora {
namespace {

// The codes that the inner file system would give for the same refusals.
#ifdef _WIN32
constexpr int kNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr int kAccessDenied = 5;  // ERROR_ACCESS_DENIED
constexpr int kClosed = 6;        // ERROR_INVALID_HANDLE
constexpr int kNotEmpty = 145;    // ERROR_DIR_NOT_EMPTY
constexpr int kExists = 183;      // ERROR_ALREADY_EXISTS
constexpr int kNotFolder = 267;   // ERROR_DIRECTORY
constexpr int kInvalidName = 87;  // ERROR_INVALID_PARAMETER
constexpr int kIsFolder = kAccessDenied;
constexpr uint32_t kNewFileAttributes = kAttrArchive;
#else
constexpr int kNotFound = ENOENT;
constexpr int kAccessDenied = EACCES;
constexpr int kClosed = EBADF;
constexpr int kNotEmpty = ENOTEMPTY;
constexpr int kExists = EEXIST;
constexpr int kNotFolder = ENOTDIR;
constexpr int kInvalidName = EINVAL;
constexpr int kIsFolder = EISDIR;
constexpr uint32_t kNewFileAttributes = 0;
#endif

// Made-up identities of folders that exist only in the record lie far above any real file
// number.
constexpr uint64_t kMadeUpFileBase = 0xFFFF'0000'0000'0000;

// A name or path as the file system compares it: Windows ignores the case of letters.
std::string Fold(std::string_view text) {
#ifdef _WIN32
  return AsciiLower(text);
#else
  return std::string(text);
#endif
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
  path += name;
  return path;
}

// Splits `path` (no trailing separator but a root's) into its folder, as an open folder's
// path names it, and its last name. False when it has no folder or no name.
bool SplitPath(std::string_view path, std::string_view* folder, std::string_view* name) {
  const std::size_t slash = path.rfind(kPathSeparator);
  if (slash == std::string_view::npos || slash + 1 == path.size()) return false;
  *folder = path.substr(0, slash < kRootLength ? slash + 1 : slash);
  *name = path.substr(slash + 1);
  return true;
}

// The attribute word that a listing gives a folder or file made now.
uint32_t MadeAttributes(bool folder, std::string_view name) {
  uint32_t attributes = folder ? uint32_t{kAttrDirectory} : kNewFileAttributes;
#ifndef _WIN32
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttrHidden;
#else
  (void)name;
#endif
  return attributes;
}

}  // namespace

// A folder this file system hands out: a real one wrapped, or one that exists only in the
// record (no real folder).
class RecordingFileSystem::RecordedFolder final : public Folder {
 public:
  explicit RecordedFolder(std::unique_ptr<Folder> real)
      : Folder(real->path(), real->is_mount_root()), real_(std::move(real)) {}
  RecordedFolder(RecordingFileSystem& owner, std::string path)
      : Folder(std::move(path), /*mount_root=*/false), owner_(&owner) {}

  Folder* real() const { return real_.get(); }
  bool is_virtual() const { return real_ == nullptr; }

 private:
  FileIdentity ReadIdentity() const override {
    return real_ != nullptr ? real_->identity() : owner_->VirtualIdentity(path());
  }

  std::unique_ptr<Folder> real_;
  RecordingFileSystem* owner_ = nullptr;
};

// A created text file: counts its entries, writes nothing, and at Close() records the file,
// unless it is to be kept unchanged and the file in its place already holds its lines.
class RecordingFileSystem::RecordedTextFile final : public TextFile {
 public:
  RecordedTextFile(RecordingFileSystem& owner, std::string path, const TextFileOptions& options)
      : owner_(owner), path_(std::move(path)), options_(options) {}

  int WriteLine(std::string_view line_utf8) override {
    if (done_) return kClosed;
    // In an extended playlist (its first line #EXTM3U) the lines beginning with "#" are no
    // entries.
    if (lines_ == 0 && !extended_ && line_utf8 == "#EXTM3U") {
      extended_ = true;
    } else if (!extended_ || !line_utf8.starts_with('#')) {
      ++lines_;
    }
    if (options_.keep_unchanged) held_.emplace_back(line_utf8);
    length_ += static_cast<int64_t>(line_utf8.size()) + 2;
    return 0;
  }
  int Length(int64_t* length) override {
    if (done_) return kClosed;
    *length = length_;
    return 0;
  }
  int Close() override {
    if (done_) return kClosed;
    done_ = true;
    std::lock_guard lock(owner_.mutex_);
    if (options_.keep_unchanged && owner_.StandingOf(path_) == Standing::kReal) {
      bool same = false;
      if (owner_.inner_.HoldsLines(nullptr, path_, options_, held_, &same) == 0 && same) {
        unchanged_ = true;
        return 0;
      }
    }
    if (const int error = owner_.CheckPlace(path_)) return error;
    owner_.Record(path_, Mark::kFile);
    owner_.Tell({RecordedChange::Kind::kFileWritten, path_, lines_});
    return 0;
  }
  // Nothing is written ahead: Close() records it all, at the walk's step.
  int CloseAhead(bool) override { return done_ ? kClosed : 0; }
  void Discard() override { done_ = true; }
  bool Unchanged() const override { return unchanged_; }
  FileIdentity identity() const override { return {}; }
  int StillAt(const std::string&) override { return kErrorMoved; }
  int Lock() override { return 0; }
  void Unlock() override {}

 private:
  RecordingFileSystem& owner_;
  std::string path_;
  TextFileOptions options_;
  std::vector<std::string> held_;  // the lines, when the file may be kept unchanged
  bool unchanged_ = false;
  int64_t lines_ = 0;
  bool extended_ = false;
  int64_t length_ = 0;
  bool done_ = false;
};

RecordingFileSystem::RecordingFileSystem(FileSystem& inner, ChangeSink sink)
    : inner_(inner), sink_(std::move(sink)) {}

RecordingFileSystem::~RecordingFileSystem() = default;

RecordingFileSystem::RecordedFolder& RecordingFileSystem::Own(Folder& folder) {
  return static_cast<RecordedFolder&>(folder);
}

std::unique_ptr<Folder> RecordingFileSystem::Wrap(std::unique_ptr<Folder> real) {
  return std::make_unique<RecordedFolder>(std::move(real));
}

std::unique_ptr<Folder> RecordingFileSystem::MakeVirtual(const std::string& path) {
  return std::make_unique<RecordedFolder>(*this, path);
}

void RecordingFileSystem::Tell(RecordedChange change) {
  if (sink_) sink_(change);
}

// --- The record ----------------------------------------------------------------------------

RecordingFileSystem::Entry* RecordingFileSystem::EntryAt(const std::string& path) {
  std::string_view folder, name;
  if (!SplitPath(path, &folder, &name)) return nullptr;
  const auto changes = changes_.find(Fold(folder));
  if (changes == changes_.end()) return nullptr;
  const auto entry = changes->second.entries.find(Fold(name));
  return entry == changes->second.entries.end() ? nullptr : &entry->second;
}

RecordingFileSystem::Entry& RecordingFileSystem::Record(const std::string& path, Mark mark) {
  std::string_view folder, name;
  SplitPath(path, &folder, &name);  // every recorded path has both: it names an entry
  Entry& entry = changes_[Fold(folder)].entries[Fold(name)];
  entry = Entry{};
  entry.mark = mark;
  entry.name = std::string(name);
  return entry;
}

RecordingFileSystem::Standing RecordingFileSystem::StandingOfEntry(const Entry& entry) {
  switch (entry.mark) {
    case Mark::kRemoved:
      return Standing::kMissing;
    case Mark::kFile:
      return Standing::kFile;
    case Mark::kFolder:
      break;
  }
  return entry.virtual_folder ? Standing::kVirtualFolder : Standing::kFolder;
}

bool RecordingFileSystem::IsFolder(Standing standing) {
  return standing == Standing::kFolder || standing == Standing::kVirtualFolder;
}

int RecordingFileSystem::FolderError(Standing standing) {
  switch (standing) {
    case Standing::kMissing:
      return kNotFound;
    case Standing::kFile:
      return kNotFolder;
    case Standing::kFolder:
    case Standing::kVirtualFolder:
    case Standing::kReal:
      break;
  }
  return 0;
}

// Whether a folder stands at `path` after the record: one of the record, or a real one.
bool RecordingFileSystem::FolderStands(const std::string& path) {
  const Standing standing = StandingOf(path);
  return standing == Standing::kReal ? inner_.FolderExists(path) : IsFolder(standing);
}

// The record of the path itself, else that of the nearest folder above it that the record
// names: below a folder made where no real one is, below a removed entry or a file, nothing
// is; below a real folder, the disk says.
RecordingFileSystem::Standing RecordingFileSystem::StandingOf(const std::string& path) {
  if (changes_.empty()) return Standing::kReal;
  if (const Entry* entry = EntryAt(path)) {
    return StandingOfEntry(*entry);
  }
  std::string_view at = path, folder, name;
  while (SplitPath(at, &folder, &name)) {
    const Entry* entry = EntryAt(std::string(folder));
    if (entry != nullptr) {
      const bool real_folder = entry->mark == Mark::kFolder && !entry->virtual_folder;
      return real_folder ? Standing::kReal : Standing::kMissing;
    }
    at = folder;
  }
  return Standing::kReal;
}

RecordingFileSystem::Standing RecordingFileSystem::StandingIn(RecordedFolder& parent,
                                                              const std::string& name) {
  if (const Entry* entry = changes_.empty() ? nullptr : EntryAt(Join(parent.path(), name))) {
    return StandingOfEntry(*entry);
  }
  return parent.is_virtual() ? Standing::kMissing : Standing::kReal;
}

// Whether something real may lie at `path`: where the disk answers for it, or where the
// record removed it (and it is still there on the disk).
bool RecordingFileSystem::MayBeOnDisk(const std::string& path, Standing standing) {
  if (standing == Standing::kReal) return true;
  const Entry* entry = standing == Standing::kMissing ? EntryAt(path) : nullptr;
  return entry != nullptr && entry->mark == Mark::kRemoved;
}

// The path that the record knows `path` by: the real path of the nearest folder on its way
// that exists on the disk (as the inner file system opens it, links followed), then the
// names after it. The last name is followed too when `follow_last`.
std::string RecordingFileSystem::KeyPath(const std::string& path, bool follow_last) {
  std::string trimmed = path;
  while (trimmed.size() > kRootLength && trimmed.back() == kPathSeparator) trimmed.pop_back();
  std::string_view folder, name;
  const bool split = SplitPath(trimmed, &folder, &name);
  if (follow_last || !split) {
    std::unique_ptr<Folder> opened;
    if (!trimmed.empty() && inner_.OpenFolder(trimmed, &opened) == 0) return opened->path();
  }
  if (!split) {
    if (trimmed.empty() || trimmed == "." || trimmed.find(kPathSeparator) != std::string::npos) {
      return trimmed;
    }
    return Join(KeyPath(".", true), trimmed);  // a name in the current folder
  }
  return Join(KeyPath(std::string(folder), true), name);
}

// Opens the folder that stands as `standing` after the record: none for a missing name or a
// file, a folder of the record's own at `path` where no real one is, else the real folder
// that `open_real` opens.
int RecordingFileSystem::OpenStanding(Standing standing, const std::string& path,
                                      const OpenReal& open_real, std::unique_ptr<Folder>* folder) {
  if (const int error = FolderError(standing)) return error;
  if (standing == Standing::kVirtualFolder) {
    *folder = MakeVirtual(path);
    return 0;
  }
  std::unique_ptr<Folder> real;
  if (const int error = open_real(&real)) return error;
  *folder = Wrap(std::move(real));
  return 0;
}

// Opens the folder at `path`, a path of the record.
int RecordingFileSystem::OpenAt(const std::string& path, std::unique_ptr<Folder>* folder) {
  return OpenStanding(
      StandingOf(path), path,
      [&](std::unique_ptr<Folder>* real) { return inner_.OpenFolder(path, real); }, folder);
}

// The entries of the folder `folder` as the record changes them: the removed ones left out,
// the made ones added after the real ones.
void RecordingFileSystem::Merge(const std::string& folder, std::vector<DirEntry>* entries) {
  const auto changes = changes_.find(Fold(folder));
  if (changes == changes_.end()) return;
  const std::map<std::string, Entry>& record = changes->second.entries;
  std::set<std::string> seen;
  std::vector<DirEntry> merged;
  merged.reserve(entries->size() + record.size());
  for (DirEntry& entry : *entries) {
    std::string key = Fold(entry.name);
    const auto recorded = record.find(key);
    if (recorded != record.end()) {
      if (recorded->second.mark == Mark::kRemoved) continue;
      const bool folder_now = recorded->second.mark == Mark::kFolder;
      if (folder_now != IsFolderNotLink(entry.attributes)) {
        entry.attributes = MadeAttributes(folder_now, entry.name);
      }
      seen.insert(std::move(key));
    }
    merged.push_back(std::move(entry));
  }
  for (const auto& [key, recorded] : record) {
    if (recorded.mark == Mark::kRemoved || seen.count(key) != 0) continue;
    merged.push_back(
        {MadeAttributes(recorded.mark == Mark::kFolder, recorded.name), recorded.name});
  }
  *entries = std::move(merged);
}

// The entries of the folder at `path`, as ListFolder gives them; `parent` is the open folder
// that holds it.
int RecordingFileSystem::ListIn(RecordedFolder& parent, const std::string& name,
                                std::vector<DirEntry>* entries) {
  entries->clear();
  const std::string path = Join(parent.path(), name);
  if (StandingIn(parent, name) != Standing::kVirtualFolder) {
    std::unique_ptr<Folder> real;
    if (const int error = inner_.OpenSubFolder(*parent.real(), name, SubFolderUse::kEnter, &real))
      return error;
    if (const int error = inner_.ListFolder(*real, entries)) return error;
  }
  Merge(path, entries);
  return 0;
}

FileIdentity RecordingFileSystem::VirtualIdentity(const std::string& path) {
  std::lock_guard lock(mutex_);
  Entry* entry = EntryAt(path);
  if (entry == nullptr || entry->mark != Mark::kFolder || !entry->virtual_folder) return {};
  if (!entry->volume_known) {
    // The volume of the nearest folder above that has one: a real folder, or a made one that
    // was asked already.
    std::string_view at = path, folder, name;
    while (SplitPath(at, &folder, &name)) {
      const std::string above(folder);
      const Entry* recorded = EntryAt(above);
      if (recorded != nullptr && recorded->virtual_folder) {
        if (recorded->volume_known) {
          entry->volume = recorded->volume;
          break;
        }
        at = folder;
        continue;
      }
      std::unique_ptr<Folder> real;
      if (inner_.OpenFolder(above, &real) == 0) entry->volume = real->identity().volume;
      break;
    }
    entry->volume_known = true;
  }
  return {entry->volume, kMadeUpFileBase + entry->file_id};
}

// Whether a file may be written at `path`: not over a folder, a link or a read-only file.
int RecordingFileSystem::CheckPlace(const std::string& path) {
  const Standing standing = StandingOf(path);
  if (IsFolder(standing)) return kIsFolder;
  if (standing != Standing::kReal) return 0;  // nothing there, or a file of the record
  uint32_t attributes = 0;
  if (inner_.GetAttributes(path, &attributes) != 0) return 0;  // nothing there
  if ((attributes & kAttrReparsePoint) != 0) return kErrorLink;
  if ((attributes & kAttrDirectory) != 0) return kIsFolder;
  if ((attributes & kAttrReadOnly) != 0) return kAccessDenied;
  return 0;
}

// --- Reads ---------------------------------------------------------------------------------

std::unique_ptr<DirListing> RecordingFileSystem::ListFirst(const std::string& folder,
                                                           DirEntry* first, int* error) {
  return inner_.ListFirst(folder, first, error);
}

int RecordingFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  std::lock_guard lock(mutex_);
  if (changes_.empty()) return inner_.GetAttributes(path, attributes);
  const std::string key = KeyPath(path, /*follow_last=*/false);
  std::string_view folder, name(key);
  SplitPath(key, &folder, &name);
  const Standing standing = StandingOf(key);
  if (standing == Standing::kReal) return inner_.GetAttributes(path, attributes);
  if (standing == Standing::kMissing) return kNotFound;
  *attributes = MadeAttributes(IsFolder(standing), name);
  return 0;
}

bool RecordingFileSystem::IsAlreadyExists(int error) const {
  return inner_.IsAlreadyExists(error);
}

bool RecordingFileSystem::IsNotFolder(int error) const {
  return inner_.IsNotFolder(error);
}

bool RecordingFileSystem::FolderExists(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (changes_.empty() || path.empty()) return inner_.FolderExists(path);
  const std::string key = KeyPath(path, /*follow_last=*/true);
  const Standing standing = StandingOf(key);
  return standing == Standing::kReal ? inner_.FolderExists(path) : IsFolder(standing);
}

int RecordingFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  std::lock_guard lock(mutex_);
  const bool recorded = !changes_.empty() && !path.empty();
  const std::string key = recorded ? KeyPath(path, /*follow_last=*/true) : path;
  // A real folder is opened by the name given, links on the way followed as the user named it.
  return OpenStanding(
      recorded ? StandingOf(key) : Standing::kReal, key,
      [&](std::unique_ptr<Folder>* real) { return inner_.OpenFolder(path, real); }, folder);
}

// The walk of the folder to mirror reads the disk as it is, as ListFirst does: a folder that
// exists only in the record has nothing real below it.
int RecordingFileSystem::OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                       std::unique_ptr<Folder>* folder) {
  RecordedFolder& in = Own(parent);
  if (use == SubFolderUse::kList) {
    if (in.is_virtual()) return kNotFound;
    std::unique_ptr<Folder> real;
    if (const int error = inner_.OpenSubFolder(*in.real(), name, use, &real)) return error;
    *folder = Wrap(std::move(real));
    return 0;
  }
  std::lock_guard lock(mutex_);
  return OpenStanding(
      StandingIn(in, name), Join(in.path(), name),
      [&](std::unique_ptr<Folder>* real) {
        return inner_.OpenSubFolder(*in.real(), name, use, real);
      },
      folder);
}

int RecordingFileSystem::CheckSubFolder(Folder& parent, const std::string& name) {
  std::lock_guard lock(mutex_);
  RecordedFolder& in = Own(parent);
  const Standing standing = StandingIn(in, name);
  return standing == Standing::kReal ? inner_.CheckSubFolder(*in.real(), name)
                                     : FolderError(standing);
}

std::unique_ptr<DirListing> RecordingFileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                                int* error) {
  RecordedFolder& of = Own(folder);
  if (of.is_virtual()) {
    *error = kNotFound;
    return nullptr;
  }
  return inner_.ListOpenFolder(*of.real(), first, error);
}

int RecordingFileSystem::OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) {
  std::lock_guard lock(mutex_);
  RecordedFolder& of = Own(folder);
  if (of.is_virtual()) {
    std::string_view above, name;
    if (!SplitPath(of.path(), &above, &name)) return kNotFound;
    return OpenAt(std::string(above), parent);
  }
  std::unique_ptr<Folder> real;
  if (const int error = inner_.OpenParentFolder(*of.real(), &real)) return error;
  *parent = Wrap(std::move(real));
  return 0;
}

int RecordingFileSystem::ListFolder(Folder& folder, std::vector<DirEntry>* entries) {
  std::lock_guard lock(mutex_);
  RecordedFolder& of = Own(folder);
  int error = 0;
  if (of.is_virtual()) {
    entries->clear();
  } else {
    error = inner_.ListFolder(*of.real(), entries);
  }
  Merge(of.path(), entries);
  return error;
}

// --- Writes, recorded ----------------------------------------------------------------------

bool RecordingFileSystem::Stands(Standing standing, bool real_there) {
  return standing != Standing::kMissing && (standing != Standing::kReal || real_there);
}

int RecordingFileSystem::RecordMadeFolder(const std::string& path, bool over_real_folder) {
  Entry& entry = Record(path, Mark::kFolder);
  entry.virtual_folder = !over_real_folder;
  entry.file_id = next_file_id_++;
  Tell({RecordedChange::Kind::kFolderMade, path});
  return 0;
}

int RecordingFileSystem::CreateFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  const std::string key = KeyPath(path, /*follow_last=*/false);
  std::string_view folder, name;
  if (!SplitPath(key, &folder, &name)) return kExists;  // a root
  uint32_t attributes = 0;
  const Standing standing = StandingOf(key);
  const bool real_there = MayBeOnDisk(key, standing) && inner_.GetAttributes(key, &attributes) == 0;
  if (Stands(standing, real_there)) return kExists;
  const std::string above(folder);
  if (!FolderStands(above)) return kNotFound;
  return RecordMadeFolder(key, real_there && IsFolderNotLink(attributes));
}

int RecordingFileSystem::CreateSubFolder(Folder& parent, const std::string& name) {
  std::lock_guard lock(mutex_);
  RecordedFolder& in = Own(parent);
  const std::string path = Join(in.path(), name);
  const Standing standing = StandingIn(in, name);
  uint32_t attributes = 0;
  const bool real_there = !in.is_virtual() && MayBeOnDisk(path, standing) &&
                          inner_.GetAttributes(path, &attributes) == 0;
  if (Stands(standing, real_there)) return kExists;
  return RecordMadeFolder(path, real_there && IsFolderNotLink(attributes));
}

int RecordingFileSystem::RemoveSubFolder(Folder& parent, const std::string& name, bool force) {
  std::lock_guard lock(mutex_);
  RecordedFolder& in = Own(parent);
  const std::string path = Join(in.path(), name);
  const Standing standing = StandingIn(in, name);
  if (standing == Standing::kReal) {
    uint32_t attributes = 0;
    if (const int error = inner_.GetAttributesIn(*in.real(), name, &attributes)) return error;
    if (!IsFolderNotLink(attributes)) return kNotFolder;
    if ((attributes & kAttrReadOnly) != 0 && !force) return kAccessDenied;
  } else if (const int error = FolderError(standing)) {
    return error;  // a folder of the record was made here: never read-only
  }
  std::vector<DirEntry> inside;
  if (const int error = ListIn(in, name, &inside)) return error;
  if (!inside.empty()) return kNotEmpty;
  Record(path, Mark::kRemoved);
  Tell({RecordedChange::Kind::kFolderRemoved, path});
  return 0;
}

int RecordingFileSystem::RemoveEntry(Folder& parent, const std::string& name) {
  std::lock_guard lock(mutex_);
  RecordedFolder& in = Own(parent);
  const std::string path = Join(in.path(), name);
  const Standing standing = StandingIn(in, name);
  if (standing == Standing::kMissing) return kNotFound;
  if (IsFolder(standing)) return kIsFolder;
  if (standing == Standing::kReal) {
    uint32_t attributes = 0;
    if (const int error = inner_.GetAttributesIn(*in.real(), name, &attributes)) return error;
    if (IsFolderNotLink(attributes)) return kIsFolder;
  }
  Record(path, Mark::kRemoved);
  Tell({RecordedChange::Kind::kFileRemoved, path});
  return 0;
}

// Only a temporary file whose run is known to have ended counts here: its age is not asked for.
int RecordingFileSystem::RemoveStaleTemporary(Folder& parent, const std::string& name) {
  if (!IsStaleTemporary(name, 0)) return kInvalidName;
  {
    std::lock_guard lock(mutex_);
    RecordedFolder& in = Own(parent);
    if (StandingIn(in, name) != Standing::kReal) return kNotFound;
    uint32_t attributes = 0;
    if (const int error = inner_.GetAttributes(Join(in.path(), name), &attributes)) return error;
    if ((attributes & (kAttrDirectory | kAttrReparsePoint)) != 0) return kErrorNotRegular;
  }
  return RemoveEntry(parent, name);
}

int RecordingFileSystem::MakeRemovable(Folder&, const std::string&) {
  return 0;
}

namespace {

// The lock of a dry run, which writes no lock file and keeps nobody waiting.
class RecordedLock final : public FolderLock {
 public:
  FileIdentity identity() const override { return {}; }
};

}  // namespace

int RecordingFileSystem::LockFolder(Folder&, std::unique_ptr<FolderLock>* lock) {
  *lock = std::make_unique<RecordedLock>();
  return 0;
}

int RecordingFileSystem::GetAttributesIn(Folder& parent, const std::string& name,
                                         uint32_t* attributes) {
  return GetAttributes(Join(Own(parent).path(), name), attributes);
}

bool RecordingFileSystem::IsOnShare(const std::string& path) {
  return inner_.IsOnShare(path);
}

bool RecordingFileSystem::IsNoSpace(int error) const {
  return inner_.IsNoSpace(error);
}

std::unique_ptr<TextFile> RecordingFileSystem::CreateText(Folder* folder, const std::string& name,
                                                          const TextFileOptions& options,
                                                          int* error) {
  std::lock_guard lock(mutex_);
  const std::string path =
      folder != nullptr ? Join(Own(*folder).path(), name) : KeyPath(name, /*follow_last=*/false);
  std::string_view above, last;
  if (!SplitPath(path, &above, &last)) {
    *error = kNotFound;
    return nullptr;
  }
  // The folder that receives it: the open one, or one below it or named by the path.
  if (folder == nullptr || name.find(kPathSeparator) != std::string::npos) {
    const std::string holder(above);
    if (!FolderStands(holder)) {
      *error = StandingOf(holder) == Standing::kFile ? kNotFolder : kNotFound;
      return nullptr;
    }
  }
  return std::make_unique<RecordedTextFile>(*this, path, options);
}

int RecordingFileSystem::HoldsLines(Folder* folder, const std::string& name,
                                    const TextFileOptions& options,
                                    const std::vector<std::string>& lines, bool* same) {
  std::lock_guard lock(mutex_);
  *same = false;
  const std::string path =
      folder != nullptr ? Join(Own(*folder).path(), name) : KeyPath(name, /*follow_last=*/false);
  if (StandingOf(path) != Standing::kReal) return 0;  // made, removed or written by the record
  return inner_.HoldsLines(nullptr, path, options, lines, same);
}

// --- The log's own files, for real ---------------------------------------------------------

std::unique_ptr<TextFile> RecordingFileSystem::AppendText(const std::string& path, int* error) {
  return inner_.AppendText(path, error);
}

int RecordingFileSystem::GetFileLength(const std::string& path, int64_t* length) {
  return inner_.GetFileLength(path, length);
}

int RecordingFileSystem::RenameFile(const std::string& from, const std::string& to) {
  return inner_.RenameFile(from, to);
}

}  // namespace velmora
