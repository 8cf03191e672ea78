// DOS file services: error numbers, the case-tolerant lookup, dates, search,
// directories, the country code; and the printer ports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/printer.h"

namespace {

// Reads with the standard library instead of pc::, so armed faults and call counts do not touch it
// and the case of the name must be exact. A file that cannot be opened gives an empty string, so a
// comparison with "" does not prove that the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
// the bytes can be read back as soon as the function returns. Existing content is replaced.
void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Gives a test its own empty directory under /tmp and a freshly started test platform. The current
// directory belongs to the whole process, so it is saved before the test and put back after it.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting the platform disarms faults and zeroes the call counts that an earlier test may
    // have left, so the counts asserted in a test begin at 0.
    pc::StartTestPlatform();
    char tmpl[] = "/tmp/pcfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = pc::CurrentDir();
  }
  void TearDown() override {
    // The change back has to come before the removal: ErrorNumbers, for one, ends inside its own
    // subdirectory, and the next SetUp asks for the current directory again.
    ASSERT_EQ(pc::ChangeDir(old_cwd_), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string P(const std::string& name) { return dir_ + "/" + name; }
  std::string dir_, old_cwd_;
};

TEST_F(Files, ErrorNumbers) {
  WriteFile(P("data.dbf"), "x");
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  pc::Handle h;
  // The calls run while the array is being initialised, in the order of the rows; the loop below
  // just compares. The failing renames must leave data.dbf in place, because later steps open it.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"open missing file", pc::FileOpen(P("none.dbf"), pc::kRead, &h), 2},
      {"open in missing directory", pc::FileOpen(P("nodir/x.dbf"), pc::kRead, &h), 3},
      {"create in missing directory", pc::FileCreate(P("nodir/x.dbf"), &h), 3},
      {"open a directory", pc::FileOpen(P("sub"), pc::kReadWrite, &h), 5},
      {"create over a directory", pc::FileCreate(P("sub"), &h), 5},
      {"open below a file", pc::FileOpen(P("data.dbf/x"), pc::kRead, &h), 3},
      {"delete missing file", pc::FileDelete(P("none.dbf")), 2},
      {"delete a directory", pc::FileDelete(P("sub")), 5},
      {"rename missing file", pc::FileRename(P("none.dbf"), P("y.dbf")), 2},
      {"rename into missing directory", pc::FileRename(P("data.dbf"), P("nodir/y.dbf")), 3},
      {"close unknown handle", pc::FileClose(12345), 6},
      {"make existing directory", pc::MakeDir(P("sub")), 5},
      {"make directory in missing one", pc::MakeDir(P("nodir/sub")), 3},
      {"remove missing directory", pc::RemoveDir(P("nodir")), 3},
      {"change to missing directory", pc::ChangeDir(P("nodir")), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  uint32_t got;
  char buf[4];
  EXPECT_EQ(pc::FileRead(999, buf, 4, &got), 6);
  EXPECT_EQ(pc::FileWrite(999, buf, 4, &got), 6);
  int64_t pos;
  EXPECT_EQ(pc::FileSeek(999, 0, pc::kFromStart, &pos), 6);
  // Writing to a handle opened for reading is refused.
  ASSERT_EQ(pc::FileOpen(P("data.dbf"), pc::kRead, &h), 0);
  EXPECT_EQ(pc::FileWrite(h, "abc", 3, &got), 5);
  // From the start, -10 would be a position before the file, which is error 25 and not a move to
  // 0.
  EXPECT_EQ(pc::FileSeek(h, -10, pc::kFromStart, &pos), 25);
  EXPECT_EQ(pc::FileClose(h), 0);
  EXPECT_EQ(pc::FileClose(h), 6);  // closed already
  // A full disk is a short write without an error code, as on DOS.
  if (pc::FileOpen("/dev/full", pc::kWrite, &h) == 0) {
    // The 99 is a marker: the 0 expected below can then come only from FileWrite, which has to set
    // the count even when nothing was stored.
    got = 99;
    EXPECT_EQ(pc::FileWrite(h, "abc", 3, &got), 0);
    EXPECT_EQ(got, 0u);
    pc::FileClose(h);
  }
  // Root may open a read-only file for writing, so this check would fail in a run as root.
  if (geteuid() != 0) {
    chmod(P("data.dbf").c_str(), 0444);
    EXPECT_EQ(pc::FileOpen(P("data.dbf"), pc::kReadWrite, &h), 5);
  }
  WriteFile(P("sub/f"), "1");
  EXPECT_EQ(pc::RemoveDir(P("sub")), 5);  // not empty
  ASSERT_EQ(pc::ChangeDir(P("sub")), 0);
  // The directory still holds f, so both refusals apply; being the current directory (16) is
  // reported ahead of not being empty (5).
  EXPECT_EQ(pc::RemoveDir("."), 16);
}

TEST_F(Files, ReadWriteSeekTruncate) {
  pc::Handle h;
  ASSERT_EQ(pc::FileCreate(P("t.bin"), &h), 0);
  uint32_t n;
  ASSERT_EQ(pc::FileWrite(h, "0123456789", 10, &n), 0);
  EXPECT_EQ(n, 10u);
  int64_t pos, size;
  // Four bytes back from the end of 10 is position 6, so the read that asks for 16 bytes gets the
  // four bytes 6 to 9.
  ASSERT_EQ(pc::FileSeek(h, -4, pc::kFromEnd, &pos), 0);
  EXPECT_EQ(pos, 6);
  char buf[16] = {};
  ASSERT_EQ(pc::FileRead(h, buf, 16, &n), 0);
  EXPECT_EQ(n, 4u);  // a short read at the end is no error
  EXPECT_EQ(std::string(buf, 4), "6789");
  // The position is 10 after the read; the cut goes by the length passed in, not by the position,
  // and leaves "012".
  ASSERT_EQ(pc::FileTruncate(h, 3), 0);
  ASSERT_EQ(pc::FileSize(h, &size), 0);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(pc::FileCommit(h), 0);
  ASSERT_EQ(pc::FileClose(h), 0);
  EXPECT_EQ(ReadAll(P("t.bin")), "012");
  // FileCreate truncates an existing file.
  ASSERT_EQ(pc::FileCreate(P("t.bin"), &h), 0);
  ASSERT_EQ(pc::FileClose(h), 0);
  EXPECT_EQ(ReadAll(P("t.bin")), "");
  // Rename replaces the target.
  WriteFile(P("a"), "A");
  WriteFile(P("b"), "B");
  ASSERT_EQ(pc::FileRename(P("a"), P("b")), 0);
  EXPECT_EQ(ReadAll(P("b")), "A");
  EXPECT_FALSE(pc::FileExists(P("a")));
}

TEST_F(Files, AStartedWritebackLeavesTheHandleAndTheBytesAsTheyWere) {
  pc::Handle h;
  ASSERT_EQ(pc::FileCreate(P("w.bin"), &h), 0);
  uint32_t n;
  ASSERT_EQ(pc::FileWrite(h, "01234", 5, &n), 0);
  // Started between two writes on purpose: had it moved the position, the second five bytes would
  // land elsewhere, and both the size of 10 and the final text would differ.
  pc::FileStartWriteback(h);
  // The handle keeps its position and takes more.
  ASSERT_EQ(pc::FileWrite(h, "56789", 5, &n), 0);
  EXPECT_EQ(n, 5u);
  int64_t size = 0;
  ASSERT_EQ(pc::FileSize(h, &size), 0);
  EXPECT_EQ(size, 10);
  ASSERT_EQ(pc::FileCommit(h), 0);
  ASSERT_EQ(pc::FileClose(h), 0);
  EXPECT_EQ(ReadAll(P("w.bin")), "0123456789");
  pc::FileStartWriteback(h);  // a closed handle: nothing
  pc::FileStartWriteback(-1);
}

TEST_F(Files, ReadAtLeavesThePosition) {
  WriteFile(P("r.bin"), "0123456789");
  pc::Handle h;
  ASSERT_EQ(pc::FileOpen(P("r.bin"), pc::kRead, &h), 0);
  int64_t pos = 0;
  // Position 2 is the value to be kept. The two positioned reads at 6 and 10 come in between, and
  // the plain read of 3 must still start at 2 and give "234".
  ASSERT_EQ(pc::FileSeek(h, 2, pc::kFromStart, &pos), 0);
  char buf[16] = {};
  uint32_t n = 99;
  ASSERT_EQ(pc::FileReadAt(h, 6, buf, 16, &n), 0);
  EXPECT_EQ(std::string(buf, n), "6789");  // fewer at the end, no error
  ASSERT_EQ(pc::FileReadAt(h, 10, buf, 4, &n), 0);
  EXPECT_EQ(n, 0u);  // at the end: nothing
  ASSERT_EQ(pc::FileRead(h, buf, 3, &n), 0);
  EXPECT_EQ(std::string(buf, n), "234");  // the position is where the seek left it
  EXPECT_EQ(pc::FileReadAt(h, -1, buf, 4, &n), 25);
  EXPECT_EQ(pc::FileReadAt(999, 0, buf, 4, &n), 6);
  // The fault backend fails it as a read.
  pc::FailFileCall(1, 30, pc::kCallRead);
  EXPECT_EQ(pc::FileReadAt(h, 0, buf, 4, &n), 30);
  EXPECT_EQ(n, 0u);
  pc::ResetFileFaults();
  ASSERT_EQ(pc::FileClose(h), 0);
}

TEST_F(Files, ViewShowsTheWholeFileAsItIsNow) {
  WriteFile(P("v.bin"), "0123456789");
  pc::Handle h, other;
  ASSERT_EQ(pc::FileOpen(P("v.bin"), pc::kReadWrite, &h), 0);
  ASSERT_EQ(pc::FileOpen(P("v.bin"), pc::kReadWrite, &other), 0);
  const uint8_t* data = nullptr;
  int64_t size = 0;
  // Captures data and size by reference, so it shows what the latest FileView call stored. Call
  // FileView again after any change to the file before using it, since the address and the length
  // may both be out of date.
  auto view = [&] { return std::string(reinterpret_cast<const char*>(data), size_t(size)); };
  ASSERT_EQ(pc::FileView(h, &data, &size), 0);
  EXPECT_EQ(view(), "0123456789");
  // A write through another handle shows in the view kept for this one.
  ASSERT_EQ(pc::WriteAt(other, 2, "ab", 2), 0);
  ASSERT_EQ(pc::FileView(h, &data, &size), 0);
  EXPECT_EQ(view(), "01ab456789");
  // Grown and cut shorter: the view is the file's new length.
  ASSERT_EQ(pc::WriteAt(other, 10, "XYZ", 3), 0);
  ASSERT_EQ(pc::FileView(h, &data, &size), 0);
  EXPECT_EQ(view(), "01ab456789XYZ");
  // The file shrinks from 13 bytes to 4 through the other handle; the next FileView on h has to
  // notice a length that h itself did not change.
  ASSERT_EQ(pc::FileTruncate(other, 4), 0);
  ASSERT_EQ(pc::FileView(h, &data, &size), 0);
  EXPECT_EQ(view(), "01ab");
  ASSERT_EQ(pc::FileTruncate(h, 0), 0);
  EXPECT_EQ(pc::FileView(h, &data, &size), 1);  // an empty file has no view
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  // The handle closed (and its number taken by another file): a new view.
  ASSERT_EQ(pc::FileClose(h), 0);
  EXPECT_EQ(pc::FileView(h, &data, &size), 6);
  WriteFile(P("w.bin"), "abcd");
  ASSERT_EQ(pc::FileOpen(P("w.bin"), pc::kRead, &h), 0);
  ASSERT_EQ(pc::FileView(h, &data, &size), 0);
  EXPECT_EQ(view(), "abcd");
  // The fault backend fails it on request.
  pc::FailFileCall(1, 8, pc::kCallView);
  EXPECT_EQ(pc::FileView(h, &data, &size), 8);
  // The count takes in failed calls too: five views of v.bin including the empty one, one on the
  // closed handle, one of w.bin and the failure just injected make 8. Adding a FileView call above
  // changes this number.
  EXPECT_EQ(pc::FileCallCount(pc::kCallView), 8);
  ASSERT_EQ(pc::FileView(h, &data, &size), 0);
  EXPECT_EQ(view(), "abcd");
  pc::ResetFileFaults();
  ASSERT_EQ(pc::FileClose(h), 0);
  ASSERT_EQ(pc::FileClose(other), 0);
}

TEST_F(Files, NamesDifferingOnlyInCase) {
  WriteFile(P("pagnor.dbt"), "memo");
  EXPECT_EQ(pc::ResolveName(P("PAGNOR.DBT")), P("pagnor.dbt"));
  EXPECT_EQ(pc::ResolveName(P("Pagnor.Dbt")), P("pagnor.dbt"));
  // With no match in any case the name comes back as it was asked for, which is what lets a new
  // file be created under the caller's spelling.
  EXPECT_EQ(pc::ResolveName(P("OTHER.DBT")), P("OTHER.DBT"));
  EXPECT_TRUE(pc::FileExists(P("PAGNOR.DBT")));
  EXPECT_TRUE(pc::SameFile(P("PAGNOR.DBT"), P("pagnor.dbt")));
  EXPECT_FALSE(pc::SameFile(P("PAGNOR.DBT"), P("OTHER.DBT")));
  pc::Handle h;
  ASSERT_EQ(pc::FileOpen(P("PAGNOR.DBT"), pc::kRead, &h), 0);
  char buf[8];
  uint32_t n;
  ASSERT_EQ(pc::FileRead(h, buf, 8, &n), 0);
  EXPECT_EQ(std::string(buf, n), "memo");
  pc::FileClose(h);
  // Creating under the other spelling rewrites the existing file: no twin.
  ASSERT_EQ(pc::FileCreate(P("PAGNOR.DBT"), &h), 0);
  pc::FileWrite(h, "new", 3, &n);
  pc::FileClose(h);
  EXPECT_EQ(ReadAll(P("pagnor.dbt")), "new");
  EXPECT_FALSE(pc::FileExists(P("nothing")));
  // The plain stat is case-sensitive, unlike the pc:: calls, so it proves that no second file came
  // into being. This relies on /tmp being on a case-sensitive file system.
  struct stat st;
  EXPECT_NE(stat(P("PAGNOR.DBT").c_str(), &st), 0);
  // An exact match wins over a case-variant.
  WriteFile(P("PAGNOR.DBT"), "upper");
  EXPECT_EQ(pc::ResolveName(P("PAGNOR.DBT")), P("PAGNOR.DBT"));
  // Relative names in the current directory.
  ASSERT_EQ(pc::ChangeDir(dir_), 0);
  // The stream opens a relative name against the real current directory of the process, so this
  // also needs ChangeDir to have changed that directory and not just a stored name.
  WriteFile("catalog.dbf", "c");
  // A relative name resolves to a relative name; the directory is not put in front.
  EXPECT_EQ(pc::ResolveName("CATALOG.DBF"), "catalog.dbf");
  ASSERT_EQ(pc::FileDelete("CATALOG.DBF"), 0);
  EXPECT_FALSE(pc::FileExists("catalog.dbf"));
}

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

TEST_F(Files, PathUpperCasedAsAWhole) {
  ASSERT_EQ(mkdir(P("Data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(P("Data/sub").c_str(), 0755), 0);
  WriteFile(P("Data/sub/pagnor.dbt"), "memo");
  // A decoy: it matches DATA.TXT apart from case, but as a file it cannot lead to X, so DATA.TXT/X
  // must come back unchanged and not as data.txt/X.
  WriteFile(P("data.txt"), "a file, not the directory");
  // Names are matched from the left, one component at a time. For DATA/NONE/X.DBF, DATA becomes
  // Data, NONE has no match, and from there on the asked spelling stays. Rows built with Upper
  // also change the case of the temporary directory, so matching has to start at the root.
  struct Case {
    std::string asked, want;
  } cases[] = {
      {Upper(P("Data/sub/pagnor.dbt")), P("Data/sub/pagnor.dbt")},  // every component
      {P("DATA/SUB/PAGNOR.DBT"), P("Data/sub/pagnor.dbt")},
      {P("data/Sub/Pagnor.Dbt"), P("Data/sub/pagnor.dbt")},
      {P("DATA/SUB/NEW.DBF"), P("Data/sub/NEW.DBF")},  // a file still to be made
      {P("DATA/NONE/X.DBF"), P("Data/NONE/X.DBF")},    // rest kept from the first miss
      {P("DATA/./SUB/../SUB/PAGNOR.DBT"), P("Data/./sub/../sub/pagnor.dbt")},
      {P("DATA.TXT/X"), P("DATA.TXT/X")},  // only directories lead on
  };
  for (const Case& c : cases) EXPECT_EQ(pc::ResolveName(c.asked), c.want) << c.asked;

  std::string upper = Upper(P("Data/sub/pagnor.dbt"));
  EXPECT_TRUE(pc::FileExists(upper));
  EXPECT_TRUE(pc::SameFile(upper, P("Data/sub/pagnor.dbt")));
  pc::Handle h;
  ASSERT_EQ(pc::FileOpen(upper, pc::kRead, &h), 0);
  char buf[8];
  uint32_t n;
  ASSERT_EQ(pc::FileRead(h, buf, 8, &n), 0);
  EXPECT_EQ(std::string(buf, n), "memo");
  pc::FileClose(h);
  // Created, searched, made and entered through upper-cased directories.
  ASSERT_EQ(pc::FileCreate(P("DATA/SUB/NEW.DBF"), &h), 0);
  pc::FileClose(h);
  EXPECT_EQ(ReadAll(P("Data/sub/NEW.DBF")), "");
  std::vector<pc::DirEntry> found;
  ASSERT_EQ(pc::FindFiles(P("DATA/SUB/*.DBT"), 0, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "pagnor.dbt");
  EXPECT_EQ(pc::MakeDir(P("DATA/SUB")), 5);  // it exists, in another spelling
  // The existing parent is found as Data while the new last component keeps the asked spelling, so
  // the directory made is Data/NEW, which the case-sensitive stat below confirms.
  EXPECT_EQ(pc::MakeDir(P("DATA/NEW")), 0);
  struct stat st;
  EXPECT_EQ(stat(P("Data/NEW").c_str(), &st), 0);
  EXPECT_EQ(pc::ChangeDir(P("DATA/SUB")), 0);
  EXPECT_TRUE(pc::FileExists("PAGNOR.DBT"));
  EXPECT_EQ(pc::ChangeDir(dir_), 0);
  // The missing part is a directory, so the answer is 3 (path) and not 2 (file).
  EXPECT_EQ(pc::FileOpen(P("DATA/NONE/X.DBF"), pc::kRead, &h), 3);
}

TEST_F(Files, FileDateAndTime) {
  pc::Handle h;
  ASSERT_EQ(pc::FileCreate(P("d.txt"), &h), 0);
  struct Case {
    int y, m, d, hh, mm, ss;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0},
      {1999, 12, 31, 23, 59, 58},
      {2024, 2, 29, 12, 30, 10},
      {2037, 6, 15, 8, 5, 2},
  };
  for (const Case& c : cases) {
    // DOS date word: years since 1980 from bit 9, month from bit 5, day in the low five bits. For
    // 1999-12-31 that is 19*512 + 12*32 + 31 = 10143.
    uint16_t date = uint16_t((c.y - 1980) << 9 | c.m << 5 | c.d);
    // DOS time word: hours from bit 11, minutes from bit 5, seconds in units of two. 23:59:58
    // gives 23*2048 + 59*32 + 29 = 49021. An odd second cannot be expressed.
    uint16_t time = uint16_t(c.hh << 11 | c.mm << 5 | c.ss / 2);
    ASSERT_EQ(pc::SetFileTime(h, date, time), 0);
    uint16_t gd = 0, gt = 0;
    ASSERT_EQ(pc::GetFileTime(h, &gd, &gt), 0);
    EXPECT_EQ(gd, date) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(gt, time) << c.hh << ":" << c.mm << ":" << c.ss;
  }
  pc::FileClose(h);
  // The search sees the same stamp.
  std::vector<pc::DirEntry> found;
  ASSERT_EQ(pc::FindFiles(P("d.txt"), 0, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  // The stamp left by the last row of the table, 2037-06-15, must survive the close: 57*512 + 6*32
  // + 15 = 29391.
  EXPECT_EQ(found[0].date, uint16_t((2037 - 1980) << 9 | 6 << 5 | 15));
}

TEST_F(Files, FindFilesWithWildcardsAndAttributes) {
  WriteFile(P("A.DBF"), "12345");
  WriteFile(P("b.dbf"), "1");
  WriteFile(P("c.txt"), "1");
  WriteFile(P("README"), "1");
  WriteFile(P(".hidden"), "1");
  ASSERT_EQ(mkdir(P("SUB").c_str(), 0755), 0);
  // Packs the return code and the names into one string, so a single comparison checks the code,
  // the spelling and the order of the entries. A search without a match gives "18:" with nothing
  // after it.
  auto names = [&](const std::string& pattern, uint8_t attr) {
    std::vector<pc::DirEntry> found;
    int rc = pc::FindFiles(P(pattern), attr, &found);
    std::string out = std::to_string(rc) + ":";
    for (const pc::DirEntry& e : found) out += " " + e.name;
    return out;
  };
  // Attribute bits add to the ordinary files and do not filter them: 0x10 brings in directories
  // with . and .., 0x02 the names that begin with a dot. The pattern *.* also matches names
  // without an extension, as README shows. The order is by byte value, so capitals come before
  // small letters.
  struct Case {
    const char* pattern;
    uint8_t attr;
    const char* want;
  } cases[] = {
      {"*.DBF", 0, "0: A.DBF b.dbf"},
      {"?.dbf", 0, "0: A.DBF b.dbf"},
      {"*.*", 0, "0: A.DBF README b.dbf c.txt"},
      {"*", 0, "0: A.DBF README b.dbf c.txt"},
      {"*.*", 0x10, "0: . .. A.DBF README SUB b.dbf c.txt"},
      {"*.*", 0x02, "0: .hidden A.DBF README b.dbf c.txt"},
      {"s*", 0x10, "0: SUB"},
      {"README.*", 0, "0: README"},
      {"*.ndx", 0, "18:"},
      {"nodir/*.*", 0, "3:"},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.pattern, c.attr), c.want) << c.pattern << " attr " << int(c.attr);
  std::vector<pc::DirEntry> found;
  ASSERT_EQ(pc::FindFiles(P("A.DBF"), 0, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(found[0].attr & 0x20, 0x20);
  ASSERT_EQ(pc::FindFiles(P("SUB"), 0x10, &found), 0);
  EXPECT_EQ(found[0].attr & 0x10, 0x10);
}

TEST_F(Files, DiskFreeAndDirectories) {
  EXPECT_GT(pc::DiskFree(dir_), 0);
  EXPECT_GT(pc::DiskFree(P("not-yet-there.dbf")), 0);  // the file system it would be on
  EXPECT_EQ(pc::MakeDir(P("new")), 0);
  EXPECT_EQ(pc::ChangeDir(P("new")), 0);
  // CurrentDir reports a path without symbolic links, so the expected name goes through realpath
  // in case the temporary directory is reached by a link.
  char real[4096];
  ASSERT_NE(realpath(P("new").c_str(), real), nullptr);
  EXPECT_EQ(pc::CurrentDir(), real);
  // Step out first, because removing the current directory is refused with 16.
  EXPECT_EQ(pc::ChangeDir(".."), 0);
  EXPECT_EQ(pc::RemoveDir(P("new")), 0);
}

TEST_F(Files, FaultBackendFailsTheNthCallOfTheChosenKinds) {
  WriteFile(P("f"), "0123456789");
  // The kept text shows what the other steps did around the failure. If the read fails, the
  // position stays 0 and "ab" goes to the front. If the write fails, the truncation still cuts to
  // 8 bytes. If the truncation fails, the ten bytes stay with "ab" at 4.
  struct Case {
    const char* what;
    int n;
    uint32_t calls;
    int failing;       // which step of the script fails (1-based), 0: none
    const char* kept;  // the file afterwards
  } cases[] = {
      {"second call of any kind", 2, pc::kAnyFileCall, 2, "ab234567"},
      {"first file-changing call", 1, pc::kChangingFileCalls, 3, "01234567"},
      {"second file-changing call", 2, pc::kChangingFileCalls, 5, "0123ab6789"},
      {"first read", 1, pc::kCallRead, 2, "ab234567"},
      {"first flush", 1, pc::kCallFlush, 6, "0123ab67"},
      {"a rename, which the script never does", 1, pc::kCallRename, 0, "0123ab67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(P("f"), "0123456789");
    // Resetting also zeroes the counts; without it the total of 7 checked at the end of the pass
    // would hold for the first row alone.
    pc::ResetFileFaults();
    pc::FailFileCall(c.n, 21, c.calls);
    pc::Handle h = -1;
    char buf[4];
    uint32_t n = 0;
    int64_t pos = 0;
    int rc[7] = {};
    rc[0] = pc::FileOpen(P("f"), pc::kReadWrite, &h);
    rc[1] = pc::FileRead(h, buf, 4, &n);
    rc[2] = pc::FileWrite(h, "ab", 2, &n);
    rc[3] = pc::FileSeek(h, 0, pc::kFromStart, &pos);
    rc[4] = pc::FileTruncate(h, 8);
    rc[5] = pc::FileCommit(h);
    rc[6] = pc::FileClose(h);
    // The index counts from 0 and failing from 1; a failing value of 0 equals no step, so the
    // rename row expects seven successes. The fault strikes once, and the steps after it work
    // normally.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(rc[i], i + 1 == c.failing ? 21 : 0) << "step " << i + 1;
    // A failed call does nothing (a failed read leaves the position).
    EXPECT_EQ(ReadAll(P("f")), c.kept);
    EXPECT_EQ(pc::FileCallCount(), 7);
  }
  // Left armed on purpose: if start-up did not disarm it, the FileOpen below would return 39.
  pc::FailFileCall(1, 39);
  pc::StartTestPlatform();  // start-up disarms it and sets the counts to 0
  EXPECT_EQ(pc::FileCallCount(), 0);
  pc::Handle h;
  EXPECT_EQ(pc::FileOpen(P("f"), pc::kRead, &h), 0);
  pc::FileClose(h);
  // Kinds combine as bits, so this is the sum of one open and one close. Neither belongs to the
  // file-changing kinds, hence the 0 in the next check.
  EXPECT_EQ(pc::FileCallCount(pc::kCallOpen | pc::kCallClose), 2);
  EXPECT_EQ(pc::FileCallCount(pc::kChangingFileCalls), 0);
}

TEST_F(Files, FaultBackendCutsAWriteShort) {
  pc::Handle h;
  ASSERT_EQ(pc::FileCreate(P("f"), &h), 0);
  // The second write from here on takes just 3 bytes. The handle then stands at 7, not 8, so the
  // third write follows directly after the g and the h is missing from the file.
  pc::CutFileWrite(2, 3);
  uint32_t put = 99;
  EXPECT_EQ(pc::FileWrite(h, "abcd", 4, &put), 0);
  EXPECT_EQ(put, 4u);
  EXPECT_EQ(pc::FileWrite(h, "efgh", 4, &put), 0);  // the second write
  EXPECT_EQ(put, 3u);
  EXPECT_EQ(pc::FileWrite(h, "ijkl", 4, &put), 0);  // and only that one
  EXPECT_EQ(put, 4u);
  pc::FileClose(h);
  EXPECT_EQ(ReadAll(P("f")), "abcdefgijkl");
}

// ReadAt / WriteAt and the whole transfers: a short transfer is an error of
// its own (100, 101, or the caller's), the backend's errors come through.
TEST_F(Files, WholeTransfersReportShortOnesAsErrors) {
  pc::Handle h;
  ASSERT_EQ(pc::FileCreate(P("f"), &h), 0);
  EXPECT_EQ(pc::WriteAt(h, 0, "abcdef", 6), 0);
  EXPECT_EQ(pc::WriteAt(h, 2, "XY", 2), 0);
  char buf[8] = {};
  EXPECT_EQ(pc::ReadAt(h, 1, buf, 4), 0);
  EXPECT_EQ(std::string(buf, 4), "bXYe");
  EXPECT_EQ(pc::ReadAt(h, 4, buf, 4), pc::kShortRead);  // only 2 bytes before the end
  // The optional last argument replaces the code for a short read, so a caller can report its own
  // number.
  EXPECT_EQ(pc::ReadAt(h, 4, buf, 4, 213), 213);
  EXPECT_EQ(pc::FileSeek(h, 0, pc::kFromStart, nullptr), 0);
  EXPECT_EQ(pc::FileReadAll(h, buf, 6), 0);
  EXPECT_EQ(pc::FileReadAll(h, buf, 1), pc::kShortRead);

  // One byte of "gh" is stored before the error, so the file grows to 7 bytes. The next cut stores
  // none, and the disk with one free byte then lets the k in at position 7. A reported short write
  // can therefore have changed the file.
  pc::CutFileWrite(1, 1);
  EXPECT_EQ(pc::WriteAt(h, 6, "gh", 2), pc::kShortWrite);
  pc::CutFileWrite(1, 0);
  EXPECT_EQ(pc::FileWriteAll(h, "ij", 2, pc::kDiskFull), pc::kDiskFull);
  pc::SetDiskSpace(1);
  EXPECT_EQ(pc::WriteAt(h, 7, "kl", 2), pc::kShortWrite);  // one byte fits
  pc::SetDiskSpace(-1);

  pc::FailFileCall(1, 30, pc::kCallRead);
  EXPECT_EQ(pc::ReadAt(h, 0, buf, 1), 30);
  pc::FailFileCall(1, 29, pc::kCallWrite);
  EXPECT_EQ(pc::WriteAt(h, 0, "z", 1), 29);
  // The positioned transfers seek first, and a failed seek must stop them: if the write below went
  // ahead, z would replace the a at the start of the file.
  pc::FailFileCall(1, 25, pc::kCallSeek);
  EXPECT_EQ(pc::ReadAt(h, 0, buf, 1), 25);
  pc::FailFileCall(1, 25, pc::kCallSeek);
  EXPECT_EQ(pc::WriteAt(h, 0, "z", 1), 25);
  pc::FileClose(h);
  EXPECT_EQ(ReadAll(P("f")), "abXYefgk");  // the failed calls changed nothing
}

TEST_F(Files, FaultBackendDiskOfAChosenSize) {
  pc::Handle h;
  ASSERT_EQ(pc::FileCreate(P("f"), &h), 0);
  // The limit counts bytes still free from this moment and is the same for any path asked about,
  // as the two checks below show.
  pc::SetDiskSpace(10);
  EXPECT_EQ(pc::DiskFree(P("f")), 10);
  EXPECT_EQ(pc::DiskFree("/"), 10);
  uint32_t put = 0;
  // Only growth uses space. In the third step the file has 6 bytes and 4 are free: seven bytes at
  // position 4 overwrite two and add four, so 6 are stored and nothing is free. Running out is a
  // short count with return code 0.
  struct Step {
    const char* what;
    int64_t at;  // position to write at
    const char* data;
    uint32_t put;
    int64_t free_after;
  } steps[] = {
      {"grows the file", 0, "abcdef", 6, 4},
      {"rewrites in place: no space used", 0, "ABC", 3, 4},
      {"grows past the space left: a short write", 4, "1234567", 6, 0},
      {"the disk is full", 10, "x", 0, 0},
      {"in place still works on a full disk", 1, "zz", 2, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(pc::FileSeek(h, s.at, pc::kFromStart, nullptr), 0);
    EXPECT_EQ(pc::FileWrite(h, s.data, uint32_t(std::strlen(s.data)), &put), 0);
    EXPECT_EQ(put, s.put);
    EXPECT_EQ(pc::DiskFree(P("f")), s.free_after);
    EXPECT_EQ(pc::DiskSpaceLeft(), s.free_after);
  }
  // Going from 10 bytes to 12 needs two that are not there, and unlike a write this is an error,
  // 39. The cut to 5 then frees five bytes.
  EXPECT_EQ(pc::FileTruncate(h, 12), 39);  // growing by truncation needs room too
  EXPECT_EQ(pc::FileTruncate(h, 5), 0);    // shrinking gives the bytes back
  EXPECT_EQ(pc::DiskFree(P("f")), 5);
  pc::FileClose(h);
  EXPECT_EQ(ReadAll(P("f")), "Azzd1");
  // A value of -1 takes the limit away; DiskFree goes back to the real file system and
  // DiskSpaceLeft reports -1.
  pc::SetDiskSpace(-1);
  EXPECT_GT(pc::DiskFree(P("f")), 1000);
  EXPECT_EQ(pc::DiskSpaceLeft(), -1);
}

TEST_F(Files, WholeFilesFromPipesAndOntoAFullDisk) {
  // A named pipe has no size to tell: it is read in pieces to its end.
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  // Three megabytes are far more than a pipe normally holds, so one read cannot fetch them. The
  // single y would reveal pieces that were lost or put together in the wrong order.
  std::string big(3 << 20, 'x');
  big[12345] = 'y';
  // Opening a named pipe blocks until the other end is opened too, so the writer has to be a
  // second process. It leaves with _exit, which keeps it from running the exit handlers it
  // inherited from the test program.
  pid_t child = fork();
  if (child == 0) {
    std::ofstream(P("pipe"), std::ios::binary) << big;
    _exit(0);
  }
  std::string text;
  EXPECT_EQ(pc::ReadWholeFile(P("pipe"), &text), 0);
  EXPECT_EQ(text, big);
  EXPECT_EQ(pc::ReadWholeFile(P("missing"), &text), 2);

  EXPECT_EQ(pc::WriteWholeFile(P("out"), "first"), 0);
  EXPECT_EQ(pc::ReadWholeFile(P("out"), &text), 0);
  EXPECT_EQ(text, "first");
  // FileWrite reports a full disk as a short count with code 0; WriteWholeFile has to turn that
  // into error 39.
  pc::SetDiskSpace(3);
  EXPECT_EQ(pc::WriteWholeFile(P("out"), "a second text, longer than the disk"), 39);
  pc::SetDiskSpace(-1);
  pc::FailFileCall(1, 30, pc::kCallRead);
  EXPECT_EQ(pc::ReadWholeFile(P("out"), &text), 30);

  // AbsolutePath works on the name alone: none of these files needs to exist, and a lone "-"
  // passes through untouched.
  EXPECT_EQ(pc::AbsolutePath("-"), "-");
  EXPECT_EQ(pc::AbsolutePath("/a/b"), "/a/b");
  EXPECT_EQ(pc::AbsolutePath("a.csv"), pc::CurrentDir() + "/a.csv");
}

TEST_F(Files, ProgramOnAnotherBackend) {
  // A backend that refuses every open shows through every wrapper.
  struct NoFiles : pc::FileBackend {
    int Open(const std::string&, pc::OpenMode, bool, pc::Handle*) override { return 21; }
    int Close(pc::Handle) override { return 6; }
    int Read(pc::Handle, void*, uint32_t, uint32_t*) override { return 6; }
    int Write(pc::Handle, const void*, uint32_t, uint32_t*) override { return 6; }
    int SeekTo(pc::Handle, int64_t, pc::Seek, int64_t*) override { return 6; }
    int SizeOf(pc::Handle, int64_t*) override { return 6; }
    int Truncate(pc::Handle, int64_t) override { return 6; }
    int Flush(pc::Handle) override { return 6; }
    int Remove(const std::string&) override { return 21; }
    int Rename(const std::string&, const std::string&) override { return 21; }
    int Find(const std::string&, uint8_t, std::vector<pc::DirEntry>*) override { return 21; }
    int64_t DiskFree(const std::string&) override { return 0; }
    int GetTime(pc::Handle, uint16_t*, uint16_t*) override { return 6; }
    int SetTime(pc::Handle, uint16_t, uint16_t) override { return 6; }
    int ChangeDir(const std::string&) override { return 21; }
    int MakeDir(const std::string&) override { return 21; }
    int RemoveDir(const std::string&) override { return 21; }
    std::string CurrentDir() override { return "A:"; }
    std::string Resolve(const std::string& n) override { return n; }
    bool IsFile(const std::string&) override { return false; }
    bool Same(const std::string&, const std::string&) override { return false; }
  } none;
  WriteFile(P("f"), "x");
  pc::SetFileBackend(&none);
  // Open in NoFiles does not write the handle, so the -1 expected below has to come from the
  // FileOpen wrapper; the 7 makes that visible.
  pc::Handle h = 7;
  EXPECT_EQ(pc::FileOpen(P("f"), pc::kRead, &h), 21);
  EXPECT_EQ(h, -1);
  EXPECT_FALSE(pc::FileExists(P("f")));
  EXPECT_EQ(pc::CurrentDir(), "A:");
  // The backend is installed by address and none is a local object, so it must be taken out before
  // the test returns. TearDown also needs a backend whose ChangeDir works.
  pc::SetFileBackend(nullptr);  // the POSIX backend
  EXPECT_TRUE(pc::FileExists(P("f")));
  EXPECT_EQ(&pc::ActiveFileBackend(), &pc::PosixFileBackend());
  pc::StartTestPlatform();
  EXPECT_NE(&pc::ActiveFileBackend(), &pc::PosixFileBackend());
}

// The program's own file: the absolute, link-free name of this test program.
TEST(ProgramFile, IsThisProgramByItsRealName) {
  std::string self = pc::ProgramFile();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  // Tied to the name of the test binary: renaming the build target means changing this string as
  // well.
  EXPECT_EQ(self.substr(self.find_last_of('/') + 1), "platform_tests");
  EXPECT_EQ(self, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_TRUE(pc::SameFile(self, "/proc/self/exe"));
}

TEST(Country, FromTheLocale) {
  // The region normally decides, but Canada depends on the language too: fr_CA gives 2 and en_CA
  // gives 1. A locale without a region or with an unknown one falls back to 1.
  struct Case {
    const char* lang;
    int code;
  } cases[] = {
      {"en_US.UTF-8", 1},
      {"en_GB.UTF-8", 44},
      {"fr_FR.UTF-8", 33},
      {"de_DE", 49},
      {"es_ES.UTF-8", 34},
      {"it_IT", 39},
      {"nl_NL.UTF-8", 31},
      {"fr_CA.UTF-8", 2},
      {"en_CA.UTF-8", 1},
      {"pt_BR.UTF-8", 55},
      {"sv_SE.UTF-8", 46},
      {"de_CH.UTF-8", 41},
      {"C", 1},
      {"C.UTF-8", 1},
      {"POSIX", 1},
      {"xx_QQ", 1},
  };
  const char* saved = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer that getenv returned; afterwards saved serves
  // just to tell whether the variable was set.
  std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    setenv("LC_ALL", c.lang, 1);
    EXPECT_EQ(pc::DosCountryCode(), c.code) << c.lang;
  }
  // LC_ALL takes precedence over the other locale variables, and LC_TIME and LC_NUMERIC over LANG,
  // so all three are removed to make LANG decide.
  unsetenv("LC_ALL");
  setenv("LANG", "de_AT.UTF-8", 1);
  unsetenv("LC_TIME");
  unsetenv("LC_NUMERIC");
  EXPECT_EQ(pc::DosCountryCode(), 43);
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
}

// ---- printer --------------------------------------------------------------------

class Printer : public Files {};

TEST_F(Printer, StatusAndBytes) {
  EXPECT_EQ(pc::PrinterStatus(0), 0x90);
  EXPECT_EQ(pc::PrinterInit(0), 0x90);
  for (char c : std::string("Hello\r\n")) EXPECT_EQ(pc::PrinterOut(0, uint8_t(c)), 0x90);
  size_t len;
  const char* p = pc::PrintedBytes(0, &len);
  EXPECT_EQ(std::string(p, len), "Hello\r\n");
  // Captured bytes are kept per port, so the text sent to port 0 must not show up on port 1.
  pc::PrintedBytes(1, &len);
  EXPECT_EQ(len, 0u);
  struct Case {
    int status;
    bool prints;
  } cases[] = {
      {0x90, true},
      {0x30, false} /* paper out */,
      {0x00, false} /* not selected */,
      {0x10, false} /* busy */,
      {0x98, false} /* I/O error */,
  };
  // Bytes are taken only in the ready state. 0x98 contains the ready bits 0x90, yet the error bit
  // 0x08 is enough to refuse the byte.
  for (const Case& c : cases) {
    pc::ScriptPrinterStatus(2, c.status);
    EXPECT_EQ(pc::PrinterStatus(2), c.status);
    pc::PrinterOut(2, 'x');
    pc::PrintedBytes(2, &len);
    EXPECT_EQ(len, c.prints ? 1u : 0u) << "status " << c.status;
    // Clears the scripted status and the captured bytes; without it the x printed in the first row
    // would still be counted in the later ones.
    pc::StartTestPlatform();
  }
  EXPECT_EQ(pc::PrinterStatus(4), 0x09);  // no such port
}

TEST_F(Printer, FileSink) {
  pc::SetPrinterSink(0, P("out.prn"));
  for (char c : std::string("page 1\f")) pc::PrinterOut(0, uint8_t(c));
  EXPECT_EQ(ReadAll(P("out.prn")), "");  // held until the job ends
  pc::PrinterFlush(0);
  EXPECT_EQ(ReadAll(P("out.prn")), "page 1\f");
  pc::PrinterOut(0, 'Z');
  pc::PrinterFlush(0);
  EXPECT_EQ(ReadAll(P("out.prn")), "page 1\fZ");  // appended
  // A sink that cannot take the job: I/O error, the job held, new bytes
  // refused; the job goes through on a status request once the sink works,
  // offered again at most once a second.
  pc::SetPrinterSink(1, P("nodir/out.prn"));
  pc::PrinterOut(1, 'x');
  EXPECT_FALSE(pc::PrinterFlush(1));
  // This is 0x80 (not busy) with 0x08 (I/O error); the selected bit 0x10 of the ready state is
  // missing.
  EXPECT_EQ(pc::PrinterStatus(1), 0x88);
  EXPECT_EQ(pc::PrinterOut(1, 'y') & 0x01, 0x01);  // refused: time-out
  std::filesystem::create_directory(P("nodir"));
  EXPECT_EQ(pc::PrinterStatus(1), 0x88);  // not offered again yet
  // The retry interval runs on the manual clock, so the test moves it by hand: 18 ticks of about
  // 55 ms come to roughly one second.
  pc::AdvanceClockTicks(18);
  EXPECT_EQ(pc::PrinterStatus(1), 0x90);
  // The refused y was not added to the held job, so only the x arrives.
  EXPECT_EQ(ReadAll(P("nodir/out.prn")), "x");
  // PrinterInit gives a held job up.
  pc::SetPrinterSink(2, P("nodir2/out.prn"));
  pc::PrinterOut(2, 'z');
  EXPECT_FALSE(pc::PrinterFlush(2));
  EXPECT_EQ(pc::PrinterInit(2), 0x90);
  // With the directory in place the sink would now work, so the missing file proves that the job
  // was dropped and not merely delayed. A flush with nothing held succeeds and creates no file.
  std::filesystem::create_directory(P("nodir2"));
  EXPECT_TRUE(pc::PrinterFlush(2));
  EXPECT_FALSE(std::filesystem::exists(P("nodir2/out.prn")));
}

TEST_F(Printer, SpoolerCommandRunsWithoutAShell) {
  // The words go to the program as they are: ';' and '$' mean nothing.
  std::string odd = P("a;b$HOME");
  // The leading | selects a command in place of a file, and the rest is split into words at the
  // spaces. tee copies its input to both files, which are read right after the flush, so the flush
  // has to wait for the command to finish.
  pc::SetPrinterSink(0, "|tee " + P("one") + " " + odd);
  for (char c : std::string("job")) pc::PrinterOut(0, uint8_t(c));
  pc::PrinterFlush(0);
  EXPECT_EQ(ReadAll(P("one")), "job");
  EXPECT_EQ(ReadAll(odd), "job");
  EXPECT_EQ(pc::PrinterStatus(0), 0x90);
  pc::SetPrinterSink(0, "|" + P("no-such-spooler"));
  pc::PrinterOut(0, 'x');
  pc::PrinterFlush(0);
  // A program that cannot be started shows up as the I/O error bit in the port status, just like a
  // file sink that cannot be written.
  EXPECT_EQ(pc::PrinterStatus(0) & 0x08, 0x08);
}

}  // namespace
