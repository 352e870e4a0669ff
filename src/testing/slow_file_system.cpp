/*
 * Puts a counted sleep in front of calls that the inner file system then carries out, with its
 * results and errors handed back unchanged. Listings and text files are returned inside
 * SlowListing and SlowTextFile, which call Wait() on the SlowFileSystem for their later delays, so
 * it must outlive them. The threads share one atomic counter and no lock, which lets their waits
 * overlap. Calls without an override here, such as LockFolder and HoldsLines, are passed on
 * without a wait.
 */
#include "testing/slow_file_system.h"

#include <thread>

namespace velmora::testing {
namespace {

class SlowListing : public DirListing {
 public:
  SlowListing(SlowFileSystem& fs, std::unique_ptr<DirListing> inner)
      : fs_(fs), inner_(std::move(inner)) {}
  bool Next(DirEntry* entry) override {
    // The first entry came with the call that made the listing, so the 64th Next() asks for entry
    // 65, the first of the second batch.
    if (++read_ % SlowFileSystem::kListingBatch == 0) fs_.Wait();
    if (inner_->Next(entry)) return true;
    // Left out when this same call has already waited above. With exactly 64 entries the 64th
    // Next() waits once and finds the end; with 65 entries the 64th waits for the batch and the
    // 65th waits for the end.
    if (read_ % SlowFileSystem::kListingBatch != 0) fs_.Wait();  // the empty batch at the end
    return false;
  }

 private:
  SlowFileSystem& fs_;
  std::unique_ptr<DirListing> inner_;
  int read_ = 0;  // entries asked for after the first
};

// A file waits when it closes; one closed ahead waits then, and once more at its Close() only
// for what waited (a file that replaces another).
class SlowTextFile : public ForwardingTextFile {
 public:
  SlowTextFile(SlowFileSystem& fs, std::unique_ptr<TextFile> inner)
      : ForwardingTextFile(std::move(inner)), fs_(fs) {}
  int Close() override {
    // After CloseAhead() a second wait is due only if the inner file has no identity and is not
    // unchanged. This is asked before inner().Close(), while the file is still as CloseAhead()
    // left it.
    if (!closed_ahead_ || (inner().identity() == FileIdentity{} && !inner().Unchanged())) {
      fs_.Wait();
    }
    return inner().Close();
  }
  int CloseAhead(bool take_free_name) override {
    fs_.Wait();
    // Set whatever the inner call returns, so a CloseAhead() that fails has also had its wait.
    closed_ahead_ = true;
    return inner().CloseAhead(take_free_name);
  }

 private:
  SlowFileSystem& fs_;
  bool closed_ahead_ = false;
};

}  // namespace

// Counts before it sleeps, so waits() includes waits still in progress. Four threads that call at
// once add 4 to the count but spend about one latency together.
void SlowFileSystem::Wait() {
  ++waits_;
  std::this_thread::sleep_for(latency_);
}

std::unique_ptr<DirListing> SlowFileSystem::ListFirst(const std::string& folder, DirEntry* first,
                                                      int* error) {
  Wait();
  std::unique_ptr<DirListing> listing = inner().ListFirst(folder, first, error);
  // Null has to stay null so that the caller sees the failure; a SlowListing around it would look
  // like a listing and crash on Next(). The failed start has still cost its wait.
  if (listing == nullptr) return nullptr;
  return std::make_unique<SlowListing>(*this, std::move(listing));
}

// Like the other plain calls below, this waits first and asks afterwards, so the answer shows the
// state after the delay, and a call that fails takes as long as one that succeeds.
int SlowFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  Wait();
  return inner().GetAttributes(path, attributes);
}

int SlowFileSystem::CreateFolder(const std::string& path) {
  Wait();
  return inner().CreateFolder(path);
}

bool SlowFileSystem::FolderExists(const std::string& path) {
  Wait();
  return inner().FolderExists(path);
}

int SlowFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  Wait();
  return inner().OpenFolder(path, folder);
}

// A folder opened to be listed waits once, as a listing by path waits once to start; the
// listing of the open folder then waits per batch only.
int SlowFileSystem::OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                                  std::unique_ptr<Folder>* folder) {
  Wait();
  return inner().OpenSubFolder(parent, name, use, folder);
}

int SlowFileSystem::CheckSubFolder(Folder& parent, const std::string& name) {
  Wait();
  return inner().CheckSubFolder(parent, name);
}

std::unique_ptr<DirListing> SlowFileSystem::ListOpenFolder(Folder& folder, DirEntry* first,
                                                           int* error) {
  std::unique_ptr<DirListing> listing = inner().ListOpenFolder(folder, first, error);
  if (listing == nullptr) return nullptr;
  return std::make_unique<SlowListing>(*this, std::move(listing));
}

int SlowFileSystem::OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) {
  Wait();
  return inner().OpenParentFolder(folder, parent);
}

int SlowFileSystem::ListFolder(Folder& folder, std::vector<DirEntry>* entries) {
  Wait();
  const int error = inner().ListFolder(folder, entries);
  // The inner call brings all entries at once, so the waits for further batches are made up here,
  // one for each full 64 entries. Together with the wait above, 10 entries cost 1 wait, 64 cost 2
  // and 130 cost 3. The subtraction cannot wrap around, as it runs only while at least 64 are
  // left.
  for (std::size_t n = entries->size(); n >= kListingBatch; n -= kListingBatch) Wait();
  return error;
}

int SlowFileSystem::CreateSubFolder(Folder& parent, const std::string& name) {
  Wait();
  return inner().CreateSubFolder(parent, name);
}

int SlowFileSystem::RemoveSubFolder(Folder& parent, const std::string& name, bool force) {
  Wait();
  return inner().RemoveSubFolder(parent, name, force);
}

int SlowFileSystem::RemoveEntry(Folder& parent, const std::string& name) {
  Wait();
  return inner().RemoveEntry(parent, name);
}

int SlowFileSystem::RemoveStaleTemporary(Folder& parent, const std::string& name) {
  Wait();
  return inner().RemoveStaleTemporary(parent, name);
}

int SlowFileSystem::MakeRemovable(Folder& parent, const std::string& name) {
  Wait();
  return inner().MakeRemovable(parent, name);
}

// Opening costs one wait and the wrapper adds those for closing. Written lines are passed on
// without a wait, however many there are.
std::unique_ptr<TextFile> SlowFileSystem::AppendText(const std::string& path, int* error) {
  Wait();
  std::unique_ptr<TextFile> file = inner().AppendText(path, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<SlowTextFile>(*this, std::move(file));
}

std::unique_ptr<TextFile> SlowFileSystem::CreateText(Folder* folder, const std::string& name,
                                                     const TextFileOptions& options, int* error) {
  Wait();
  std::unique_ptr<TextFile> file = inner().CreateText(folder, name, options, error);
  // A null file is not wrapped, because ForwardingTextFile dereferences its inner file without a
  // check.
  if (file == nullptr) return nullptr;
  return std::make_unique<SlowTextFile>(*this, std::move(file));
}

int SlowFileSystem::GetFileLength(const std::string& path, int64_t* length) {
  Wait();
  return inner().GetFileLength(path, length);
}

// One wait covers the whole rename, though it names two paths.
int SlowFileSystem::RenameFile(const std::string& from, const std::string& to) {
  Wait();
  return inner().RenameFile(from, to);
}

}  // namespace velmora::testing
