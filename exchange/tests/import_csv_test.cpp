// A long CSV text read in pieces on several threads gives exactly what one
// reading of the whole text gives: rows, fields, line numbers and messages.
#include <gtest/gtest.h>

#include "exchange/formats.h"
#include "exchange/import_csv.h"
#include "platform/pc.h"

namespace {

struct PieceCase {
  const char* what;
  std::string text;
};

// Puts rows into one string so that a mismatch prints readably: the first row of "plain rows"
// becomes "1: [a] [b] [c]". The line number is part of it, so a row with the right fields but a
// wrong line also fails.
std::string Show(const std::vector<CsvRecord>& rows) {
  std::string s;
  for (const CsvRecord& r : rows) {
    s += std::to_string(r.line) + ":";
    for (const std::string& f : r.fields) s += " [" + f + "]";
    s += "\n";
  }
  return s;
}

TEST(ImportCsvPieces, EveryCutGivesTheRowsOfTheWholeText) {
  pc::StartTestPlatform();
  const PieceCase cases[] = {
      {"plain rows", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n"},
      {"CR LF line ends and no last line end", "a,b\r\n1,2\r\n3,4\r\n5,6"},
      {"line ends inside quotes", "a,b\n\"one\nline two\n\",x\n\"\n\",\"\n\n\"\n9,\"q\nq\"\n"},
      {"doubled quotes inside quoted fields", "a,b\n\"say \"\"hi\"\"\nthere\",1\n\"\"\"\",\"\"\"\n\"\"\"\"\n2,3\n"},
      {"blank lines and a line of blanks", "a,b\n\n\n1,2\n   \n\n3,4\n\n"},
      {"empty fields and rows of one field", "a,b,c\n,,\nx\n,\n\"\",\"\"\n"},
      {"malformed quoting in a later row", "a,b\n1,2\n3,x\"y\n5,6\n7,8\n"},
      {"a quoted field that is not closed", "a,b\n1,2\n3,\"open\n5,6\n7,8\n"},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CsvRecord> whole;
    std::string whole_error;
    // The single reading is the reference, so a new case needs only its text, whether or not that
    // text parses.
    bool whole_ok = ParseCsv(c.text, &whole, &whole_error);
    // Pieces of every size down to one byte, on two to four threads.
    for (size_t piece = 1; piece <= c.text.size(); ++piece) {
      for (size_t workers : {2u, 3u, 4u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes, " + std::to_string(workers) + " threads");
        std::vector<CsvRecord> rows;
        std::string error;
        size_t pieces = 0;
        bool ok = ParseCsvInPieces(c.text, piece, workers, &rows, &error, &pieces);
        ASSERT_EQ(ok, whole_ok) << error;
        // Guards against a pass without any cutting: the 24 bytes of "plain rows" on 2 threads
        // must be split for pieces of up to 11 bytes. Larger pieces may leave the text whole.
        if (ok && piece < c.text.size() / workers) {
          EXPECT_GT(pieces, 1u);
        }
        // After a refusal only the message is compared; what rows then holds is left open.
        if (!ok) {
          EXPECT_EQ(error, whole_error);
          continue;
        }
        ASSERT_EQ(Show(rows), Show(whole));
      }
    }
  }
}

TEST(ImportCsvPieces, ALongTextIsCutIntoPiecesThatStartAtRows) {
  pc::StartTestPlatform();
  std::string text = "title,summary\n";
  // Each row spans two lines, so many line ends are not row ends.
  for (int i = 0; i < 2000; ++i)
    text += "\"Title " + std::to_string(i) + "\",\"Line one\nline \"\"two\"\" of " + std::to_string(i) + "\"\n";
  std::vector<CsvRecord> whole, rows;
  std::string error;
  ASSERT_TRUE(ParseCsv(text, &whole, &error)) << error;
  size_t pieces = 0;
  ASSERT_TRUE(ParseCsvInPieces(text, 4096, 8, &rows, &error, &pieces)) << error;
  // The text is over 87,000 bytes, more than 21 times 4096, so the thread count sets the limit
  // here.
  EXPECT_EQ(pieces, 8u);
  ASSERT_EQ(rows.size(), 2001u);
  EXPECT_EQ(Show(rows), Show(whole));
  EXPECT_EQ(rows[1500].line, 2 + 2 * 1499);
  EXPECT_EQ(rows[1500].fields[1], "Line one\nline \"two\" of 1499");
}

}  // namespace
