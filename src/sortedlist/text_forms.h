#pragma once

// Text-mode comparison forms made apart from a sorted list: on any thread with that thread's
// own collator, or split across a few threads for a long run of keys. A form made here for a
// key is byte for byte the form clsSortedList::Add makes for it with an equal collator, so
// clsSortedList::AddWithForm may take it instead.
//
// Making forms for a folder just listed on another thread (a read-ahead worker, say):
//
//   std::unique_ptr<Collator> collator = list.CloneCollator();  // on the list's thread
//   ...                                                         // then, on the worker:
//   PackedTexts forms;
//   AppendTextForms(*collator, names, &forms);
//
// or MakeCaseBlindCollator() called on the worker, when the list uses the default collator.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collator.h"

namespace velmora {

/// Texts kept one after another in one buffer, numbered from 0: a run of keys or of forms
/// costs two allocations, not one per text.
class PackedTexts {
 public:
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  /// All the texts' bytes together.
  std::size_t bytes() const { return bytes_.size(); }

  /// Text `i`, 0 <= i < size(); valid until the next change.
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_.data() + Begin(i), End(i) - Begin(i));
  }
  /// Where text `i` begins and ends in the bytes of all texts together.
  std::size_t Begin(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  std::size_t End(std::size_t i) const { return ends_[i]; }

  /// Hands over the bytes of all texts together and the end of each text in them, leaving
  /// this empty.
  void Take(std::string* bytes, std::vector<std::size_t>* ends) {
    bytes->clear();
    bytes->swap(bytes_);
    ends->clear();
    ends->swap(ends_);
  }

  void push_back(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
  }
  /// Appends the form of `key` that `collator` makes, as one text.
  void AppendSortKey(Collator& collator, std::string_view key) {
    collator.AppendSortKey(key, &bytes_);
    ends_.push_back(bytes_.size());
  }
  /// Appends every text of `other`, in order.
  void Append(const PackedTexts& other);

  void reserve(std::size_t count, std::size_t bytes) {
    ends_.reserve(count);
    bytes_.reserve(bytes);
  }
  /// Drops the texts and keeps the allocation.
  void clear() {
    bytes_.clear();
    ends_.clear();
  }
  /// Drops the texts and the allocation.
  void Release() {
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;  // where each text ends in bytes_
};

/// Appends to `forms` the text-mode form of each of `keys`, in order, made with `collator`.
/// Runs on any thread that owns `collator`.
void AppendTextForms(Collator& collator, const PackedTexts& keys, PackedTexts* forms);

/// The fewest keys that MakeTextForms splits across threads. On ICU a key takes about
/// 0.5 us, so a folder below it is keyed on the calling thread in about 2 ms, while starting
/// the threads and cloning their collators costs a few tenths of a millisecond.
inline constexpr std::size_t kParallelFormsThreshold = 4096;
/// The fewest keys that MakeTextForms gives a thread, so that no thread starts for little.
inline constexpr std::size_t kFormsPerThread = 2048;

/// The threads MakeTextForms uses at most: std::thread::hardware_concurrency(), at least 1
/// and at most 8.
int FormThreads();

/// The forms of `keys` as AppendTextForms(collator, keys) makes them. For at least
/// kParallelFormsThreshold keys, and when `threads` is above 1, the keys are cut into
/// contiguous shares of at least kFormsPerThread keys, at most `threads` of them: the calling
/// thread makes the first share with `collator`, a worker each of the others with a Clone()
/// of it. Every worker has ended when the call returns. Whatever cannot go to a worker (a
/// collator that cannot be cloned, a thread that cannot be started) is made on the calling
/// thread, so the result is the same in every case.
PackedTexts MakeTextForms(Collator& collator, const PackedTexts& keys, int threads = FormThreads());

}  // namespace velmora
