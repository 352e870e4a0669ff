#include "sortedlist/text_forms.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace velmora {
namespace {

// Appends the forms of keys [begin, end) to `forms`.
void AppendRange(Collator& collator, const PackedTexts& keys, std::size_t begin, std::size_t end,
                 PackedTexts* forms) {
  // A form is seldom much longer than its key, so one reservation mostly suffices.
  std::size_t key_bytes = 0;
  for (std::size_t i = begin; i < end; ++i) key_bytes += keys[i].size();
  forms->reserve(forms->size() + (end - begin), forms->bytes() + key_bytes + key_bytes / 2);
  for (std::size_t i = begin; i < end; ++i) forms->AppendSortKey(collator, keys[i]);
}

// One contiguous share of the keys, made by a worker with its own collator.
struct Share {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::unique_ptr<Collator> collator;
  PackedTexts forms;
  std::thread worker;
};

}  // namespace

void PackedTexts::Append(const PackedTexts& other) {
  const std::size_t base = bytes_.size();
  bytes_.append(other.bytes_);
  ends_.reserve(ends_.size() + other.ends_.size());
  for (const std::size_t end : other.ends_) ends_.push_back(base + end);
}

void AppendTextForms(Collator& collator, const PackedTexts& keys, PackedTexts* forms) {
  AppendRange(collator, keys, 0, keys.size(), forms);
}

int FormThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

PackedTexts MakeTextForms(Collator& collator, const PackedTexts& keys, int threads) {
  const std::size_t count = keys.size();
  std::size_t shares = 1;
  if (count >= kParallelFormsThreshold && threads > 1) {
    shares = std::min(static_cast<std::size_t>(threads), count / kFormsPerThread);
  }
  PackedTexts forms;
  if (shares <= 1) {
    AppendRange(collator, keys, 0, count, &forms);
    return forms;
  }
  // Shares 1 and on go to workers; the calling thread makes share 0 meanwhile.
  std::vector<Share> workers(shares - 1);
  for (std::size_t s = 0; s < workers.size(); ++s) {
    workers[s].begin = count * (s + 1) / shares;
    workers[s].end = count * (s + 2) / shares;
    workers[s].collator = collator.Clone();
  }
  for (Share& share : workers) {
    if (share.collator == nullptr) continue;
    try {
      share.worker = std::thread([&keys, &share] {
        AppendRange(*share.collator, keys, share.begin, share.end, &share.forms);
      });
    } catch (const std::system_error&) {
      // Made below, on this thread.
    }
  }
  AppendRange(collator, keys, 0, count / shares, &forms);
  std::size_t bytes = forms.bytes();
  for (Share& share : workers) {
    if (share.worker.joinable()) {
      share.worker.join();
    } else {
      AppendRange(collator, keys, share.begin, share.end, &share.forms);
    }
    bytes += share.forms.bytes();
  }
  forms.reserve(count, bytes);
  for (Share& share : workers) {
    forms.Append(share.forms);
    share.forms.Release();
  }
  return forms;
}

FormPipeline::FormPipeline(int workers) : max_workers_(workers) {}

int FormPipeline::PipelineWorkers() {
  return std::max(1, FormThreads() - 1);
}

void FormPipeline::Start(std::unique_ptr<Collator> collator) {
  tried_ = true;
  if (collator == nullptr || running()) return;
  workers_.reserve(static_cast<std::size_t>(std::max(0, max_workers_)));
  for (int i = 0; i < max_workers_; ++i) {
    std::unique_ptr<Collator> clone = collator->Clone();
    if (clone == nullptr) break;
    Collator* own = clone.get();
    std::thread thread;
    try {
      thread = std::thread([this, own] { Work(*own); });
    } catch (const std::system_error&) {
      break;
    }
    workers_.push_back(Worker{std::move(clone), std::move(thread)});
  }
  if (running()) collator_ = std::move(collator);
}

void FormPipeline::Feed(const PackedTexts& keys) {
  if (!running()) return;
  while (keys.size() - handed_ >= kBatchKeys) Post(keys, handed_ + kBatchKeys);
}

// Copies keys [handed_, end) into a new batch for the workers: `keys` may move its bytes as
// it grows, a batch never does.
void FormPipeline::Post(const PackedTexts& keys, std::size_t end) {
  Batch batch;
  batch.keys.reserve(end - handed_, keys.End(end - 1) - keys.Begin(handed_));
  for (std::size_t i = handed_; i < end; ++i) batch.keys.push_back(keys[i]);
  handed_ = end;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch));
  }
  work_.notify_one();
}

// Makes the forms of `batch` and drops its keys; false when Stop came first.
bool FormPipeline::MakeBatch(Collator& collator, Batch& batch) {
  const PackedTexts& keys = batch.keys;
  batch.forms.reserve(keys.size(), keys.bytes() + keys.bytes() / 2);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (dropped_.load(std::memory_order_relaxed)) return false;
    batch.forms.AppendSortKey(collator, keys[i]);
  }
  batch.keys.Release();
  return true;
}

// A worker: takes the first batch no thread has begun, until the last has been taken once no
// more come, or at once when the batches are dropped.
void FormPipeline::Work(Collator& collator) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return next_ < batches_.size() || closing_ || dropped_; });
    if (dropped_ || next_ >= batches_.size()) return;
    Batch& batch = batches_[next_++];
    lock.unlock();
    const bool made = MakeBatch(collator, batch);
    lock.lock();
    if (!made) return;
    batch.done = true;
    JoinMade(lock);
  }
}

// Appends to joined_ the made batches that follow those already there, in order, unless
// another thread is doing so; that thread then also takes those made meanwhile. The copying
// runs unlocked, as only the joining thread touches joined_ and the batches it took (by
// address: the deque's index may change meanwhile).
void FormPipeline::JoinMade(std::unique_lock<std::mutex>& lock) {
  if (joining_) return;
  joining_ = true;
  for (;;) {
    std::size_t end = joined_count_;
    joining_batches_.clear();
    while (end < batches_.size() && batches_[end].done) {
      joining_batches_.push_back(&batches_[end++]);
    }
    if (joining_batches_.empty()) break;
    lock.unlock();
    ReserveToJoin();
    for (Batch* batch : joining_batches_) {
      joined_.Append(batch->forms);
      batch->forms.Release();
    }
    lock.lock();
    joined_count_ = end;
  }
  joining_ = false;
  done_.notify_all();
}

// Grows joined_ ahead of the forms of joining_batches_, four times over what they need, so
// that the growth seldom falls to the last batches: room never written costs no memory.
void FormPipeline::ReserveToJoin() {
  std::size_t count = joined_.size();
  std::size_t bytes = joined_.bytes();
  for (const Batch* batch : joining_batches_) {
    count += batch->forms.size();
    bytes += batch->forms.bytes();
  }
  if (count > reserved_count_ || bytes > reserved_bytes_) {
    reserved_count_ = std::max(reserved_count_, 4 * count);
    reserved_bytes_ = std::max(reserved_bytes_, 4 * bytes);
    joined_.reserve(reserved_count_, reserved_bytes_);
  }
}

PackedTexts FormPipeline::Finish(const PackedTexts& keys) {
  // The rest in small batches, which the workers share with this thread.
  while (handed_ < keys.size()) Post(keys, std::min(keys.size(), handed_ + kLastBatchKeys));
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  work_.notify_all();
  while (next_ < batches_.size()) {
    Batch& batch = batches_[next_++];
    lock.unlock();
    MakeBatch(*collator_, batch);
    lock.lock();
    batch.done = true;
  }
  JoinMade(lock);
  done_.wait(lock, [this] { return joined_count_ == batches_.size() && !joining_; });
  lock.unlock();
  for (Worker& worker : workers_) worker.thread.join();
  workers_.clear();
  collator_.reset();
  PackedTexts forms = std::move(joined_);
  Reset();
  return forms;
}

void FormPipeline::Stop() {
  tried_ = false;
  if (!running() && batches_.empty() && handed_ == 0) return;  // nothing started
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    dropped_ = true;
  }
  work_.notify_all();
  for (Worker& worker : workers_) worker.thread.join();
  workers_.clear();
  collator_.reset();
  Reset();
}

// The state of a pipeline that has no workers, keys or forms, except tried_.
void FormPipeline::Reset() {
  std::deque<Batch>().swap(batches_);
  joined_.Release();
  joining_batches_.clear();
  reserved_count_ = 0;
  reserved_bytes_ = 0;
  next_ = 0;
  joined_count_ = 0;
  handed_ = 0;
  joining_ = false;
  closing_ = false;
  dropped_ = false;
}

}  // namespace velmora
