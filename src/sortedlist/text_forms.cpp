#include "sortedlist/text_forms.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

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

}  // namespace velmora
