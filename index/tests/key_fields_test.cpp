// Index_On with a key maker that has declared the fields it reads decodes
// only those, and writes the very files a build that decodes every field
// writes; the record the table was on is whole in the buffer afterwards.
#include "index/tests/index_fixture.h"

namespace {

using ixtest::FieldPadded;

// Fields: 1 NAME C 10, 2 GRP C 3, 3 AMOUNT N 9.2, 4 BORN D, 5 OK L, 6 CODE C 4.
std::string KeyName() { return FieldPadded(1); }
std::string KeyCodeGroup() { return FieldPadded(6) + FieldPadded(2); }
// Reads a numeric field: its text changes with every record.
std::string KeyAmountName() { return FieldText(3) + FieldPadded(1); }

bool fail_at_seven = false;
std::string KeyFailing() {
  if (fail_at_seven && RecNo() == 7) RaiseError(kErrInvalidParameter, "key maker gave up");
  return FieldPadded(1);
}

struct Build {
  const char* options;
  const char* file;
  KeyMaker key_maker;
  std::vector<uint8_t> fields;
};

const std::vector<Build>& Builds() {
  static const std::vector<Build> builds = {
      {"BYNAME", "BYNAME.IND", KeyName, {1}},
      {"BYCODE", "BYCODE.IND", KeyCodeGroup, {6, 2}},
      {"BYAMT DESCENDING", "BYAMT.IND", KeyAmountName, {3, 1}},
      {"BYSOUND SOUNDEX", "BYSOUND.IND", KeyName, {1}},
  };
  return builds;
}

class KeyFieldsTest : public IndexTest {
 protected:
  void MakeTable(int rows) {
    std::vector<FieldEntry> f = {MakeField("NAME", 'C', 10), MakeField("GRP", 'C', 3), MakeField("AMOUNT", 'N', 9, 2),
                                 MakeField("BORN", 'D', 8),  MakeField("OK", 'L', 1),  MakeField("CODE", 'C', 4)};
    TableDescriptor d;
    CreateDbf(d, "T.DBF", uint8_t(f.size()), f.data());
    USE("T.DBF", nullptr, 0);
    const char* names[] = {"smith",
                           "Smyth",
                           "JONES",
                           "baker",
                           "Baxter",
                           "\x81"
                           "ber",
                           "ROBERT"};
    for (int i = 1; i <= rows; ++i) {
      ClearRecord();
      ixtest::SetField(1, std::string(names[i % 7]) + std::to_string(i % 13));
      ixtest::SetField(2, i % 5 == 0 ? std::string() : std::string(1, char('a' + i % 3)));
      double amount = (i % 11) * 12.5;
      std::memcpy(FieldAddress(3), &static_cast<const Real48&>(Real48(amount)), 6);
      ixtest::SetField(6, std::to_string(1000 + i % 17));
      Append();
    }
    ASSERT_EQ(ErrorNumber, 0);
  }

  // Builds every index of Builds() and returns the files' bytes.
  std::vector<std::vector<uint8_t>> BuildAll() {
    std::vector<std::vector<uint8_t>> files;
    for (const Build& b : Builds()) {
      Index_On(b.options, b.key_maker);
      EXPECT_EQ(ErrorNumber, 0) << b.options << ": " << ContextText;
      files.push_back(Bytes(b.file));
      std::filesystem::remove(b.file);
    }
    return files;
  }

  static std::vector<std::string> RecordTexts() {
    std::vector<std::string> t;
    for (uint8_t n = 1; n <= FieldCount(); ++n) t.push_back(FieldText(n));
    t.push_back(Deleted() ? "deleted" : "live");
    return t;
  }
};

TEST_F(KeyFieldsTest, DeclaredFieldsWriteTheSameFiles) {
  MakeTable(3000);
  GO(5);
  DeleteRec();
  const std::vector<std::vector<uint8_t>> whole = BuildAll();
  for (const Build& b : Builds()) SetKeyFields(b.key_maker, b.fields);
  GO(9);
  const std::vector<std::string> before = RecordTexts();
  const std::vector<std::vector<uint8_t>> declared = BuildAll();
  EXPECT_EQ(RecNo(), 9);
  EXPECT_EQ(RecordTexts(), before) << "the current record is whole in the buffer after the builds";
  ASSERT_EQ(declared.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(declared[i].size(), size_t(3001) * size_t(whole[i][10] + 21)) << Builds()[i].file;
    EXPECT_TRUE(declared[i] == whole[i]) << Builds()[i].file << " differs with declared fields";
  }
}

TEST_F(KeyFieldsTest, DeclarationsThatCannotHoldDecodeEveryField) {
  MakeTable(200);
  const std::vector<std::vector<uint8_t>> whole = BuildAll();
  // A number beyond the table's fields, then a declaration taken back: each
  // build decodes every field and still writes the same file.
  SetKeyFields(KeyName, {1, 7});
  SetKeyFields(KeyCodeGroup, {6, 2});
  SetKeyFields(KeyCodeGroup, {});
  EXPECT_TRUE(BuildAll() == whole);
  // InitIndexEngine forgets declarations.
  SetKeyFields(KeyAmountName, {1});  // wrong on purpose: the amount is not decoded
  InitIndexEngine();
  EXPECT_TRUE(BuildAll() == whole);
}

TEST_F(KeyFieldsTest, BuildStoppedByTheKeyMakerLeavesItsRecordWhole) {
  MakeTable(20);
  SetKeyFields(KeyFailing, {1});
  GO(3);
  fail_at_seven = true;
  Index_On("BYFAIL", KeyFailing);
  fail_at_seven = false;
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_FALSE(pc::FileExists("BYFAIL.IND"));
  // The build stopped on record 7: the buffer holds all of record 7, as a
  // build decoding every field leaves it, not record 3's other fields.
  std::vector<std::string> stopped = RecordTexts();
  GO(7);
  EXPECT_EQ(stopped, RecordTexts());
}

}  // namespace
