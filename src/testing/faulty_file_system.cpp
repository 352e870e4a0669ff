/*
 * Layers injected errors and pretended links over another file system. A call that can be failed
 * goes through Check, which counts it and may answer with an error, before it reaches the wrapped
 * object. Listings and text files are returned in wrappers that bring their later calls back to
 * the same Check, under the path they were opened with. Rules, counters and the links still in
 * place are used under one mutex, which is not held while the wrapped file system is called.
 */
#include "testing/faulty_file_system.h"

#include <utility>

namespace velmora::testing {
namespace {

// An empty `part` is found at position 0, which is how a fault without a path part matches any
// path.
bool Contains(const std::string& path, const std::string& part) {
  return path.find(part) != std::string::npos;
}

// Refers to the file system that made it and so must not outlive it. `folder_` has to end in a
// separator, because entry names are appended as they are: "dir/" + "sub" can find a link, "dir" +
// "sub" would look up "dirsub".
class FaultyDirListing final : public DirListing {
 public:
  FaultyDirListing(FaultyFileSystem& fs, std::string folder, std::unique_ptr<DirListing> inner)
      : fs_(fs), folder_(std::move(folder)), inner_(std::move(inner)) {}

  bool Next(DirEntry* entry) override {
    // The inner listing is not advanced on a failure, so no entry is lost: after a fault with
    // `times` 1, the next call returns it.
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

class FaultyTextFile final : public TextFile {
 public:
  FaultyTextFile(FaultyFileSystem& fs, std::string path, std::unique_ptr<TextFile> inner,
                 bool created)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)), created_(created) {}

  int WriteLine(std::string_view line_utf8) override {
    if (const int error = fs_.Check(FsOp::kWriteLine, path_)) return error;
    return inner_->WriteLine(line_utf8);
  }

  int Length(int64_t* length) override {
    if (const int error = fs_.Check(FsOp::kTextLength, path_)) return error;
    return inner_->Length(length);
  }

  int Close() override {
    // The outcome is settled before the inner file is touched, since a created file that fails
    // must be discarded and not closed.
    int error = fs_.Check(FsOp::kTextClose, path_);
    // A created file at a pretended link is refused here and not in CreateText. An injected error
    // wins over kErrorLink.
    if (error == 0 && created_ && fs_.IsPretendLink(path_)) error = kErrorLink;
    if (error != 0) {
      if (created_) {
        inner_->Discard();
      } else {
        (void)inner_->Close();
      }
      return error;
    }
    return inner_->Close();
  }

  // Discard, Unchanged, Lock and Unlock have no FsOp, so they are neither counted nor failed.
  void Discard() override { inner_->Discard(); }
  bool Unchanged() const override { return inner_->Unchanged(); }

  int StillAt(const std::string& path) override {
    // Faults are matched against the path the file was opened under, not the `path` being asked
    // about.
    if (const int error = fs_.Check(FsOp::kTextStillAt, path_)) return error;
    return inner_->StillAt(path);
  }
  int Lock() override { return inner_->Lock(); }
  void Unlock() override { inner_->Unlock(); }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
  std::unique_ptr<TextFile> inner_;
  // True for a file from CreateText, false for one from AppendText; Close chooses between
  // discarding and closing by it.
  bool created_;
};

}  // namespace

std::string PathInFolder(const Folder& folder, const std::string& name) {
  std::string path = folder.path();
  // A root already ends in the separator, and doubling it would give a path that equals no stored
  // link. With '/' as separator, "/" and "a" give "/a", and "/tmp" and "a" give "/tmp/a".
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  return path + name;
}

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::Inject(Fault fault) {
  std::lock_guard lock(mutex_);
  // The rule starts with no matches, so `skip` and `times` count from now on, not from calls made
  // earlier.
  rules_.push_back({std::move(fault), 0});
}

void FaultyFileSystem::ClearFaults() {
  std::lock_guard lock(mutex_);
  // The match counts go with the rules; pretended links stay in force.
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
  // Asks `inner_` directly, so this opening is neither counted nor failed. If the parent cannot be
  // opened, the path is kept as given, and a call sees the link only under that exact text.
  if (slash != std::string::npos && inner_.OpenFolder(path.substr(0, slash), &parent) == 0) {
    path = PathInFolder(*parent, path.substr(slash + 1));
  }
  std::lock_guard lock(mutex_);
  links_.insert(std::move(path));
}

bool FaultyFileSystem::IsPretendLink(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Whole strings are compared, so another spelling of the path, or something below the link, does
  // not count as the link.
  return links_.count(path) != 0;
}

uint32_t FaultyFileSystem::ListedAttributes(const std::string& path, uint32_t attributes) const {
  // IsPretendLink takes the mutex, which is not recursive, so this must not be called with it
  // held.
  return IsPretendLink(path) ? attributes | kAttrReparsePoint : attributes;
}

// Rules are tried in order. One that matches but lets the call pass still counts the match, and
// the search goes on; one that fails the call ends the search, so later rules do not count that
// call.
int FaultyFileSystem::Check(FsOp op, const std::string& path, const std::string& other_path) {
  std::lock_guard lock(mutex_);
  ++calls_[static_cast<int>(op)];
  for (Rule& rule : rules_) {
    const Fault& f = rule.fault;
    if (f.op != op) continue;
    const bool hit =
        Contains(path, f.path_part) || (!other_path.empty() && Contains(other_path, f.path_part));
    if (!hit) continue;
    // `index` is the number of earlier matches. With `skip` 1 and `times` 2, index 0 passes, 1 and
    // 2 fail, and 3 onwards pass again.
    const int index = rule.matched++;
    if (index < f.skip) continue;
    if (f.times != kAlways && index >= f.skip + f.times) continue;
    ++failures_[static_cast<int>(op)];
    // A fault's `error` has to be non-zero, since callers take 0 as leave to go on.
    return f.error;
  }
  return 0;
}

std::unique_ptr<DirListing> FaultyFileSystem::ListFirst(const std::string& folder, DirEntry* first,
                                                        int* error) {
  // Runs with no lock held, so the hook may call this object's methods, and it runs even when a
  // fault then fails the call.
  if (before_reach_) before_reach_(folder);
  if (const int e = Check(FsOp::kListFirst, folder)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<DirListing> inner = inner_.ListFirst(folder, first, error);
  if (inner == nullptr) return nullptr;
  // The first entry comes back here and not through Next, so it is marked here; the wrapper marks
  // the later ones.
  first->attributes = ListedAttributes(folder + first->name, first->attributes);
  return std::make_unique<FaultyDirListing>(*this, folder, std::move(inner));
}

int FaultyFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  if (const int e = Check(FsOp::kGetAttributes, path)) return e;
  const int error = inner_.GetAttributes(path, attributes);
  if (error == 0) *attributes = ListedAttributes(path, *attributes);
  return error;
}

int FaultyFileSystem::GetAttributesIn(Folder& parent, const std::string& name,
                                      uint32_t* attributes) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kGetAttributes, path)) return e;
  const int error = inner_.GetAttributesIn(parent, name, attributes);
  if (error == 0) *attributes = ListedAttributes(path, *attributes);
  return error;
}

int FaultyFileSystem::CreateFolder(const std::string& path) {
  if (const int e = Check(FsOp::kCreateFolder, path)) return e;
  return inner_.CreateFolder(path);
}

bool FaultyFileSystem::IsAlreadyExists(int error) const {
  // Injected codes are judged by the wrapped file system too, so a fault can imitate a taken name
  // with a code that it recognises.
  return inner_.IsAlreadyExists(error);
}

bool FaultyFileSystem::IsNotFolder(int error) const {
  return inner_.IsNotFolder(error);
}

bool FaultyFileSystem::FolderExists(const std::string& path) {
  if (Check(FsOp::kFolderExists, path) != 0) return false;
  return inner_.FolderExists(path);
}

int FaultyFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  if (const int e = Check(FsOp::kOpenFolder, path)) return e;
  return inner_.OpenFolder(path, folder);
}

int FaultyFileSystem::OpenSubFolder(Folder& parent, const std::string& name,
                                    std::unique_ptr<Folder>* folder) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kOpenSubFolder, path)) return e;
  // Comes after Check, so the attempt is counted and an injected error wins. The call must stop
  // here, because `inner_` would open the real folder.
  if (IsPretendLink(path)) return kErrorLink;
  return inner_.OpenSubFolder(parent, name, folder);
}

int FaultyFileSystem::OpenMadeSubFolder(Folder& parent, const std::string& name,
                                        std::unique_ptr<Folder>* folder) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kOpenSubFolder, path)) return e;
  if (IsPretendLink(path)) return kErrorLink;
  // Goes straight to the inner method and not through OpenSubFolder above, which would run Check a
  // second time.
  return inner_.OpenMadeSubFolder(parent, name, folder);
}

int FaultyFileSystem::OpenSubFolderToList(Folder& parent, const std::string& name,
                                          std::unique_ptr<Folder>* folder) {
  const std::string path = PathInFolder(parent, name);
  // The separator is added for the hook alone; the link lookup needs the path as PathInFolder
  // builds it.
  if (before_reach_) before_reach_(path + kPathSeparator);
  if (const int e = Check(FsOp::kOpenToList, path)) return e;
  if (IsPretendLink(path)) return kErrorLink;
  return inner_.OpenSubFolderToList(parent, name, folder);
}

std::unique_ptr<DirListing> FaultyFileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                             int* error) {
  std::string path = folder.path();
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  // The hook is not called here: for a folder opened by OpenSubFolderToList it has already run.
  if (const int e = Check(FsOp::kListFirst, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<DirListing> inner = inner_.ListOpenFolder(folder, first, error);
  if (inner == nullptr) return nullptr;
  first->attributes = ListedAttributes(path + first->name, first->attributes);
  return std::make_unique<FaultyDirListing>(*this, path, std::move(inner));
}

int FaultyFileSystem::CheckSubFolder(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kCheckSubFolder, path)) return e;
  if (IsPretendLink(path)) return kErrorLink;
  return inner_.CheckSubFolder(parent, name);
}

int FaultyFileSystem::OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) {
  if (const int e = Check(FsOp::kOpenParentFolder, folder.path())) return e;
  return inner_.OpenParentFolder(folder, parent);
}

int FaultyFileSystem::ListFolder(Folder& folder, std::vector<DirEntry>* entries) {
  if (const int e = Check(FsOp::kListFolder, folder.path())) {
    entries->clear();
    return e;
  }
  const int error = inner_.ListFolder(folder, entries);
  // The real folder behind a removed link is still on the disk and still listed by `inner_`, so
  // entries are filtered into a second vector, which keeps their order. This is done whatever
  // `error` is.
  std::vector<DirEntry> listed;
  for (DirEntry& entry : *entries) {
    const std::string path = PathInFolder(folder, entry.name);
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
  return inner_.CreateSubFolder(parent, name);  // a pretended link's name is taken on the disk
}

int FaultyFileSystem::RemoveSubFolder(Folder& parent, const std::string& name, bool force) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kRemoveSubFolder, path)) return e;
  // `force` makes no difference to a pretended link.
  if (IsPretendLink(path)) return kErrorLink;
  return inner_.RemoveSubFolder(parent, name, force);
}

int FaultyFileSystem::RemoveEntry(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kRemoveEntry, path)) return e;
  if (IsPretendLink(path)) {
    // IsPretendLink has released the mutex by now, so it is not locked twice. Moving the path
    // between the sets ends the pretence: later calls on it no longer get kErrorLink.
    std::lock_guard lock(mutex_);
    links_.erase(path);
    removed_links_.insert(path);
    return 0;
  }
  return inner_.RemoveEntry(parent, name);
}

// A pretended link is never removed as a temporary file.
int FaultyFileSystem::RemoveStaleTemporary(Folder& parent, const std::string& name) {
  // There is no FsOp for this call, so it does not go through Check.
  if (IsPretendLink(PathInFolder(parent, name))) return kErrorLink;
  return inner_.RemoveStaleTemporary(parent, name);
}

int FaultyFileSystem::MakeRemovable(Folder& parent, const std::string& name) {
  const std::string path = PathInFolder(parent, name);
  if (const int e = Check(FsOp::kMakeRemovable, path)) return e;
  // Reports success and leaves the real folder as it is, just as RemoveEntry does for a link.
  if (IsPretendLink(path)) return 0;
  return inner_.MakeRemovable(parent, name);
}

std::unique_ptr<TextFile> FaultyFileSystem::AppendText(const std::string& path, int* error) {
  if (const int e = Check(FsOp::kAppendText, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<TextFile> inner = inner_.AppendText(path, error);
  if (inner == nullptr) return nullptr;
  // `false` marks a file that was not created here: a failed Close still closes it and keeps its
  // lines.
  return std::make_unique<FaultyTextFile>(*this, path, std::move(inner), false);
}

std::unique_ptr<TextFile> FaultyFileSystem::CreateText(Folder* folder, const std::string& name,
                                                       const TextFileOptions& options, int* error) {
  // Without a folder, `name` itself is the path that faults and links are matched against.
  const std::string path = folder != nullptr ? PathInFolder(*folder, name) : name;
  if (const int e = Check(FsOp::kCreateText, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<TextFile> inner = inner_.CreateText(folder, name, options, error);
  if (inner == nullptr) return nullptr;
  return std::make_unique<FaultyTextFile>(*this, path, std::move(inner), true);
}

int FaultyFileSystem::GetFileLength(const std::string& path, int64_t* length) {
  if (const int e = Check(FsOp::kGetFileLength, path)) return e;
  return inner_.GetFileLength(path, length);
}

int FaultyFileSystem::RenameFile(const std::string& from, const std::string& to) {
  // Both paths go into one Check, so a rename is one call and one match even when both contain the
  // path part.
  if (const int e = Check(FsOp::kRenameFile, from, to)) return e;
  return inner_.RenameFile(from, to);
}

}  // namespace velmora::testing
