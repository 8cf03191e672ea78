// Key upkeep: SaveIndexKeys, AddIndexKeys, ReplaceIndexKeys and the tree
// insertion and deletion they use.
#include "index/index_internal.h"

namespace ix {

namespace {

std::string DeleteError(const OpenIndex& ix, int line) {
  return "Error deleting node:  L:" + std::to_string(line) + " " + ix.name;
}

bool Load(uint8_t s, int32_t n, Node& out, int depth = 0) {
  if (!ReadNode(s, n, depth)) return false;
  std::memcpy(out.b, Slot(s)->current, kNodeBytes);
  return true;
}

bool Store(uint8_t s, const Node& node) { return WriteNode(s, NodeNo(node.b), node.b); }

// Makes the node just written the index's current node.
void MakeCurrent(uint8_t s, const Node& node) {
  AreaIndexes* a = Area();
  OpenIndex& ix = *Slot(s);
  int32_t n = NodeNo(node.b);
  ResetWalk(ix);
  uint8_t* cached = s == 1 ? CacheFind(*a, n) : nullptr;
  if (cached) {
    ix.current = cached;
  } else {
    std::memcpy(ix.node, node.b, kNodeBytes);
    ix.current = ix.node;
  }
}

Node NewNode(const OpenIndex& ix, int32_t rec, int32_t n, int32_t parent, const std::string& key) {
  Node node;
  Put32(node.b + kRec, rec);
  Put32(node.b + kNode, n);
  Put32(node.b + kParent, parent);
  node.b[kKeyLen] = ix.key_length;
  std::memcpy(node.b + kKey, key.data(), ix.key_length);
  return node;
}

void CopyContent(Node& to, const Node& from, uint8_t key_length) {
  std::memcpy(to.b + kRec, from.b + kRec, 4);
  std::memcpy(to.b + kKey, from.b + kKey, key_length);
}

bool HeaderChanged(OpenIndex& ix) {
  ix.changed = true;
  return !FlushAfterWrite || WriteHeader(ix);
}

// The insertion point of a key that ends a known run of equal keys, without
// the descent: the new node follows the run's last node a in key order, so it
// becomes a's greater child when a has none, else the lesser child of a's
// successor (the leftmost node of a's greater subtree, which has no lesser
// child). Binary-tree insertion has exactly this one free place between two
// neighbours, so the tree comes out as the descent would make it. False when
// the key has no noted run end or the note no longer matches the file.
bool RunEndParent(uint8_t s, const std::string& key, Node& parent, bool* equal_met) {
  OpenIndex& ix = *Slot(s);
  auto it = ix.runs.run_end.find(key);
  if (it == ix.runs.run_end.end()) return false;
  const RunEnd end = it->second;
  if (!Load(s, end.node, parent)) return false;
  if (Rec(parent.b) != end.rec || NodeNo(parent.b) != end.node || KeyOf(ix, parent.b) != std::string_view(key)) {
    ix.runs.run_end.erase(it);
    return false;
  }
  *equal_met = true;
  if (Greater(parent.b) == 0) return true;
  int32_t n = Greater(parent.b);
  WalkLimit limit(ix);
  do {
    if (!limit.Step() || !Load(s, n, parent)) return false;
    n = Lesser(parent.b);
  } while (n != 0);
  if (CompareBytes(key, KeyOf(ix, parent.b)) >= 0) {
    // Another node of the key follows the noted one: the note is stale.
    ix.runs.run_end.erase(key);
    *equal_met = false;
    return false;
  }
  return true;
}

// Content (record rec, key) moved to node n during a deletion: a run end
// naming that record follows it.
void ContentMoved(OpenIndex& ix, const Node& to) {
  auto it = ix.runs.run_end.find(std::string(KeyOf(ix, to.b)));
  if (it != ix.runs.run_end.end() && it->second.rec == Rec(to.b)) it->second.node = NodeNo(to.b);
}

// The descent of an insertion of key from the root to the node that takes
// the new node as a child, into parent.
bool DescendToParent(uint8_t s, const std::string& key, Node& parent, bool* equal_met) {
  OpenIndex& ix = *Slot(s);
  int32_t n = 1;
  int depth = 0;
  ResetWalk(ix);
  WalkLimit limit(ix);
  ChainWalk chain(ix);
  for (;;) {
    if (!limit.Step() || !ReadNode(s, n, ++depth)) return false;
    int c = CompareBytes(key, KeyOf(ix, ix.current));
    if (c == 0) *equal_met = true;
    // A key equal to a chain's goes down it as a greater one does.
    if (c < 0) {
      chain.End();
    } else if (!PassChain(s, depth, chain)) {
      return false;
    }
    int32_t next = c < 0 ? Lesser(ix.current) : Greater(ix.current);
    if (next == 0) break;
    n = next;
  }
  std::memcpy(parent.b, ix.current, kNodeBytes);
  return true;
}

bool Insert(uint8_t s, const std::string& key) {
  OpenIndex& ix = *Slot(s);
  if (RecCount() == 1) {
    ix.header.first = ix.header.last = 1;
    Node node = NewNode(ix, 1, 1, 0, key);
    if (!Store(s, node)) return false;
    MakeCurrent(s, node);
    ix.changed = true;
    ix.at_bottom = false;
    return true;
  }
  Node parent;
  bool equal_met = false;  // the new node joins a run of equal keys
  if (!RunEndParent(s, key, parent, &equal_met)) {
    if (Failed() || !DescendToParent(s, key, parent, &equal_met)) return false;
  }
  bool held_last = Rec(parent.b) == ix.header.last;
  bool held_first = Rec(parent.b) == ix.header.first;
  int32_t number = ix.free_node;
  if (number != 0) {
    ix.free_node = 0;
  } else {
    bool ok = false;
    number = NodeCountOnDisk(ix, &ok) + 1;
    if (!ok) return false;
  }
  bool left = CompareBytes(key, KeyOf(ix, parent.b)) < 0;
  // The new node is on disk before the link that names it: cut off between
  // the two writes, the tree is whole and the node merely unreachable.
  Node node = NewNode(ix, RecNo(), number, NodeNo(parent.b), key);
  if (!Store(s, node)) return false;
  Put32(parent.b + (left ? kLesser : kGreater), number);
  if (!Store(s, parent)) return false;
  MakeCurrent(s, node);
  ix.changed = true;
  // Equal keys go right: the new node is the last of its run.
  if (equal_met && IndexRunHints) ix.runs.run_end[key] = RunEnd{RecNo(), number};
  if (held_last && !left) {
    ix.header.last = RecNo();
    if (!HeaderChanged(ix)) return false;
  }
  if (held_first && left) {
    ix.header.first = RecNo();
    if (!HeaderChanged(ix)) return false;
  }
  ix.at_bottom = false;
  return true;
}

bool Free(OpenIndex& ix, int32_t n, int line) {
  if (ix.free_node != 0) {
    RaiseError(kErrInternalError, DeleteError(ix, line));
    return false;
  }
  ix.free_node = n;
  return true;
}

// ---- Deletion -------------------------------------------------------------------------
// The noted chains follow each deletion (invariants 3 and 4): the chain
// through a node that leaves goes on without it, a chain whose first node's
// content moves starts where it went. Where that cannot be told at once,
// every note is forgotten (the next descent notes the chains again).

// The noted chain that node holds the key of and lies on, or nullptr.
KeyChain* ChainThrough(OpenIndex& ix, const Node& node) {
  RunMap& m = ix.runs;
  if (!m.OnChain(NodeNo(node.b))) return nullptr;
  auto it = m.chains.find(std::string(KeyOf(ix, node.b)));
  if (it != m.chains.end()) return &it->second;
  m.ForgetChains();
  return nullptr;
}

// Node d leaves the tree, its parent taking its one child or none.
void ChainLoses(OpenIndex& ix, const Node& d) {
  KeyChain* c = ChainThrough(ix, d);
  if (!c) return;
  RunMap& m = ix.runs;
  const int32_t n = NodeNo(d.b);
  if (n == c->first) {
    // The chain goes on from its second node.
    if (c->last == n || Lesser(d.b) != 0 || !m.OnChain(Greater(d.b))) return m.ForgetChains();
    c->first = Greater(d.b);
  } else if (n == c->last) {
    c->last = Parent(d.b);
  }
  m.MarkChain(n, false);
}

// The chain whose first node c gives its content to node to (which takes
// the place of c on the chain's greater side).
void ChainStartsAt(OpenIndex& ix, const Node& c, int32_t to) {
  KeyChain* k = ChainThrough(ix, c);
  if (!k) return;
  const int32_t n = NodeNo(c.b);
  if (k->first != n || k->last == n) return ix.runs.ForgetChains();
  k->first = to;
  ix.runs.MarkChain(n, false);
  ix.runs.MarkChain(to, true);
}

// Steps 1 and 2: the header's first and last record when N holds them.
bool DeleteEnds(uint8_t s, const Node& N) {
  OpenIndex& ix = *Slot(s);
  bool header_changed = false;
  if (Rec(N.b) == ix.header.first) {
    int32_t r = NextRec(s);
    if (Failed()) return false;
    ix.header.first = r;
    header_changed = true;
    if (!ReadNode(s, NodeNo(N.b))) return false;
  }
  if (Rec(N.b) == ix.header.last) {
    int32_t r = PrevRec(s);
    if (Failed()) return false;
    ix.header.last = r;
    header_changed = true;
  }
  if (header_changed && !HeaderChanged(ix)) return false;
  return ReadNode(s, NodeNo(N.b));
}

// Step 3: the root (node 1) with one child C changes places with it, so the
// root stays node 1; N is then at C's old number, with a parent and at most
// one child.
bool RotateRoot(uint8_t s, Node& N) {
  OpenIndex& ix = *Slot(s);
  bool child_greater = Greater(N.b) != 0;
  int32_t c = child_greater ? Greater(N.b) : Lesser(N.b);
  Node C;
  if (!Load(s, c, C)) return false;
  // A chain through the root goes on from node 1 (which takes C's content)
  // when C was its next node; a chain that C starts starts at node 1.
  if (KeyChain* k = ChainThrough(ix, N)) {
    if (!child_greater || k->last == NodeNo(N.b) || !ix.runs.OnChain(c)) {
      ix.runs.ForgetChains();
    } else {
      if (k->last == c) k->last = 1;
      ix.runs.MarkChain(c, false);
    }
  } else {
    ChainStartsAt(ix, C, 1);
  }
  Node root = C;
  Put32(root.b + kNode, 1);
  Put32(root.b + kParent, 0);
  Node moved = N;
  Put32(moved.b + kNode, c);
  Put32(moved.b + kParent, 1);
  int32_t keep, give;  // the subtree node 1 keeps, the one N takes
  if (child_greater) {
    keep = Greater(C.b);
    give = Lesser(C.b);
    Put32(root.b + kLesser, c);
    Put32(root.b + kGreater, keep);
    Put32(moved.b + kGreater, give);
    Put32(moved.b + kLesser, 0);
  } else {
    keep = Lesser(C.b);
    give = Greater(C.b);
    Put32(root.b + kGreater, c);
    Put32(root.b + kLesser, keep);
    Put32(moved.b + kLesser, give);
    Put32(moved.b + kGreater, 0);
  }
  if (!Store(s, moved) || !Store(s, root)) return false;
  ContentMoved(ix, root);
  Node sub;
  if (keep) {
    if (!Load(s, keep, sub)) return false;
    Put32(sub.b + kParent, 1);
    if (!Store(s, sub)) return false;
  }
  if (give) {
    if (!Load(s, give, sub)) return false;
    Put32(sub.b + kParent, c);
    if (!Store(s, sub)) return false;
  }
  N = moved;
  return true;
}

// Steps 4 and 5: N without children or with one leaves; its parent takes
// its child.
bool Splice(uint8_t s, const Node& N) {
  OpenIndex& ix = *Slot(s);
  const int32_t self = NodeNo(N.b);
  const int32_t child = Greater(N.b) ? Greater(N.b) : Lesser(N.b);
  const bool leaf = child == 0;
  ChainLoses(ix, N);
  Node P;
  if (!Load(s, Parent(N.b), P)) return false;
  if (Greater(P.b) == self)
    Put32(P.b + kGreater, child);
  else if (Lesser(P.b) == self)
    Put32(P.b + kLesser, child);
  else {
    RaiseError(kErrInternalError, DeleteError(ix, leaf ? 1644 : 1686));
    return false;
  }
  if (!Store(s, P)) return false;
  if (!leaf) {
    Node C;
    if (!Load(s, child, C)) return false;
    Put32(C.b + kParent, Parent(N.b));
    if (!Store(s, C)) return false;
  }
  return Free(ix, self, leaf ? 1651 : 1692);
}

// The chains a successor's move touches: N (about to take the content of
// its successor S) and S (about to leave).
void ChainsOfSuccessor(OpenIndex& ix, const Node& N, const Node& S) {
  RunMap& m = ix.runs;
  const int32_t n = NodeNo(N.b), sn = NodeNo(S.b);
  bool s_done = false;
  if (KeyChain* k = ChainThrough(ix, N)) {
    if (n == k->last) {
      // N takes a key of its greater subtree: it stays last when that is
      // the chain's key, else the chain ends before it.
      if (KeyOf(ix, S.b) != KeyOf(ix, N.b)) {
        if (n == k->first) return m.ForgetChains();
        k->last = Parent(N.b);
        m.MarkChain(n, false);
      }
    } else if (Greater(N.b) != sn) {
      return m.ForgetChains();
    } else {
      // N's next node on the chain gives N its content and leaves.
      if (k->last == sn) k->last = n;
      m.MarkChain(sn, false);
      s_done = true;
    }
  }
  if (s_done || !m.OnChain(sn)) return;
  if (Parent(S.b) == n)
    ChainStartsAt(ix, S, n);  // N takes S's place at the chain's start
  else
    ChainLoses(ix, S);  // S's parent takes the chain's second node
}

// Step 6: N with two children takes the record and key of the next node in
// key order (the leftmost of its greater subtree), which leaves instead.
bool TakeSuccessor(uint8_t s, Node& N) {
  OpenIndex& ix = *Slot(s);
  const int32_t self = NodeNo(N.b);
  Node S;
  WalkLimit limit(ix);
  if (!Load(s, Greater(N.b), S)) return false;
  while (Lesser(S.b) != 0)
    if (!limit.Step() || !Load(s, Lesser(S.b), S)) return false;
  if (Rec(S.b) == Rec(N.b)) {
    RaiseError(kErrInternalError, DeleteError(ix, 1708));
    return false;
  }
  if (Lesser(S.b) != 0) {
    RaiseError(kErrInternalError, DeleteError(ix, 1715));
    return false;
  }
  ChainsOfSuccessor(ix, N, S);
  int32_t sn = NodeNo(S.b);
  int32_t sp = Parent(S.b);
  int32_t sg = Greater(S.b);
  Node SP;
  bool parent_is_n = sp == self;
  if (!parent_is_n && !Load(s, sp, SP)) return false;
  Node& parent = parent_is_n ? N : SP;
  if (Greater(parent.b) == sn)
    Put32(parent.b + kGreater, sg);
  else if (Lesser(parent.b) == sn)
    Put32(parent.b + kLesser, sg);
  else {
    RaiseError(kErrInternalError, DeleteError(ix, 1738));
    return false;
  }
  if (sg) {
    Node G;
    if (!Load(s, sg, G)) return false;
    Put32(G.b + kParent, sp);
    if (!Store(s, G)) return false;
  }
  if (!parent_is_n && !Store(s, SP)) return false;
  CopyContent(N, S, ix.key_length);
  if (!Store(s, N)) return false;
  ContentMoved(ix, N);
  return Free(ix, sn, 1760);
}

// Removes the current node of slot s from the tree.
bool Delete(uint8_t s) {
  OpenIndex& ix = *Slot(s);
  Node N;
  std::memcpy(N.b, ix.current, kNodeBytes);
  {
    // The run loses its last node: the end is found again when next needed.
    auto it = ix.runs.run_end.find(std::string(KeyOf(ix, N.b)));
    if (it != ix.runs.run_end.end() && it->second.rec == Rec(N.b)) ix.runs.run_end.erase(it);
  }
  if (RecCount() == 1) {
    ix.header.first = ix.header.last = 0;
    return HeaderChanged(ix);
  }
  if (!DeleteEnds(s, N)) return false;
  if (Parent(N.b) == 0 && (Greater(N.b) == 0) != (Lesser(N.b) == 0) && !RotateRoot(s, N)) return false;
  if (Greater(N.b) == 0 || Lesser(N.b) == 0) return Splice(s, N);
  return TakeSuccessor(s, N);
}

}  // namespace

std::string CheckChainNotes(uint8_t s, size_t* notes) {
  OpenIndex& ix = *Slot(s);
  const RunMap& m = ix.runs;
  *notes = m.chains.size();
  size_t marked = 0;
  for (uint64_t w : m.on_chain) marked += size_t(__builtin_popcountll(w));
  size_t on_notes = 0;
  for (const auto& [key, chain] : m.chains) {
    int32_t n = chain.first;
    for (int32_t steps = 0;; ++steps) {
      if (!ReadNode(s, n)) return "node " + std::to_string(n) + " cannot be read";
      if (KeyOf(ix, ix.current) != std::string_view(key)) return "node " + std::to_string(n) + " has another key";
      if (n != chain.first && Lesser(ix.current) != 0) return "node " + std::to_string(n) + " has a lesser child";
      if (!m.OnChain(n)) return "node " + std::to_string(n) + " is not marked";
      ++on_notes;
      if (n == chain.last) break;
      if (steps > ix.nodes || Greater(ix.current) == 0)
        return "the chain from " + std::to_string(chain.first) + " does not reach " + std::to_string(chain.last);
      n = Greater(ix.current);
    }
  }
  if (on_notes != marked)
    return std::to_string(marked) + " nodes marked, " + std::to_string(on_notes) + " on the notes";
  return "";
}

bool SkipChain(uint8_t s, int depth) {
  OpenIndex& ix = *Slot(s);
  RunMap& m = ix.runs;
  const int32_t n = NodeNo(ix.current);
  if (!IndexRunHints || !m.OnChain(n)) return false;
  const std::string key(KeyOf(ix, ix.current));
  auto it = m.chains.find(key);
  if (it == m.chains.end() || it->second.first != n || it->second.last == n) return false;
  if (!ReadNode(s, it->second.last, depth)) return false;
  if (KeyOf(ix, ix.current) == std::string_view(key)) return true;
  // The note does not match the file: forgotten, and the descent goes on
  // from where it was.
  m.ForgetChains();
  ReadNode(s, n, depth);
  return false;
}

namespace {

// Puts slot s on node n when it holds the current record with the key old
// and lies in the tree. Leaves the walk flags as the walk through the run
// would: a step forward clears at-top and at-bottom. False (nothing
// decided) when it does not match.
bool NodeOfRecordAt(uint8_t s, int32_t n, const std::string& old) {
  OpenIndex& ix = *Slot(s);
  const int32_t r = RecNo();
  if (!ReadNode(s, n)) return false;
  if (Rec(ix.current) != r || KeyOf(ix, ix.current) != std::string_view(old)) return false;
  const int32_t up = Parent(ix.current);
  const bool lesser = Lesser(ix.current) != 0;
  // The node is in the tree: the root, or a child that its parent names (a
  // node taken out of the tree keeps the record it held).
  if (up == 0) {
    if (n != 1) return false;
  } else {
    if (!ReadNode(s, up)) return false;
    if (Greater(ix.current) != n && Lesser(ix.current) != n) return false;
  }
  // The node in key order before it: the rightmost of its lesser subtree, or
  // the first ancestor it lies to the right of.
  bool first_of_run = true;
  if (!lesser) {
    int32_t child = n;
    int32_t steps = 0;
    for (int32_t at = up; at != 0; at = Parent(ix.current)) {
      if (++steps > ix.nodes + 1) return false;  // a loop: the walk reports the damage
      if (!ReadNode(s, at)) return false;
      if (Lesser(ix.current) != child) {
        first_of_run = KeyOf(ix, ix.current) != std::string_view(old);
        break;
      }
      child = at;
    }
  }
  if (!ReadNode(s, n)) return false;
  if (!first_of_run) ix.at_top = ix.at_bottom = false;
  return true;
}

// What a probe of a stretch finds at a node: one that goes on before the
// node sought, the node sought, or neither.
enum class Probe { kOn, kHit, kOff };

// From node from along a stretch of nodes laid out one after another in the
// file (node m the greater child of m - 1, as a build writes a chain of
// equal keys): the furthest node m after it that probe finds kOn, by
// doubling steps and then halving, or the first found kHit (hit then set).
// from itself when the node after it is not on. The stretch is a guess: the
// caller checks whatever this lands on. Each node read spends one of reads;
// false when they run out or a read fails (raised).
template <class Classify>
bool Gallop(uint8_t s, int32_t from, int* reads, Classify classify, int32_t* to, bool* hit) {
  OpenIndex& ix = *Slot(s);
  *hit = false;
  Probe p = Probe::kOff;
  auto look = [&](int32_t m) {
    if (--*reads < 0 || !ReadNode(s, m)) return false;
    p = classify(m, ix.current);
    if (p == Probe::kHit) {
      *to = m;
      *hit = true;
    }
    return true;
  };
  int32_t lo = from, hi = ix.nodes + 1;
  for (int64_t step = 1;; step *= 2) {
    const int64_t m = int64_t(lo) + step;
    if (m > ix.nodes) break;
    if (!look(int32_t(m))) return false;
    if (*hit) return true;
    if (p == Probe::kOff) {
      hi = int32_t(m);
      break;
    }
    lo = int32_t(m);
  }
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (!look(mid)) return false;
    if (*hit) return true;
    (p == Probe::kOn ? lo : hi) = mid;
  }
  *to = lo;
  return true;
}

// Reads a search of a run may take.
constexpr int kRunSearchReads = 256;

// The node of record r in the run of key whose first node in key order is
// first, without walking the run. A build sorts equal keys by record number
// and writes a long run as a chain whose nodes follow one another in the
// file; later changes take nodes out of runs and put records at their ends.
// So the search goes down the run as a search by record number would (the
// records of a run, in key order, mostly rise), galloping over node numbers
// along a chain. What it finds is only a guess; the caller checks it. 0 when
// it finds nothing within its reads.
int32_t SearchRun(uint8_t s, const std::string& key, int32_t first, int32_t r) {
  OpenIndex& ix = *Slot(s);
  int reads = kRunSearchReads;
  auto classify = [&](int32_t m, const uint8_t* x) {
    if (m == ix.free_node || KeyOf(ix, x) != std::string_view(key)) return Probe::kOff;
    if (Rec(x) == r) return Probe::kHit;
    return Rec(x) < r && Lesser(x) == 0 && Parent(x) == m - 1 ? Probe::kOn : Probe::kOff;
  };
  if (!ReadNode(s, first)) return 0;
  if (KeyOf(ix, ix.current) != std::string_view(key) || Rec(ix.current) > r) return 0;
  if (Rec(ix.current) == r) return first;
  int32_t at = first;  // a node of the key holding a record before r
  int32_t n = Greater(ix.current);
  bool galloped = false;  // from at
  for (;;) {
    if (n == 0) return 0;
    if (n == at + 1 && !galloped) {
      galloped = true;
      int32_t to = at;
      bool hit = false;
      if (!Gallop(s, at, &reads, classify, &to, &hit)) return 0;
      if (hit) return to;
      if (to != at) {
        if (!ReadNode(s, to)) return 0;
        at = to;
        n = Greater(ix.current);
        continue;
      }
    }
    if (--reads < 0 || !ReadNode(s, n)) return 0;
    const int c = CompareBytes(KeyOf(ix, ix.current), key);
    if (c < 0) return 0;
    if (c > 0) {
      // The run goes on among the smaller keys of this greater node.
      n = Lesser(ix.current);
      continue;
    }
    if (Rec(ix.current) == r) return n;
    if (Rec(ix.current) > r) return 0;
    at = n;
    galloped = false;
    n = Greater(ix.current);
  }
}

// From the current node of slot s, which lies on a chain of its key that
// the descent walks: goes on down the chain in large positional reads where
// a build laid it out node after node, not node by node. It follows the
// chain's own links, each checked (node m is the greater child that the
// node before names, names that node as its parent, holds the key and has
// no lesser child, so it is the chain's next node), through the nodes read
// at once, and reads on where the chain goes on past them; nodes taken out
// of the chain since it was built are passed over. It stops where the chain
// ends, turns back in the file, or stops paying (a read that took few of its
// nodes), and leaves the rest to the walk. Each node is marked as the walk
// marks it (none on a chain the walk does not note, which stops at a marked
// node: the walk may go past a noted chain from there); the slot ends on the
// last of them. False after raising.
bool ScanChain(uint8_t s, ChainWalk& chain) {
  OpenIndex& ix = *Slot(s);
  int32_t last = NodeNo(ix.current);
  int32_t next = Greater(ix.current);
  if (next != last + 1) {
    chain.Scanned(last, 0);
    return true;
  }
  const std::string key(KeyOf(ix, ix.current));
  const size_t size = size_t(ix.node_size);
  int32_t per_read = int32_t(std::max<size_t>(1, kScanBytes / size));
  const int32_t most_per_read = int32_t(std::max<size_t>(1, kScanMostBytes / size));
  const int32_t records = RecCount();
  std::vector<uint8_t> buf;
  RunMap& m = ix.runs;
  const bool marking = !chain.Skipping();
  // The marks of every node the scan can reach, at once.
  if (marking && m.on_chain.size() <= size_t(ix.nodes >> 6)) m.on_chain.resize(size_t(ix.nodes >> 6) + 1, 0);
  uint64_t* marks = marking ? m.on_chain.data() : nullptr;
  int32_t from = 0, count = 0;  // the nodes in buf
  int32_t gone = 0, taken = 0;  // nodes gone past, and those of the latest read
  for (;;) {
    if (next <= last || next > ix.nodes) break;
    if (next >= from + count) {
      if (count > 0) {
        if (taken < kChainNote) break;
        per_read = std::min(2 * per_read, most_per_read);
      }
      from = next;
      count = std::min(per_read, ix.nodes - next + 1);
      if (buf.size() < size_t(count) * size) buf.resize(size_t(count) * size);
      int err = pc::FileReadAllAt(ix.file, int64_t(from) * ix.node_size, buf.data(), uint32_t(size_t(count) * size),
                                  kErrDiskRead);
      if (err) {
        RaiseError(uint16_t(err), "Error reading index file: " + ix.name);
        return false;
      }
      taken = 0;
    }
    const uint8_t* x = buf.data() + size_t(next - from) * size;
    // A node that does not hold what it should is left to the walk, which
    // reports what is wrong with it.
    if (NodeNo(x) != next || Parent(x) != last || Lesser(x) != 0 || next == ix.free_node || Rec(x) < 1 ||
        Rec(x) > records || std::memcmp(x + kKey, key.data(), key.size()) != 0 || (!marking && m.OnChain(next)))
      break;
    if (marking) marks[size_t(next) >> 6] |= uint64_t(1) << (next & 63);
    last = next;
    ++gone;
    ++taken;
    next = Greater(x);
  }
  // Whatever stopped the scan, the walk goes a stretch again before the
  // next one.
  chain.Scanned(last, gone);
  return gone == 0 || ReadNode(s, last);
}

}  // namespace

bool PassChain(uint8_t s, int depth, ChainWalk& chain) {
  OpenIndex& ix = *Slot(s);
  const int32_t at = NodeNo(ix.current);
  chain.Step(at, KeyOf(ix, ix.current));
  if (SkipChain(s, depth))
    chain.Skipped(at, NodeNo(ix.current));
  else if (!Failed() && chain.WantsScan())
    ScanChain(s, chain);
  return !Failed();
}

// Puts slot s on the node of the current record when the node map (or the
// last search of a run) knows it and the node still holds that record with
// the key old; the walk flags as NodeOfRecordAt leaves them. False (nothing
// decided) without either or when it does not match.
bool NodeOfRecord(uint8_t s, const std::string& old) {
  OpenIndex& ix = *Slot(s);
  const RunMap& m = ix.runs;
  const int32_t r = RecNo();
  if (r <= 0) return false;
  int32_t n = 0;
  if (m.node_map && size_t(r) < m.node_of.size())
    n = m.node_of[size_t(r)];
  else if (m.found_rec == r)
    n = m.found_node;
  return n != 0 && NodeOfRecordAt(s, n, old);
}

bool FindInRun(uint8_t s, const std::string& key) {
  OpenIndex& ix = *Slot(s);
  if (!IndexRunHints) return false;
  const int32_t first = NodeNo(ix.current);
  const int32_t r = RecNo();
  const int32_t n = SearchRun(s, key, first, r);
  if (Failed()) return false;
  if (n != 0 && NodeOfRecordAt(s, n, key)) {
    ix.runs.found_rec = r;
    ix.runs.found_node = n;
    return true;
  }
  if (!Failed()) ReadNode(s, first);
  return false;
}

void DoSaveIndexKeys() {
  const bool no_record = AtEndPosition();
  for (uint8_t s = 1; s <= kSlots; ++s) {
    OpenIndex* ix = Slot(s);
    if (!ix) continue;
    if (no_record) {
      ix->current_key.clear();
      continue;
    }
    bool ok = false;
    static const std::string kTag = " [REPLACE/APPEND]";  // made once: every move saves the keys
    std::string key = StoredKey(*ix, kTag, &ok);
    if (!ok) return;
    ix->current_key = key;
  }
}

static void DoAddIndexKeys() {
  for (uint8_t s = 1; s <= kSlots; ++s) {
    OpenIndex* ix = Slot(s);
    if (!ix) continue;
    bool ok = false;
    std::string key = StoredKey(*ix, "", &ok);
    if (!ok) return;
    // The count grows only with a node that is in the tree: an insertion
    // that fails part-way (a full disk) leaves a header that no longer
    // matches the table, so the file is refused and built again instead of
    // being used without this record's node.
    // The header follows the nodes at once, so that a program ended after
    // the append leaves an index that still opens against the table.
    ix->changed = true;
    if (!Insert(s, key)) return;
    ix->header.count += 1;
    if (!SyncHeader(*ix)) return;
  }
}

static void DoReplaceIndexKeys() {
  for (uint8_t s = 1; s <= kSlots; ++s) {
    OpenIndex* ixp = Slot(s);
    if (!ixp) continue;
    OpenIndex& ix = *ixp;
    bool ok = false;
    std::string key = StoredKey(ix, " [REPLACE]", &ok);
    if (!ok) return;
    if (key == ix.current_key) continue;
    if (RecCount() == 1) {
      Node node = NewNode(ix, 1, 1, 0, key);
      if (!Store(s, node)) return;
      MakeCurrent(s, node);
      ix.current_key = key;
      continue;
    }
    const std::string old = ix.current_key;
    std::string missing = "Stored Key " + old + " not found. " + ix.name + " [REPLACE]";
    selected_slot = s;
    // The node of this record within the run of its old key.
    bool found = NodeOfRecord(s, old);
    if (Failed()) return;
    int32_t n = found ? 0 : 1, match = 0;
    int depth = 0;
    ResetWalk(ix);
    WalkLimit limit(ix);
    {
      ChainWalk chain(ix);
      while (n != 0) {
        if (!limit.Step() || !ReadNode(s, n, ++depth)) return;
        int c = CompareBytes(old, KeyOf(ix, ix.current));
        if (c > 0) {
          // A chain of smaller equal keys is gone past at once.
          if (!PassChain(s, depth, chain)) return;
          n = Greater(ix.current);
        } else {
          chain.End();
          if (c == 0 && Rec(ix.current) != 0) match = NodeNo(ix.current);
          n = Lesser(ix.current);
        }
      }
    }
    if (Failed()) return;
    if (match != 0) {
      if (!ReadNode(s, match)) return;
      found = true;
      int32_t r = RecNo();
      // Inside a run: the search of the run finds the node in a few reads,
      // else the map of the whole file finds it at once.
      if (Rec(ix.current) != r && !FindInRun(s, old) && !Failed() && BuildNodeMap(ix)) {
        found = NodeOfRecord(s, old);
        if (Failed()) return;
        if (!found && !ReadNode(s, match)) return;
        found = true;
      }
      if (Failed()) return;
      while (Rec(ix.current) != r) {
        int32_t was = NodeNo(ix.current);
        NextRec(s);
        if (Failed()) return;
        if (NodeNo(ix.current) == was || KeyOf(ix, ix.current) != std::string_view(old)) {
          found = false;
          break;
        }
      }
    }
    if (!found) {
      // Deleting whatever node ends the run would lose another record's key.
      RaiseError(kErrInternalError, missing);
      return;
    }
    if (!Delete(s)) return;
    if (!Insert(s, key)) return;
    if (!SyncHeader(ix)) return;  // the first or last record may have moved
    ix.current_key = key;
    selected_slot = 1;
  }
}

}  // namespace ix

using namespace ix;

void SaveIndexKeys() {
  Guarded(false, [] { DoSaveIndexKeys(); });
}
void AddIndexKeys() {
  Guarded(false, [] { DoAddIndexKeys(); });
}
void ReplaceIndexKeys() {
  Guarded(false, [] {
    DoReplaceIndexKeys();
    selected_slot = 1;
  });
}
