// The index checker tool against every kind of damage it reports.
#include <sys/wait.h>

#include "index/tests/index_fixture.h"
#include "runtime/coding.h"

namespace {

using ixtest::FieldTrim;
using ixtest::KeyName;
using CheckerTest = IndexTest;

// What one run of the checker left behind: its exit code, or -1 when the run did not end by a
// normal exit, and its standard output and error together.
struct ToolRun {
  int rc;
  std::string text;
};

// Both names go to the shell in single quotes, so a name holding a single quote would break the
// command. The output passes through out.txt in the current directory, which the next run
// overwrites, so the text is read back before returning.
ToolRun RunChecker(const std::string& table, const std::string& index) {
  std::string cmd = "'" + std::string(PAGINOR_IXCHECK) + "' '" + table + "' '" + index + "' > out.txt 2>&1";
  // std::system returns a wait status, not the exit code: on Linux an exit code of 1 arrives as
  // 256. It has to be decoded before it is compared.
  int rc = std::system(cmd.c_str());
  std::ifstream in("out.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text};
}

// Overwrites four bytes in place, low byte first, and checks no bounds: at + 4 must not pass the
// end of b.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) { coding::PutLeInt32(b.data() + at, v); }

// Seven records with keys D B F A C E G (L = 2, R = 23) give this tree:
//   node 1 D rec 1 (lesser 2, greater 3)
//   node 2 B rec 2 (lesser 4, greater 5)    node 3 F rec 3 (lesser 6, greater 7)
//   node 4 A rec 4, node 5 C rec 5, node 6 E rec 6, node 7 G rec 7 (leaves)
constexpr size_t R = 23;
// Offsets from the start of a node: five 4-byte numbers, the key length byte at 20, then the key.
// With a 2-byte key the node ends at 21 + 2 = 23, which is R.
constexpr size_t kRecOff = 0, kNodeOff = 4, kGreaterOff = 8, kLesserOff = 12, kParentOff = 16, kLenOff = 20,
                 kKeyOff = 21;
// The header takes up the space of node 0, so node numbers serve directly as multipliers. The key
// of node 4 starts at 4 x 23 + 21 = 113.
size_t At(int node, size_t field) { return size_t(node) * R + field; }

// One way to spoil a sound index. apply may change bytes or resize the image, and is a plain
// function pointer, so its lambdas can capture nothing. says is a fragment to be found in the
// report, not the whole of it, since one damage can give several messages.
struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>&);
  const char* says;
};

// Spoils a sound seven-node index in one way at a time and expects exit code 1 and the matching
// message.
TEST_F(CheckerTest, EveryKindOfDamageIsReportedWithExitCode1) {
  MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
  Index_On("T", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  // The checker is a separate process that reads T.DBF from the disk, so the table is flushed
  // before it runs.
  FlushDbf(*CurrentTable());
  const std::vector<uint8_t> good = Bytes("T.IND");
  ASSERT_EQ(good.size(), 8 * R);
  ASSERT_EQ(Get32(good, At(2, kLesserOff)), 4);  // the layout the cases below rely on
  ASSERT_EQ(Get32(good, At(3, kRecOff)), 3);
  // The undamaged pair must pass first; otherwise the failures below could not be put down to the
  // damage applied.
  ToolRun sound = RunChecker("T.DBF", "T.IND");
  EXPECT_EQ(sound.rc, 0) << sound.text;
  EXPECT_NE(sound.text.find("ok, 7 nodes for 7 records, key length 2, tree height 3"), std::string::npos) << sound.text;

  // The header cases use offset 2 for the first record, 6 for the last, 10 for the key length and
  // 13 for the low byte of the record count. The key cases fix the order rule: a key equal to its
  // ancestor's is wrong in the lesser subtree, while the greater one objects only to smaller keys.
  // Giving node 7 record 1 appears twice because it causes two messages: record 1 is held twice
  // and record 7 has no node.
  const Damage damages[] = {
      {"signature", [](std::vector<uint8_t>& b) { b[1] = 0x55; }, "does not start with the signature 31 54"},
      {"key length 0", [](std::vector<uint8_t>& b) { b[10] = 0; },
       "key length in the header is 0; it must be 1 to 100"},
      {"key length 101", [](std::vector<uint8_t>& b) { b[10] = 101; }, "key length in the header is 101"},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(R); }, "has no root node"},
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(15); }, "shorter than its 21-byte header"},
      {"last node cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }, "the last node is cut short"},
      {"record count", [](std::vector<uint8_t>& b) { b[13] = 9; }, "header counts 9 records but the table has 7"},
      {"own node number", [](std::vector<uint8_t>& b) { Put32(b, At(4, kNodeOff), 9); }, "Node 4 says it is node 9"},
      {"key length byte", [](std::vector<uint8_t>& b) { b[At(5, kLenOff)] = 3; },
       "Node 5 has key length 3 instead of 2"},
      {"record number 0", [](std::vector<uint8_t>& b) { Put32(b, At(6, kRecOff), 0); }, "outside 1..7"},
      {"record number too big", [](std::vector<uint8_t>& b) { Put32(b, At(6, kRecOff), 8); }, "outside 1..7"},
      {"record twice", [](std::vector<uint8_t>& b) { Put32(b, At(7, kRecOff), 1); }, "holds the same record as node 1"},
      {"record without node", [](std::vector<uint8_t>& b) { Put32(b, At(7, kRecOff), 1); },
       "Record 7 of the table has no node in the index"},
      {"root with a parent", [](std::vector<uint8_t>& b) { Put32(b, At(1, kParentOff), 2); },
       "The root (node 1) names node 2 as its parent"},
      {"child outside the file", [](std::vector<uint8_t>& b) { Put32(b, At(4, kGreaterOff), 8); },
       "names node 8 as its greater child, but the file has nodes 1..7"},
      {"loop", [](std::vector<uint8_t>& b) { Put32(b, At(5, kLesserOff), 1); }, "already part of the tree elsewhere"},
      {"shared node", [](std::vector<uint8_t>& b) { Put32(b, At(4, kLesserOff), 5); },
       "already part of the tree elsewhere"},
      {"parent field", [](std::vector<uint8_t>& b) { Put32(b, At(6, kParentOff), 2); },
       "Node 6 is the lesser child of node 3 but names node 2 as its parent"},
      {"unreachable node", [](std::vector<uint8_t>& b) { Put32(b, At(3, kLesserOff), 0); },
       "Node 6 (record 6) is not reachable from the root"},
      {"key too big for a lesser subtree", [](std::vector<uint8_t>& b) { b[At(4, kKeyOff)] = 'Z'; },
       "lies in the lesser subtree of node 2 but its key is not smaller"},
      {"key too small for a greater subtree", [](std::vector<uint8_t>& b) { b[At(7, kKeyOff)] = 'A'; },
       "lies in the greater subtree of node 3 but its key is smaller"},
      {"equal key in a lesser subtree", [](std::vector<uint8_t>& b) { b[At(4, kKeyOff)] = 'B'; },
       "lies in the lesser subtree of node 2 but its key is not smaller"},
      {"header first record", [](std::vector<uint8_t>& b) { Put32(b, 2, 2); },
       "names record 2 as the first, but the smallest key belongs to record 4"},
      {"header last record", [](std::vector<uint8_t>& b) { Put32(b, 6, 3); },
       "names record 3 as the last, but the largest key belongs to record 7"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case starts from a fresh copy, so damage does not add up, and T.IND itself stays sound
    // for the cases after this loop.
    std::vector<uint8_t> bad = good;
    d.apply(bad);
    WriteBytes("BAD.IND", bad);
    ToolRun r = RunChecker("T.DBF", "BAD.IND");
    EXPECT_EQ(r.rc, 1) << r.text;
    EXPECT_NE(r.text.find("BAD.IND: "), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(d.says), std::string::npos) << r.text;
  }

  struct Missing {
    const char* table;
    const char* index;
    const char* says;
  } missing[] = {
      {"NONE.DBF", "T.IND", "The table NONE.DBF cannot be opened"},
      {"T.DBF", "NONE.IND", "The index file NONE.IND cannot be read"},
      {"T.IND", "T.IND", "is not a dBASE table"},
  };
  // The last case passes an existing file that is no table, which must be told apart from a table
  // that cannot be opened.
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.says);
    ToolRun r = RunChecker(m.table, m.index);
    EXPECT_EQ(r.rc, 1) << r.text;
    EXPECT_NE(r.text.find(m.says), std::string::npos) << r.text;
  }
}

TEST_F(CheckerTest, EmptyIndexDamage) {
  MakeTable("E", {}, 2);
  Index_On("E", KeyName);
  FlushDbf(*CurrentTable());
  const std::vector<uint8_t> good = Bytes("E.IND");
  // An index over no records still has a root node after the header: 2 x 23 = 46 bytes.
  ASSERT_EQ(good.size(), 2 * R);
  ToolRun sound = RunChecker("E.DBF", "E.IND");
  EXPECT_EQ(sound.rc, 0) << sound.text;
  const Damage damages[] = {
      {"root holds a record", [](std::vector<uint8_t>& b) { Put32(b, At(1, kRecOff), 3); },
       "The root of the empty index holds record 3"},
      {"root has a child", [](std::vector<uint8_t>& b) { Put32(b, At(1, kGreaterOff), 1); },
       "The root of the empty index has children"},
      {"second node",
       [](std::vector<uint8_t>& b) {
         // The image must grow before the two writes below, since node 2 lies past its old end.
         // Its number and key length are filled in so that the extra node is what is wrong, not
         // those fields.
         b.resize(b.size() + R, 0);
         Put32(b, At(2, kNodeOff), 2);
         b[At(2, kLenOff)] = 2;
       },
       "An empty index must have exactly one node; this one has 2"},
      {"header first record", [](std::vector<uint8_t>& b) { Put32(b, 2, 1); },
       "The header of the empty index names a first or last record"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    d.apply(bad);
    WriteBytes("BAD.IND", bad);
    ToolRun r = RunChecker("E.DBF", "BAD.IND");
    EXPECT_EQ(r.rc, 1) << r.text;
    EXPECT_NE(r.text.find(d.says), std::string::npos) << r.text;
  }
}

// The checker finds its files as the engine does: a name that differs from
// the one on disk only in letter case still reaches the file.
TEST_F(CheckerTest, NamesDifferingInLetterCaseFindTheFiles) {
  MakeTable("T", {"B", "A", "C"}, 2);
  Index_On("T", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  // The table and index are closed before their files are renamed beneath the engine.
  CloseAllWorkAreas();
  CloseAllIndexes();
  std::filesystem::rename("T.DBF", "t.dbf");
  std::filesystem::rename("T.IND", "t.Ind");
  struct Case {
    const char* table;
    const char* index;
  } cases[] = {{"T.DBF", "T.IND"}, {"t.dbf", "pagnor-missing.ind"}, {"T.dbf", "t.IND"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.index);
    ToolRun r = RunChecker(c.table, c.index);
    if (std::string(c.index) == "pagnor-missing.ind") {
      EXPECT_EQ(r.rc, 1);
      EXPECT_EQ(r.text, "pagnor-missing.ind: 1 problem found\n  The index file pagnor-missing.ind cannot be read.\n");
    } else {
      EXPECT_EQ(r.rc, 0) << r.text;
      // The whole output is compared: the report repeats the name as it was given, T.IND for
      // example, not t.Ind as on disk. B is the root with A and C below it, hence height 2.
      EXPECT_EQ(r.text, std::string(c.index) + ": ok, 3 nodes for 3 records, key length 2, tree height 2\n");
    }
  }
}

}  // namespace

namespace {

// A table header that claims 2,147,483,647 records: the checker reports the
// mismatch and the missing records in a few lines, quickly and without
// taking memory by the claimed count (run under a 256 MB address-space
// limit, which a table of flags per claimed record would exceed many times).
TEST_F(CheckerTest, HugeClaimedRecordCountIsReportedNotAllocated) {
  MakeTable("T", {"D", "B", "F", "A", "C", "E", "G"}, 2);
  Index_On("T", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  CloseAllWorkAreas();
  std::vector<uint8_t> table = Bytes("T.DBF");
  // Bytes 4 to 7 of a dBASE header hold the record count. Only the claim changes; the file still
  // has its seven records.
  Put32(table, 4, INT32_MAX);
  WriteBytes("HUGE.DBF", table);
  // AddressSanitizer reserves terabytes of address space for itself: there
  // the limit cannot be set, and the sanitizer's own allocation limit (far
  // below 8 GB of flags) takes its place.
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  // ulimit -v counts in units of 1024 bytes, so 262144 is 256 MB. It binds the shell that
  // std::system starts and the checker run from it, not the test itself.
  const std::string limit = "ulimit -v 262144; ";
#endif
  // Built here rather than through RunChecker, because the limit has to be set in the same shell,
  // ahead of the checker.
  std::string cmd = limit + "'" + std::string(PAGINOR_IXCHECK) + "' HUGE.DBF T.IND > out.txt 2>&1";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  std::ifstream in("out.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("The header counts 7 records but the table has 2147483647"), std::string::npos) << text;
  // Records 1 to 7 have nodes, so the missing ones start at 8. Ten are named, 8 to 17, and the
  // rest are only counted: 2147483647 - 17 = 2147483630.
  EXPECT_NE(text.find("Record 8 of the table has no node in the index."), std::string::npos) << text;
  EXPECT_NE(text.find("Record 17 of the table has no node in the index."), std::string::npos) << text;
  EXPECT_NE(text.find("2147483630 further records of the table have no node in the index."), std::string::npos) << text;
}

}  // namespace
