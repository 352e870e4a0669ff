#include "testing/faulty_file_system.h"

#include <utility>

namespace velmora::testing {
namespace {

bool Contains(const std::string& path, const std::string& part) {
  return path.find(part) != std::string::npos;
}

class FaultyDirListing final : public DirListing {
 public:
  FaultyDirListing(FaultyFileSystem& fs, std::string folder, std::unique_ptr<DirListing> inner)
      : fs_(fs), folder_(std::move(folder)), inner_(std::move(inner)) {}

  bool Next(DirEntry* entry) override {
    if (fs_.Check(FsOp::kListNext, folder_) != 0) return false;
    return inner_->Next(entry);
  }

 private:
  FaultyFileSystem& fs_;
  std::string folder_;
  std::unique_ptr<DirListing> inner_;
};

class FaultyTextFile final : public TextFile {
 public:
  FaultyTextFile(FaultyFileSystem& fs, std::string path, std::unique_ptr<TextFile> inner)
      : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}

  int WriteLine(std::string_view line_utf8) override {
    if (const int error = fs_.Check(FsOp::kWriteLine, path_)) return error;
    return inner_->WriteLine(line_utf8);
  }

  int Length(int64_t* length) override {
    if (const int error = fs_.Check(FsOp::kTextLength, path_)) return error;
    return inner_->Length(length);
  }

  int Close() override {
    const int error = fs_.Check(FsOp::kTextClose, path_);
    const int closed = inner_->Close();
    return error != 0 ? error : closed;
  }

 private:
  FaultyFileSystem& fs_;
  std::string path_;
  std::unique_ptr<TextFile> inner_;
};

}  // namespace

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::Inject(Fault fault) {
  rules_.push_back({std::move(fault), 0});
}

void FaultyFileSystem::ClearFaults() {
  rules_.clear();
}

int FaultyFileSystem::Calls(FsOp op) const {
  return calls_[static_cast<int>(op)];
}

int FaultyFileSystem::Failures(FsOp op) const {
  return failures_[static_cast<int>(op)];
}

int FaultyFileSystem::Check(FsOp op, const std::string& path, const std::string& other_path) {
  ++calls_[static_cast<int>(op)];
  for (Rule& rule : rules_) {
    const Fault& f = rule.fault;
    if (f.op != op) continue;
    const bool hit =
        Contains(path, f.path_part) || (!other_path.empty() && Contains(other_path, f.path_part));
    if (!hit) continue;
    const int index = rule.matched++;
    if (index < f.skip) continue;
    if (f.times != kAlways && index >= f.skip + f.times) continue;
    ++failures_[static_cast<int>(op)];
    return f.error;
  }
  return 0;
}

std::unique_ptr<DirListing> FaultyFileSystem::ListFirst(const std::string& folder, DirEntry* first,
                                                        int* error) {
  if (const int e = Check(FsOp::kListFirst, folder)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<DirListing> inner = inner_.ListFirst(folder, first, error);
  if (inner == nullptr) return nullptr;
  return std::make_unique<FaultyDirListing>(*this, folder, std::move(inner));
}

int FaultyFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  if (const int e = Check(FsOp::kGetAttributes, path)) return e;
  return inner_.GetAttributes(path, attributes);
}

int FaultyFileSystem::CreateFolder(const std::string& path) {
  if (const int e = Check(FsOp::kCreateFolder, path)) return e;
  return inner_.CreateFolder(path);
}

bool FaultyFileSystem::IsAlreadyExists(int error) const {
  return inner_.IsAlreadyExists(error);
}

bool FaultyFileSystem::FolderExists(const std::string& path) {
  if (Check(FsOp::kFolderExists, path) != 0) return false;
  return inner_.FolderExists(path);
}

int FaultyFileSystem::DeleteTree(const std::string& path) {
  if (const int e = Check(FsOp::kDeleteTree, path)) return e;
  return inner_.DeleteTree(path);
}

int FaultyFileSystem::ReadFolder(const std::string& path, FolderContents* contents) {
  if (const int e = Check(FsOp::kReadFolder, path)) {
    contents->subfolder_paths.clear();
    contents->file_count = 0;
    return e;
  }
  return inner_.ReadFolder(path, contents);
}

int FaultyFileSystem::RemoveEmptyFolder(const std::string& path) {
  if (const int e = Check(FsOp::kRemoveEmptyFolder, path)) return e;
  return inner_.RemoveEmptyFolder(path);
}

std::unique_ptr<TextFile> FaultyFileSystem::OpenText(const std::string& path, bool append,
                                                     int* error) {
  if (const int e = Check(FsOp::kOpenText, path)) {
    *error = e;
    return nullptr;
  }
  std::unique_ptr<TextFile> inner = inner_.OpenText(path, append, error);
  if (inner == nullptr) return nullptr;
  return std::make_unique<FaultyTextFile>(*this, path, std::move(inner));
}

int FaultyFileSystem::GetFileLength(const std::string& path, int64_t* length) {
  if (const int e = Check(FsOp::kGetFileLength, path)) return e;
  return inner_.GetFileLength(path, length);
}

int FaultyFileSystem::CopyFile(const std::string& from, const std::string& to) {
  if (const int e = Check(FsOp::kCopyFile, from, to)) return e;
  return inner_.CopyFile(from, to);
}

int FaultyFileSystem::DeleteFile(const std::string& path) {
  if (const int e = Check(FsOp::kDeleteFile, path)) return e;
  return inner_.DeleteFile(path);
}

}  // namespace velmora::testing
