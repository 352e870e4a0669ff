#pragma once

// A FileSystem that answers as a distant server does: every call waits a fixed latency before
// it is passed on, and calls from several threads wait at the same time, not one after another.
// A listing waits when it starts, then once per batch of entries and once to learn that it has
// ended; a text file waits when it closes. For tests and benchmarks of work that overlaps.

#include <atomic>
#include <chrono>

#include "testing/forwarding_file_system.h"

namespace velmora::testing {

class SlowFileSystem : public ForwardingFileSystem {
 public:
  /// The entries that one wait of a listing brings.
  static constexpr int kListingBatch = 64;

  /// Passes calls on to `inner` after `latency` each; `inner` must outlive this object.
  SlowFileSystem(FileSystem& inner, std::chrono::microseconds latency)
      : ForwardingFileSystem(inner), latency_(latency) {}

  /// The waits so far, from every thread.
  long long waits() const { return waits_.load(); }
  /// Waits one latency and counts it.
  void Wait();

  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override;
  int GetAttributes(const std::string& path, uint32_t* attributes) override;
  int CreateFolder(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override;
  int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                    std::unique_ptr<Folder>* folder) override;
  int CheckSubFolder(Folder& parent, const std::string& name) override;
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override;
  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override;
  int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override;
  int CreateSubFolder(Folder& parent, const std::string& name) override;
  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override;
  int RemoveEntry(Folder& parent, const std::string& name) override;
  int RemoveStaleTemporary(Folder& parent, const std::string& name) override;
  int MakeRemovable(Folder& parent, const std::string& name) override;
  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override;
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override;
  int GetFileLength(const std::string& path, int64_t* length) override;
  int RenameFile(const std::string& from, const std::string& to) override;

 private:
  const std::chrono::microseconds latency_;
  std::atomic<long long> waits_{0};
};

}  // namespace velmora::testing
