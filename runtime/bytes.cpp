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

namespace {

#if defined(__SSE2__)
// The mask of the 16 bytes at t that equal one of the k bytes of v.
template <size_t k>
inline __m128i Matches(const uint8_t* t, const __m128i* v) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  __m128i m = _mm_cmpeq_epi8(x, v[0]);
  if constexpr (k > 1) m = _mm_or_si128(m, _mm_cmpeq_epi8(x, v[1]));
  if constexpr (k > 2) m = _mm_or_si128(m, _mm_cmpeq_epi8(x, v[2]));
  if constexpr (k > 3) m = _mm_or_si128(m, _mm_cmpeq_epi8(x, v[3]));
  return m;
}

// The first place in [q, end) whose byte is one of the k bytes of v, 64 bytes
// at a time while they last, then 16; the place of the last whole 16 bytes
// looked at when there is none (the caller finishes byte by byte).
template <size_t k>
size_t FindWide(const uint8_t* t, size_t q, size_t end, const __m128i* v) {
  while (q + 64 <= end) {
    __m128i a = Matches<k>(t + q, v), b = Matches<k>(t + q + 16, v);
    __m128i c = Matches<k>(t + q + 32, v), d = Matches<k>(t + q + 48, v);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
      const __m128i part[4] = {a, b, c, d};
      for (size_t i = 0; i < 4; ++i)
        if (int bits = _mm_movemask_epi8(part[i])) return q + 16 * i + size_t(__builtin_ctz(unsigned(bits)));
    }
    q += 64;
  }
  while (q + 16 <= end) {
    if (int bits = _mm_movemask_epi8(Matches<k>(t + q, v))) return q + size_t(__builtin_ctz(unsigned(bits)));
    q += 16;
  }
  return q;
}
#endif

}  // namespace

size_t ByteSet::Find(const uint8_t* t, size_t from, size_t end) const {
  size_t q = from;
#if defined(__SSE2__)
  if (size_ >= 1 && size_ <= 4) {
    __m128i v[4];
    for (size_t k = 0; k < 4; ++k) v[k] = _mm_set1_epi8(char(first_[k < size_ ? k : 0]));
    switch (size_) {
      case 1: q = FindWide<1>(t, q, end, v); break;
      case 2: q = FindWide<2>(t, q, end, v); break;
      case 3: q = FindWide<3>(t, q, end, v); break;
      default: q = FindWide<4>(t, q, end, v); break;
    }
    if (q < end && member_[t[q]]) return q;
  }
#endif
  while (q < end && !member_[t[q]]) ++q;
  return q;
}
