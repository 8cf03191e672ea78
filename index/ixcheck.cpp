// The index checker (see ixcheck.h).
#include "index/ixcheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "index/index_format.h"
#include "platform/files.h"
#include "runtime/coding.h"
#include "table/dbf_format.h"

namespace {

int32_t Get32(const uint8_t* p) { return coding::GetLeInt32(p); }

// Reads up to n bytes from the start of a file, through the platform's file
// services (so a name that differs from the file on disk only in letter case
// still finds it); n < 0: the whole file. False when it cannot be read.
bool ReadFront(const std::string& name, int64_t n, std::vector<uint8_t>* out) {
  out->clear();
  pc::Handle h = -1;
  if (pc::FileOpen(name, pc::kRead, &h) != 0) return false;
  int64_t size = 0;
  bool ok = pc::FileSize(h, &size) == 0;
  if (ok) {
    if (n < 0 || n > size) n = size;
    out->resize(size_t(n));
    ok = n == 0 || pc::FileReadAll(h, out->data(), uint32_t(n)) == 0;
  }
  pc::FileClose(h);
  return ok;
}

// The record count from a dBASE table header (dBASE II or III).
int32_t TableRecordCount(const std::string& name, std::string* why) {
  std::vector<uint8_t> h;
  if (!ReadFront(name, 12, &h)) {
    *why = "The table " + name + " cannot be opened.";
    return -1;
  }
  if (h.size() < 8) {
    *why = "The table " + name + " is too short to be a dBASE table.";
    return -1;
  }
  uint8_t version = h[dbffmt::kVersionOffset] & 0x07;
  if (version == dbffmt::kDbase2) return int32_t(coding::GetLe16(&h[dbffmt::kDbase2CountOffset]));
  if (version != dbffmt::kDbase3) {
    *why = "The table " + name + " is not a dBASE table (version byte " + std::to_string(h[0]) + ").";
    return -1;
  }
  return Get32(&h[dbffmt::kCountOffset]);
}

class Reporter {
 public:
  Reporter(IndexCheckResult& r, size_t max) : r_(r), max_(max) {}
  void operator()(const std::string& text) {
    ++count_;
    if (r_.problems.size() < max_) r_.problems.push_back(text);
  }
  void Finish() {
    if (count_ > r_.problems.size())
      r_.problems.push_back("... and " + std::to_string(count_ - r_.problems.size()) + " more problems.");
  }

 private:
  IndexCheckResult& r_;
  size_t max_;
  size_t count_ = 0;
};

std::string Shown(std::string_view key) {
  std::string s;
  for (unsigned char c : key) {
    if (c >= 32 && c < 127) {
      s += char(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return "\"" + s + "\"";
}

// One check of an index file against its table, step by step.
class IndexChecker {
 public:
  IndexChecker(IndexCheckResult& result, Reporter& problem) : result_(result), problem_(problem) {}

  // The file read whole and its header: false when nothing further can be
  // checked.
  bool ReadHeader(const std::string& index_file) {
    if (!ReadFront(index_file, -1, &file_)) {
      problem_("The index file " + index_file + " cannot be read.");
      return false;
    }
    if (file_.size() < ixfmt::kFixedBytes) {
      problem_("The index file is " + std::to_string(file_.size()) +
               " bytes long, shorter than its 21-byte header.");
      return false;
    }
    if (!(file_[0] == ixfmt::kSignatureByte0 && file_[1] == ixfmt::kSignatureByte1)) {
      problem_(
          "The index file does not start with the signature 31 54 (\"1T\"): it is not an index file of this format.");
      return false;
    }
    L_ = file_[ixfmt::kKeyLengthOffset];
    result_.key_length = L_;
    if (L_ < 1 || L_ > 100) {
      problem_("The key length in the header is " + std::to_string(L_) + "; it must be 1 to 100.");
      return false;
    }
    R_ = size_t(L_) + ixfmt::kFixedBytes;
    if (file_.size() % R_ != 0)
      problem_("The file size " + std::to_string(file_.size()) + " is not a whole number of " + std::to_string(R_) +
               "-byte records: the last node is cut short.");
    nodes_ = int32_t(file_.size() / R_) - 1;
    result_.nodes = nodes_ < 0 ? 0 : nodes_;
    first_ = Get32(&file_[ixfmt::kFirstOffset]);
    last_ = Get32(&file_[ixfmt::kLastOffset]);
    const int32_t count = Get32(&file_[ixfmt::kCountOffset]);
    if (result_.table_records >= 0 && count != result_.table_records)
      problem_("The header counts " + std::to_string(count) + " records but the table has " +
               std::to_string(result_.table_records) + ": the index does not belong to the table as it is now.");
    if (nodes_ < 1) {
      problem_("The index file has no root node.");
      return false;
    }
    records_ = result_.table_records >= 0 ? result_.table_records : count;
    return true;
  }

  // Every node's own number and key length byte.
  void CheckNodeFields() {
    for (int32_t n = 1; n <= nodes_; ++n) {
      const uint8_t* p = node(n);
      if (Get32(p + ixfmt::kNodeOffset) != n)
        problem_("Node " + std::to_string(n) + " says it is node " + std::to_string(Get32(p + ixfmt::kNodeOffset)) +
                 ".");
      if (p[20] != L_)
        problem_("Node " + std::to_string(n) + " has key length " + std::to_string(p[20]) + " instead of " +
                 std::to_string(L_) + ".");
    }
  }

  // The root; an empty index (or a root without a record) is checked as
  // such. True when that was the whole check.
  bool CheckRootOrEmpty() {
    const uint8_t* root = node(1);
    if (Get32(root + ixfmt::kParentOffset) != 0)
      problem_("The root (node 1) names node " + std::to_string(Get32(root + ixfmt::kParentOffset)) +
               " as its parent.");
    if (records_ != 0 && Get32(root) != 0) return false;
    if (records_ != 0)
      problem_("The root holds no record although the table has " + std::to_string(records_) + " records.");
    else if (Get32(root) != 0)
      problem_("The root of the empty index holds record " + std::to_string(Get32(root)) +
               "; the table has no records, so it must hold record 0.");
    if (nodes_ != 1)
      problem_("An empty index must have exactly one node; this one has " + std::to_string(nodes_) + ".");
    if (Get32(root + ixfmt::kGreaterOffset) != 0 || Get32(root + ixfmt::kLesserOffset) != 0)
      problem_("The root of the empty index has children.");
    if (first_ != 0 || last_ != 0) problem_("The header of the empty index names a first or last record.");
    result_.height = 1;
    return true;
  }

  // The tree from the root in key order: children, parents, key order and
  // record numbers; notes the nodes reached and the records held.
  void WalkTree() {
    reached_.assign(size_t(nodes_) + 1, 0);
    std::vector<Frame> stack;
    stack.push_back({1, 1, 0, 0, false, 0});
    reached_[1] = 1;
    int32_t prev = 0;
    while (!stack.empty()) {
      Frame f = stack.back();
      if (!f.visited) {
        EnterNode(stack);
        continue;
      }
      // In-order visit of the node; its greater subtree then takes its place.
      if (prev && key(f.n) < key(prev))
        problem_("In key order node " + std::to_string(f.n) + " follows node " + std::to_string(prev) +
                 " but its key " + Shown(key(f.n)) + " is smaller than " + Shown(key(prev)) + ".");
      if (!in_order_first_) in_order_first_ = f.n;
      in_order_last_ = f.n;
      prev = f.n;
      stack.pop_back();
      if (f.greater) stack.push_back({f.greater, f.depth + 1, f.n, f.hi, false, 0});
    }
  }

  // Nodes the walk did not reach, records held twice, records without node.
  void CheckReachedAndHeld() {
    for (int32_t n = 1; n <= nodes_; ++n)
      if (!reached_[size_t(n)])
        problem_("Node " + std::to_string(n) + " (record " + std::to_string(Get32(node(n))) +
                 ") is not reachable from the root.");
    std::sort(held_.begin(), held_.end());
    for (size_t i = 1; i < held_.size(); ++i)
      if (held_[i].first == held_[i - 1].first)
        problem_("Node " + std::to_string(held_[i].second) + " (record " + std::to_string(held_[i].first) +
                 ") holds the same record as node " + std::to_string(held_[i - 1].second) + ".");
    // The records no node holds: the gaps between the held record numbers.
    int64_t missing = 0;
    int64_t expect = 1;
    auto gap = [&](int64_t upto) {  // records expect .. upto - 1 have no node
      if (upto <= expect) return;
      int64_t listed = std::min<int64_t>(upto - expect, std::max<int64_t>(0, 10 - missing));
      for (int64_t r = expect; r < expect + listed; ++r)
        problem_("Record " + std::to_string(r) + " of the table has no node in the index.");
      missing += upto - expect;
    };
    for (const auto& h : held_) {
      gap(h.first);
      expect = std::max<int64_t>(expect, int64_t(h.first) + 1);
    }
    gap(int64_t(records_) + 1);
    if (missing > 10)
      problem_(std::to_string(missing - 10) + " further records of the table have no node in the index.");
  }

  // The header's first and last record against the ends of the key order.
  void CheckFirstAndLast() {
    if (in_order_first_ && Get32(node(in_order_first_)) != first_)
      problem_("The header names record " + std::to_string(first_) +
               " as the first, but the smallest key belongs to record " +
               std::to_string(Get32(node(in_order_first_))) + ".");
    if (in_order_last_ && Get32(node(in_order_last_)) != last_)
      problem_("The header names record " + std::to_string(last_) +
               " as the last, but the largest key belongs to record " + std::to_string(Get32(node(in_order_last_))) +
               ".");
  }

 private:
  struct Frame {
    int32_t n;
    int32_t depth;
    int32_t lo;       // nearest ancestor whose key bounds from below (>=), 0 = none
    int32_t hi;       // nearest ancestor whose key bounds from above (<), 0 = none
    bool visited;     // children examined, lesser subtree walked: the node comes next in order
    int32_t greater;  // accepted greater child
  };

  const uint8_t* node(int32_t n) const { return &file_[size_t(n) * R_]; }
  std::string_view key(int32_t n) const {
    return std::string_view(reinterpret_cast<const char*>(node(n) + ixfmt::kKeyOffset), L_);
  }

  // The first meeting of the node on top of the stack: its record, its
  // place in the key order of its ancestors, its children.
  void EnterNode(std::vector<Frame>& stack) {
    const Frame f = stack.back();
    const uint8_t* p = node(f.n);
    if (f.depth > result_.height) result_.height = f.depth;
    int32_t rec = Get32(p);
    std::string where =
        "Node " + std::to_string(f.n) + " (record " + std::to_string(rec) + ", key " + Shown(key(f.n)) + ")";
    if (rec < 1 || rec > records_) {
      problem_(where + " holds a record number outside 1.." + std::to_string(records_) + ".");
    } else {
      held_.push_back({rec, f.n});
    }
    if (f.lo && key(f.n) < key(f.lo))
      problem_(where + " lies in the greater subtree of node " + std::to_string(f.lo) + " but its key is smaller.");
    if (f.hi && !(key(f.n) < key(f.hi)))
      problem_(where + " lies in the lesser subtree of node " + std::to_string(f.hi) + " but its key is not smaller.");
    int32_t children[2] = {Get32(p + ixfmt::kLesserOffset), Get32(p + ixfmt::kGreaterOffset)};  // lesser, greater
    const char* side[2] = {"lesser", "greater"};
    int32_t accepted[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      int32_t c = children[i];
      if (c == 0) continue;
      if (c < 1 || c > nodes_) {
        problem_(where + " names node " + std::to_string(c) + " as its " + side[i] +
                 " child, but the file has nodes 1.." + std::to_string(nodes_) + ".");
        continue;
      }
      if (reached_[size_t(c)]) {
        problem_(where + " names node " + std::to_string(c) + " as its " + side[i] +
                 " child, but that node is already part of the tree elsewhere (a loop or a shared node).");
        continue;
      }
      if (Get32(node(c) + ixfmt::kParentOffset) != f.n)
        problem_("Node " + std::to_string(c) + " is the " + side[i] + " child of node " + std::to_string(f.n) +
                 " but names node " + std::to_string(Get32(node(c) + ixfmt::kParentOffset)) + " as its parent.");
      reached_[size_t(c)] = 1;
      accepted[i] = c;
    }
    stack.back().visited = true;
    stack.back().greater = accepted[1];
    if (accepted[0]) stack.push_back({accepted[0], f.depth + 1, f.lo, f.n, false, 0});
  }

  IndexCheckResult& result_;
  Reporter& problem_;
  std::vector<uint8_t> file_;
  uint8_t L_ = 0;
  size_t R_ = 0;
  int32_t nodes_ = 0;
  int32_t first_ = 0, last_ = 0;
  int32_t records_ = 0;  // the table's count, or the header's when the table cannot be read
  std::vector<uint8_t> reached_;
  // Which node holds which record: (record, node) pairs of the nodes met,
  // sorted afterwards. Its size follows the file, never the record count
  // that a header claims (which may be anything up to 2,147,483,647).
  std::vector<std::pair<int32_t, int32_t>> held_;
  int32_t in_order_first_ = 0, in_order_last_ = 0;
};

}  // namespace

IndexCheckResult CheckIndexFile(const std::string& table_file, const std::string& index_file, size_t max_problems) {
  IndexCheckResult result;
  Reporter problem(result, max_problems);
  std::string why;
  result.table_records = TableRecordCount(table_file, &why);
  if (result.table_records < 0) problem(why);
  IndexChecker check(result, problem);
  if (check.ReadHeader(index_file)) {
    check.CheckNodeFields();
    if (!check.CheckRootOrEmpty()) {
      check.WalkTree();
      check.CheckReachedAndHeld();
      check.CheckFirstAndLast();
    }
  }
  problem.Finish();
  return result;
}
