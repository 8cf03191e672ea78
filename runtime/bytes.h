// A set of byte values that a buffer is searched for: the scans for a text
// look for the bytes of its rarest character (each byte whose case folds to
// it) and test the whole text only there.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteSet {
 public:
  void Clear();
  void Add(uint8_t b);
  bool Has(uint8_t b) const { return member_[b]; }
  bool Empty() const { return size_ == 0; }
  // The first place in [from, end) of t whose byte is in the set; end when
  // none is. Sixteen bytes at a time while the set holds at most four bytes.
  size_t Find(const uint8_t* t, size_t from, size_t end) const;

 private:
  bool member_[256] = {};
  uint8_t first_[4] = {};  // the first four bytes added
  size_t size_ = 0;
};
