/*
 * Passes file-system calls on to a wrapped FileSystem, failing chosen ones and showing chosen real
 * entries as links. A typical call builds its path, goes through Check, which counts it and looks
 * for a matching fault, then meets the pretended links, and only after that reaches the wrapped
 * system. Listings and text files are handed back in wrappers that refer to the same
 * FaultyFileSystem, so their later calls share its rules and counters, and it must outlive them.
 * The mutex guards rules, counters and link sets, and is not held while the wrapped system or the
 * hook runs.
 */
#include "testing/faulty_file_system.h"

#include <utility>

namespace velmora::testing {
namespace {

bool Contains(const std::string& path, const std::string& part) {
  return path.find(part) != std::string::npos;
}

// Serves the entries after the first; the first one comes from the call that opened the listing,
// which marks it itself. The folder text must end in a separator, because entry names are joined
// to it directly.
class FaultyDirListing final : public DirListing {
 public:
  FaultyDirListing(FaultyFileSystem& fs, std::string folder, std::unique_ptr<DirListing> inner)
      : fs_(fs), folder_(std::move(folder)), inner_(std::move(inner)) {}

  bool Next(DirEntry* entry) override {
    // Returns before the inner listing moves on, so a failed step consumes no entry and leaves the
    // caller's entry as it was.
    if (fs_.Check(FsOp::kListNext, folder_) != 0) return false;
    if (!inner_->Next(entry)) return false;
    entry->attributes = fs_.ListedAttributes(folder_ + entry->name, entry->attributes);
    return true;
  }

 private:
  FaultyFileSystem& fs_;
  std::string folder_;
  std::unique_ptr<DirListing> inner_;
};

// A created file that CloseAhead() finished meets the fault of its close there, once.
class FaultyTextFile final : public ForwardingTextFile {
 public:
  FaultyTextFile(FaultyFileSystem& fs, std::string path, std::unique_ptr<TextFile> inner,
                 bool created)
      : ForwardingTextFile(std::move(inner)), fs_(fs), path_(std::move(path)), created_(created) {}

  int WriteLine(std::string_view line_utf8) override {
    if (const int error = fs_.Check(FsOp::kWriteLine, path_)) return error;
    return inner().WriteLine(line_utf8);
  }

  int Length(int64_t* length) override {
    if (const int error = fs_.Check(FsOp::kTextLength, path_)) return error;
    return inner().Length(length);
  }

  int Close() override {
    // After CloseAhead() got past its own check, the close is not checked again, so one file
    // closed in two steps counts as one kTextClose and cannot meet a second fault here.
    int error = closed_ahead_ ? 0 : fs_.Check(FsOp::kTextClose, path_);
    // A created file takes its name at the close, so this is where a pretended link at that name
    // shows as taken. An injected error comes first and hides it.
    if (error == 0 && created_ && fs_.IsPretendLink(path_)) error = kErrorLink;
    if (error != 0) {
      // The inner file is finished on either path so that its handle is released. A created file
      // is discarded, while an appended one is closed normally, and its own result is dropped in
      // favour of the injected error.
      if (created_) {
        inner().Discard();
      } else {
        (void)inner().Close();
      }
      return error;
    }
    return inner().Close();
  }

  int CloseAhead(bool take_free_name) override {
    if (const int error = fs_.Check(FsOp::kTextClose, path_)) {
      inner().Discard();
      return error;
    }
    closed_ahead_ = true;
    return inner().CloseAhead(take_free_name);
  }

  int StillAt(const std::string& path) override {
    // Faults match the path this file was opened under, not the path being asked about.
    if (const int error = fs_.Check(FsOp::kTextStillAt, path_)) return error;
    return inner().StillAt(path);
  }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
  bool created_;
  bool closed_ahead_ = false;
};

}  // namespace

// Adds the separator only where it is missing: with '/' as separator, "/music" and "a" give
// "/music/a", and "/" and "a" give "/a", not "//a". Faults and links are both matched on this
// text, so the calls on open folders must all build it the same way.
std::string PathInFolder(const Folder& folder, const std::string& name) {
  std::string path = folder.path();
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  return path + name;
}

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::Inject(Fault fault) {
  // The match count starts at 0 here, so `skip` and `times` count from the injection and not from
  // calls made earlier.
  std::lock_guard lock(mutex_);
  rules_.push_back({std::move(fault), 0});
}

void FaultyFileSystem::ClearFaults() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

int FaultyFileSystem::Calls(FsOp op) const {
  std::lock_guard lock(mutex_);
  return calls_[static_cast<int>(op)];
}

int FaultyFileSystem::Failures(FsOp op) const {
  std::lock_guard lock(mutex_);
  return failures_[static_cast<int>(op)];
}

void FaultyFileSystem::PretendLink(std::string path) {
  // Calls name folders by their real paths, so the link is kept under its folder's real path.
  const std::size_t slash = path.find_last_of(kPathSeparator);
  std::unique_ptr<Folder> parent;
  // Asks the wrapped system directly, so this lookup is neither counted nor failed by a fault. If
  // the parent cannot be opened, or the path has no separator, the path is kept as given.
  if (slash != std::string::npos && inner().OpenFolder(path.substr(0, slash), &parent) == 0) {
    path = PathInFolder(*parent, path.substr(slash + 1));
  }
  std::lock_guard lock(mutex_);
  links_.insert(std::move(path));
}

// Compares the whole path exactly, unlike the substring match of faults. It takes the mutex, which
// is not recursive, so it must not be called with the mutex held.
bool FaultyFileSystem::IsPretendLink(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return links_.count(path) != 0;
}

uint32_t FaultyFileSystem::ListedAttributes(const std::string& path, uint32_t attributes) const {
  return IsPretendLink(path) ? attributes | kAttrReparsePoint : attributes;
}

// Walks the rules in order under the lock and stops at the first that fails the call; rules after
// that one do not see the call, so their match counts stay put. A fault whose error is 0 would be
// counted as a failure, yet callers would take it as a pass.
int FaultyFileSystem::Check(FsOp op, const std::string& path, const std::string& other_path) {
  std::lock_guard lock(mutex_);
  ++calls_[static_cast<int>(op)];
  for (Rule& rule : rules_) {
    const Fault& f = rule.fault;
    if (f.op != op) continue;
    // A rename whose two paths both contain the part is still one match.
    const bool hit =
        Contains(path, f.path_part) || (!other_path.empty() && Contains(other_path, f.path_part));
    if (!hit) continue;
    // Passed matches advance the count too. With skip 1 and times 1, index 0 passes, index 1
    // fails, and index 2 and later pass again.
    const int index = rule.matched++;
    if (index < f.skip) continue;
    // kAlways is -1 and needs its own test: in the sum it would make the limit skip - 1, and the
    // rule would never fail a call. A spent rule moves on to the next one instead of returning, so
    // a later rule can still fail this call.
    if (f.times != kAlways && index >= f.skip + f.times) continue;
    ++failures_[static_cast<int>(op)];
    return f.error;
  }
  return 0;
}

std::unique_ptr<DirListing> FaultyFileSystem::ListFirst(const std::string& folder, DirEntry* first,
                                                        int* error) {
  // Runs before the check, so the hook is called even for a listing that is then made to fail.
  if (before_reach_) before_reach_(folder);
  if (const int e = Check(FsOp::kListFirst, folder)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<DirListing> listing = inner().ListFirst(folder, first, error);
  if (listing == nullptr) return nullptr;
  // This entry does not pass through the wrapper's Next(), so it gets its link bit here.
  first->attributes = ListedAttributes(folder + first->name, first->attributes);
  return std::make_unique<FaultyDirListing>(*this, folder, std::move(listing));
}

int FaultyFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  if (const int e = Check(FsOp::kGetAttributes, path)) return e;
  const int error = inner().GetAttributes(path, attributes);
  if (error == 0) *attributes = ListedAttributes(path, *attributes);
  return error;
}

int FaultyFileSystem::GetAttributesIn(Folder& parent, const std::string& name,
                                      uint32_t* attributes) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kGetAttributes, path)) return e;
  const int error = inner().GetAttributesIn(parent, name, attributes);
  if (error == 0) *attributes = ListedAttributes(path, *attributes);
  return error;
}

int FaultyFileSystem::CreateFolder(const std::string& path) {
  if (const int e = Check(FsOp::kCreateFolder, path)) return e;
  return inner().CreateFolder(path);
}

bool FaultyFileSystem::FolderExists(const std::string& path) {
  if (Check(FsOp::kFolderExists, path) != 0) return false;
  return inner().FolderExists(path);
}

int FaultyFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  if (const int e = Check(FsOp::kOpenFolder, path)) return e;
  return inner().OpenFolder(path, folder);
}

// Failed and counted as kOpenToList when opened to be listed, else as kOpenSubFolder.
int FaultyFileSystem::OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                    std::unique_ptr<Folder>* folder) {
  const std::string path = PathInFolder(parent, name);
  // The separator is added so that the hook gets the folder in the form used for listings.
  if (use == SubFolderUse::kList && before_reach_) before_reach_(path + kPathSeparator);
  const FsOp op = use == SubFolderUse::kList ? FsOp::kOpenToList : FsOp::kOpenSubFolder;
  if (const int e = Check(op, path)) return e;
  // Comes after the check, so an injected fault wins over kErrorLink and the attempt is counted
  // either way. The real folder is never opened.
  if (IsPretendLink(path)) return kErrorLink;
  return inner().OpenSubFolder(parent, name, use, folder);
}

std::unique_ptr<DirListing> FaultyFileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                             int* error) {
  std::string path = folder.path();
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  // Shares kListFirst with ListFirst, so one fault covers both ways of starting a listing. The
  // hook is not called here, since OpenSubFolder already called it for a folder opened with kList.
  if (const int e = Check(FsOp::kListFirst, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<DirListing> listing = inner().ListOpenFolder(folder, first, error);
  if (listing == nullptr) return nullptr;
  first->attributes = ListedAttributes(path + first->name, first->attributes);
  return std::make_unique<FaultyDirListing>(*this, path, std::move(listing));
}

int FaultyFileSystem::CheckSubFolder(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kCheckSubFolder, path)) return e;
  if (IsPretendLink(path)) return kErrorLink;
  return inner().CheckSubFolder(parent, name);
}

int FaultyFileSystem::OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) {
  if (const int e = Check(FsOp::kOpenParentFolder, folder.path())) return e;
  return inner().OpenParentFolder(folder, parent);
}

int FaultyFileSystem::ListFolder(Folder& folder, std::vector<DirEntry>* entries) {
  if (const int e = Check(FsOp::kListFolder, folder.path())) {
    entries->clear();
    return e;
  }
  const int error = inner().ListFolder(folder, entries);
  std::vector<DirEntry> listed;
  // Runs whatever the inner call returned, so entries delivered along with an error are filtered
  // and marked as well.
  for (DirEntry& entry : *entries) {
    const std::string path = PathInFolder(folder, entry.name);
    // The removed link is still a real entry on the disk, so the wrapped system keeps reporting it
    // and it has to be dropped here.
    if (removed_links_.count(path) != 0) continue;
    entry.attributes = ListedAttributes(path, entry.attributes);
    listed.push_back(std::move(entry));
  }
  entries->swap(listed);
  return error;
}

int FaultyFileSystem::CreateSubFolder(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kCreateSubFolder, path)) return e;
  return inner().CreateSubFolder(parent, name);  // a pretended link's name is taken on the disk
}

int FaultyFileSystem::RemoveSubFolder(Folder& parent, const std::string& name, bool force) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kRemoveSubFolder, path)) return e;
  if (IsPretendLink(path)) return kErrorLink;
  return inner().RemoveSubFolder(parent, name, force);
}

int FaultyFileSystem::RemoveEntry(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kRemoveEntry, path)) return e;
  if (IsPretendLink(path)) {
    // Taken only now because IsPretendLink() locks the same mutex. Moving the path from one set to
    // the other ends the pretence without touching the disk, so what the real folder holds
    // survives.
    std::lock_guard lock(mutex_);
    links_.erase(path);
    removed_links_.insert(path);
    return 0;
  }
  return inner().RemoveEntry(parent, name);
}

// A pretended link is never removed as a temporary file.
int FaultyFileSystem::RemoveStaleTemporary(Folder& parent, const std::string& name) {
  // There is no FsOp for this call, so it is not counted and no fault can fail it.
  if (IsPretendLink(PathInFolder(parent, name))) return kErrorLink;
  return inner().RemoveStaleTemporary(parent, name);
}

int FaultyFileSystem::MakeRemovable(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kMakeRemovable, path)) return e;
  // Reports success without changing the attributes of the real folder behind the link.
  if (IsPretendLink(path)) return 0;
  return inner().MakeRemovable(parent, name);
}

int FaultyFileSystem::LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) {
  if (const int e = Check(FsOp::kLockFolder, folder.path())) return e;
  return inner().LockFolder(folder, lock);
}

std::unique_ptr<TextFile> FaultyFileSystem::AppendText(const std::string& path, int* error) {
  if (const int e = Check(FsOp::kAppendText, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<TextFile> file = inner().AppendText(path, error);
  if (file == nullptr) return nullptr;
  // The last argument marks the file as not created: a failed close then closes it instead of
  // discarding it, and pretended links are not consulted.
  return std::make_unique<FaultyTextFile>(*this, path, std::move(file), false);
}

std::unique_ptr<TextFile> FaultyFileSystem::CreateText(Folder* folder, const std::string& name,
                                                       const TextFileOptions& options, int* error) {
  // With no folder, `name` is itself the whole path.
  const std::string path = folder != nullptr ? PathInFolder(*folder, name) : name;
  if (const int e = Check(FsOp::kCreateText, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<TextFile> file = inner().CreateText(folder, name, options, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyTextFile>(*this, path, std::move(file), true);
}

int FaultyFileSystem::GetFileLength(const std::string& path, int64_t* length) {
  if (const int e = Check(FsOp::kGetFileLength, path)) return e;
  return inner().GetFileLength(path, length);
}

int FaultyFileSystem::RenameFile(const std::string& from, const std::string& to) {
  // Both paths go into one check, so a rename counts once, and a fault may name either the source
  // or the target.
  if (const int e = Check(FsOp::kRenameFile, from, to)) return e;
  return inner().RenameFile(from, to);
}

}  // namespace velmora::testing
