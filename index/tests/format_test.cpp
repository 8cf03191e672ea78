// Index file bytes written by Index_On and the checks made when a file is
// opened.
#include "index/tests/index_fixture.h"

namespace {

using ixtest::KeyName;
using FormatTest = IndexTest;

// Cuts the padded field to three characters, so the key length is 3 whatever the field's width
// beyond that.
std::string Key3() { return ixtest::FieldPadded(1).substr(0, 3); }
// Returns 22 characters, for opening an index whose header says 3.
std::string KeyWrongLength() { return "TOO LONG FOR THE INDEX"; }

// Builds the expected bytes of one node by hand, apart from the engine's own writer. The arguments
// stand in file order, with greater before lesser; swapping those two would mirror the tree. A
// child or parent of 0 means none.
std::vector<uint8_t> Node(int32_t rec, int32_t node, int32_t greater, int32_t lesser, int32_t parent,
                          const std::string& key) {
  std::vector<uint8_t> b(21 + key.size());
  auto put = [&](size_t at, int32_t v) {
    // Low byte first, and by way of unsigned so that the shift is well defined for any value.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  put(0, rec);
  put(4, node);
  put(8, greater);
  put(12, lesser);
  put(16, parent);
  b[20] = uint8_t(key.size());
  std::memcpy(b.data() + 21, key.data(), key.size());
  return b;
}

// Builds the expected header. first and last are record numbers, not node numbers. It is as long
// as a node, 21 + len bytes, which puts node 1 at exactly one slot into the file; the bytes not
// set here stay zero.
std::vector<uint8_t> Header(int32_t first, int32_t last, uint8_t len, int32_t count) {
  std::vector<uint8_t> b(21 + len, 0);
  b[0] = 0x31;
  b[1] = 0x54;
  for (int i = 0; i < 4; ++i) {
    b[2 + i] = uint8_t(uint32_t(first) >> (8 * i));
    b[6 + i] = uint8_t(uint32_t(last) >> (8 * i));
    b[13 + i] = uint8_t(uint32_t(count) >> (8 * i));
  }
  b[10] = len;
  return b;
}

// Joins the parts in the order given, so nodes must be listed by node number to land in their
// slots.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The middle key BBB becomes the root though the nodes hold records 1, 2 and 3 in turn. The header
// names record 2 (AAA) as first and record 3 (CCC) as last.
TEST_F(FormatTest, ThreeKeysByteForByte) {
  MakeTable("T", {"BBB", "AAA", "CCC"}, 3);
  Index_On("T", Key3);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::vector<uint8_t> expected =
      Cat({Header(2, 3, 3, 3), Node(1, 1, 3, 2, 0, "BBB"), Node(2, 2, 0, 0, 1, "AAA"), Node(3, 3, 0, 0, 1, "CCC")});
  // Header and three nodes of 21 + 3 bytes each: 4 * 24 = 96.
  ASSERT_EQ(expected.size(), 96u);
  EXPECT_EQ(Bytes("T.IND"), expected);
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
}

// The two smallest trees. With no records the root is still written, holding record 0 and a key of
// zero bytes, and such a file must open without error; with one record the root is also the first
// and the last record.
TEST_F(FormatTest, EmptyAndOneRecordTables) {
  MakeTable("E", {}, 4);
  Index_On("E", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Bytes("E.IND"), Cat({Header(0, 0, 4, 0), Node(0, 1, 0, 0, 0, std::string(4, '\0'))}));
  Set_Index_To("E", 1, KeyName);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Check("E.DBF", "E.IND"), "");

  Select(2);
  MakeTable("O", {"ONE"}, 4);
  GO(1);
  // Moves past the last record, so a build that began at the current record would find nothing.
  // dEOF() below shows that the build also put the position back.
  SKIP(1);  // the build does not depend on the current record
  Index_On("O", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Bytes("O.IND"), Cat({Header(1, 1, 4, 1), Node(1, 1, 0, 0, 0, "ONE ")}));
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(Check("O.DBF", "O.IND"), "");
}

// A descending index flips each key byte and then sorts upward as usual: 'C' is 43 hex and becomes
// BC, 'A' is 41 and becomes BE, so CCC comes before AAA. The header's first record is therefore 3
// and its last 2. The option word after the name doesn't become part of the file name.
TEST_F(FormatTest, DescendingNameGivesTheSameFileXored) {
  MakeTable("T", {"BBB", "AAA", "CCC"}, 3);
  Index_On("titles descending", Key3);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  auto x = [](std::string s) {
    for (char& c : s) c = char(uint8_t(c) ^ 0xFF);
    return s;
  };
  // Stored keys ascend as xored bytes: CCC first.
  std::vector<uint8_t> expected = Cat({Header(3, 2, 3, 3), Node(1, 1, 3, 2, 0, x("BBB")), Node(3, 2, 0, 0, 1, x("CCC")),
                                       Node(2, 3, 0, 0, 1, x("AAA"))});
  EXPECT_EQ(Bytes("TITLES.IND"), expected);
}

// A lesser subtree holds strictly smaller keys, so equal keys can hang on the greater side alone.
// That leaves record 1 at the root with no lesser child, and the walk from the top meets the
// records in table order.
TEST_F(FormatTest, EqualKeysPutTheFirstAtTheRoot) {
  MakeTable("T", {"SAME", "SAME", "SAME"}, 4);
  Index_On("T", KeyName);
  std::vector<uint8_t> b = Bytes("T.IND");
  const size_t R = 25;
  EXPECT_EQ(Get32(b, R + 0), 1);   // node 1 holds record 1
  EXPECT_EQ(Get32(b, R + 12), 0);  // no lesser child
  EXPECT_NE(Get32(b, R + 8), 0);   // the others to the right
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  Set_Index_To("T", 1, KeyName);
  std::vector<int32_t> order;
  for (GoTop(); !dEOF(); SKIP(1)) order.push_back(RecNo());
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
}

// Runs of equal keys begin at the root of the smallest subtree holding them.
TEST_F(FormatTest, RunsOfEqualKeysBeginAtTheirSubtreeRoot) {
  std::vector<std::string> rows;
  for (int i = 0; i < 2000; ++i) rows.push_back("K" + std::to_string((i * 7919) % 37));
  MakeTable("T", rows, 4);
  Index_On("T", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
  std::vector<uint8_t> b = Bytes("T.IND");
  const size_t R = 25;
  // The file has one slot more than it has nodes, the header's.
  const int32_t nodes = int32_t(b.size() / R) - 1;
  ASSERT_EQ(nodes, 2000);
  auto key = [&](int32_t n) { return std::string(b.begin() + n * R + 21, b.begin() + n * R + 25); };
  // No node's lesser subtree holds its own key; equal keys keep record order.
  for (int32_t n = 1; n <= nodes; ++n) {
    std::vector<int32_t> todo;
    // Starts at the lesser child of n alone; below it both children are followed, since every node
    // down there must be smaller than n. A leaf has nothing to visit.
    if (int32_t c = Get32(b, n * R + 12)) todo.push_back(c);
    while (!todo.empty()) {
      int32_t m = todo.back();
      todo.pop_back();
      // Strictly less: an equal key here would come before n in the walk and so break the record
      // order of its run.
      ASSERT_LT(key(m), key(n)) << "node " << m << " in the lesser subtree of " << n;
      if (int32_t c = Get32(b, m * R + 8)) todo.push_back(c);
      if (int32_t c = Get32(b, m * R + 12)) todo.push_back(c);
    }
  }
  Set_Index_To("T", 1, KeyName);
  // No key is empty, so the first record is never taken for a repeat of the one before.
  std::string prev;
  int32_t prev_rec = 0;
  int seen = 0;
  for (GoTop(); !dEOF(); SKIP(1)) {
    std::string k = KeyName();
    if (k == prev) {
      EXPECT_GT(RecNo(), prev_rec);
    }
    EXPECT_LE(prev, k);
    prev = k;
    prev_rec = RecNo();
    ++seen;
  }
  EXPECT_EQ(seen, 2000);
}

// damage takes the good bytes by value and returns the changed copy. context_start is the
// beginning of the expected text, as the count message goes on with the table's name.
struct OpenCase {
  const char* what;
  std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
  uint16_t error;
  const char* context_start;
};

// The order shows in the case with both signature and count wrong: it must report 223, so the
// signature is checked first. Each failed open must leave no index active and the order at 0.
TEST_F(FormatTest, OpenChecksInTheirOrder) {
  MakeTable("T", {"BBB", "AAA", "CCC"}, 3);
  Index_On("T", Key3);
  const std::vector<uint8_t> good = Bytes("T.IND");
  const std::string name = "T.IND";
  const OpenCase cases[] = {
      {"signature",
       [](std::vector<uint8_t> b) {
         b[1] = 0x55;
         return b;
       },
       223, "Index file version mismatch: T.IND"},
      {"signature and count",
       [](std::vector<uint8_t> b) {
         b[0] = 0;
         b[13] = 9;
         return b;
       },
       223, "Index file version mismatch: T.IND"},
      {"count",
       [](std::vector<uint8_t> b) {
         b[13] = 10;
         return b;
       },
       222, "Index file corrupted. \r\nRecord count mismatch between T.IND and "},
      {"short file",
       [](std::vector<uint8_t> b) {
         b.resize(10);
         return b;
       },
       100, "Error reading index file: T.IND"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites T.IND itself, starting again from the good bytes.
    WriteBytes(name, c.damage(good));
    Set_Index_To("T", 1, Key3);
    EXPECT_EQ(ErrorNumber, c.error);
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
    EXPECT_EQ(ContextText.rfind(c.context_start, 0), 0u) << ContextText;
    EXPECT_FALSE(IndexActive());
    EXPECT_EQ(CurrentOrder(), 0);
  }
  // The sound file goes back first, so that the key maker is the one thing wrong in the next call.
  WriteBytes(name, good);
  Set_Index_To("T", 1, KeyWrongLength);
  EXPECT_EQ(ErrorNumber, kErrInvalidSize);
  EXPECT_EQ(
      ContextText,
      "Incorrect key length returned by user defined key maker.\r\nExpected Length=   3\r\nKey= [TOO LONG FOR THE "
      "INDEX] T.IND [Set_Index_To]");
  EXPECT_FALSE(IndexActive());
  Set_Index_To("missing", 1, Key3);
  EXPECT_EQ(ErrorNumber, kErrFileNotFound);
  EXPECT_EQ(ContextText, "Unable to open index: MISSING.IND");
  // The same slot opens normally after all these failures, so none of them left it occupied.
  Set_Index_To("T", 1, Key3);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_TRUE(IndexActive());
}

// The index isn't open during the append, so its header still counts 10 records while the table
// has 11.
TEST_F(FormatTest, AppendWithoutTheIndexIsARecordCountMismatch) {
  std::vector<std::string> rows;
  for (int i = 0; i < 10; ++i) rows.push_back("R" + std::to_string(i));
  MakeTable("T", rows, 4);
  Index_On("T", KeyName);
  AppendRow("R10");
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(ErrorNumber, kErrCorruptedIndex);
  EXPECT_EQ(ContextText, "Index file corrupted. \r\nRecord count mismatch between T.IND and " + DbfName());
}

TEST_F(FormatTest, ErrorScreenShowsOnceAndOnlyForTheFailedCall) {
  MakeTable("T", {"A", "B"}, 2);
  Index_On("T", KeyName);
  std::vector<uint8_t> b = Bytes("T.IND");
  b[0] = 0;
  WriteBytes("BAD.IND", b);
  // Static, so that the hook can reach them without capturing; shown is set to 0 below because a
  // static keeps its value if the test runs again in the same process.
  static int shown;
  static uint16_t number;
  shown = 0;
  ErrorScreenOn = true;
  ErrorScreenHook = [] {
    ++shown;
    number = ErrorNumber;
  };
  Set_Index_To("BAD", 1, KeyName);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(number, 223);
  EXPECT_TRUE(ErrorScreenOn);
  // The next operation runs normally and clears the error.
  Set_Index_To("T", 1, KeyName);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ErrorNumber, 0);
  FIND("B");
  EXPECT_TRUE(Found);
  EXPECT_EQ(RecNo(), 2);
  // A global setting: left on, it would carry over into later tests in this process.
  ErrorScreenOn = false;
}

// The first character is kept, even a digit, and the code is filled up with zeros to four places.
// Neighbours with the same code count once, the first letter included: PFISTER drops its F after P
// and gives P236. Any letter without a code ends such a run, H too: in ASHCRAFT both S and C give
// a 2, hence A226.
TEST_F(FormatTest, SoundexCodes) {
  struct Case {
    const char* text;
    const char* code;
  } cases[] = {
      {"ASHCRAFT", "A226"}, {"TYMCZAK", "T522"}, {"ROBERT", "R163"},    {"RUPERT", "R163"}, {"robert", "R163"},
      {"Lee", "L000"},      {"PFISTER", "P236"}, {"", "0000"},          {"1ABC", "1120"},   {"O'HARA", "O600"},
      {"BB", "B000"},       {"TUTTLE", "T340"},  {"A B C D E", "A123"},
  };
  for (const Case& c : cases) EXPECT_EQ(Soundex(c.text), c.code) << "text \"" << c.text << "\"";
}

// The key is the sound code, so its length is 4 though the field is 10 wide, and the file has 6
// slots of 25 bytes. Rupurt gives R163, shared by records 1 and 3; SMIDT, SMITH and SMYTHE all
// give S530, shared by records 2 and 5.
TEST_F(FormatTest, SoundexIndexFindsBySound) {
  MakeTable("T", {"ROBERT", "SMITH", "RUPERT", "ASHCRAFT", "SMYTHE"}, 10);
  Index_On("T SOUNDEX", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::vector<uint8_t> b = Bytes("T.IND");
  EXPECT_EQ(b[10], 4);
  EXPECT_EQ(b.size(), size_t(25 * 6));
  Set_Index_To("T SOUNDEX", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  FIND("Rupurt");
  EXPECT_TRUE(Found);
  EXPECT_EQ(RecNo(), 1);  // ROBERT: the first R163 in record order
  SKIP(1);
  EXPECT_EQ(RecNo(), 3);
  FIND("SMIDT");
  EXPECT_TRUE(Found);
  EXPECT_EQ(ixtest::FieldTrim(1), "SMITH");
  std::vector<std::string> order;
  for (GoTop(); !dEOF(); SKIP(1)) order.push_back(ixtest::FieldTrim(1));
  EXPECT_EQ(order, (std::vector<std::string>{"ASHCRAFT", "ROBERT", "RUPERT", "SMITH", "SMYTHE"}));
}

// A SOUNDEX index that is also descending stores the plain sound code; FIND
// looks the sound code up in that same form.
TEST_F(FormatTest, SoundexDescendingIndexFindsBySound) {
  MakeTable("T", {"SMITH", "ROBERT", "ASHCRAFT", "RUPERT"}, 10);
  Index_On("T SOUNDEX DESCENDING", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::vector<uint8_t> b = Bytes("T.IND");
  ASSERT_EQ(b[10], 4);
  // Node 1 starts at 25 and its key 21 bytes later. Flipped bytes would show here as something
  // other than R163. The index is then opened with its two options in the other order, which must
  // mean the same.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[25 + 21]), 4), "R163");  // root: plain code
  Set_Index_To("T DESCENDING SOUNDEX", 1, KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  struct Case {
    const char* text;
    bool found;
    const char* lands_on;
  } cases[] = {
      {"Rupurt", true, "ROBERT"},
      {"SMYTHE", true, "SMITH"},
      {"Ashcroft", true, "ASHCRAFT"},
      {"Jones", false, ""},
  };
  for (const Case& c : cases) {
    FIND(c.text);
    EXPECT_EQ(Found, c.found) << c.text;
    EXPECT_EQ(ErrorNumber, 0) << c.text << ": " << ContextText;
    if (c.found)
      EXPECT_EQ(ixtest::FieldTrim(1), c.lands_on) << c.text;
    else
      EXPECT_TRUE(dEOF()) << c.text;
  }
  // GO has to find the record's own node by its key, so no error means that it too looks for the
  // plain code. RUPERT and ROBERT share R163 in record order, so one step back from record 4
  // reaches record 2.
  GO(4);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  SKIP(-1);
  EXPECT_EQ(ixtest::FieldTrim(1), "ROBERT");
}

// Names are compared after they are put in upper case and given their extension, so "t.ind" is
// refused while T.IND is open. Slot 17 is just past the last valid one. U.IND doesn't exist, yet
// the missing KeyMaker is what gets reported, so that check comes before the file is looked for.
TEST_F(FormatTest, IndexOnChecks) {
  MakeTable("T", {"A", "B"}, 2);
  Index_On("", KeyName);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Index filename not specified. [Index_On/MakeIndex]");
  Index_On("T", KeyName);
  Set_Index_To("T", 1, KeyName);
  Index_On("t.ind", KeyName);
  EXPECT_EQ(ErrorNumber, kErrFileInUse);
  EXPECT_EQ(ContextText, "T.IND  [MakeIndex/INDEX_ON]");
  Set_Index_To("T", 2, KeyName);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText.rfind("Index file already open: T.IND for ", 0), 0u) << ContextText;
  Set_Index_To("T", 17, KeyName);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Index Order parameter out of range [Set_Index_To(<>,T,17)]");
  Set_Index_To("U", 2, nullptr);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Attempt to open index with NIL KeyMaker. [SET_INDEX_TO(<>,U,2)]");
  Select(5);
  Index_On("X", KeyName);
  EXPECT_EQ(ErrorNumber, kErrNoDatabaseInUse);
  EXPECT_EQ(ContextText, "Database not open attempting to index to X.IND. [Index_On/MakeIndex]");
}

// Two ways for a build to fail: the sort file can't be created, and then one file call after
// another fails. After each failure the heap must be back at its earlier level, with Indexing off;
// otherwise memory would leak away build by build.
TEST_F(FormatTest, FailedBuildGivesBackMemoryAndFiles) {
  std::vector<std::string> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back("K" + std::to_string((i * 37) % 1000));
  MakeTable("T", rows, 6);
  // Free and used memory together give the full budget, which is put back near the end.
  const int64_t budget = pc::MemAvail() + pc::HeapInUse();
  const int64_t before = pc::HeapInUse();
  // The sort file cannot be created: a directory has its name.
  std::filesystem::create_directory("843~~567.$$$");
  pc::SetHeapBudget(before + 16000);  // pages small enough to spill
  Index_On("T", KeyName);
  EXPECT_EQ(ErrorNumber, kErrAccessDenied);
  EXPECT_EQ(ContextText, "Failure sorting keys. [Index_On]");
  EXPECT_EQ(pc::HeapInUse(), before);
  EXPECT_FALSE(Indexing);
  std::filesystem::remove("843~~567.$$$");
  // The disk fails at some point of the build, wherever that is: at file
  // calls spread over the whole build (records, sort pages, nodes), up to the
  // first point that the build gets past.
  int failed = 0;
  // The step grows with n: 1, 2, 3, 4, 6, 8, 11, 14, 18, 23 and so on. Early calls are tried one
  // by one and later ones at wider gaps, which keeps the number of builds small.
  for (int n = 1; n < 1000000; n += n / 4 + 1) {
    SCOPED_TRACE(n);
    pc::FailFileCall(n, 39);
    Index_On("T", KeyName);
    // Faults are switched off before anything is checked, so that the checks' own file calls can't
    // fail.
    pc::ResetFileFaults();
    if (ErrorNumber == 0) break;
    ++failed;
    EXPECT_EQ(pc::HeapInUse(), before);
    EXPECT_FALSE(pc::FileExists("843~~567.$$$"));
    EXPECT_FALSE(Indexing);
  }
  // Guards against a loop that ends at once because the faults never reached the build.
  EXPECT_GT(failed, 20);
  pc::SetHeapBudget(budget);
  // With the budget restored the build must succeed, and it must return to the record it started
  // from, although it read the whole table.
  GO(77);
  Index_On("T", KeyName);
  EXPECT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecNo(), 77);
  EXPECT_EQ(Check("T.DBF", "T.IND"), "");
}

// Ties are broken on the whole record number, beyond 65,535 records too.
TEST_F(FormatTest, EqualKeysKeepRecordOrderBeyond65535Records) {
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', 1)};
  TableDescriptor d;
  CreateDbf(d, "BIG", 1, f.data());
  USE("BIG", nullptr, 0);
  const int32_t n = 70000;
  for (int32_t r = 1; r <= n; ++r) {
    ClearRecord();
    ixtest::SetField(1, std::string(1, char('A' + r % 3)));
    Append();
  }
  Index_On("BIG", KeyName);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(Check("BIG.DBF", "BIG.IND"), "");
  Set_Index_To("BIG", 1, KeyName);
  std::string prev;
  int32_t prev_rec = 0, seen = 0;
  for (GoTop(); !dEOF(); SKIP(1), ++seen) {
    std::string k = KeyName();
    if (k == prev) {
      // A fatal check: with this many records, one wrong rule could otherwise print tens of
      // thousands of failures.
      ASSERT_GT(RecNo(), prev_rec) << "key " << k;
    } else {
      ASSERT_LT(prev, k);
    }
    prev = k;
    prev_rec = RecNo();
  }
  // Order alone would not show records left out of the walk; the count does.
  EXPECT_EQ(seen, n);
}

}  // namespace
