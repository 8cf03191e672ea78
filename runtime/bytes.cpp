/*
 * Finds the first byte of a buffer that belongs to a set: Add marks a lookup table and keeps the
 * first four distinct bytes apart, and Find compares blocks of sixteen against those four, leaving
 * the tail or a larger set to the table.
 */
#include "runtime/bytes.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void ByteSet::Clear() {
  std::memset(member_, 0, sizeof member_);
  size_ = 0;
}

void ByteSet::Add(uint8_t b) {
  if (member_[b]) return;
  member_[b] = true;
  if (size_ < 4) first_[size_] = b;
  ++size_;
}

size_t ByteSet::Find(const uint8_t* t, size_t from, size_t end) const {
  size_t q = from;
#if defined(__SSE2__)
  if (size_ >= 1 && size_ <= 4) {
    __m128i v[4];
    // Spare slots repeat the first byte, so two members give a, b, a, a and unused zeros cannot
    // match.
    for (size_t k = 0; k < 4; ++k) v[k] = _mm_set1_epi8(char(first_[k < size_ ? k : 0]));
    while (q + 16 <= end) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + q));
      __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v[0]), _mm_cmpeq_epi8(x, v[1])),
                               _mm_or_si128(_mm_cmpeq_epi8(x, v[2]), _mm_cmpeq_epi8(x, v[3])));
      int bits = _mm_movemask_epi8(m);
      if (bits != 0) return q + size_t(__builtin_ctz(unsigned(bits)));
      q += 16;
    }
  }
#endif
  while (q < end && !member_[t[q]]) ++q;
  return q;
}
