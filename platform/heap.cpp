// Heap accounting with a budget (PAGINOR_HEAP_KB; tests lower it).
#include "platform/heap.h"

#include <cstdlib>

#include "platform/internal.h"
#include "platform/pc.h"

namespace pc {
namespace {

constexpr long kDefaultHeapKb = 1048576;  // 1 GiB: in practice unlimited

int64_t g_budget = int64_t(kDefaultHeapKb) * 1024;
int64_t g_in_use = 0;
uint32_t g_run = 0;

}  // namespace

namespace detail {

void ResetHeap() {
  // A test platform ignores the setting and starts with the default budget.
  long kb = IsTestPlatform() ? kDefaultHeapKb : SettingNumber("HEAP_KB", kDefaultHeapKb);
  // A negative setting means a budget of 0, where only requests for zero bytes succeed.
  if (kb < 0) kb = 0;
  g_budget = int64_t(kb) * 1024;
  g_in_use = 0;
  // Marks blocks and charges of earlier runs as no longer counted.
  ++g_run;
}

}  // namespace detail

int64_t MemAvail() {
  // Can be negative when SetHeapBudget goes below what is in use: budget 100 with 300 in use
  // reports 0.
  int64_t left = g_budget - g_in_use;
  return left > 0 ? left : 0;
}

int64_t MaxAvail() { return MemAvail(); }

void* HeapAlloc(size_t n) {
  if (int64_t(n) > MemAvail()) return nullptr;
  // A request for 0 bytes still gets a block of its own, so nullptr always means failure; nothing
  // is charged for it.
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) return nullptr;
  g_in_use += int64_t(n);
  return p;
}

void HeapFree(void* p, size_t n) {
  if (p == nullptr) return;
  std::free(p);
  // The size is not stored with the block, so n must be the one given to HeapAlloc.
  g_in_use -= int64_t(n);
  if (g_in_use < 0) g_in_use = 0;
}

bool HeapCharge(size_t n) {
  if (int64_t(n) > MemAvail()) return false;
  g_in_use += int64_t(n);
  return true;
}

void HeapRelease(size_t n) {
  g_in_use -= int64_t(n);
  if (g_in_use < 0) g_in_use = 0;
}

void SetHeapBudget(int64_t bytes) { g_budget = bytes < 0 ? 0 : bytes; }

int64_t HeapInUse() { return g_in_use; }

uint32_t HeapRun() { return g_run; }

void HeapDiscard(void* p) { std::free(p); }

void HeapGiveBack(void* p, size_t n, uint32_t run) {
  if (run == g_run)
    HeapFree(p, n);
  else
    HeapDiscard(p);
}

void HeapReleaseFrom(size_t n, uint32_t run) {
  // ResetHeap has already dropped older charges; subtracting them again would hide memory this run
  // still uses.
  if (run == g_run) HeapRelease(n);
}

}  // namespace pc
