// Other dBASE tools and our tables, both ways: tables written here are read
// by dbfread, python-dbf and XBase; tables written by python-dbf and XBase
// open here, take moves, appends and a pack, and dbfread reads the result.
#include <cstdlib>
#include <sstream>

#include "table/tests/table_fixture.h"

namespace {

// Checks tables against outside readers by running Python and Perl commands in the scratch
// directory and comparing the text they print. One direction builds a table with the engine and
// dumps it with each tool. The other lets a tool create the table and sends it through
// OpenAppendPack, then dumps the packed file. The same three records serve both directions: Alpha,
// a deleted Beta with a blank date, and Gamma. A table has to be closed with an empty USE before a
// tool reads it, since closing writes the count and the end mark.
class InteropTest : public TableTest {
 protected:
  // Runs a command in the scratch directory; its output (stdout and stderr).
  std::string Run(const std::string& command) {
    std::string out = (dir_ / "tool.out").string();
    // The cd lets commands and scripts name their files without a path. Each run overwrites
    // tool.out, so the text has to be taken before the next command.
    std::string full = "cd '" + dir_.string() + "' && " + command + " > '" + out + "' 2>&1";
    int rc = std::system(full.c_str());
    auto b = Bytes(out);
    std::string text(b.begin(), b.end());
    // A failing tool does not stop the test here, but its own error output lands in the failure
    // message.
    EXPECT_EQ(rc, 0) << command << "\n" << text;
    return text;
  }
  // Only the exit status counts. A missing interpreter gives a nonzero status from the shell, just
  // as a missing module does from the interpreter.
  static bool Has(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }
  void Script(const std::string& name, const std::string& text) {
    WriteBytes((dir_ / name).string(), std::vector<uint8_t>(text.begin(), text.end()));
  }
  void NeedPython(const std::string& module) {
    if (!Has("/usr/bin/python3 -c 'import " + module + "'")) GTEST_SKIP() << module << " is not installed";
  }
  void NeedXBase() {
    if (!Has("perl -MXBase -e 1")) GTEST_SKIP() << "XBase (libdbd-xbase-perl) is not installed";
  }

  // Live records are printed first and deleted ones after them, so the deleted second record comes
  // out as the last line, not in file order.
  std::string DbfRead(const std::string& file) {
    Script("dbfread_dump.py",
           "import dbfread,sys\n"
           "t=dbfread.DBF(sys.argv[1],encoding='cp437')\n"
           "for r in t.records: print('L|'+'|'.join(repr(v) for v in r.values()))\n"
           "for r in t.deleted: print('D|'+'|'.join(repr(v) for v in r.values()))\n");
    return Run("/usr/bin/python3 dbfread_dump.py " + file);
  }
  // The first line is the record count with deleted records included. The records follow in file
  // order, and character fields keep their padding blanks.
  std::string PythonDbf(const std::string& file) {
    Script("pydbf_dump.py",
           "import dbf,sys\n"
           "t=dbf.Table(sys.argv[1],codepage='cp437'); t.open(dbf.READ_ONLY)\n"
           "print(len(t))\n"
           "for r in t: print(('D' if dbf.is_deleted(r) else 'L')+'|'+'|'.join(repr(v) for v in r))\n");
    return Run("/usr/bin/python3 pydbf_dump.py " + file);
  }
  // XBase counts records from 0 and puts the deletion flag in front of the fields, so a live Alpha
  // starts with "0|Alpha". The Perl code stands in single quotes, which keeps the shell from
  // expanding its $ variables.
  std::string XBaseRead(const std::string& file) {
    return Run(
        "perl -MXBase -e '$t=XBase->new(shift) or die XBase->errstr; for(0..$t->last_record){print "
        "join(\"|\",map{defined $_?$_:\"<undef>\"}$t->get_record($_)),\"\\n\"}' " +
        file);
  }

  // Memo file with "Note one" in block 1 and "Note two" in block 2, each ended
  // by 1A 1A as dBASE III writes them.
  static void WriteMemos(const std::string& file) {
    // Three blocks of 512 bytes: the header block and one block for each memo.
    std::vector<uint8_t> m(512 * 3, 0);
    // The header starts with the number of the next free block, low byte first; blocks 1 and 2 are
    // taken, so it is 3.
    m[0] = 3;
    auto put = [&](int block, const std::string& text) {
      std::string t = text + "\x1A\x1A";
      std::copy(t.begin(), t.end(), m.begin() + 512 * block);
    };
    put(1, "Note one");
    put(2, "Note two");
    WriteBytes(file, m);
  }

  // The notes argument is a block number in the memo file, not text. The born string has to match
  // the date format in force, with four year digits while Century is on; an empty string gives a
  // blank date.
  static void Fill(SampleRec& rec, const char* name, int32_t qty, double price, const char* born, bool ok,
                   int32_t notes, bool deleted = false) {
    rec.deleted = deleted;
    rec.name = name;
    rec.qty = qty;
    rec.price = price;
    rec.born = born;
    rec.ok = ok;
    rec.notes = notes;
  }

  // Opens a table written by another tool, walks it, appends one record and
  // packs it; dbfread must then read what is expected.
  void OpenAppendPack(const std::string& name) {
    // Has to be on before USE fills rec, because the dates below are compared with four-digit
    // years.
    Century = true;
    SampleRec rec;
    // Opening already loads record 1 into rec, so the checks that follow need no GoTop.
    USE(name, &rec, sizeof rec);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(RecCount(), 3);
    EXPECT_EQ(rec.name.str(), "Alpha     ");
    EXPECT_EQ(rec.qty, 12);
    EXPECT_EQ(static_cast<double>(rec.price), 3.5);
    EXPECT_EQ(rec.born.str(), "12/31/1999");
    EXPECT_TRUE(rec.ok);
    // The block number depends on the tool that wrote the memo file, so only its presence is
    // checked.
    EXPECT_GT(int32_t{rec.notes}, 0);
    SKIP(1);
    // Deleted records are not hidden here, so SKIP stops on Beta instead of going on to Gamma.
    EXPECT_TRUE(rec.deleted);
    EXPECT_EQ(rec.qty, -7);
    EXPECT_NEAR(static_cast<double>(rec.price), 0.25, 1e-12);
    EXPECT_EQ(rec.born.str(), "  /  /    ");
    EXPECT_FALSE(rec.ok);
    SKIP(1);
    EXPECT_EQ(rec.name.str(), "Gamma     ");
    // 1234.56 has no exact binary form, so a tolerance is needed, unlike for 3.5 above.
    EXPECT_NEAR(static_cast<double>(rec.price), 1234.56, 1e-9);
    EXPECT_EQ(rec.born.str(), "01/02/2026");
    SKIP(1);
    EXPECT_TRUE(dEOF());
    int32_t gamma_notes = 0;
    // The move to the end blanked rec, so Gamma is read again for its memo block number. Delta
    // then points at the same block, which is why the dumps show "memo three" twice.
    GO(3);
    gamma_notes = rec.notes;
    Fill(rec, "Delta", 5, 9.99, "03/04/2025", false, gamma_notes);
    Append();
    // The new record goes behind the deleted one as number 4; the pack then drops Beta and leaves
    // three.
    EXPECT_EQ(RecNo(), 4);
    Pack();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(RecCount(), 3);
    USE("", nullptr, 0);
  }
};

TEST_F(InteropTest, OurTableReadByDbfreadPythonDbfAndXBase) {
  CreateSample("OURS");
  // Replaces the memo file before USE opens the table, so that the block numbers 1 and 2 given to
  // Fill lead to known texts.
  WriteMemos("OURS.DBT");
  Century = true;
  SampleRec rec;
  USE("OURS", &rec, sizeof rec);
  Fill(rec, "Alpha", 12, 3.5, "12/31/1999", true, 1);
  Append();
  Fill(rec, "Beta", -7, 0.25, "", false, 2);
  Append();
  // Append leaves the new record current, so this marks Beta. Beta and Gamma share block 2, hence
  // "Note two" twice in each dump.
  DeleteRec();
  Fill(rec, "Gamma", 0, 1234.56, "01/02/2026", true, 2);
  Append();
  USE("", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);

  if (Has("/usr/bin/python3 -c 'import dbfread'")) {
    EXPECT_EQ(DbfRead("OURS.DBF"),
              "L|'Alpha'|12|3.5|datetime.date(1999, 12, 31)|True|'Note one'\n"
              "L|'Gamma'|0|1234.56|datetime.date(2026, 1, 2)|True|'Note two'\n"
              "D|'Beta'|-7|0.25|None|False|'Note two'\n");
  } else {
    // A missing tool fails this test rather than skipping it, and the remaining readers still run.
    ADD_FAILURE() << "dbfread (python3-dbfread) is not installed";
  }
  if (Has("/usr/bin/python3 -c 'import dbf'")) {
    EXPECT_EQ(PythonDbf("OURS.DBF"),
              "3\n"
              "L|'Alpha     '|12|3.5|datetime.date(1999, 12, 31)|True|'Note one'\n"
              "D|'Beta      '|-7|0.25|None|False|'Note two'\n"
              "L|'Gamma     '|0|1234.56|datetime.date(2026, 1, 2)|True|'Note two'\n");
  } else {
    ADD_FAILURE() << "python-dbf (python3-dbf) is not installed";
  }
  if (Has("perl -MXBase -e 1")) {
    EXPECT_EQ(XBaseRead("OURS.DBF"),
              "0|Alpha|12|3.5|19991231|1|Note one\n"
              "1|Beta|-7|0.25|<undef>|0|Note two\n"
              "0|Gamma|0|1234.56|20260102|1|Note two\n");
  } else {
    ADD_FAILURE() << "XBase (libdbd-xbase-perl) is not installed";
  }
}

TEST_F(InteropTest, PythonDbfTableOpensTakesAppendAndPack) {
  NeedPython("dbf");
  NeedPython("dbfread");
  // t[1] counts from 0 and is Beta, the record that OpenAppendPack expects to find deleted.
  Script("make.py",
         "import dbf\n"
         "t=dbf.Table('PY.DBF','NAME C(10); QTY N(6,0); PRICE N(8,2); BORN D; OK L; NOTES M',codepage='cp437')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Alpha',12,3.5,dbf.Date(1999,12,31),True,'memo one'))\n"
         "t.append(('Beta',-7,0.25,None,False,'memo two'))\n"
         "t.append(('Gamma',0,1234.56,dbf.Date(2026,1,2),True,'memo three'))\n"
         "dbf.delete(t[1])\n"
         "t.close()\n");
  Run("/usr/bin/python3 make.py");
  OpenAppendPack("PY");
  EXPECT_EQ(DbfRead("PY.DBF"),
            "L|'Alpha'|12|3.5|datetime.date(1999, 12, 31)|True|'memo one'\n"
            "L|'Gamma'|0|1234.56|datetime.date(2026, 1, 2)|True|'memo three'\n"
            "L|'Delta'|5|9.99|datetime.date(2025, 3, 4)|False|'memo three'\n");
  // Just the first line is compared: the count after the pack.
  EXPECT_EQ(PythonDbf("PY.DBF").substr(0, 2), "3\n");
}

TEST_F(InteropTest, XBaseTableOpensTakesAppendAndPack) {
  NeedXBase();
  NeedPython("dbfread");
  // The field widths add up to the same layout as the sample record, with the memo field 10 wide.
  // Records count from 0, so delete_record(1) marks Beta.
  Run("perl -MXBase -e '$t=XBase->create(\"name\"=>\"XB\",\"field_names\"=>[\"NAME\",\"QTY\",\"PRICE\",\"BORN\","
      "\"OK\",\"NOTES\"],\"field_types\"=>[\"C\",\"N\",\"N\",\"D\",\"L\",\"M\"],\"field_lengths\"=>[10,6,8,8,1,10],"
      "\"field_decimals\"=>[0,0,2,0,0,0]) or die XBase->errstr; "
      "$t->set_record(0,\"Alpha\",12,3.5,\"19991231\",1,\"memo one\"); "
      "$t->set_record(1,\"Beta\",-7,0.25,undef,0,\"memo two\"); "
      "$t->set_record(2,\"Gamma\",0,1234.56,\"20260102\",1,\"memo three\"); "
      "$t->delete_record(1); $t->close;'");
  OpenAppendPack("XB");
  // XBase gives the file a lower-case extension, so the readers need "XB.dbf" although USE was
  // given only "XB".
  EXPECT_EQ(DbfRead("XB.dbf"),
            "L|'Alpha'|12|3.5|datetime.date(1999, 12, 31)|True|'memo one'\n"
            "L|'Gamma'|0|1234.56|datetime.date(2026, 1, 2)|True|'memo three'\n"
            "L|'Delta'|5|9.99|datetime.date(2025, 3, 4)|False|'memo three'\n");
  EXPECT_EQ(XBaseRead("XB.dbf"),
            "0|Alpha|12|3.5|19991231|1|memo one\n"
            "0|Gamma|0|1234.56|20260102|1|memo three\n"
            "0|Delta|5|9.99|20250304|0|memo three\n");
}

}  // namespace
