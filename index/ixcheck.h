// The index checker: verifies an index file against its table without
// opening either through the engines (the tool paginor-ixcheck uses it).
//
// An index file stores no key maker, so the checker cannot recompute keys
// from records. It verifies everything the file itself states:
//   - the header: signature, key length 1..100, a file of whole records with
//     the header and at least the root;
//   - the record count in the header against the table's record count;
//   - every node: its own number, its key length byte, a record number in
//     1..count (0 only in the root of an empty index);
//   - the tree: node 1 is the root without parent, every child number names a
//     node of the file, every child's parent field names its parent, no node
//     is reached twice and every node is reached;
//   - key order: every key of a lesser subtree is smaller than the node's
//     key, every key of a greater subtree is greater or equal;
//   - the records: every record of the table has exactly one node;
//   - the header's first and last record against the smallest and largest
//     key in tree order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct IndexCheckResult {
  std::vector<std::string> problems;  // plain-language descriptions; empty = sound
  int32_t table_records = -1;         // -1 when the table could not be read
  int32_t nodes = 0;                  // nodes in the file
  uint8_t key_length = 0;
  int32_t height = 0;  // longest root-to-leaf path, in nodes
  bool ok() const { return problems.empty(); }
};

// Checks index_file against table_file (a dBASE table). At most max_problems
// problems are listed; a last line then tells how many more were found.
IndexCheckResult CheckIndexFile(const std::string& table_file, const std::string& index_file, size_t max_problems = 50);
