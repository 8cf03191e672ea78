// The memo line list: slots of counted strings on the accounted heap.
#include <cstring>

#include "memo/memo.h"
#include "memo/memo_format.h"
#include "platform/heap.h"

namespace {

// Both reserves are strict lower bounds: with the default 1024 slots, the list is taken only when
// more than 1024 x 4 + 10,000 = 14,096 bytes are free.
constexpr int64_t kArrayReserve = 10000;  // free beyond the slot array
constexpr int64_t kLineReserve = 1000;    // free beyond every stored line

// Room for the length byte plus the text, in whole 16-byte units: 15 characters take 16 bytes, 16
// take 32, 255 take 256.
size_t LineBlockSize(size_t len) { return (len + 16) & ~size_t(15); }

void FreeSlot(uint8_t*& slot) {
  if (slot) {
    // The block size is worked out again from the length byte, so that byte must not change while
    // the line is stored.
    pc::HeapFree(slot, LineBlockSize(slot[0]));
    slot = nullptr;
  }
}

// A heap copy of text as a counted string; nullptr when the memory is missing.
uint8_t* MakeLine(const std::string& text) {
  size_t len = text.size() > size_t(memofmt::kMaxLineLength) ? memofmt::kMaxLineLength : text.size();
  size_t size = LineBlockSize(len);
  if (pc::MaxAvail() - static_cast<int64_t>(size) <= kLineReserve) return nullptr;
  auto* p = static_cast<uint8_t*>(pc::HeapAlloc(size));
  if (!p) return nullptr;
  p[0] = static_cast<uint8_t>(len);
  if (len) std::memcpy(p + 1, text.data(), len);
  return p;
}

}  // namespace

int MemoMaxLines = 1024;
MemoLineList MemoLines;

bool TakeLineList(MemoLineList& list) {
  int capacity = MemoMaxLines < 1 ? 1 : MemoMaxLines;
  if (pc::MaxAvail() <= int64_t(capacity) * 4 + kArrayReserve) return false;
  size_t bytes = sizeof(uint8_t*) * static_cast<size_t>(capacity);
  auto* slots = static_cast<uint8_t**>(pc::HeapAlloc(bytes));
  if (!slots) return false;
  for (int i = 0; i < capacity; ++i) slots[i] = nullptr;
  list.slots = slots;
  list.capacity = capacity;
  list.count = 0;
  list.out_of_memory = false;
  list.used = 0;
  return true;
}

// Goes by used, not count: callers also set count directly, so it need not cover every filled
// slot.
void EmptyLineList(MemoLineList& list) {
  if (list.slots)
    for (int i = 0; i < list.used && i < list.capacity; ++i) FreeSlot(list.slots[i]);
  list.count = 0;
  list.out_of_memory = false;
  list.used = 0;
}

void GiveBackLineList(MemoLineList& list) {
  if (list.slots) {
    EmptyLineList(list);
    // The size comes from capacity, which therefore has to stay as TakeLineList set it until the
    // array is freed.
    pc::HeapFree(list.slots, sizeof(uint8_t*) * static_cast<size_t>(list.capacity));
  }
  list.slots = nullptr;
  list.capacity = 0;
  list.count = 0;
  list.out_of_memory = false;
  list.used = 0;
}

std::string LineAt(const MemoLineList& list, int n) {
  if (!list.slots || n < 1 || n > list.capacity) return std::string();
  const uint8_t* p = list.slots[n - 1];
  if (!p) return std::string();
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string_view LineView(const MemoLineList& list, int n) {
  if (!list.slots || n < 1 || n > list.capacity) return {};
  const uint8_t* p = list.slots[n - 1];
  if (!p) return {};
  return std::string_view(reinterpret_cast<const char*>(p + 1), p[0]);
}

bool StoreLine(MemoLineList& list, int n, const std::string& text) {
  if (!list.slots || n < 1 || n > list.capacity) return false;
  FreeSlot(list.slots[n - 1]);
  uint8_t* p = MakeLine(text);
  if (!p) {
    list.out_of_memory = true;
    return false;
  }
  list.slots[n - 1] = p;
  if (n > list.count) list.count = n;
  if (n > list.used) list.used = n;
  return true;
}

bool InsertLine(MemoLineList& list, int n, const std::string& text) {
  if (!list.slots || n < 1 || n > list.count + 1 || list.count >= list.capacity) return false;
  // Made before anything moves, so a failure leaves the lines as they were.
  uint8_t* p = MakeLine(text);
  if (!p) {
    list.out_of_memory = true;
    return false;
  }
  // Runs from the end so that no pointer is overwritten before it is moved; with n = count + 1
  // nothing moves.
  for (int i = list.count; i >= n; --i) list.slots[i] = list.slots[i - 1];
  list.slots[n - 1] = p;
  ++list.count;
  if (list.count > list.used) list.used = list.count;
  return true;
}

void DeleteLine(MemoLineList& list, int n) {
  if (!list.slots || n < 1 || n > list.count) return;
  FreeSlot(list.slots[n - 1]);
  for (int i = n - 1; i < list.count - 1; ++i) list.slots[i] = list.slots[i + 1];
  // After the move this pointer also stands one slot higher; left here, the line would be freed
  // twice. used may stay too high, since nil slots are skipped.
  list.slots[list.count - 1] = nullptr;
  --list.count;
}
