// The writer of a built index's balanced tree: the nodes of Index_On's tree
// over the sorted items, in node order from the sort area or in key order
// as the builds together merge their runs.
#include "index/tree_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "index/sort.h"
#include "platform/clock.h"

namespace ix {

// Writes count nodes of ix from bytes as nodes n .. n + count - 1; false
// after raising the write error with suffix.
bool WriteNodes(OpenIndex& ix, const std::string& suffix, int32_t n, const uint8_t* bytes, int32_t count) {
  int err = pc::WriteAt(ix.file, int64_t(n) * ix.node_size, bytes, uint32_t(count) * uint32_t(ix.node_size));
  if (err) {
    RaiseError(uint16_t(err), "Error writing index file: " + ix.name + suffix);
    return false;
  }
  if (FlushAfterWrite && !CommitIndexFile(ix.file)) return false;
  ix.changed = true;
  return true;
}

// Writes nodes 1 .. count from an image of them, a megabyte at a time.
static bool WriteNodeImage(OpenIndex& ix, const std::string& suffix, const uint8_t* image, int32_t count) {
  const int32_t per_write = std::max<int32_t>(1, int32_t((1 << 20) / ix.node_size));
  for (int32_t n = 1; n <= count; n += per_write) {
    int32_t k = std::min(per_write, count - n + 1);
    if (!WriteNodes(ix, suffix, n, image + size_t(n - 1) * size_t(ix.node_size), k)) return false;
    pc::TickPoint();
  }
  return true;
}

NodeWriter::NodeWriter(OpenIndex& ix, const std::string& suffix, int32_t count, bool in_order)
    : ix_(ix), suffix_(suffix) {
  size_t bytes = size_t(count) * size_t(ix.node_size);
  if (!in_order && IndexSortMemory && !FlushAfterWrite && count > 1 && pc::MaxAvail() > int64_t(bytes) + kSortReserve) {
    image_ = static_cast<uint8_t*>(pc::HeapAlloc(bytes));
    if (image_) {
      image_bytes_ = bytes;
      image_count_ = count;
      return;
    }
  }
  cap_ = (in_order ? (1 << 20) : 65536) / ix.node_size;
  lead_ = in_order ? cap_ / 4 : 0;
  token_ = TakeHeap(size_t(cap_) * size_t(ix.node_size));
  if (!token_) cap_ = 0;
  buf_ = static_cast<uint8_t*>(token_);
  dirty_.assign(size_t(cap_), false);
}

NodeWriter::~NodeWriter() {
  GiveHeap(token_, size_t(cap_) * size_t(ix_.node_size));
  if (image_) pc::HeapFree(image_, image_bytes_);
}

bool NodeWriter::Put(int32_t n, const uint8_t* node) {
  if (image_ && n >= 1 && n <= image_count_) {
    std::memcpy(image_ + size_t(n - 1) * size_t(ix_.node_size), node, size_t(ix_.node_size));
    return true;
  }
  if (cap_ > 0 && n >= base_ + cap_) {
    if (!Flush()) return false;
    base_ = std::max(1, n - lead_);
  }
  if (cap_ > 0 && n >= base_ && n < base_ + cap_) {
    std::memcpy(buf_ + size_t(n - base_) * size_t(ix_.node_size), node, size_t(ix_.node_size));
    dirty_[size_t(n - base_)] = true;
    any_ = true;
    return true;
  }
  return WriteNodes(ix_, suffix_, n, node, 1);
}

bool NodeWriter::Flush() {
  if (image_) {
    if (!WriteNodeImage(ix_, suffix_, image_, image_count_)) return false;
    pc::HeapFree(image_, image_bytes_);
    image_ = nullptr;
    return true;
  }
  if (!any_) return true;
  int32_t i = 0;
  while (i < cap_) {
    if (!dirty_[size_t(i)]) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < cap_ && dirty_[size_t(j)]) dirty_[size_t(j++)] = false;
    if (!WriteNodes(ix_, suffix_, base_ + i, buf_ + size_t(i) * size_t(ix_.node_size), j - i)) return false;
    i = j;
  }
  any_ = false;
  return true;
}

namespace {

std::string Width(int32_t v, int w) {
  char b[16];
  std::snprintf(b, sizeof b, "%*d", w, int(v));
  return b;
}

// Node bytes of item it (record number, then the key) at its place.
void MakeNode(const OpenIndex& ix, const TreePlace& p, const uint8_t* rec, const uint8_t* key, uint8_t* node) {
  std::memset(node, 0, kNodeBytes);
  std::memcpy(node + kRec, rec, 4);
  Put32(node + kNode, p.self);
  Put32(node + kGreater, p.greater);
  Put32(node + kLesser, p.lesser);
  Put32(node + kParent, p.parent);
  node[kKeyLen] = ix.key_length;
  std::memcpy(node + kKey, key, ix.key_length);
}

// The nodes of the balanced tree over the sorted items of ix (count > 1) in
// node order, each handed to put(node number, node bytes) as it is made.
// False when an item cannot be had or put fails.
template <class Put>
bool WalkTree(OpenIndex& ix, SortArea& sort, int32_t count, Put put) {
  // Where each run of equal keys starts, so the root of every subtree can be
  // put on the first of its run without scanning back item by item.
  RunStarts starts(count);
  std::vector<uint8_t> prev(size_t(ix.key_length) + 7);
  for (int32_t k = 0; k < count; ++k) {
    uint8_t* it = sort.Item(k);
    if (!it) return false;
    starts.Note(k, k > 0 && sort.SameKey(prev.data(), it));
    std::memcpy(prev.data(), it, prev.size());
  }
  struct Frame {
    int32_t parent, self, lo, hi;
  };
  std::vector<Frame> stack;
  stack.push_back({0, 1, 1, count});
  int32_t counter = 1;
  uint8_t node[kNodeBytes];
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    int32_t mid = std::max(f.lo, starts.StartOf((f.lo + f.hi) / 2 - 1) + 1);
    TreePlace p{mid, f.self, f.parent, 0, 0};
    p.lesser = (mid - 1 < f.lo) ? 0 : ++counter;
    p.greater = (mid + 1 > f.hi) ? 0 : ++counter;
    uint8_t* it = sort.Item(mid - 1);
    if (!it) return false;
    MakeNode(ix, p, it, it + 5, node);
    if (!put(f.self, node)) return false;
    if (p.greater) stack.push_back({f.self, p.greater, mid + 1, f.hi});
    if (p.lesser) stack.push_back({f.self, p.lesser, f.lo, mid - 1});
  }
  return true;
}

// The first and last records of the sorted items into the header.
bool HeaderEnds(OpenIndex& ix, SortArea& sort, int32_t count) {
  uint8_t* first = sort.Item(0);
  if (!first) return false;
  ix.header.first = Get32(first);
  uint8_t* last = sort.Item(count - 1);
  if (!last) return false;
  ix.header.last = Get32(last);
  return true;
}

}  // namespace

bool WriteTree(OpenIndex& ix, SortArea& sort, int32_t count) {
  NodeWriter writer(ix, ". [Index_On]", count);
  bool ok = WalkTree(ix, sort, count, [&](int32_t self, const uint8_t* node) {
    if (!writer.Put(self, node)) return false;
    SpinnerTick();
    if ((self & 255) == 0) pc::TickPoint();  // a progress point every 256 nodes
    if (IndexProgress) Progress("\r" + Width(self, 5));
    if (RecordReadProgress) RecordReadProgress();
    return true;
  });
  return ok && writer.Flush() && HeaderEnds(ix, sort, count);
}

RunStarts::RunStarts(int32_t count) : same_(size_t(count) / 64 + 1, 0), before_(size_t(count) / 64 + 1, 0) {}

void RunStarts::Note(int32_t p, bool same) {
  if ((p & 63) == 0) before_[size_t(p >> 6)] = start_;
  if (same) {
    same_[size_t(p >> 6)] |= uint64_t(1) << (p & 63);
  } else {
    start_ = p;
  }
}

int32_t RunStarts::StartOf(int32_t p) const {
  const int bit = p & 63;
  const uint64_t upto = bit == 63 ? ~uint64_t(0) : (uint64_t(1) << (bit + 1)) - 1;
  // The items up to p in its word that begin a run of their own.
  const uint64_t begins = ~same_[size_t(p >> 6)] & upto;
  if (begins == 0) return before_[size_t(p >> 6)];
  return (p & ~63) + (63 - __builtin_clzll(begins));
}

InOrderTree::InOrderTree(int32_t count, const RunStarts& starts) : starts_(starts) {
  if (count > 0) Descend({1, count, 1, 0, 1});
}

// The subtree's root, and the root of every lesser subtree down its left
// edge, wait on the stack; the first item of the subtree is on top.
void InOrderTree::Descend(Range r) {
  for (;;) {
    const int32_t mid = std::max(r.lo, starts_.StartOf((r.lo + r.hi) / 2 - 1) + 1);
    const int32_t lesser_items = mid - r.lo, greater_items = r.hi - mid;
    int32_t counter = r.counter;
    Frame f;
    f.place = {mid, r.self, r.parent, 0, 0};
    if (lesser_items > 0) f.place.lesser = ++counter;
    if (greater_items > 0) f.place.greater = ++counter;
    f.hi = r.hi;
    // The lesser subtree numbers lesser_items - 1 nodes below its root.
    f.greater_counter = lesser_items > 0 ? counter + lesser_items - 1 : counter;
    stack_.push_back(f);
    if (lesser_items == 0) return;
    r = {r.lo, mid - 1, f.place.lesser, r.self, counter};
  }
}

bool InOrderTree::Next(TreePlace& p) {
  if (stack_.empty()) return false;
  const Frame f = stack_.back();
  stack_.pop_back();
  p = f.place;
  if (p.greater) Descend({p.pos + 1, f.hi, p.greater, p.self, f.greater_counter});
  return true;
}

bool WriteTreeInOrder(OpenIndex& ix, int32_t count, const RunStarts& starts,
                      const std::function<const uint8_t*()>& next) {
  NodeWriter writer(ix, ". [Index_On]", count, true);
  InOrderTree tree(count, starts);
  TreePlace p;
  uint8_t node[kNodeBytes];
  while (tree.Next(p)) {
    const uint8_t* item = next();
    if (!item) return false;
    if (p.pos == 1) ix.header.first = Get32(item);
    if (p.pos == count) ix.header.last = Get32(item);
    MakeNode(ix, p, item, item + 4, node);
    if (!writer.Put(p.self, node)) return false;
    if ((p.pos & 65535) == 0) pc::TickPoint();
  }
  // A spinner step per node, as the node writes of Index_On make.
  for (int32_t t = count % 4; t > 0; --t) SpinnerTick();
  return writer.Flush();
}

}  // namespace ix
