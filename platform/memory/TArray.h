// A growable array of values with 1-based positions, as the class library's
// arrays count. Iterators stay valid when items are inserted or removed
// during a walk: they move with the items they have not reached yet.
#pragma once

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/MacTypes.h"

using ArrayIndexT = SInt32;

enum : ArrayIndexT { index_Bad = 0, index_First = 1, index_Last = 0x7FFFFFFF };

class LArrayIteratorBase {
 public:
  virtual ~LArrayIteratorBase() = default;
  virtual void ItemsInserted(ArrayIndexT at, ArrayIndexT count) = 0;
  virtual void ItemsRemoved(ArrayIndexT at, ArrayIndexT count) = 0;
  virtual void ArrayDied() = 0;
};

template <typename T>
class TArray {
 public:
  TArray() = default;
  TArray(const TArray& other) : items_(other.items_) {}
  TArray& operator=(const TArray& other) {
    items_ = other.items_;
    return *this;
  }
  ~TArray() {
    for (auto* it : iterators_) it->ArrayDied();
  }

  ArrayIndexT GetCount() const { return ArrayIndexT(items_.size()); }
  bool ValidIndex(ArrayIndexT i) const { return i >= 1 && i <= GetCount(); }

  ArrayIndexT AddItem(const T& item) {
    items_.push_back(item);
    Notify(true, GetCount(), 1);
    return GetCount();
  }

  // Inserts count copies before position at; positions past the end append.
  ArrayIndexT InsertItemsAt(ArrayIndexT count, ArrayIndexT at, const T& item) {
    if (count <= 0) return index_Bad;
    if (at < 1 || at > GetCount()) at = GetCount() + 1;
    items_.insert(items_.begin() + (at - 1), size_t(count), item);
    Notify(true, at, count);
    return at;
  }

  void RemoveItemsAt(ArrayIndexT count, ArrayIndexT at) {
    if (!ValidIndex(at) || count <= 0) return;
    count = std::min(count, GetCount() - at + 1);
    items_.erase(items_.begin() + (at - 1), items_.begin() + (at - 1 + count));
    Notify(false, at, count);
  }

  void RemoveAllItemsAfter(ArrayIndexT after) {
    if (after < GetCount()) RemoveItemsAt(GetCount() - after, after + 1);
  }

  void Remove(const T& item) {
    ArrayIndexT i = FetchIndexOf(item);
    if (i != index_Bad) RemoveItemsAt(1, i);
  }

  bool FetchItemAt(ArrayIndexT i, T& out) const {
    if (!ValidIndex(i)) return false;
    out = items_[size_t(i - 1)];
    return true;
  }

  void AssignItemsAt(ArrayIndexT count, ArrayIndexT at, const T& item) {
    for (ArrayIndexT i = at; i < at + count && ValidIndex(i); ++i) items_[size_t(i - 1)] = item;
  }

  ArrayIndexT FetchIndexOf(const T& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? index_Bad : ArrayIndexT(it - items_.begin() + 1);
  }
  bool ContainsItem(const T& item) const { return FetchIndexOf(item) != index_Bad; }

  T& operator[](ArrayIndexT i) {
    assert(ValidIndex(i));
    return items_[size_t(i - 1)];
  }
  const T& operator[](ArrayIndexT i) const {
    assert(ValidIndex(i));
    return items_[size_t(i - 1)];
  }

  // The lock only marks a walk in progress; items never move in memory
  // while an iterator or a caller holds the lock, since nothing is removed
  // by the array itself.
  void Lock() { ++locks_; }
  void Unlock() {
    if (locks_ > 0) --locks_;
  }
  bool IsLocked() const { return locks_ > 0; }

  void AttachIterator(LArrayIteratorBase* it) { iterators_.push_back(it); }
  void DetachIterator(LArrayIteratorBase* it) {
    iterators_.erase(std::remove(iterators_.begin(), iterators_.end(), it), iterators_.end());
  }

 private:
  void Notify(bool inserted, ArrayIndexT at, ArrayIndexT count) {
    for (auto* it : iterators_) {
      if (inserted) {
        it->ItemsInserted(at, count);
      } else {
        it->ItemsRemoved(at, count);
      }
    }
  }

  std::vector<T> items_;
  std::vector<LArrayIteratorBase*> iterators_;
  int locks_ = 0;
};

// Walks a TArray forward or backward. Next(out) gives the next item and
// advances; items removed behind or at the current position do not make it
// skip or repeat the others.
template <typename T>
class TArrayIterator : public LArrayIteratorBase {
 public:
  enum { from_Start = 0, from_End = 1 };

  explicit TArrayIterator(TArray<T>& array, int from = from_Start) : array_(&array) {
    array_->AttachIterator(this);
    ResetTo(from == from_End ? array_->GetCount() + 1 : 0);
  }
  ~TArrayIterator() override {
    if (array_) array_->DetachIterator(this);
  }
  TArrayIterator(const TArrayIterator&) = delete;
  TArrayIterator& operator=(const TArrayIterator&) = delete;

  void ResetTo(ArrayIndexT position) { current_ = position; }
  ArrayIndexT GetCurrentIndex() const { return current_; }

  // False at the end, or when the array itself was destroyed during the walk.
  bool Next(T& out) {
    if (!array_) return false;
    if (current_ + 1 > array_->GetCount()) {
      current_ = array_->GetCount() + 1;
      return false;
    }
    ++current_;
    return array_->FetchItemAt(current_, out);
  }

  bool Previous(T& out) {
    if (!array_) return false;
    if (current_ - 1 < 1) {
      current_ = 0;
      return false;
    }
    --current_;
    return array_->FetchItemAt(current_, out);
  }

  void ArrayDied() override { array_ = nullptr; }

  void ItemsInserted(ArrayIndexT at, ArrayIndexT count) override {
    if (at <= current_) current_ += count;
  }
  void ItemsRemoved(ArrayIndexT at, ArrayIndexT count) override {
    if (at + count - 1 < current_) {
      current_ -= count;
    } else if (at <= current_) {
      current_ = at - 1;  // the current item went: the next one is the first after the gap
    }
  }

 private:
  TArray<T>* array_;
  ArrayIndexT current_ = 0;
};
