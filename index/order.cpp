// The records of the controlling index in key order, read from the file in
// large blocks instead of node by node.
#include <vector>

#include "index/index_internal.h"

using namespace ix;

bool OrderRecords(std::vector<int32_t>& records) {
  return Guarded(false, [&]() -> bool {
    records.clear();
    OpenIndex* ixp = Slot(1);
    if (!ixp || !CurrentTable()) return false;
    OpenIndex& ix = *ixp;
    if (RecCount() == 0) return true;
    bool ok = false;
    const int32_t nodes = NodeCountOnDisk(ix, &ok);
    if (!ok || nodes < 1) return false;
    // Record, lesser and greater child of every node.
    std::vector<int32_t> rec(size_t(nodes) + 1), lesser(size_t(nodes) + 1), greater(size_t(nodes) + 1);
    const size_t size = size_t(ix.node_size);
    const int32_t per_read = int32_t(std::max<size_t>(1, 65536 / size));
    std::vector<uint8_t> buf(size_t(per_read) * size);
    for (int32_t first = 1; first <= nodes; first += per_read) {
      int32_t count = std::min(per_read, nodes - first + 1);
      int64_t pos;
      uint32_t got = 0, want = uint32_t(size_t(count) * size);
      int err = pc::FileSeek(ix.file, int64_t(first) * ix.node_size, pc::kFromStart, &pos);
      if (!err) err = pc::FileRead(ix.file, buf.data(), want, &got);
      if (!err && got != want) err = 100;
      if (err) {
        RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
        return false;
      }
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* n = buf.data() + size_t(i) * size;
        rec[size_t(first + i)] = Rec(n);
        lesser[size_t(first + i)] = Lesser(n);
        greater[size_t(first + i)] = Greater(n);
      }
    }
    // In order from the root: lesser subtree, node, greater subtree. A link
    // outside the file or more steps than nodes is a damaged tree: the caller
    // walks it node by node instead.
    records.reserve(size_t(RecCount()));
    std::vector<int32_t> stack;
    int32_t n = 1, steps = 0;
    while (n != 0 || !stack.empty()) {
      while (n != 0) {
        if (n < 0 || n > nodes || ++steps > nodes) {
          records.clear();
          return false;
        }
        stack.push_back(n);
        n = lesser[size_t(n)];
      }
      n = stack.back();
      stack.pop_back();
      if (rec[size_t(n)] != 0) records.push_back(rec[size_t(n)]);
      n = greater[size_t(n)];
    }
    return true;
  });
}
