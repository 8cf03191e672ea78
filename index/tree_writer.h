// The writer of a built index's balanced tree (tree_writer.cpp): from the
// sorted items of one build in node order, or from sorted items as they come
// (the builds together), each node where its number puts it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index/build_internal.h"

namespace ix {

class SortArea;

// Writes count nodes of ix from bytes as nodes n .. n + count - 1; false
// after raising the write error with suffix.
bool WriteNodes(OpenIndex& ix, const std::string& suffix, int32_t n, const uint8_t* bytes, int32_t count);

// Collects the node writes of a build and writes runs of consecutive nodes
// with one seek each.
class NodeWriter {
 public:
  // In node order (Index_On's writes, each node near the one before): with
  // room in the heap for all count nodes (and no commit after every write),
  // one image of the file written in large pieces at the end; otherwise a
  // window of 64 KB that moves on to the node that falls past it. In key
  // order (in_order): a window of a megabyte that opens a quarter behind the
  // node that falls past it (see InOrderTree). Nodes that fall behind the
  // window go straight to the file.
  NodeWriter(OpenIndex& ix, const std::string& suffix, int32_t count, bool in_order = false);
  ~NodeWriter();
  NodeWriter(const NodeWriter&) = delete;
  NodeWriter& operator=(const NodeWriter&) = delete;
  bool Put(int32_t n, const uint8_t* node);
  bool Flush();

 private:
  OpenIndex& ix_;
  std::string suffix_;
  int32_t cap_ = 0;
  int32_t lead_ = 0;  // nodes the window opens behind the node that moves it
  int32_t base_ = 1;
  void* token_ = nullptr;
  uint8_t* buf_ = nullptr;
  std::vector<bool> dirty_;
  bool any_ = false;
  uint8_t* image_ = nullptr;  // nodes 1 .. image_count_ of the whole file
  size_t image_bytes_ = 0;
  int32_t image_count_ = 0;
};

// Writes the tree of the sorted items of ix over count > 1 records in node
// order, a spinner step for every node (Index_On); the header's first and
// last record. False after raising.
bool WriteTree(OpenIndex& ix, SortArea& sort, int32_t count);

// Where the runs of equal keys among count sorted items begin, in about a
// fifth of a byte per item: bit p is set when item p has the key of item p -
// 1, and each word of 64 bits keeps the run start in force before it.
class RunStarts {
 public:
  explicit RunStarts(int32_t count);
  // Item p (0, 1, 2, ... in turn) has the key of item p - 1 (same).
  void Note(int32_t p, bool same);
  // The first item of the run that holds item p (0-based).
  int32_t StartOf(int32_t p) const;

 private:
  std::vector<uint64_t> same_;
  std::vector<int32_t> before_;  // run start in force before word w
  int32_t start_ = 0;            // run start of the item noted last
};

// The balanced tree of Index_On over count sorted items, place by place in
// key order: item pos (from 1) goes to node self with its parent and
// children. The numbers are those Index_On's writer in node order gives
// (each subtree's root on the first item of its run of equal keys).
struct TreePlace {
  int32_t pos, self, parent, lesser, greater;
};
class InOrderTree {
 public:
  InOrderTree(int32_t count, const RunStarts& starts);
  bool Next(TreePlace& p);  // false after the last item

 private:
  // A subtree over items lo .. hi whose root is node self, made when the
  // node counter stands at counter (the numbers its nodes take follow it).
  struct Range {
    int32_t lo, hi, self, parent, counter;
  };
  // A root waiting for its lesser subtree to be given out; then its greater
  // subtree, made at counter greater_counter.
  struct Frame {
    TreePlace place;
    int32_t hi, greater_counter;
  };
  void Descend(Range r);
  const RunStarts& starts_;
  std::vector<Frame> stack_;
};

// Writes the tree of ix over count > 1 sorted items in key order: next()
// gives each item as a record number (4 bytes, little-endian) and its key
// (nullptr after raising an error). The header's first and last record; the
// spinner's steps for the nodes as one step each. False after raising.
bool WriteTreeInOrder(OpenIndex& ix, int32_t count, const RunStarts& starts,
                      const std::function<const uint8_t*()>& next);

}  // namespace ix
