// Heap accounting: the engine asks before it allocates, as on the PC.
//
// A budget (PAGINOR_HEAP_KB, large by default; tests lower it) stands for the
// free heap. HeapAlloc/HeapFree keep the count; MemAvail and MaxAvail report
// what is left, so every "not enough memory" path can be reached for real.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

int64_t MemAvail();  // bytes left in the budget
int64_t MaxAvail();  // largest block that can be had (= MemAvail here)
// Memory of n bytes from the budget; nullptr when the budget cannot give it.
void* HeapAlloc(size_t n);
void HeapFree(void* p, size_t n);
// Charges n bytes to the budget for memory the engine keeps in objects of
// its own (a work-area descriptor, an open index, a stack): true when the
// budget gave them, false (nothing charged) when it cannot. HeapRelease gives
// a charge back. The accounting is the same as HeapAlloc's; no memory moves.
bool HeapCharge(size_t n);
void HeapRelease(size_t n);
void SetHeapBudget(int64_t bytes);  // budget from now on (in use counts)
int64_t HeapInUse();
// The heap's run: a new number each time the platform starts, when the count
// starts again from nothing. A block taken in an earlier run is no longer in
// the count: HeapDiscard gives such a block back without touching the count
// of this run (an engine restarted in the same process frees with it what
// its earlier run still held).
uint32_t HeapRun();
void HeapDiscard(void* p);
// Gives back a block of n bytes (nothing for nullptr) or a charge of n bytes
// made in heap run `run`: with the count when that run is this one, without
// it when it is an earlier one.
void HeapGiveBack(void* p, size_t n, uint32_t run);
void HeapReleaseFrom(size_t n, uint32_t run);

}  // namespace pc
