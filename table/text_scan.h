// The places of a text in blocks of whole records, for the block search of a
// table file (search.cpp), and the finding of them on several threads ahead
// of the search, over a table file mapped into memory.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace table_detail {

// Where a text stands in a block that begins at a record: every place p of
// the whole text, compared with its ASCII letters in either case (the text is
// in upper case), inside one record and not on its deletion flag. Two bytes
// of the text, the rarest of a sample, are looked for 32 places at a time
// (16 without AVX2); the whole text is compared only where both stand.
class TextPlaces {
 public:
  // text: not empty, no lower-case ASCII letter.
  TextPlaces(const std::string& text, uint32_t record_length);
  // Chooses the two bytes to look for from the byte counts of a sample.
  void Choose(const uint8_t* sample, size_t n);
  // Appends every place in the n bytes at block, in ascending order.
  void Find(const uint8_t* block, size_t n, std::vector<uint32_t>* out) const;

  // A byte of the text as it is looked for: the byte at `at` of a place,
  // or-ed with fold, is value.
  struct Probe {
    size_t at = 0;
    uint8_t fold = 0;
    uint8_t value = 0;
  };

 private:
  std::string text_;
  uint32_t record_length_;
  Probe first_, second_;
};

// True where the processor has AVX2 (the 32-place loop); tests switch it off
// to try the 16-place one.
extern bool ScanWithAvx2;

// The threads worth giving a search: the processors there are, at most 8.
int ScanThreads();

// Finds the places of the blocks of a mapped table on worker threads, at most
// a few blocks ahead of the block the search takes, which it takes in order.
// Each block is found once, by a worker or, when none has started it yet, by
// the caller of Take. A block is (its first byte in the mapping, its bytes).
class BlockPlaces {
 public:
  using Block = std::pair<const uint8_t*, size_t>;
  BlockPlaces(const TextPlaces& finder, std::vector<Block> blocks, int threads);
  ~BlockPlaces();  // the workers end after the block each is on
  BlockPlaces(const BlockPlaces&) = delete;
  BlockPlaces& operator=(const BlockPlaces&) = delete;

  // The places of block b; b above the block taken last.
  std::vector<uint32_t> Take(size_t b);
  // No worker reads the mapping from the return of Hold until Release (the
  // search calls its progress routine in between, which may change the file).
  void Hold();
  void Release();

 private:
  void Work();
  void FindBlock(std::unique_lock<std::mutex>& lock);  // claims and finds the next block

  const TextPlaces& finder_;
  std::vector<Block> blocks_;
  std::vector<std::vector<uint32_t>> places_;
  std::vector<bool> found_;
  size_t window_;      // blocks found ahead of the one taken
  size_t next_ = 0;    // the next block to claim
  size_t taking_ = 0;  // the block taken last, or being waited for
  int busy_ = 0;       // workers finding a block
  bool held_ = false;
  bool ending_ = false;
  std::mutex mu_;
  std::condition_variable work_, found_cv_;
  std::vector<std::thread> workers_;
};

}  // namespace table_detail
