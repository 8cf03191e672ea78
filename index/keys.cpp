// Key upkeep: SaveIndexKeys, AddIndexKeys, ReplaceIndexKeys and the tree
// insertion and deletion they use.
#include "index/index_internal.h"

namespace ix {

namespace {

// Chains of equal keys at least this long are noted (shorter ones cost
// little to walk).
constexpr int32_t kChainNote = 64;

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
    if (Failed()) return false;
    int32_t n = 1;
    int depth = 0;
    ResetWalk(ix);
    WalkLimit limit(ix);
    // A chain of equal keys smaller than the key, as this descent goes down
    // it: noted when long, so that the next descent goes past it at once.
    std::string chain_key;
    KeyChain chain;
    int32_t chain_length = 0;
    auto note_chain = [&] {
      if (chain_length >= kChainNote && IndexRunHints) ix.runs.chains[chain_key] = chain;
      chain_length = 0;
    };
    for (;;) {
      if (!limit.Step() || !Load(s, n, parent, ++depth)) return false;
      const std::string_view here = KeyOf(ix, parent.b);
      int c = CompareBytes(key, here);
      if (c == 0) equal_met = true;
      if (c <= 0) {
        note_chain();
      } else if (chain_length > 0 && here == chain_key) {
        chain.last = n;
        ++chain_length;
      } else {
        note_chain();
        chain_key = here;
        chain = KeyChain{n, n};
        chain_length = 1;
        auto it = IndexRunHints && !ix.runs.chains.empty() ? ix.runs.chains.find(chain_key) : ix.runs.chains.end();
        if (it != ix.runs.chains.end() && it->second.first == n && it->second.last != n) {
          // A noted chain starts here: straight to its last node (checked
          // before it is used), whose greater child the walk would reach.
          Node last;
          if (!Load(s, it->second.last, last, depth)) return false;
          if (NodeNo(last.b) == it->second.last && KeyOf(ix, last.b) == std::string_view(chain_key)) {
            parent = last;
            chain.last = NodeNo(last.b);
            chain_length = kChainNote;
          } else {
            ix.runs.chains.erase(it);
          }
        }
      }
      int32_t next = c < 0 ? Lesser(parent.b) : Greater(parent.b);
      if (next == 0) break;
      n = next;
    }
    note_chain();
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

// Removes the current node of slot s from the tree.
bool Delete(uint8_t s) {
  OpenIndex& ix = *Slot(s);
  // Nodes change places: no noted chain can be trusted any more.
  ix.runs.chains.clear();
  Node N;
  std::memcpy(N.b, ix.current, kNodeBytes);
  const uint8_t L = ix.key_length;
  {
    // The run loses its last node: the end is found again when next needed.
    auto it = ix.runs.run_end.find(std::string(KeyOf(ix, N.b)));
    if (it != ix.runs.run_end.end() && it->second.rec == Rec(N.b)) ix.runs.run_end.erase(it);
  }
  if (RecCount() == 1) {
    ix.header.first = ix.header.last = 0;
    return HeaderChanged(ix);
  }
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
  if (!ReadNode(s, NodeNo(N.b))) return false;

  // The root stays node 1: with one child, root and child change places first.
  if (Parent(N.b) == 0 && (Greater(N.b) == 0) != (Lesser(N.b) == 0)) {
    bool child_greater = Greater(N.b) != 0;
    int32_t c = child_greater ? Greater(N.b) : Lesser(N.b);
    Node C;
    if (!Load(s, c, C)) return false;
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
  }

  int32_t self = NodeNo(N.b);
  if (Greater(N.b) == 0 && Lesser(N.b) == 0) {
    Node P;
    if (!Load(s, Parent(N.b), P)) return false;
    if (Greater(P.b) == self)
      Put32(P.b + kGreater, 0);
    else if (Lesser(P.b) == self)
      Put32(P.b + kLesser, 0);
    else {
      RaiseError(kErrInternalError, DeleteError(ix, 1644));
      return false;
    }
    if (!Store(s, P)) return false;
    return Free(ix, self, 1651);
  }
  if (Greater(N.b) == 0 || Lesser(N.b) == 0) {
    int32_t c = Greater(N.b) ? Greater(N.b) : Lesser(N.b);
    Node P;
    if (!Load(s, Parent(N.b), P)) return false;
    if (Greater(P.b) == self)
      Put32(P.b + kGreater, c);
    else if (Lesser(P.b) == self)
      Put32(P.b + kLesser, c);
    else {
      RaiseError(kErrInternalError, DeleteError(ix, 1686));
      return false;
    }
    if (!Store(s, P)) return false;
    Node C;
    if (!Load(s, c, C)) return false;
    Put32(C.b + kParent, Parent(N.b));
    if (!Store(s, C)) return false;
    return Free(ix, self, 1692);
  }
  // Two children: the next node in key order (the leftmost of the greater
  // subtree) gives N its record and key and leaves the tree instead.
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
  CopyContent(N, S, L);
  if (!Store(s, N)) return false;
  ContentMoved(ix, N);
  return Free(ix, sn, 1760);
}

}  // namespace

// Puts slot s on the node of the current record when the node map knows it
// and the node still holds that record with the key old. Leaves the walk
// flags as the walk through the run would: a step forward clears at-top and
// at-bottom. False (nothing decided) without a map or when it does not match.
bool NodeOfRecord(uint8_t s, const std::string& old) {
  OpenIndex& ix = *Slot(s);
  const RunMap& m = ix.runs;
  int32_t r = RecNo();
  if (!m.node_map || r <= 0 || size_t(r) >= m.node_of.size() || m.node_of[size_t(r)] == 0) return false;
  int32_t n = m.node_of[size_t(r)];
  if (!ReadNode(s, n)) return false;
  if (Rec(ix.current) != r || KeyOf(ix, ix.current) != std::string_view(old)) return false;
  // The node in key order before it: the rightmost of its lesser subtree, or
  // the first ancestor it lies to the right of.
  bool first_of_run = true;
  if (Lesser(ix.current) == 0) {
    int32_t child = n, up = Parent(ix.current);
    int32_t steps = 0;
    while (up != 0) {
      if (++steps > ix.nodes + 1) return false;  // a loop: the walk reports the damage
      if (!ReadNode(s, up)) return false;
      if (Lesser(ix.current) != child) {
        first_of_run = KeyOf(ix, ix.current) != std::string_view(old);
        break;
      }
      child = up;
      up = Parent(ix.current);
    }
    if (!ReadNode(s, n)) return false;
  }
  if (!first_of_run) ix.at_top = ix.at_bottom = false;
  return true;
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
    std::string key = StoredKey(*ix, " [REPLACE/APPEND]", &ok);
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
    while (n != 0) {
      if (!limit.Step() || !ReadNode(s, n, ++depth)) return;
      int c = CompareBytes(old, KeyOf(ix, ix.current));
      if (c > 0) {
        n = Greater(ix.current);
      } else {
        if (c == 0 && Rec(ix.current) != 0) match = NodeNo(ix.current);
        n = Lesser(ix.current);
      }
    }
    if (match != 0) {
      if (!ReadNode(s, match)) return;
      found = true;
      int32_t r = RecNo();
      if (Rec(ix.current) != r && BuildNodeMap(ix)) {
        // Inside a run: the map of the whole file finds the node at once.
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
