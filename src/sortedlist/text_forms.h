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

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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
  /// The bytes of all texts together, and where each text ends in them; valid until the next
  /// change.
  std::string_view all() const { return bytes_; }
  std::span<const std::size_t> ends() const { return ends_; }
  /// The same texts in the same order.
  bool operator==(const PackedTexts&) const = default;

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

/// Makes the forms of a run of keys while the run is still growing: each time a batch of more
/// keys (about a thousand) has come, a copy of them goes to a small pool of worker threads,
/// so that the forms are mostly made by the time the last key comes; Finish then makes what is
/// left and joins the forms in the keys' order. The forms are byte for byte those
/// AppendTextForms makes with the collator the pipeline was started with.
///
///   FormPipeline pipeline;
///   for (...) {
///     keys.push_back(key);
///     if (pipeline.WantsStart(keys)) pipeline.Start(list.CloneCollator());
///     pipeline.Feed(keys);
///   }
///   PackedTexts forms = pipeline.running() ? pipeline.Finish(keys) : list.MakeForms(keys);
///
/// Belongs to one thread, which calls every member; no worker outlives Finish, Stop or the
/// pipeline itself.
class FormPipeline {
 public:
  /// A pipeline that, once started, uses up to `workers` worker threads.
  explicit FormPipeline(int workers = PipelineWorkers());
  ~FormPipeline() { Stop(); }
  FormPipeline(const FormPipeline&) = delete;
  FormPipeline& operator=(const FormPipeline&) = delete;

  /// The workers a pipeline uses by default: FormThreads() less the calling thread, which is
  /// busy listing, at least 1.
  static int PipelineWorkers();

  /// Whether a pipeline not yet started should start for `keys`: they have just reached
  /// kParallelFormsThreshold, below which a run of keys is keyed on its own thread, and no
  /// start was tried for this run.
  bool WantsStart(const PackedTexts& keys) const {
    return !tried_ && keys.size() >= kParallelFormsThreshold;
  }
  /// Starts the workers, each with a Clone() of `collator`, which the calling thread keeps
  /// for the rest. Nothing starts, and running() stays false, when `collator` is null, cannot
  /// be cloned or no thread can be started; the caller then makes the forms as before. Call
  /// it on the thread that owns `collator`'s original, at most once per run of keys.
  void Start(std::unique_ptr<Collator> collator);
  /// Whether Start started the workers and neither Finish nor Stop has ended them.
  bool running() const { return !workers_.empty(); }

  /// Hands the keys appended to `keys` since the last batch to the workers, once they make a
  /// batch. Does nothing unless running(). `keys` only ever grows between Start and Finish.
  void Feed(const PackedTexts& keys);
  /// The forms of all of `keys` (those fed, and the rest), in order; the calling thread makes
  /// the rest, and takes any batch no worker has begun. The workers have ended on return.
  /// Requires running().
  PackedTexts Finish(const PackedTexts& keys);
  /// Drops whatever waits and ends the workers at once (a worker stops within one key);
  /// the pipeline may then start again for another run of keys.
  void Stop();

 private:
  struct Batch {
    PackedTexts keys;
    PackedTexts forms;
    bool done = false;
  };
  struct Worker {
    std::unique_ptr<Collator> collator;
    std::thread thread;
  };

  // The keys of a batch while keys come: about half a millisecond of work, which is at most
  // what a batch still being made at Finish keeps the caller waiting. At Finish the rest goes
  // in smaller batches, so that the workers share it with the calling thread.
  static constexpr std::size_t kBatchKeys = 1024;
  static constexpr std::size_t kLastBatchKeys = 256;

  void Work(Collator& collator);
  bool MakeBatch(Collator& collator, Batch& batch);
  void Post(const PackedTexts& keys, std::size_t end);
  void JoinMade(std::unique_lock<std::mutex>& lock);
  void ReserveToJoin();
  void Reset();

  int max_workers_;
  bool tried_ = false;                  // Start was called for this run of keys
  std::size_t handed_ = 0;              // keys [0, handed_) are in batches
  std::unique_ptr<Collator> collator_;  // the calling thread's
  std::vector<Worker> workers_;

  std::mutex mutex_;
  std::condition_variable work_;         // a batch waits, or the end came
  std::condition_variable done_;         // joined_ grew
  std::deque<Batch> batches_;            // in the keys' order; push_back keeps references valid
  std::size_t next_ = 0;                 // the first batch that no thread has taken
  std::size_t joined_count_ = 0;         // batches [0, joined_count_) are in joined_
  bool joining_ = false;                 // a thread is appending made batches to joined_
  PackedTexts joined_;                   // the forms of the first batches, in order
  std::vector<Batch*> joining_batches_;  // the made batches being appended to joined_
  std::size_t reserved_count_ = 0;       // the room reserved in joined_
  std::size_t reserved_bytes_ = 0;
  bool closing_ = false;              // no batch comes any more: workers end when none waits
  std::atomic<bool> dropped_{false};  // Stop: workers end at once
};

}  // namespace velmora
