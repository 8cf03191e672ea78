// A table header is checked before it is trusted: a file whose header does
// not describe its records is refused with error 210 or 211 and its text,
// and no byte of the table or its memo file changes.
#include "table/tests/table_fixture.h"
#include "runtime/coding.h"

namespace {

using HeaderTest = TableTest;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { coding::PutLe16(b.data() + at, v); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { coding::PutLe32(b.data() + at, v); }
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return coding::GetLe16(b.data() + at); }

// The sample table: NAME C 10, QTY N 6, PRICE N 8.2, BORN D 8, OK L 1,
// NOTES M 10 (descriptors 1..6 at 32, 64, ..., 192; terminator at 224,
// header length 225, record length 44), three records, each with a memo.
constexpr size_t kNameLen = 32 + 16, kNotesLen = 6 * 32 + 16;

class Sample : public HeaderTest {
 protected:
  void SetUp() override {
    HeaderTest::SetUp();
    CreateSample("X");
    USE("X", nullptr, 0);
    for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
      ClearRecord();
      *static_cast<CountedString<10>*>(FieldAddress(1)) = n;
      Append();
      int32_t block = WriteTextMemoHookFor(std::string("summary of ") + n);
      std::memcpy(FieldAddress(6), &block, sizeof block);  // the user buffer is packed
      Replace();
    }
    USE("", nullptr, 0);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    table_ = Bytes("X.DBF");
    memo_ = Bytes("X.DBT");
    ASSERT_EQ(Get16(table_, 8), 225);
    ASSERT_EQ(Get16(table_, 10), 44);
    ASSERT_EQ(table_.size(), 225u + 3 * 44 + 1);
  }
  // Appends the memo text at the end of X.DBT by hand (the memo store is not
  // part of these tests) and returns its block number.
  static int32_t WriteTextMemoHookFor(const std::string& text) {
    std::vector<uint8_t> m = Bytes("X.DBT");
    size_t at = (m.size() + 511) / 512 * 512;
    if (m.size() == 513) at = 512;
    m.resize(at, 0);
    m.insert(m.end(), text.begin(), text.end());
    m.push_back(26);
    uint32_t next = uint32_t((m.size() + 511) / 512);
    for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(next >> (8 * i));
    WriteBytes("X.DBT", m);
    return int32_t(at / 512);
  }
  std::vector<uint8_t> table_, memo_;
};

TEST_F(Sample, DamagedHeadersAreRefusedAndLeaveEveryByte) {
  const std::string full = std::filesystem::canonical(".").string() + "/X.DBF";
  const std::string not_dbase = full + " is not a dBASE database.";
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    uint16_t error;
    std::string context;
  };
  const Case cases[] = {
      {"a field one wider than the record", [](std::vector<uint8_t>& b) { b[kNameLen] = 11; }, kErrNotDbaseFile,
       not_dbase},
      {"a field one narrower than the record", [](std::vector<uint8_t>& b) { b[kNameLen] = 9; }, kErrNotDbaseFile,
       not_dbase},
      {"the record length one longer than the fields", [](std::vector<uint8_t>& b) { Put16(b, 10, 45); },
       kErrNotDbaseFile, not_dbase},
      {"a memo field 11 wide",
       [](std::vector<uint8_t>& b) {
         b[kNotesLen] = 11;
         Put16(b, 10, 45);
       },
       kErrInvalidFieldType, "Field: NOTES [M] in " + full + " is not a valid field type."},
      {"a memo field 9 wide",
       [](std::vector<uint8_t>& b) {
         b[kNotesLen] = 9;
         Put16(b, 10, 43);
       },
       kErrInvalidFieldType, "Field: NOTES [M] in " + full + " is not a valid field type."},
      {"a header length that ends before the terminator", [](std::vector<uint8_t>& b) { Put16(b, 8, 224); },
       kErrNotDbaseFile, not_dbase},
      {"a header length that ends inside the descriptors", [](std::vector<uint8_t>& b) { Put16(b, 8, 100); },
       kErrNotDbaseFile, not_dbase},
      {"one record more counted than the file holds", [](std::vector<uint8_t>& b) { Put32(b, 4, 4); }, kErrNotDbaseFile,
       not_dbase},
      {"a file cut inside its last record", [](std::vector<uint8_t>& b) { b.erase(b.end() - 10, b.end()); },
       kErrNotDbaseFile, not_dbase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = table_;
    c.damage(bad);
    WriteBytes("X.DBF", bad);
    ErrorNumber = 0;
    USE("X", nullptr, 0);
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ContextText, c.context);
    EXPECT_EQ(CurrentTable(), nullptr);
    USE("", nullptr, 0);
    EXPECT_EQ(Bytes("X.DBF"), bad);
    EXPECT_EQ(Bytes("X.DBT"), memo_);
  }
}

// What other writers do, and what a table left by a cut-off append session
// looks like before its close, still opens.
TEST_F(Sample, SoundVariantsOpen) {
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}},
      {"no end mark", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"end mark and part of a record behind it",
       [](std::vector<uint8_t>& b) {
         b.insert(b.end(), {' ', 'X', 'Y'});
       }},
      {"a header padded behind its terminator",
       [](std::vector<uint8_t>& b) {
         b.insert(b.begin() + 225, 263, 0);
         Put16(b, 8, 225 + 263);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> v = table_;
    c.change(v);
    WriteBytes("X.DBF", v);
    ErrorNumber = 0;
    USE("X", nullptr, 0);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(RecCount(), 3);
    GO(3);
    EXPECT_EQ(static_cast<CountedString<10>*>(FieldAddress(1))->str(), "CHARLIE   ");
    USE("", nullptr, 0);
  }
}

}  // namespace

namespace {

// A program ended after appends, before its close (a kill): the header on
// disk already counts the appended records, so the table opens with them.
TEST_F(Sample, TableEndedAfterAppendsWithoutItsCloseOpens) {
  USE("X", nullptr, 0);
  for (const char* n : {"DELTA", "ECHO"}) {
    ClearRecord();
    *static_cast<CountedString<10>*>(FieldAddress(1)) = n;
    Append();
  }
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  std::filesystem::copy_file("X.DBF", "K.DBF");  // the bytes a kill leaves
  std::filesystem::copy_file("X.DBT", "K.DBT");
  std::vector<uint8_t> left = Bytes("K.DBF");
  EXPECT_EQ(left.size(), 225u + 5 * 44);  // no end mark yet
  USE("", nullptr, 0);
  USE("K", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), 5);
  GO(5);
  EXPECT_EQ(static_cast<CountedString<10>*>(FieldAddress(1))->str(), "ECHO      ");
}

}  // namespace

namespace {

// Bytes behind the counted records were never committed (an append cut off
// between its record write and its header write, a header write short on a
// full disk): the header's count stands, the table opens with it, reading
// leaves the file as it is, and the first write cuts the bytes off before
// it writes.
TEST_F(Sample, RecordsPastTheCountAreIgnoredAndCutAtTheNextWrite) {
  const std::vector<uint8_t> record3(table_.end() - 45, table_.end() - 1);
  struct Case {
    const char* what;
    void (*change)(std::vector<uint8_t>&);
    int32_t count;  // the header's count
  };
  const Case cases[] = {
      {"one record fewer counted than the file holds", [](std::vector<uint8_t>& b) { Put32(b, 4, 2); }, 2},
      {"no record counted in a file of three", [](std::vector<uint8_t>& b) { Put32(b, 4, 0); }, 0},
      {"a fourth record behind the count, without end mark",
       [](std::vector<uint8_t>& b) {
         b.pop_back();
         b.insert(b.end(), b.end() - 44, b.end());
       },
       3},
      {"part of a fourth record behind the count, without end mark",
       [](std::vector<uint8_t>& b) {
         b.pop_back();
         b.insert(b.end(), b.end() - 44, b.end() - 20);
       },
       3},
  };
  struct Write {
    const char* what;
    void (*write)();
    int32_t added;
  };
  const Write writes[] = {
      {"Append", [] {
         ClearRecord();
         *static_cast<CountedString<10>*>(FieldAddress(1)) = "ZULU";
         Append();
       }, 1},
      {"Replace", [] {
         GO(1);
         *static_cast<CountedString<10>*>(FieldAddress(1)) = "ZULU";
         Replace();
       }, 0},
      {"DeleteRec", [] {
         GO(1);
         DeleteRec();
       }, 0},
  };
  for (const Case& c : cases) {
    for (const Write& w : writes) {
      if (c.count == 0 && w.added == 0) continue;  // nothing to rewrite
      SCOPED_TRACE(std::string(c.what) + ", then " + w.what);
      std::vector<uint8_t> v = table_;
      c.change(v);
      WriteBytes("X.DBF", v);
      ErrorNumber = 0;
      USE("X", nullptr, 0);
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      EXPECT_EQ(RecCount(), c.count);
      int32_t seen = 0;
      for (GoTop(); !dEOF() && ErrorNumber == 0; SKIP(1)) ++seen;
      EXPECT_EQ(seen, c.count);
      USE("", nullptr, 0);
      EXPECT_EQ(Bytes("X.DBF"), v) << "read only";
      USE("X", nullptr, 0);
      w.write();
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      USE("", nullptr, 0);
      const int32_t count = c.count + w.added;
      std::vector<uint8_t> now = Bytes("X.DBF");
      ASSERT_EQ(now.size(), 225u + size_t(count) * 44 + 1);
      EXPECT_EQ(now.back(), 26);
      EXPECT_EQ(uint32_t(now[4] | now[5] << 8 | now[6] << 16 | now[7] << 24), uint32_t(count));
      // The counted records are as they were, but for the one written.
      if (c.count >= 3) {
        EXPECT_TRUE(std::equal(record3.begin(), record3.end(), now.begin() + 225 + 2 * 44));
      }
      USE("X", nullptr, 0);
      ASSERT_EQ(ErrorNumber, 0) << ContextText;
      EXPECT_EQ(RecCount(), count);
      GO(count);
      EXPECT_EQ(ErrorNumber, 0);
      USE("", nullptr, 0);
    }
  }
}

}  // namespace
