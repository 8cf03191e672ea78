// Model-based test: long random sequences of appends, key-changing replaces,
// deletes with packs, FIND, SKIP by +-n, GoTop, GoBottom, GO, SET_ORDER_TO and
// REINDEX on a table with four open indexes (ascending, descending, one with
// few distinct keys, SOUNDEX), compared after every step with an in-memory
// model; every index file is closed, checked and reopened now and then.
#include <random>
#include <sstream>

#include "index/tests/index_fixture.h"

namespace {

using ixtest::FieldTrim;
using ixtest::KeyGroup;
using ixtest::KeyName;

struct Row {
  std::string name;  // 6 characters, blank padded
  std::string grp;   // 2 characters
  bool deleted = false;
};

struct OrderDef {
  const char* file;  // as given to Index_On / Set_Index_To
  KeyMaker key_maker;
  int kind;  // 0 name, 1 name descending, 2 group, 3 soundex of name
};

// An order's number in the engine and in current_order is its place here plus one, so entry 0 is
// order 1. OpenAll relies on this when it passes k + 1.
const OrderDef kOrders[4] = {
    {"BYNAME", KeyName, 0},
    {"BYNAMED DESCENDING", KeyName, 1},
    {"BYGRP", KeyGroup, 2},
    {"BYSOUND SOUNDEX", KeyName, 3},
};
const char* kFiles[4] = {"BYNAME.IND", "BYNAMED.IND", "BYGRP.IND", "BYSOUND.IND"};

// Keeps each order as a plain sorted list of record numbers and finds everything by linear search,
// so its answers do not depend on any tree logic. Deleted rows stay in the lists until Pack;
// hiding is applied only while moving or searching.
class Model {
 public:
  // The placeholder lets a record number index the vector directly, so Count is the size less one.
  // Pack must put it back when it builds a new vector.
  std::vector<Row> rows{Row()};  // rows[0] unused
  std::vector<int32_t> order[4];
  int current_order = 1;  // 1..4
  int32_t pos = 0;        // record number; count + 1 at end; 0 for an empty table
  // Set only when Skip runs off the front. The position then stays on the first visible record
  // instead of moving before it.
  bool bof = false;
  bool hide = false;

  int32_t Count() const { return int32_t(rows.size()) - 1; }
  // An empty table counts as at the end, which keeps callers from using position 0 as a row.
  bool AtEnd() const { return Count() == 0 || pos > Count(); }

  // Gives the bytes an order sorts by. The descending order inverts each byte, so one ascending
  // comparison serves all four: 'A' (41 hex) becomes BE and 'B' (42 hex) becomes BD, which puts B
  // first. std::string compares bytes as unsigned, so values above 7F sort correctly.
  std::string Stored(int k, int32_t r) const {
    const Row& row = rows[size_t(r)];
    switch (kOrders[k].kind) {
      case 0: return row.name;
      case 1: {
        std::string s = row.name;
        for (char& c : s) c = char(uint8_t(c) ^ 0xFF);
        return s;
      }
      case 2: return row.grp;
      default: return Soundex(row.name);
    }
  }
  // Converts search text the way Stored converts keys, but without padding, so that a short text
  // can match as a prefix.
  std::string StoredText(int k, std::string text) const {
    switch (kOrders[k].kind) {
      case 1:
        for (char& c : text) c = char(uint8_t(c) ^ 0xFF);
        return text;
      case 3: return Soundex(text);
      default: return text;
    }
  }
  size_t KeyLength(int k) const { return kOrders[k].kind == 2 ? 2 : kOrders[k].kind == 3 ? 4 : 6; }
  bool Visible(int32_t r) const { return !(hide && rows[size_t(r)].deleted); }
  const std::vector<int32_t>& Active() const { return order[current_order - 1]; }
  size_t IndexOf(int32_t r) const {
    const auto& o = Active();
    return size_t(std::find(o.begin(), o.end(), r) - o.begin());
  }

  // Passes over equal keys, so a record joins at the end of its run of duplicates. If records 1
  // and 3 share a key and record 2 is changed to it, the run reads 1, 3, 2; after Rebuild it reads
  // 1, 2, 3.
  void Insert(int k, int32_t r) {
    std::string key = Stored(k, r);
    auto& o = order[k];
    size_t p = 0;
    while (p < o.size() && Stored(k, o[p]) <= key) ++p;
    o.insert(o.begin() + long(p), r);
  }
  void Rebuild() {
    for (int k = 0; k < 4; ++k) {
      order[k].clear();
      for (int32_t r = 1; r <= Count(); ++r) order[k].push_back(r);
      // Records are pushed in number order and the sort is stable, so duplicates end up by
      // ascending record number.
      std::stable_sort(order[k].begin(), order[k].end(),
                       [&](int32_t a, int32_t b) { return Stored(k, a) < Stored(k, b); });
    }
  }
  // When nothing is visible the result is Count() + 1, the same value that means at end, so
  // callers can store it as the position directly.
  int32_t FirstVisible() const {
    for (int32_t r : Active())
      if (Visible(r)) return r;
    return Count() + 1;
  }
  int32_t LastVisible() const {
    const auto& o = Active();
    for (size_t i = o.size(); i-- > 0;)
      if (Visible(o[i])) return o[i];
    return Count() + 1;
  }

  void GoTop() {
    if (Count() == 0) return;
    pos = FirstVisible();
    bof = false;
  }
  void GoBottom() {
    if (Count() == 0) return;
    pos = LastVisible();
    bof = false;
  }
  // Counts only visible records as steps. With the order 3, 1, 2 and record 1 hidden, Skip(1) from
  // record 3 lands on 2, and Skip(2) runs out and leaves the position at 4, the end.
  void Skip(int32_t n) {
    if (Count() == 0 || n == 0) return;
    if (bof && n < 0) return;
    const auto& o = Active();
    // From the end the index starts one past the last entry, so a step of -1 reaches the last
    // record. A current record that is itself hidden is still found, because the lists keep
    // deleted rows.
    long i = AtEnd() ? long(o.size()) : long(IndexOf(pos));
    bof = false;
    int32_t moved = 0;
    if (n > 0) {
      while (moved < n) {
        ++i;
        if (i >= long(o.size())) {
          pos = Count() + 1;
          return;
        }
        if (Visible(o[size_t(i)])) ++moved;
      }
      pos = o[size_t(i)];
    } else {
      while (moved > n) {
        --i;
        if (i < 0) {
          // If every record is hidden this yields the end position, so start and end are then both
          // reported.
          pos = FirstVisible();
          bof = true;
          return;
        }
        if (Visible(o[size_t(i)])) --moved;
      }
      pos = o[size_t(i)];
    }
  }
  // FIND on the controlling order; returns the found flag.
  bool Find(const std::string& text) {
    // Returns before the position or the start flag is touched; an ordinary miss below moves to
    // the end instead.
    if (text.empty() || Count() == 0) return false;
    int k = current_order - 1;
    std::string s = StoredText(k, text);
    // Text longer than the key is cut to fit: "SMITH" in the group order searches for "SM".
    // Without the cut the prefix comparison could never succeed.
    if (s.size() > KeyLength(k)) s.resize(KeyLength(k));
    bof = false;
    for (int32_t r : Active()) {
      std::string key = Stored(k, r);
      if (key.compare(0, s.size(), s) == 0 && Visible(r)) {
        // The first matching key in order, then on to a visible one of the run.
        pos = r;
        return true;
      }
    }
    pos = Count() + 1;
    return false;
  }
  void Append(const std::string& name, const std::string& grp) {
    rows.push_back({name, grp, false});
    int32_t r = Count();
    for (int k = 0; k < 4; ++k) Insert(k, r);
    pos = r;
    bof = false;
  }
  void Replace(const std::string& name, const std::string& grp) {
    std::string before[4];
    // The old keys must be taken before the row changes, since Stored reads the row itself.
    for (int k = 0; k < 4; ++k) before[k] = Stored(k, pos);
    rows[size_t(pos)].name = name;
    rows[size_t(pos)].grp = grp;
    for (int k = 0; k < 4; ++k) {
      // A record moves only in orders whose key really changed. Elsewhere it keeps its place among
      // duplicates, for example when a new name has the same SOUNDEX key.
      if (Stored(k, pos) == before[k]) continue;
      auto& o = order[k];
      // The record has to leave the list before Insert, which would otherwise list it twice.
      o.erase(std::find(o.begin(), o.end(), pos));
      Insert(k, pos);
    }
  }
  // Pack with at least one deleted record: the indexes are rebuilt and
  // order 1 puts the table on its first visible record.
  void Pack() {
    std::vector<Row> kept{Row()};
    // Surviving records close up and are renumbered: with record 2 of 4 deleted, records 3 and 4
    // become 2 and 3. The old lists are therefore useless and are rebuilt.
    for (int32_t r = 1; r <= Count(); ++r)
      if (!rows[size_t(r)].deleted) kept.push_back(rows[size_t(r)]);
    rows = kept;
    Rebuild();
    AfterReindex();
  }
  void AfterReindex() {
    Rebuild();
    int saved = current_order;
    // FirstVisible reads the controlling order, so order 1 is switched in just for that call; the
    // selected order stays selected afterwards.
    current_order = 1;
    pos = Count() == 0 ? 0 : FirstVisible();
    current_order = saved;
    bof = false;
  }
};

class ModelTest : public IndexTest, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {
 protected:
  Model m;
  std::mt19937 rng;
  std::vector<std::string> log;

  // Takes the remainder of the generator's output directly, because the standard distributions may
  // give different sequences in different libraries. n must be above zero.
  int Rand(int n) { return int(rng() % unsigned(n)); }

  // One name in three is 1 to 6 letters from A to F; the others come from a short pool of similar
  // names. Both give many duplicates and shared prefixes.
  std::string RandomName() {
    static const char* pool[] = {"SMITH", "SMYTH", "SMALL",  "ROBERT", "RUPERT", "ADAMS", "ALAN", "ALLEN",
                                 "ZED",   "BAKER", "BACKER", "LEE",    "LI",     "A",     "AB",   "ABC"};
    std::string n;
    if (Rand(3) == 0) {
      int len = 1 + Rand(6);
      for (int i = 0; i < len; ++i) n += char('A' + Rand(6));
    } else {
      n = pool[Rand(16)];
    }
    n.resize(6, ' ');
    return n;
  }
  // Only three values exist, which makes long runs of equal keys in the group order.
  std::string RandomGroup() {
    std::string g(1, char('A' + Rand(3)));
    g.resize(2, ' ');
    return g;
  }

  std::string Where() {
    std::ostringstream out;
    for (const std::string& s : log) out << s << "\n";
    return out.str();
  }

  void OpenAll() {
    for (int k = 0; k < 4; ++k) {
      Set_Index_To(kOrders[k].file, uint8_t(k + 1), kOrders[k].key_maker);
      ASSERT_EQ(ErrorNumber, 0) << ContextText << "\n" << Where();
    }
  }

  // Comparing the fields as well as the record number shows that the record's data was loaded, not
  // just its number. A failed ASSERT leaves only this helper, so the test loop looks at
  // HasFatalFailure.
  void ExpectPosition() {
    SCOPED_TRACE(Where());
    if (m.Count() == 0) {
      EXPECT_EQ(RecCount(), 0);
      return;
    }
    ASSERT_EQ(RecCount(), m.Count());
    if (m.AtEnd()) {
      ASSERT_TRUE(dEOF()) << "record " << RecNo();
      ASSERT_EQ(RecNo(), m.Count() + 1);
      return;
    }
    ASSERT_FALSE(dEOF());
    ASSERT_EQ(RecNo(), m.pos);
    ASSERT_EQ(ixtest::FieldPadded(1), m.rows[size_t(m.pos)].name);
    ASSERT_EQ(ixtest::FieldPadded(2), m.rows[size_t(m.pos)].grp);
  }

  // Walks the controlling order end to end, then goes back where it was.
  void ExpectWalk() {
    SCOPED_TRACE(Where());
    std::vector<int32_t> expected, seen;
    for (int32_t r : m.Active())
      if (m.Visible(r)) expected.push_back(r);
    bool at_end = m.AtEnd();
    for (GoTop(); !dEOF() && ErrorNumber == 0; SKIP(1)) seen.push_back(RecNo());
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    ASSERT_EQ(seen, expected) << "order " << m.current_order;
    std::vector<int32_t> back;
    GoBottom();
    while (!dEOF() && ErrorNumber == 0) {
      back.push_back(RecNo());
      SKIP(-1);
      // Stepping back from the first record stays on it and sets the start flag, so without this
      // exit that record would be collected again.
      if (dBOF()) break;
    }
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, expected) << "backwards, order " << m.current_order;
    if (m.Count() == 0) return;
    if (at_end) {
      // The end is reached by going one past the last visible record. With nothing visible
      // GoBottom is already at the end, and no step is needed.
      GoBottom();
      if (!dEOF()) SKIP(1);
    } else {
      GO(m.pos);
    }
    m.bof = false;
  }

  // Closes the indexes, checks every file with the checker, reopens them.
  void Checkpoint() {
    CloseIndexes();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    for (const char* f : kFiles) ASSERT_EQ(Check("T.DBF", f), "") << f << "\n" << Where();
    bool at_end = m.AtEnd();
    OpenAll();
    SET_ORDER_TO(uint8_t(m.current_order));
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    if (m.Count() > 0) {
      if (at_end) {
        GoBottom();
        if (!dEOF()) SKIP(1);
      } else {
        GO(m.pos);
      }
    }
    m.bof = false;
  }

  // One draw from 0 to 99 picks the operation, and the widths of the ranges are its percentages:
  // 18 for Append, 2 for Pack. Operations that cannot apply return before touching engine or
  // model. The log entry is written before the engine call, so a failing operation appears in the
  // trace.
  void Step() {
    int op = Rand(100);
    std::ostringstream what;
    if (op < 18) {
      std::string n = RandomName(), g = RandomGroup();
      what << "Append " << n << "|" << g;
      log.push_back(what.str());
      ClearRecord();
      ixtest::SetField(1, n);
      ixtest::SetField(2, g);
      Append();
      m.Append(n, g);
    } else if (op < 30) {
      if (m.AtEnd()) return;
      std::string n = m.rows[size_t(m.pos)].name, g = m.rows[size_t(m.pos)].grp;
      // 0 changes the name, 1 the group and 2 both, so some replaces leave several indexes
      // untouched.
      int which = Rand(3);
      if (which != 1) n = RandomName();
      if (which != 0) g = RandomGroup();
      what << "Replace " << m.pos << " with " << n << "|" << g;
      log.push_back(what.str());
      ixtest::SetField(1, n);
      ixtest::SetField(2, g);
      Replace();
      m.Replace(n, g);
    } else if (op < 36) {
      if (m.AtEnd()) return;
      what << "Delete " << m.pos;
      log.push_back(what.str());
      DeleteRec();
      // The record stays current even when deleted records are hidden, so later skips may start
      // from a hidden one.
      m.rows[size_t(m.pos)].deleted = true;
    } else if (op < 38) {
      bool any = false;
      for (int32_t r = 1; r <= m.Count(); ++r) any = any || m.rows[size_t(r)].deleted;
      if (!any) return;
      log.push_back("Pack");
      Pack();
      m.Pack();
    } else if (op < 52) {
      std::string text;
      if (m.Count() > 0 && Rand(4) != 0) {
        text = m.rows[size_t(1 + Rand(m.Count()))].name.substr(0, size_t(1 + Rand(6)));
        // In the group order a piece of a name would seldom match, so the text is the first letter
        // of an existing group.
        if (m.current_order == 3) text = m.rows[size_t(1 + Rand(m.Count()))].grp.substr(0, 1);
      } else {
        text = RandomName().substr(0, size_t(1 + Rand(4)));
      }
      what << "FIND \"" << text << "\"";
      log.push_back(what.str());
      FIND(text);
      bool found = m.Find(text);
      ASSERT_EQ(Found, found) << Where();
    } else if (op < 72) {
      if (m.Count() == 0) return;
      int32_t n = Rand(2) ? 1 + Rand(4) : -(1 + Rand(4));
      if (m.AtEnd() && n > 0) return;
      what << "SKIP " << n;
      log.push_back(what.str());
      SKIP(n);
      m.Skip(n);
    } else if (op < 77) {
      log.push_back("GoTop");
      GoTop();
      m.GoTop();
    } else if (op < 82) {
      log.push_back("GoBottom");
      GoBottom();
      m.GoBottom();
    } else if (op < 88) {
      if (m.Count() == 0) return;
      int32_t r = 1 + Rand(m.Count());
      what << "GO " << r;
      log.push_back(what.str());
      GO(r);
      m.pos = r;
      m.bof = false;
    } else if (op < 95) {
      int k = 1 + Rand(4);
      what << "SET_ORDER_TO " << k;
      log.push_back(what.str());
      SET_ORDER_TO(uint8_t(k));
      m.current_order = k;
    } else if (op < 97) {
      log.push_back("REINDEX");
      REINDEX();
      m.AfterReindex();
    } else {
      log.push_back("walk");
      ExpectWalk();
      // The walk makes its own checks and restores the position, so the common checks below are
      // passed over.
      return;
    }
    ASSERT_EQ(ErrorNumber, 0) << ContextText << "\n" << Where();
    ASSERT_EQ(CurrentOrder(), m.current_order);
    ExpectPosition();
  }
};

TEST_P(ModelTest, RandomSequencesAgreeWithTheModel) {
  auto [seed, hide] = GetParam();
  rng.seed(seed);
  m.hide = hide;
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', 6), MakeField("GRP", 'C', 2)};
  TableDescriptor d;
  CreateDbf(d, "T", 2, f.data());
  USE("T", nullptr, 0);
  // Between 0 and 39 records, so a run may begin with an empty table.
  int start = Rand(40);
  for (int i = 0; i < start; ++i) {
    std::string n = RandomName(), g = RandomGroup();
    ClearRecord();
    ixtest::SetField(1, n);
    ixtest::SetField(2, g);
    Append();
    // Rows are added without Model::Append because no order exists yet; Rebuild sorts them all
    // once the indexes have been created.
    m.rows.push_back({n, g, false});
  }
  for (const OrderDef& o : kOrders) {
    Index_On(o.file, o.key_maker);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
  }
  m.Rebuild();
  HideDeleted = hide;
  OpenAll();
  m.pos = m.Count() == 0 ? 0 : m.FirstVisible();
  ExpectPosition();
  for (int step = 1; step <= 1500 && !HasFatalFailure(); ++step) {
    // Keeps roughly the last 40 operations, enough to read in a failure message.
    if (log.size() > 40) log.erase(log.begin());
    Step();
    if (HasFatalFailure()) break;
    if (step % 50 == 0) {
      log.push_back("checkpoint");
      Checkpoint();
      ExpectWalk();
    }
  }
  // The setting is global to the engine and would carry over into the next test.
  HideDeleted = false;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest,
                         ::testing::Values(std::make_tuple(1u, false), std::make_tuple(2u, true),
                                           std::make_tuple(3u, false), std::make_tuple(4u, true),
                                           std::make_tuple(5u, false)));

}  // namespace
