/*
 * Two adapters that hold an inner object and hand calls to it with the same arguments and the same
 * result, keeping no state besides. ForwardingFileSystem borrows its inner file system by
 * reference, while ForwardingTextFile owns its inner file. A derived double overrides the calls it
 * changes and reaches the wrapped object through the protected inner(). Listings, folders and text
 * files come back just as the inner system made them, so a double that wants to change how those
 * behave must wrap them itself.
 */
#pragma once

// A FileSystem and a TextFile that pass every call on to another one: the one base of the test
// doubles that change only a few of the calls, so that a call added to the platform's
// interface is passed on by every double unless it says otherwise.

#include <memory>

#include "platform/file_system.h"

namespace velmora::testing {

// Calls go to inner_ and not back to this object. When the inner system builds one operation out
// of others, those steps therefore do not pass through the overrides of a derived double.
class ForwardingFileSystem : public FileSystem {
 public:
  /// Passes calls on to `inner`, which must outlive this object.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  // Next() on the returned listing goes straight to the inner system's object. A double that
  // changes how entries arrive has to wrap the listing both here and in ListOpenFolder.
  std::unique_ptr<DirListing> ListFirst(const std::string& folder, DirEntry* first,
                                        int* error) override {
    return inner_.ListFirst(folder, first, error);
  }
  int GetAttributes(const std::string& path, uint32_t* attributes) override {
    return inner_.GetAttributes(path, attributes);
  }
  int GetAttributesIn(Folder& parent, const std::string& name, uint32_t* attributes) override {
    return inner_.GetAttributesIn(parent, name, attributes);
  }
  int CreateFolder(const std::string& path) override { return inner_.CreateFolder(path); }
  // The questions about error codes go to the inner system because the codes come from its calls.
  // A double that makes up an error should pick one that the inner system can classify, or
  // override these as well.
  bool IsAlreadyExists(int error) const override { return inner_.IsAlreadyExists(error); }
  bool IsNotFolder(int error) const override { return inner_.IsNotFolder(error); }
  bool IsNoSpace(int error) const override { return inner_.IsNoSpace(error); }
  bool FolderExists(const std::string& path) override { return inner_.FolderExists(path); }
  bool IsOnShare(const std::string& path) override { return inner_.IsOnShare(path); }
  // The folder handed out belongs to the inner system's own type and is later given back to it by
  // the calls that take a Folder&. A double with a folder type of its own would have to unwrap it
  // in each of them.
  int OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override {
    return inner_.OpenFolder(path, folder);
  }
  int OpenSubFolder(Folder& parent, const std::string& name, SubFolderUse use,
                    std::unique_ptr<Folder>* folder) override {
    return inner_.OpenSubFolder(parent, name, use, folder);
  }
  int CheckSubFolder(Folder& parent, const std::string& name) override {
    return inner_.CheckSubFolder(parent, name);
  }
  std::unique_ptr<DirListing> ListOpenFolder(Folder& folder, DirEntry* first, int* error) override {
    return inner_.ListOpenFolder(folder, first, error);
  }
  int OpenParentFolder(Folder& folder, std::unique_ptr<Folder>* parent) override {
    return inner_.OpenParentFolder(folder, parent);
  }
  int ListFolder(Folder& folder, std::vector<DirEntry>* entries) override {
    return inner_.ListFolder(folder, entries);
  }
  int CreateSubFolder(Folder& parent, const std::string& name) override {
    return inner_.CreateSubFolder(parent, name);
  }
  int RemoveSubFolder(Folder& parent, const std::string& name, bool force) override {
    return inner_.RemoveSubFolder(parent, name, force);
  }
  int RemoveEntry(Folder& parent, const std::string& name) override {
    return inner_.RemoveEntry(parent, name);
  }
  int RemoveStaleTemporary(Folder& parent, const std::string& name) override {
    return inner_.RemoveStaleTemporary(parent, name);
  }
  int MakeRemovable(Folder& parent, const std::string& name) override {
    return inner_.MakeRemovable(parent, name);
  }
  int LockFolder(Folder& folder, std::unique_ptr<FolderLock>* lock) override {
    return inner_.LockFolder(folder, lock);
  }
  // The file comes back unwrapped, so overriding this method alone changes the opening but not the
  // writes or the close.
  std::unique_ptr<TextFile> AppendText(const std::string& path, int* error) override {
    return inner_.AppendText(path, error);
  }
  std::unique_ptr<TextFile> CreateText(Folder* folder, const std::string& name,
                                       const TextFileOptions& options, int* error) override {
    return inner_.CreateText(folder, name, options, error);
  }
  int HoldsLines(Folder* folder, const std::string& name, const TextFileOptions& options,
                 const std::vector<std::string>& lines, bool* same) override {
    return inner_.HoldsLines(folder, name, options, lines, same);
  }
  int GetFileLength(const std::string& path, int64_t* length) override {
    return inner_.GetFileLength(path, length);
  }
  int RenameFile(const std::string& from, const std::string& to) override {
    return inner_.RenameFile(from, to);
  }

 protected:
  // Overrides must go on through inner(); calling the method of the same name directly would call
  // the override again without end. Const overrides, such as one of IsNoSpace, get the const form.
  FileSystem& inner() { return inner_; }
  const FileSystem& inner() const { return inner_; }

 private:
  FileSystem& inner_;
};

// Destroying the wrapper destroys the wrapped file too, with no Close() or Discard() called on the
// way by this class.
class ForwardingTextFile : public TextFile {
 public:
  // `inner` must not be null, as the calls below dereference it without a check. AppendText and
  // CreateText can return null, so a double tests for that before it wraps the result.
  explicit ForwardingTextFile(std::unique_ptr<TextFile> inner) : inner_(std::move(inner)) {}

  int WriteLine(std::string_view line_utf8) override { return inner_->WriteLine(line_utf8); }
  int Length(int64_t* length) override { return inner_->Length(length); }
  int Close() override { return inner_->Close(); }
  // Close() and CloseAhead() are passed on separately, so a double that changes what closing does
  // has to consider both.
  int CloseAhead(bool take_free_name) override { return inner_->CloseAhead(take_free_name); }
  void Discard() override { inner_->Discard(); }
  bool Unchanged() const override { return inner_->Unchanged(); }
  FileIdentity identity() const override { return inner_->identity(); }
  int StillAt(const std::string& path) override { return inner_->StillAt(path); }
  int Lock() override { return inner_->Lock(); }
  void Unlock() override { inner_->Unlock(); }

 protected:
  TextFile& inner() { return *inner_; }

 private:
  std::unique_ptr<TextFile> inner_;
};

}  // namespace velmora::testing
