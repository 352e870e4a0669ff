#pragma once

// clsSortedList: a keyed list that hands back its keys, or its values, in ascending key
// order. Entries are appended as they come and the storage is sorted only when an operation
// needs order; a removal leaves a tombstone that a later lookup squeezes out.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/collator.h"
#include "sortedlist/slot_sort.h"
#include "sortedlist/text_forms.h"

namespace velmora {

/// 0x80040001: a key that does not read as a number, given to `Add` or `Exists` in numeric
/// mode.
inline constexpr int32_t kSortedListKeyInvalid = static_cast<int32_t>(0x80040001u);
/// 0x80040002: a key that does not read as a number, met by the first comparison of a lookup
/// (`Remove`, `Item`) in numeric mode.
inline constexpr int32_t kSortedListKeyConversion = static_cast<int32_t>(0x80040002u);
/// 0x80040003: a `SortMode` change while the list holds live entries.
inline constexpr int32_t kSortedListSortModeFailure = static_cast<int32_t>(0x80040003u);

/// The error a sorted list raises: a 32-bit number and a description. An operation that
/// raises it has changed nothing the caller can see.
class SortedListError : public std::exception {
 public:
  SortedListError(int32_t number, std::string description);
  int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  /// The error of `Add` and `Exists` for a key that is not a number in numeric mode.
  static SortedListError KeyInvalid();
  /// The error of a `SortMode` change while `Count` is not 0.
  static SortedListError SortModeFailure();

 private:
  int32_t number_;
  std::string description_;
};

/// The conversion failure of a lookup in numeric mode: `Remove` and `Item` do not test their
/// key first, so a key that is not a number fails at the first comparison, with number
/// kSortedListKeyConversion. Raised only when the list has used slots to compare with.
class SortedListConversionError : public SortedListError {
 public:
  explicit SortedListConversionError(std::string_view key);
};

namespace sorted_list_detail {

/// `text` read as a number, or nothing. The accepted texts, whatever the locale: optional
/// blanks (spaces, tabs), an optional sign "+" or "-", decimal digits with at most one "."
/// and at least one digit, an optional exponent ("e" or "E", optional sign, digits), optional
/// blanks. The value must be finite and within the range of a double. Both the test that
/// refuses a key and every comparison use this one reading.
std::optional<double> ReadNumber(std::string_view text);

/// numerator / denominator (both at least 0, denominator above 0) rounded to the nearest
/// integer, a half going to the even neighbour.
int64_t DivideRoundingHalfEven(int64_t numerator, int64_t denominator);

/// A 64-bit word whose unsigned order is the numeric order of finite doubles; 0 and -0 give
/// the same word.
uint64_t OrderedBits(double value);

/// The first 8 bytes of `form` as a big-endian word, padded with zero bytes.
uint64_t HeadOf(std::string_view form);

}  // namespace sorted_list_detail

/// `SortMode` 0, the start: keys compare as numbers.
inline constexpr int32_t kSortModeNumeric = 0;
/// A `SortMode` of text keys (any value but kSortModeNumeric is one).
inline constexpr int32_t kSortModeText = 1;

/// A list of (key, value) entries that hands back keys and values in ascending key order.
/// Keys compare as numbers (kSortModeNumeric, the start) or as texts ignoring case in the
/// locale's order (any other `SortMode`). Equal keys stay separate entries; their relative
/// order is not fixed. `T` must be default-constructible and movable; the program stores
/// text. Store a std::shared_ptr to share an object with the caller.
///
/// Each key's comparison form is computed once, when the entry is added: the collator's sort
/// key in text mode, the number in numeric mode. Sorts and lookups compare those bytes, which
/// order exactly as the collator does. Keys and forms are kept one after another in two
/// texts of the list, so that an entry costs no allocation of its own beyond its value.
template <typename T>
class clsSortedList {
 public:
  /// What `GetTop` hands back: the value of the first live entry, or the integer 0.
  using TopValue = std::variant<int32_t, T>;

  /// An empty list in numeric mode. Text mode creates MakeCaseBlindCollator() when first
  /// needed.
  clsSortedList() = default;
  /// An empty list in numeric mode whose text mode compares with `collator`.
  explicit clsSortedList(std::unique_ptr<Collator> collator) : collator_(std::move(collator)) {}
  clsSortedList(clsSortedList&&) noexcept = default;
  clsSortedList& operator=(clsSortedList&&) noexcept = default;

  /// Appends an entry; every call adds a separate entry, equal keys are not looked for.
  /// Raises SortedListError::KeyInvalid() in numeric mode for a key that does not read as a
  /// number, and then changes nothing.
  void Add(std::string_view key, T value);

  /// In text mode, appends the entry Add(key, value) appends, taking `form` as the key's
  /// comparison form instead of making it: `form` must be the form of `key` that MakeForms,
  /// or AppendTextForms with CloneCollator(), made for this list. The storage and the order
  /// are those of Add. In numeric mode `form` is not used and the call is Add(key, value).
  void AddWithForm(std::string_view key, std::string_view form, T value);

  /// In text mode, appends for each of `keys`, in order, the entry AddWithForm(keys[i],
  /// forms[i], T{}) appends, taking over the buffers of both when the list holds no slots.
  /// In numeric mode, Add(keys[i], T{}) for each, in order, which stops at the first key that
  /// is no number. `keys` and `forms` are left empty.
  void AddAllWithForms(PackedTexts&& keys, PackedTexts&& forms);

  /// Makes room beneath the storage for `entries` more additions whose keys and forms take
  /// `key_bytes` and `form_bytes` in all, so that they move nothing. The storage's rules
  /// (Capacity, ShrinkThreshold) stay those of Add.
  void Reserve(int32_t entries, size_t key_bytes, size_t form_bytes) {
    if (entries > 0) entries_.reserve(entries_.size() + static_cast<size_t>(entries));
    keys_.reserve(keys_.size() + key_bytes);
    forms_.reserve(forms_.size() + form_bytes);
  }

  /// Text mode: the comparison forms of `keys`, made as MakeTextForms does with this list's
  /// collator (across worker threads for a long run), for AddWithForm.
  PackedTexts MakeForms(const PackedTexts& keys) { return MakeTextForms(TextCollator(), keys); }

  /// Text mode: a collator that makes this list's forms, for another thread (see
  /// text_forms.h); null when the list's collator cannot be copied. Call it on the list's
  /// thread.
  std::unique_ptr<Collator> CloneCollator() { return TextCollator().Clone(); }

  /// Removes one live entry whose key equals `key`, if there is one. Raises
  /// SortedListConversionError in numeric mode for a key that is not a number, unless the
  /// list has no used slots.
  void Remove(std::string_view key) {
    const int32_t i = FindIndex(key);
    if (i != 0) Release(At(i));
  }

  /// Removes the live entry that comes first in key order, if there is one.
  void RemoveTop() {
    if (Slot* top = FirstLive()) Release(*top);
  }

  /// The number of live entries.
  int32_t Count() const { return live_count_; }

  /// The values of the live entries in ascending key order.
  std::vector<T> Items() {
    return Collect<T>([](const Slot& s) -> const T& { return s.value; });
  }

  /// The keys, as added, of the live entries in ascending order.
  std::vector<std::string> Keys() {
    return Collect<std::string>([this](const Slot& s) { return std::string(KeyOf(s)); });
  }

  /// Calls visit(key, value) for each live entry in ascending key order, as Keys() and
  /// Items() give them, without copying them; `key` is valid during the call only. `visit`
  /// returns false to stop; the result is false when it did. `visit` must not change the
  /// list.
  template <typename Visit>
  bool VisitInOrder(Visit visit) {
    if (live_count_ == 0) return true;
    SortIfNeeded();
    for (const Slot& s : entries_) {
      if (!s.deleted && !visit(KeyOf(s), s.value)) return false;
    }
    return true;
  }

  /// Whether a live entry's key equals `key`. Raises SortedListError::KeyInvalid() in
  /// numeric mode for a key that does not read as a number.
  bool Exists(std::string_view key) {
    if (sort_mode_ == 0 && !sorted_list_detail::ReadNumber(key)) {
      throw SortedListError::KeyInvalid();
    }
    return FindIndex(key) != 0;
  }

  /// Drops every entry and the storage. `SortMode` stays. The pivots are picked from their
  /// start again, so that the same entries added after a Clear() are sorted the same way
  /// whatever the list held before (keys that compare equal included).
  void Clear() {
    std::vector<Slot>().swap(entries_);
    std::string().swap(keys_);
    std::string().swap(forms_);
    live_count_ = 0;
    used_count_ = 0;
    capacity_ = 0;
    random_ = sorted_list_detail::PivotRandom();
  }

  /// 0 for numeric ordering, any other value for text ordering.
  int32_t SortMode() const { return sort_mode_; }

  /// Sets the ordering; any value is accepted. Raises SortedListError::SortModeFailure() and
  /// keeps the mode unless `Count` is 0. The slots of removed entries are dropped, since
  /// their keys were read under the old mode; the storage stays allocated.
  void SortMode(int32_t mode) {
    if (live_count_ != 0) throw SortedListError::SortModeFailure();
    sort_mode_ = mode;
    entries_.clear();
    keys_.clear();
    forms_.clear();
    used_count_ = 0;
  }

  /// The value of a live entry whose key equals `key`, or an empty value (T{}). Raises
  /// SortedListConversionError as `Remove` does.
  T Item(std::string_view key) {
    const int32_t i = FindIndex(key);
    return i == 0 ? T{} : At(i).value;
  }

  /// Sets `value` to the value of the live entry that comes first in key order, or to the
  /// integer 0 when there is none. Removes nothing.
  void GetTop(TopValue& value) {
    if (const Slot* top = FirstLive()) {
      value.template emplace<1>(top->value);
    } else {
      value.template emplace<0>(0);
    }
  }

  /// In text mode, whether keys that begin with one and the same prefix ending in `separator`
  /// always order, equality included, as the rests after that prefix order alone: then
  /// keying such entries by their rests gives the same order, and the same sort steps. False
  /// in numeric mode.
  bool OrdersAfterSeparatorAlone(char separator) {
    return sort_mode_ != 0 && TextCollator().OrdersAfterSeparatorAlone(separator);
  }

  /// The storage's rules made visible: slots allocated, slots in use (removed ones
  /// included), and the live count below which a compaction shrinks the storage.
  int32_t Capacity() const { return capacity_; }
  int32_t UsedCount() const { return used_count_; }
  int32_t ShrinkThreshold() const { return shrink_threshold_; }

 private:
  // A key's comparison form is a byte string: in text mode the collator's sort key, in
  // numeric mode the 8 bytes of sorted_list_detail::OrderedBits. Its first 8 bytes, read
  // big-endian and padded with zeros, decide most comparisons without touching the rest.
  struct Slot {
    T value{};
    uint64_t head = 0;
    size_t key_offset = 0;   // the key's place in keys_
    size_t form_offset = 0;  // the text form's place in forms_
    uint32_t key_length = 0;
    uint32_t form_length = 0;  // 0 in numeric mode, whose form is `head` alone
    bool deleted = false;
  };

  // The comparison form of a key looked up.
  struct Probe {
    uint64_t head = 0;
    std::string form;
  };

  // Slots are numbered from 1.
  Slot& At(int32_t n) { return entries_[static_cast<size_t>(n) - 1]; }

  Collator& TextCollator() {
    if (!collator_) collator_ = MakeCaseBlindCollator();
    return *collator_;
  }

  std::string_view KeyOf(const Slot& s) const {
    return std::string_view(keys_.data() + s.key_offset, s.key_length);
  }
  std::string_view FormOf(const Slot& s) const {
    return std::string_view(forms_.data() + s.form_offset, s.form_length);
  }
  std::string_view FormOf(const Probe& p) const { return p.form; }

  // -1, 0 or 1 as `a` orders before, equal to or after `b` under the current mode. Two
  // heads that differ order as the whole forms do; equal heads leave it to the whole forms.
  template <typename A, typename B>
  int CompareKeys(const A& a, const B& b) const {
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    const int r = FormOf(a).compare(FormOf(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }

  void SortIfNeeded() {
    if (needs_sort_) Sort();
  }
  void Sort() {
    sorted_list_detail::SortSlots(
        entries_.data(), used_count_,
        [this](const Slot& a, const Slot& b) { return CompareKeys(a, b); }, random_);
    needs_sort_ = false;
  }

  void Append(Slot& slot, std::string_view key);
  void Push(Slot&& slot);
  void ResizeStorage(bool may_shrink);
  void ReserveForAdds(size_t count);
  void Compact();
  int32_t FindIndex(std::string_view key);
  Probe MakeProbe(std::string_view key);
  static int32_t MidPoint(int32_t low, int32_t high) {
    return static_cast<int32_t>(sorted_list_detail::DivideRoundingHalfEven(int64_t{low} + high, 2));
  }

  Slot* FirstLive() {
    SortIfNeeded();
    for (Slot& s : entries_) {
      if (!s.deleted) return &s;
    }
    return nullptr;
  }

  void Release(Slot& slot) {
    slot.value = T{};
    slot.deleted = true;
    --live_count_;
  }

  template <typename R, typename Field>
  std::vector<R> Collect(Field field) {
    std::vector<R> out;
    if (live_count_ == 0) return out;
    SortIfNeeded();
    out.reserve(static_cast<size_t>(live_count_));
    for (const Slot& s : entries_) {
      if (!s.deleted) out.push_back(field(s));
    }
    return out;
  }

  // entries_.size() is always used_count_. Its allocation holds at least capacity_ slots and
  // grows by doubling, so that a growth of capacity_ seldom moves the slots; it shrinks once
  // capacity_ falls below half of it.
  std::vector<Slot> entries_;
  std::string keys_;   // the keys of the used slots, one after another
  std::string forms_;  // the text forms of the used slots, one after another
  int32_t live_count_ = 0;
  int32_t used_count_ = 0;
  int32_t capacity_ = 0;
  int32_t shrink_threshold_ = 0;
  bool needs_sort_ = false;
  int32_t sort_mode_ = 0;
  std::unique_ptr<Collator> collator_;
  sorted_list_detail::PivotRandom random_;
};

template <typename T>
void clsSortedList<T>::Add(std::string_view key, T value) {
  Slot slot;
  if (sort_mode_ == 0) {
    const std::optional<double> number = sorted_list_detail::ReadNumber(key);
    if (!number) throw SortedListError::KeyInvalid();
    slot.head = sorted_list_detail::OrderedBits(*number);
  } else {
    const size_t offset = forms_.size();
    TextCollator().AppendSortKey(key, &forms_);
    slot.form_offset = offset;
    slot.form_length = static_cast<uint32_t>(forms_.size() - offset);
    slot.head = sorted_list_detail::HeadOf(FormOf(slot));
  }
  slot.value = std::move(value);
  Append(slot, key);
}

template <typename T>
void clsSortedList<T>::AddWithForm(std::string_view key, std::string_view form, T value) {
  if (sort_mode_ == 0) {
    Add(key, std::move(value));
    return;
  }
  Slot slot;
  slot.form_offset = forms_.size();
  slot.form_length = static_cast<uint32_t>(form.size());
  forms_.append(form);
  slot.head = sorted_list_detail::HeadOf(form);
  slot.value = std::move(value);
  Append(slot, key);
}

template <typename T>
void clsSortedList<T>::AddAllWithForms(PackedTexts&& keys, PackedTexts&& forms) {
  if (sort_mode_ == 0) {
    PackedTexts taken = std::move(keys);
    forms.clear();
    for (size_t i = 0; i < taken.size(); ++i) Add(taken[i], T{});
    return;
  }
  std::string key_bytes;
  std::string form_bytes;
  std::vector<size_t> key_ends;
  std::vector<size_t> form_ends;
  keys.Take(&key_bytes, &key_ends);
  forms.Take(&form_bytes, &form_ends);
  // The texts first, so that no slot ever names bytes the list does not hold.
  const bool adopt = used_count_ == 0;
  const size_t key_base = adopt ? 0 : keys_.size();
  const size_t form_base = adopt ? 0 : forms_.size();
  if (adopt) {
    keys_.swap(key_bytes);
    forms_.swap(form_bytes);
  } else {
    keys_.append(key_bytes);
    forms_.append(form_bytes);
  }
  ReserveForAdds(key_ends.size());
  size_t key_begin = 0;
  size_t form_begin = 0;
  for (size_t i = 0; i < key_ends.size(); ++i) {
    Slot slot;
    slot.key_offset = key_base + key_begin;
    slot.key_length = static_cast<uint32_t>(key_ends[i] - key_begin);
    slot.form_offset = form_base + form_begin;
    slot.form_length = static_cast<uint32_t>(form_ends[i] - form_begin);
    slot.head = sorted_list_detail::HeadOf(FormOf(slot));
    key_begin = key_ends[i];
    form_begin = form_ends[i];
    Push(std::move(slot));
  }
}

// Allocates at once the slots that `count` more additions lead the storage to, so that
// their resizes move nothing.
template <typename T>
void clsSortedList<T>::ReserveForAdds(size_t count) {
  int64_t live = live_count_;
  int64_t used = used_count_;
  int64_t capacity = capacity_;
  for (size_t i = 0; i < count; ++i, ++live, ++used) {
    if (used >= capacity) {
      capacity = used + std::max<int64_t>(10, sorted_list_detail::DivideRoundingHalfEven(live, 10));
    }
  }
  if (static_cast<size_t>(capacity) > entries_.capacity()) {
    entries_.reserve(static_cast<size_t>(capacity));
  }
}

// Appends `slot`, whose form and value are in place, with its key.
template <typename T>
void clsSortedList<T>::Append(Slot& slot, std::string_view key) {
  slot.key_offset = keys_.size();
  slot.key_length = static_cast<uint32_t>(key.size());
  keys_.append(key);
  Push(std::move(slot));
}

// Adds `slot`, whose key, form and value are in place, as a live entry.
template <typename T>
void clsSortedList<T>::Push(Slot&& slot) {
  // Before the counts grow, so the step comes from the live count without the new entry.
  if (used_count_ >= capacity_) ResizeStorage(/*may_shrink=*/false);
  entries_.push_back(std::move(slot));
  ++live_count_;
  ++used_count_;
  needs_sort_ = true;
}

// Sets the capacity to the used slots plus a tenth of the live count (at least 10). The
// allocation follows: it at least doubles when it is too small, and, after a compaction, is
// cut to the capacity when that is less than half of it (an addition keeps what Reserve
// made).
template <typename T>
void clsSortedList<T>::ResizeStorage(bool may_shrink) {
  int32_t step = static_cast<int32_t>(sorted_list_detail::DivideRoundingHalfEven(live_count_, 10));
  if (step < 10) step = 10;
  shrink_threshold_ = live_count_ - step;
  capacity_ = used_count_ + step;
  const size_t wanted = static_cast<size_t>(capacity_);
  const size_t allocated = entries_.capacity();
  if (wanted > allocated) {
    entries_.reserve(std::max(wanted, 2 * allocated));
  } else if (may_shrink && wanted < allocated / 2) {
    std::vector<Slot> next;
    next.reserve(wanted);
    for (Slot& s : entries_) next.push_back(std::move(s));
    entries_.swap(next);
  }
}

// Squeezes out the slots of removed entries, their keys and their text forms, keeping the
// order of the others.
template <typename T>
void clsSortedList<T>::Compact() {
  std::string keys;
  std::string forms;
  keys.reserve(keys_.size());
  forms.reserve(forms_.size());
  size_t kept = 0;
  for (Slot& s : entries_) {
    if (s.deleted) continue;
    const size_t key_offset = keys.size();
    keys.append(KeyOf(s));
    s.key_offset = key_offset;
    const size_t form_offset = forms.size();
    forms.append(FormOf(s));
    s.form_offset = form_offset;
    if (&s != &entries_[kept]) entries_[kept] = std::move(s);
    ++kept;
  }
  entries_.resize(kept);
  keys_.swap(keys);
  forms_.swap(forms);
  used_count_ = static_cast<int32_t>(kept);
  if (live_count_ < shrink_threshold_) ResizeStorage(/*may_shrink=*/true);
}

template <typename T>
typename clsSortedList<T>::Probe clsSortedList<T>::MakeProbe(std::string_view key) {
  Probe probe;
  if (sort_mode_ == 0) {
    const std::optional<double> number = sorted_list_detail::ReadNumber(key);
    if (!number) throw SortedListConversionError(key);
    probe.head = sorted_list_detail::OrderedBits(*number);
  } else {
    TextCollator().AppendSortKey(key, &probe.form);
    probe.head = sorted_list_detail::HeadOf(probe.form);
  }
  return probe;
}

// The slot of a live entry whose key equals `key`, or 0. A binary search; landing on a
// removed entry's slot compacts the storage and searches again.
template <typename T>
int32_t clsSortedList<T>::FindIndex(std::string_view key) {
  SortIfNeeded();
  if (used_count_ == 0) return 0;
  const Probe probe = MakeProbe(key);
  for (;;) {
    int32_t low = 1;
    int32_t high = used_count_;
    bool compacted = false;
    while (low <= high && !compacted) {
      const int32_t mid = MidPoint(low, high);
      const int r = CompareKeys(probe, At(mid));
      if (r == 0) {
        if (!At(mid).deleted) return mid;
        Compact();
        compacted = true;
      } else if (r == -1) {
        high = mid - 1;
      } else {
        low = mid + 1;
      }
    }
    if (!compacted) return 0;
  }
}

}  // namespace velmora
