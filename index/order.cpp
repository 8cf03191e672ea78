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
    const int32_t count = RecCount();
    int32_t bad = 0;  // the first node naming a record outside the table
    bool read = ReadEveryNode(ix, nodes, [&](int32_t k, const uint8_t* n) {
      rec[size_t(k)] = Rec(n);
      lesser[size_t(k)] = Lesser(n);
      greater[size_t(k)] = Greater(n);
      if (bad == 0 && (Rec(n) < 1 || Rec(n) > count)) bad = k;
    });
    if (!read) return false;
    // The callers index their own tables with these numbers.
    if (bad != 0 && !RecordInTable(ix, bad, rec[size_t(bad)], count)) return false;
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
