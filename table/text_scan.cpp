/*
 * Finds the places of an upper-case text in blocks of table records, with ASCII letters matching
 * in either case. Find filters on two bytes of the text, in groups of 64 places with SSE2 or AVX2
 * and then byte by byte, and compares the whole text where both bytes match. BlockPlaces spreads
 * the blocks over threads: the workers and the caller of Take claim block numbers from one counter
 * under one mutex, search with it unlocked, and pass the results through places_ and found_.
 * Choose has to run before the finder is shared, because Find reads the probes without a lock.
 */
#include "table/text_scan.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PAGINOR_X86 1
#endif

namespace table_detail {
namespace {

inline uint8_t UpperAz(uint8_t b) { return b >= 'a' && b <= 'z' ? uint8_t(b - 32) : b; }

// Or-ing with 0x20 turns both 'A' (0x41) and 'a' (0x61) into 0x61, and no other byte gives that
// value. Other characters get fold 0 and must match exactly; folding them too would confuse pairs
// such as '[' and '{'.
TextPlaces::Probe ProbeOf(const std::string& text, size_t at) {
  uint8_t c = static_cast<uint8_t>(text[at]);
  if (c >= 'A' && c <= 'Z') return {at, 0x20, uint8_t(c | 0x20)};
  return {at, 0, c};
}

// What Find needs of a text, for the loops below.
struct Plan {
  const uint8_t* text;
  size_t len;
  uint32_t record_length;
  TextPlaces::Probe a, b;

  bool Whole(const uint8_t* block, size_t p) const {
    // The remainder is the offset in the record only because the block starts at a record. With
    // records of 10 bytes and a text of 3, p = 17 fits (7 + 3 = 10), p = 18 would run into the
    // next record, and p = 20 is a deletion flag.
    size_t in_rec = p % record_length;
    if (in_rec == 0 || in_rec + len > record_length) return false;
    for (size_t k = 0; k < len; ++k)
      if (UpperAz(block[p + k]) != text[k]) return false;
    return true;
  }
  bool Probed(const uint8_t* block, size_t p) const {
    return uint8_t(block[p + a.at] | a.fold) == a.value && uint8_t(block[p + b.at] | b.fold) == b.value;
  }
  // The places p in [from, to) by bytes, one at a time.
  void Tail(const uint8_t* block, size_t from, size_t to, std::vector<uint32_t>* out) const {
    for (size_t p = from; p < to; ++p)
      if (Probed(block, p) && Whole(block, p)) out->push_back(uint32_t(p));
  }
  // The places p + i for each bit i of mask.
  void Bits(const uint8_t* block, size_t p, uint64_t mask, std::vector<uint32_t>* out) const {
    while (mask) {
      size_t q = p + size_t(__builtin_ctzll(mask));
      if (Whole(block, q)) out->push_back(uint32_t(q));
      // Clears the lowest set bit, so places come out in ascending order: mask 1010 in binary
      // gives p + 1, then p + 3.
      mask &= mask - 1;
    }
  }
};

#if PAGINOR_X86
// 64 places at a time: the mask of the places where both probed bytes stand.
size_t FindSse2(const Plan& plan, const uint8_t* block, size_t places, std::vector<uint32_t>* out) {
  const __m128i fa = _mm_set1_epi8(char(plan.a.fold)), va = _mm_set1_epi8(char(plan.a.value));
  const __m128i fb = _mm_set1_epi8(char(plan.b.fold)), vb = _mm_set1_epi8(char(plan.b.value));
  const uint8_t* pa = block + plan.a.at;
  const uint8_t* pb = block + plan.b.at;
  auto both = [&](size_t p) {
    __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + p)), fa);
    __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + p)), fb);
    return _mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb));
  };
  size_t p = 0;
  for (; p + 64 <= places; p += 64) {
    __m128i m0 = both(p), m1 = both(p + 16), m2 = both(p + 32), m3 = both(p + 48);
    // One test dismisses a group of 64 places without a match, before the costlier building of the
    // mask.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) continue;
    uint64_t mask = uint64_t(uint32_t(_mm_movemask_epi8(m0))) | uint64_t(uint32_t(_mm_movemask_epi8(m1))) << 16 |
                    uint64_t(uint32_t(_mm_movemask_epi8(m2))) << 32 | uint64_t(uint32_t(_mm_movemask_epi8(m3))) << 48;
    plan.Bits(block, p, mask, out);
  }
  return p;
}

// The target attribute allows AVX2 instructions in this function alone, so the rest still runs on
// processors without them. Call it only where ScanWithAvx2 is true.
__attribute__((target("avx2"))) size_t FindAvx2(const Plan& plan, const uint8_t* block, size_t places,
                                                std::vector<uint32_t>* out) {
  const __m256i fa = _mm256_set1_epi8(char(plan.a.fold)), va = _mm256_set1_epi8(char(plan.a.value));
  const __m256i fb = _mm256_set1_epi8(char(plan.b.fold)), vb = _mm256_set1_epi8(char(plan.b.value));
  const uint8_t* pa = block + plan.a.at;
  const uint8_t* pb = block + plan.b.at;
  size_t p = 0;
  for (; p + 64 <= places; p += 64) {
    __m256i x0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + p)), fa);
    __m256i y0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + p)), fb);
    __m256i x1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + p + 32)), fa);
    __m256i y1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + p + 32)), fb);
    __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, va), _mm256_cmpeq_epi8(y0, vb));
    __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, va), _mm256_cmpeq_epi8(y1, vb));
    __m256i any = _mm256_or_si256(m0, m1);
    if (_mm256_testz_si256(any, any)) continue;
    // The movemask result is an int that is negative when bit 31 is set. Going through uint32_t
    // stops the sign from filling the upper 32 bits with false matches.
    uint64_t mask = uint64_t(uint32_t(_mm256_movemask_epi8(m0))) | uint64_t(uint32_t(_mm256_movemask_epi8(m1))) << 32;
    plan.Bits(block, p, mask, out);
  }
  return p;
}

#endif

}  // namespace

#if PAGINOR_X86
bool ScanWithAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool ScanWithAvx2 = false;
#endif

// Until Choose is called the probes are the first and last bytes of the text, which give correct
// results but may filter poorly.
TextPlaces::TextPlaces(const std::string& text, uint32_t record_length)
    : text_(text), record_length_(record_length), first_(ProbeOf(text, 0)), second_(ProbeOf(text, text.size() - 1)) {}

void TextPlaces::Choose(const uint8_t* sample, size_t n) {
  size_t count[256] = {};
  // Counts both cases of a letter together, since a probe matches both.
  for (size_t i = 0; i < n; ++i) ++count[UpperAz(sample[i])];
  auto rarer = [&](size_t i, size_t j) { return count[uint8_t(text_[i])] < count[uint8_t(text_[j])]; };
  size_t a = 0;
  for (size_t i = 1; i < text_.size(); ++i)
    if (rarer(i, a)) a = i;
  // The second: the rarest other byte value, else another place of the same.
  size_t b = a;
  // A different byte value wins over a rarer repeat, as it filters more independently. For "XXE"
  // with X counted 2 times and E 50, a is 0, b becomes 1 and then 2. A text of one byte keeps b
  // equal to a.
  for (size_t i = 0; i < text_.size(); ++i) {
    if (i == a) continue;
    bool other = text_[i] != text_[a];
    bool b_other = b != a && text_[b] != text_[a];
    if (b == a || (other && !b_other) || (other == b_other && rarer(i, b))) b = i;
  }
  first_ = ProbeOf(text_, a);
  second_ = ProbeOf(text_, b);
}

void TextPlaces::Find(const uint8_t* block, size_t n, std::vector<uint32_t>* out) const {
  const size_t len = text_.size();
  // Without this return, n - len + 1 below could wrap around to a huge count.
  if (n < len) return;
  const Plan plan{reinterpret_cast<const uint8_t*>(text_.data()), len, record_length_, first_, second_};
  const size_t places = n - len + 1;  // a probe at p reads at most p + len - 1 + its width
  size_t p = 0;
#if PAGINOR_X86
  // The wide loads at p + at read up to p + 63 + len - 1 < n.
  p = ScanWithAvx2 ? FindAvx2(plan, block, places, out) : FindSse2(plan, block, places, out);
#endif
  // Takes the places left after the last full group. With 100 bytes and a text of 5 there are 96
  // places: the wide loop does 0 to 63 and this does 64 to 95.
  plan.Tail(block, p, places, out);
}

int ScanThreads() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
  return int(std::clamp<unsigned>(n, 1, 8));
}

// finder is kept by reference and must outlive this object. The window is four blocks per thread,
// so 3 threads may work up to 12 blocks ahead.
BlockPlaces::BlockPlaces(const TextPlaces& finder, std::vector<Block> blocks, int threads)
    : finder_(finder),
      blocks_(std::move(blocks)),
      places_(blocks_.size()),
      found_(blocks_.size(), false),
      window_(size_t(std::max(threads, 1)) * 4) {
  // A thread the system does not give leaves its blocks to the others (and to
  // the caller of Take).
  try {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

BlockPlaces::~BlockPlaces() {
  {
    // Setting the flag under the mutex keeps a worker from missing it between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BlockPlaces::FindBlock(std::unique_lock<std::mutex>& lock) {
  // Needs the lock held and a block left to claim. Advancing next_ before unlocking is what gives
  // each block to one thread.
  size_t b = next_++;
  ++busy_;
  lock.unlock();
  std::vector<uint32_t> out;
  finder_.Find(blocks_[b].first, blocks_[b].second, &out);
  lock.lock();
  places_[b] = std::move(out);
  // Set under the lock, after the list is in place: Take reads the list once it sees the flag, and
  // neighbouring vector<bool> elements share storage.
  found_[b] = true;
  --busy_;
  found_cv_.notify_all();
}

void BlockPlaces::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    // A worker also wakes when no block is left, so that it can end. With taking_ 5 and a window
    // of 12, blocks up to 16 may be claimed.
    work_.wait(lock, [&] { return ending_ || (!held_ && (next_ >= blocks_.size() || next_ < taking_ + window_)); });
    if (ending_ || next_ >= blocks_.size()) return;
    FindBlock(lock);
  }
}

std::vector<uint32_t> BlockPlaces::Take(size_t b) {
  std::unique_lock<std::mutex> lock(mu_);
  // Moving taking_ forward opens the window, so waiting workers are woken before this thread looks
  // for the block itself.
  taking_ = b;
  work_.notify_all();
  while (!found_[b]) {
    // Block b is still unclaimed, so this thread works through the next blocks until b is done;
    // this also serves when no worker could be started. Otherwise another thread has b and the
    // wait ends when it is found.
    if (next_ <= b) {
      FindBlock(lock);
    } else {
      found_cv_.wait(lock);
    }
  }
  // The list is moved out to free its memory as the search goes on, so a second Take of the same
  // block would get an empty list.
  return std::move(places_[b]);
}

void BlockPlaces::Hold() {
  std::unique_lock<std::mutex> lock(mu_);
  // Set before waiting, so that workers claim nothing new while those already searching finish.
  held_ = true;
  found_cv_.wait(lock, [&] { return busy_ == 0; });
}

void BlockPlaces::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = false;
  }
  work_.notify_all();
}

}  // namespace table_detail
